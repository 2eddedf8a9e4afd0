#include "app/QuitSignals.h"

#include "document/Exceptions.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A connected pair: the signal handler may only write, so it writes a byte
// into one end and the event loop wakes on the other.
int quitSockets[2] = {-1, -1};
constexpr int LoopEnd = 0;
constexpr int HandlerEnd = 1;

void OnQuitSignal(int) {
    // The interrupted code may be about to read errno.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(quitSockets[HandlerEnd], &byte, 1);
    errno = saved;
}

[[noreturn]] void RaiseSystemFailure() {
    Raise<EOutOfResources>(QStringLiteral("Cannot receive the quit signals. ") +
                           QString::fromLocal8Bit(strerror(errno)));
}
} // namespace

void InstallQuitSignals(QObject* owner, std::function<void()> quit) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, quitSockets) != 0)
        RaiseSystemFailure();
    auto* notifier = new QSocketNotifier(quitSockets[LoopEnd], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [quit = std::move(quit)] {
        char byte;
        while (read(quitSockets[LoopEnd], &byte, 1) > 0) {
        }
        quit();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP})
        if (sigaction(signal, &action, nullptr) != 0)
            RaiseSystemFailure();
}
