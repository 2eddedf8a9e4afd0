#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QByteArrayView>
#include <memory>

class TMemoStrings;

// The text area: a multi-line editor whose document is bytes.
class TMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // The whole-text line list, owned by the text area.
    TMemoStrings* Lines() const { return lines_.get(); }

    // Empties the whole text; undo cannot bring it back.
    void Clear();
    // With nothing selected copy and cut do nothing; without clipboard text
    // paste does nothing.
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    qsizetype TextLength() const;
    // The whole text, made contiguous; valid until the next change.
    QByteArrayView Text();
    // Whether a text of this many bytes can be taken without exhausting memory.
    bool CanHold(qsizetype bytes) const;
    // Takes the bytes up to the first NUL as the whole text: caret at the
    // start, view at the first line, undo emptied. False when refused.
    bool SetText(QByteArray text);
    // Drawing off and on; switching it on repaints in full.
    void SetRedraw(bool on);
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

signals:
    void Change();

private:
    std::unique_ptr<TMemoStrings> lines_;
    QByteArray text_;
    bool modified_ = false;
};
