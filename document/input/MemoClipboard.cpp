#include "document/input/MemoClipboard.h"

#include "document/text/DisplayCharset.h"

#include <QGuiApplication>

namespace {
const QString PlainText = QStringLiteral("text/plain");
} // namespace

QString MemoMimeData::BytesFormat() {
    return QStringLiteral("application/x-pero-document-bytes");
}

QStringList MemoMimeData::formats() const {
    return {PlainText, BytesFormat()};
}

bool MemoMimeData::hasFormat(const QString& format) const {
    return formats().contains(format);
}

QVariant MemoMimeData::retrieveData(const QString& format, QMetaType type) const {
    const QByteArray bytes = source_();
    if (format == BytesFormat())
        return bytes;
    if (format != PlainText)
        return {};
    const QString text = DisplayCharset::ToClipboardText(bytes);
    if (type.id() == QMetaType::QByteArray)
        return text.toUtf8();
    return text;
}

namespace MemoClipboard {

void Put(QClipboard::Mode mode, MemoMimeData::Source source) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return;
    clipboard->setMimeData(new MemoMimeData(std::move(source)), mode);
}

std::optional<QByteArray> Take(QClipboard::Mode mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data)
        return std::nullopt;
    if (data->hasFormat(MemoMimeData::BytesFormat())) {
        QByteArray bytes = data->data(MemoMimeData::BytesFormat());
        if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
            bytes.truncate(nul);
        return bytes;
    }
    if (!data->hasText())
        return std::nullopt;
    return DisplayCharset::EncodeForDocument(data->text());
}

bool HasText(QClipboard::Mode mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return data && (data->hasText() || data->hasFormat(MemoMimeData::BytesFormat()));
}

bool HasPrimarySelection() {
    return QGuiApplication::clipboard()->supportsSelection();
}

} // namespace MemoClipboard
