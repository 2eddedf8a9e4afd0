#pragma once

#include <QtGlobal>

// Reads count bytes of the regular file open as handle, from offset, into
// buffer: in parts on several threads, so that the pages of a fresh buffer
// are filled at the pace of the machine rather than of one core. Returns
// how many bytes from the first it read, fewer where the file ended sooner.
// Raises EReadError when a read fails.
qint64 ReadFileInParallel(int handle, qint64 offset, char* buffer, qint64 count);
