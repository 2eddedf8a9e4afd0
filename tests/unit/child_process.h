#pragma once

// Work that could hang, be killed, or change the limits or the user of the
// process runs in a child process of its own.
#include <QByteArray>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// What a child process wrote, and the signal that ended it, 0 when it exited.
struct ChildEnd {
    QByteArray output;
    int signal = 0;
};

// Runs work in a child and hands back what it returned; a child that hangs
// is stopped by an alarm after `seconds`.
inline ChildEnd InChild(const std::function<QByteArray()>& work, unsigned seconds = 30) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {"<no pipe>", 0};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::alarm(seconds);
        const QByteArray output = work();
        for (qsizetype sent = 0; sent < output.size();) {
            const ssize_t n =
                ::write(pipeEnds[1], output.constData() + sent, size_t(output.size() - sent));
            if (n <= 0)
                break;
            sent += n;
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ChildEnd end;
    if (child < 0) {
        ::close(pipeEnds[0]);
        return {"<no child>", 0};
    }
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        end.output.append(chunk, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}
