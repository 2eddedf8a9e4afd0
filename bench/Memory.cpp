/*
 * Reads memory figures as text from Linux's /proc and free space from statvfs. A figure that
 * cannot be read comes back as 0, so callers cannot tell it from a real zero.
 */
#include "Memory.h"

#include <QFile>
#include <sys/statvfs.h>

namespace {

// The value of "Name:   1234 kB" in a /proc file, in bytes; 0 when absent.
qint64 KilobytesField(const QString& path, QByteArrayView name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The colon check keeps a name from matching a longer field that begins with it. A value
        // of 1234 kB gives 1263616.
        if (line.startsWith(name) && line.size() > name.size() && line[name.size()] == ':') {
            const QList<QByteArray> fields = line.mid(name.size() + 1).simplified().split(' ');
            return fields.value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

} // namespace

qint64 ResidentBytes() {
    return KilobytesField(QStringLiteral("/proc/self/status"), "VmRSS");
}

qint64 PeakResidentBytes() {
    return KilobytesField(QStringLiteral("/proc/self/status"), "VmHWM");
}

qint64 PeakResidentBytesOf(qint64 pid) {
    return KilobytesField(QStringLiteral("/proc/%1/status").arg(pid), "VmHWM");
}

void ResetPeakResident() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) {
        // Linux takes 5 as the order to set VmHWM back to the present VmRSS.
        file.write("5");
    }
}

qint64 AvailableMemoryBytes() {
    return KilobytesField(QStringLiteral("/proc/meminfo"), "MemAvailable");
}

qint64 FreeDiskBytes(const QString& path) {
    struct statvfs info {};
    if (statvfs(QFile::encodeName(path).constData(), &info) != 0) {
        return 0;
    }
    // f_bavail leaves out blocks reserved for root and is counted in units of f_frsize.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}
