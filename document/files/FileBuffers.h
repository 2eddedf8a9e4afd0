#pragma once

#include <QByteArray>

// A buffer of `size` uninitialised bytes; raises EOutOfMemory when memory
// cannot be had.
QByteArray NewBuffer(qsizetype size);
// Changes the buffer's size, keeping its bytes; raises EOutOfMemory.
void ResizeBuffer(QByteArray& buffer, qsizetype size);
