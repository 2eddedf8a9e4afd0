#include "document/FileBuffers.h"

#include "document/Exceptions.h"

#include <new>

QByteArray NewBuffer(qsizetype size) {
    try {
        return QByteArray(size, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

void ResizeBuffer(QByteArray& buffer, qsizetype size) {
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}
