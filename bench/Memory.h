#pragma once

#include <QString>
#include <QtGlobal>

// Resident memory of this process, from /proc/self/status, in bytes.
qint64 ResidentBytes();
qint64 PeakResidentBytes();
// The peak resident memory of another process, in bytes; 0 when it is gone.
qint64 PeakResidentBytesOf(qint64 pid);
// Starts a new peak at the current resident size.
void ResetPeakResident();

// Memory the system can give without swapping, and free space on the file
// system of path, in bytes.
qint64 AvailableMemoryBytes();
qint64 FreeDiskBytes(const QString& path);
