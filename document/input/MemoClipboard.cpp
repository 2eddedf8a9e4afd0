/*
 * Offers the text area's text to the clipboard and takes text back as document bytes. Put hands
 * over an object that holds only a function, so the bytes are made when a reader asks for them.
 * Take and HasText both learn the formats through Offered and so share its flags for each mode;
 * Take then prefers raw bytes to UTF-8, and UTF-8 to Qt's text.
 */
#include "document/input/MemoClipboard.h"

#include "document/Exceptions.h"
#include "document/text/DisplayCharset.h"

#include <QGuiApplication>
#include <array>
#include <new>

namespace {
const QString PlainText = QStringLiteral("text/plain");
const QString Utf8Text = QStringLiteral("text/plain;charset=utf-8");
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
    // Each request calls the source again, as nothing is kept here, so what the source captures
    // must stay valid for as long as the clipboard holds this object.
    const QByteArray bytes = source_();
    if (format == BytesFormat())
        return bytes;
    if (format != PlainText)
        return {};
    const QString text = DisplayCharset::ToClipboardText(bytes);
    // QMimeData::data() asks for a byte array and text() for a string; the byte array is the same
    // text in UTF-8.
    if (type.id() == QMetaType::QByteArray)
        return text.toUtf8();
    return text;
}

namespace MemoClipboard {

namespace {

// Modes whose owner offered nothing when asked, until the clipboard changes
// hands: an owner that never answers costs one wait, not one per question.
std::array<bool, 3> silent{};

void WatchOwners() {
    // A function static, so the signal is connected once however often this is called. That
    // happens before a flag is first set, so no later change of owner goes unnoticed.
    static const QMetaObject::Connection watch =
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed,
                         [](QClipboard::Mode mode) { silent.at(size_t(mode)) = false; });
}

// The formats on offer, asked of the owner at most once.
QStringList Offered(QClipboard::Mode mode, const QMimeData& data) {
    WatchOwners();
    if (silent.at(size_t(mode)))
        return {};
    QStringList formats = data.formats();
    silent.at(size_t(mode)) = formats.isEmpty();
    return formats;
}

} // namespace

void Put(QClipboard::Mode mode, MemoMimeData::Source source) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return;
    // The clipboard takes ownership of the object.
    clipboard->setMimeData(new MemoMimeData(std::move(source)), mode);
}

namespace {

std::optional<QByteArray> Taken(QClipboard::Mode mode, const Fits& fits) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data)
        return std::nullopt;
    const QStringList formats = Offered(mode, *data);
    if (formats.contains(MemoMimeData::BytesFormat())) {
        QByteArray bytes = data->data(MemoMimeData::BytesFormat());
        // The text ends at the first NUL: the five bytes a, b, NUL, c, d give ab.
        if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
            bytes.truncate(nul);
        return bytes;
    }
    // UTF-8 as it came is one copy less than Qt's text made of it.
    if (formats.contains(Utf8Text)) {
        QByteArray utf8 = data->data(Utf8Text);
        if (!fits(DisplayCharset::DocumentLength(utf8)))
            return std::nullopt;
        return DisplayCharset::Utf8ForDocument(std::move(utf8));
    }
    if (!formats.contains(PlainText))
        return std::nullopt;
    const QString text = data->text();
    if (!fits(DisplayCharset::DocumentLength(text)))
        return std::nullopt;
    return DisplayCharset::EncodeForDocument(text);
}

} // namespace

std::optional<QByteArray> Take(QClipboard::Mode mode, const Fits& fits) {
    try {
        return Taken(mode, fits);
    } catch (const EOutOfMemory&) {
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

bool HasText(QClipboard::Mode mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data)
        return false;
    // Only names are compared and no text is fetched, so true does not promise that Take succeeds:
    // it can still refuse for size or memory.
    const QStringList formats = Offered(mode, *data);
    return formats.contains(PlainText) || formats.contains(MemoMimeData::BytesFormat());
}

bool HasPrimarySelection() {
    return QGuiApplication::clipboard()->supportsSelection();
}

} // namespace MemoClipboard
