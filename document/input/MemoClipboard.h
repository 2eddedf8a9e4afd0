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

// Whether a text of at least this many bytes could be taken.
using Fits = std::function<bool(qsizetype bytes)>;

void Put(QClipboard::Mode mode, MemoMimeData::Source source);
// The clipboard's text as document bytes; none when it holds no text, or
// one that cannot be had: too large for fits, asked before the text is
// converted, or larger than the memory that converting it needs.
std::optional<QByteArray> Take(QClipboard::Mode mode, const Fits& fits);
bool HasText(QClipboard::Mode mode);
bool HasPrimarySelection();

} // namespace MemoClipboard
