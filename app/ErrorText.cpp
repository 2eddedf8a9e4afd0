/*
 * Words the texts of both failure boxes and finds the module and offset that the start-up one
 * prints.
 */
#include "app/ErrorText.h"

#include "app/Title.h"

#include <dlfcn.h>

namespace {
constexpr qsizetype MaxStartupFailureText = 1023;

QString FileNameOf(const QByteArray& path) {
    return QString::fromLocal8Bit(path.mid(path.lastIndexOf('/') + 1));
}
} // namespace

QString ErrorBoxText(const QString& message) {
    // The empty test must come first, as back() needs a character. "Failed!" stays unchanged
    // because '!' sorts below '.'.
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + u'.';
}

CodeLocation LocateCode(const void* address) {
    Dl_info info{};
    if (address && dladdr(address, &info) && info.dli_fname && info.dli_fname[0]) {
        const QByteArray path(info.dli_fname);
        // The main program reports itself by the name it was started with.
        const QByteArray module = path.contains('/') ? path : ModulePath();
        // With the module loaded at 0x400000, address 0x401a2c gives offset 0x1a2c, which
        // StartupFailureText prints as 00001A2C.
        return {FileNameOf(module), quintptr(address) - quintptr(info.dli_fbase)};
    }
    return {FileNameOf(ModulePath()), 0};
}

QString StartupFailureText(const QString& className, const CodeLocation& where,
                           const QString& message) {
    const QString offset =
        QStringLiteral("%1").arg(where.offset, 8, 16, QLatin1Char('0')).toUpper();
    const QString stop =
        !message.isEmpty() && !message.endsWith(u'.') ? QStringLiteral(".") : QString();
    // One arg() call fills all five places in a single pass, so a "%1" inside the message stays as
    // written.
    const QString text = QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
                             .arg(className, where.module, offset, message, stop);
    return text.left(MaxStartupFailureText);
}
