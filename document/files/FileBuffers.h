#pragma once

#include <QByteArray>

// A buffer of `size` uninitialised bytes; raises EOutOfMemory when memory
// cannot be had.
QByteArray NewBuffer(qsizetype size);
// The memory NewBuffer takes for a buffer of `size` bytes: it keeps room
// for the line breaks a normalisation adds.
qsizetype BufferFootprint(qsizetype size);
// How much more memory ResizeBuffer takes to make the buffer `size` bytes
// long, counting the old buffer where it has to be copied.
qsizetype GrowthFootprint(const QByteArray& buffer, qsizetype size);
// Changes the buffer's size, keeping its bytes; raises EOutOfMemory.
void ResizeBuffer(QByteArray& buffer, qsizetype size);
