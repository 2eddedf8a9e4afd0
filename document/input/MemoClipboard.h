#pragma once

#include <QClipboard>
#include <QMimeData>
#include <functional>
#include <optional>

// Text on its way to the clipboard: the document's bytes, decoded only when
// another program asks. Programs that know the bytes format get the bytes
// themselves, so copy and paste between text areas keep every byte.
class MemoMimeData : public QMimeData {
    Q_OBJECT
public:
    using Source = std::function<QByteArray()>;
    explicit MemoMimeData(Source source) : source_(std::move(source)) {}

    static QString BytesFormat();
    QStringList formats() const override;
    bool hasFormat(const QString& format) const override;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    Source source_;
};

// The clipboard and the X11 primary selection, as the text area uses them.
namespace MemoClipboard {

void Put(QClipboard::Mode mode, MemoMimeData::Source source);
// The clipboard's text as document bytes; none when it holds no text.
std::optional<QByteArray> Take(QClipboard::Mode mode);
bool HasText(QClipboard::Mode mode);
bool HasPrimarySelection();

} // namespace MemoClipboard
