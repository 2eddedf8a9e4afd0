#pragma once

// Some tests mount file systems, hand files to another user or work as that
// user; only root can. Run by a developer without root they are skipped with
// the reason instead of failing, and as root every one of them runs.
#include "child_process.h"

#include <QTemporaryFile>
#include <QTest>
#include <grp.h>
#include <unistd.h>

// The unprivileged user that files are given to and work is done as.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// Drops every privilege of this process for good; false when it cannot.
inline bool BecomeNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(NoGroup, NoGroup, NoGroup) == 0 &&
           ::setresuid(Nobody, Nobody, Nobody) == 0;
}

// Runs work in a child process as the unprivileged user.
inline ChildEnd AsNobody(const std::function<QByteArray()>& work) {
    return InChild([&] { return BecomeNobody() ? work() : QByteArray("<cannot become 65534>"); });
}

// Why this process cannot give a file to Nobody and become Nobody, or nullptr
// when it can. Being root is not always enough: a container may withhold the
// capabilities or leave the user unmapped.
inline const char* WhyNoSecondUser() {
    if (::geteuid() != 0)
        return "giving files to another user and working as that user needs root";
    QTemporaryFile probe;
    if (!probe.open() || ::fchown(probe.handle(), Nobody, NoGroup) != 0)
        return "root cannot give files to user 65534 here";
    if (AsNobody([] { return QByteArray("became"); }).output != "became")
        return "root cannot become user 65534 here";
    return nullptr;
}

// what: the thing the test does that needs root, as a string literal.
#define SKIP_UNLESS_ROOT(what)                                                                     \
    do {                                                                                           \
        if (::geteuid() != 0)                                                                      \
            QSKIP(what " needs root");                                                             \
    } while (false)

#define SKIP_UNLESS_SECOND_USER()                                                                  \
    do {                                                                                           \
        if (const char* why = WhyNoSecondUser())                                                   \
            QSKIP(why);                                                                            \
    } while (false)
