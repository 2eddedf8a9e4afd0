// Clipboard text in both directions: any bytes become clipboard text without
// fault; any clipboard text (lone surrogates and NULs included) becomes
// document bytes with no NUL and only CR LF breaks; and a document of valid
// UTF-8 with CR LF breaks and no NUL comes back byte for byte.
//
// Input: bytes, read both as a document and as UTF-16 clipboard text.

#include "document/text/DisplayCharset.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "clipboard text: %s\n", what);
    std::abort();
}

bool OnlyPairedBreaks(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            return false;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
    }
    return true;
}

void CheckDocumentBytes(const QByteArray& bytes) {
    if (bytes.contains('\0'))
        Fail("a NUL in the document");
    if (!OnlyPairedBreaks(bytes))
        Fail("a line break that is not CR LF");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView document(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = DisplayCharset::ToClipboardText(document);
    const QByteArray back = DisplayCharset::EncodeForDocument(text);
    CheckDocumentBytes(back);
    if (document.isValidUtf8() && !document.contains('\0') && OnlyPairedBreaks(document) &&
        back != document)
        Fail("a valid document does not come back");

    QString clipboard(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(clipboard.data(), data, size / 2 * sizeof(QChar));
    CheckDocumentBytes(DisplayCharset::EncodeForDocument(clipboard));
    return 0;
}
