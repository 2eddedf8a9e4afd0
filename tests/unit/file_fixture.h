#pragma once

// Small helpers for tests that work on real files.
#include "document/Exceptions.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>

inline QByteArray Local(const QString& path) {
    return QFile::encodeName(path);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The name's own status: a link is not followed.
inline struct stat Status(const QString& path) {
    struct stat status {};
    ::lstat(Local(path).constData(), &status);
    return status;
}

// What work raised, as "EFOpenError: Cannot open file ...", or "" when it
// raised nothing; the class name shows a failure of the wrong kind.
inline QString FailureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const Exception& failure) {
        return failure.ClassName() + QStringLiteral(": ") + failure.Message();
    }
    return {};
}

// A file system of its own at path, such as a small tmpfs, unmounted when it
// goes; only root can mount, so Mounted() tells whether it is there.
class ScratchMount {
public:
    ScratchMount(const QString& path, const char* type, const char* options) : path_(Local(path)) {
        QDir().mkpath(path);
        mounted_ = ::mount(type, path_.constData(), type, 0, options) == 0;
    }
    ~ScratchMount() {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return mounted_; }
    bool MakeReadOnly() {
        return ::mount(nullptr, path_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray path_;
    bool mounted_ = false;
};
