#pragma once

#include <QByteArrayView>
#include <QString>
#include <vector>

// The text that is drawn for a run of document bytes. A byte that does not
// decode, and a control character other than tab, stands as one placeholder
// character over which a small box with its hex code is drawn.
class DisplayLine {
public:
    struct Box {
        int index;     // of the placeholder in Text()
        QString label; // hex code shown in the box
    };

    explicit DisplayLine(QByteArrayView bytes);

    const QString& Text() const { return text_; }
    const std::vector<Box>& Boxes() const { return boxes_; }
    // The first box at or after a text index.
    std::vector<Box>::const_iterator BoxFrom(int index) const;

    // Byte offset of the character at a text index (Text().size() gives the
    // byte count).
    qsizetype ByteAt(int index) const { return byteAt_[size_t(index)]; }
    // Text index of the character holding a byte offset.
    int IndexOf(qsizetype byte) const;

    static constexpr QChar Placeholder = QLatin1Char('0');

private:
    QString text_;
    std::vector<qint32> byteAt_;
    std::vector<Box> boxes_;
};
