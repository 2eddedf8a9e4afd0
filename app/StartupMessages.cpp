/*
 * Queues Qt's messages from HoldStartupMessages until PassOnStartupMessages, which puts the
 * earlier handler back and replays them. A fatal message in between ends the process inside Hold,
 * after Reason has searched the queue.
 */
#include "app/StartupMessages.h"

#include <QString>
#include <cerrno>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {
// Only the text is owned; the three pointers are kept as given and must stay valid until the
// replay.
struct HeldMessage {
    QtMsgType type;
    int line;
    const char* file;
    const char* function;
    const char* category;
    QString text;
};

std::mutex heldLock;
std::vector<HeldMessage> held;
QtMessageHandler usualHandler = nullptr;

// Qt says why its platform could not start in a warning of its platform
// categories, before the fatal message that only lists the plugins.
QString Reason(const QString& fatal) {
    // Hold already has heldLock here, so locking it again would deadlock. The earliest match wins.
    for (const HeldMessage& message : held)
        if ((message.type == QtWarningMsg || message.type == QtCriticalMsg) && message.category &&
            QByteArrayView(message.category).startsWith("qt.qpa"))
            return message.text.trimmed();
    return fatal.section(u'\n', 0, 0).trimmed();
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::lock_guard lock(heldLock);
    if (type != QtFatalMsg) {
        held.push_back(
            {type, context.line, context.file, context.function, context.category, text});
        return;
    }
    const QByteArray line =
        QByteArray(program_invocation_short_name) + ": " + Reason(text).toLocal8Bit() + '\n';
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.constData(), line.size());
    // Returning from a fatal message would let Qt abort; _exit also skips static destructors.
    _exit(1);
}
} // namespace

void HoldStartupMessages() {
    usualHandler = qInstallMessageHandler(Hold);
}

void PassOnStartupMessages() {
    // Restored before locking: a message logged during the replay would otherwise enter Hold and
    // wait for the lock held here.
    qInstallMessageHandler(usualHandler);
    const std::lock_guard lock(heldLock);
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(message.file, message.line, message.function,
                                         message.category);
        usualHandler(message.type, context, message.text);
    }
    held.clear();
}
