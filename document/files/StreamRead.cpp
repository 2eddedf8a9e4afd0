/*
 * Loads the rest of a stream into one buffer, with the measured size as a first guess. ReadAtOnce
 * and then plain reads fill the measured part; after that a probe on the stack finds whether more
 * has come, so the buffer grows only for bytes already read. The parts join because each read goes
 * on from the stream's own position.
 */
#include "document/files/StreamRead.h"

#include "document/files/FileBuffers.h"
#include "document/files/FileErrors.h"
#include "document/files/TFileStream.h"

#include <cstring>

namespace {
// Read after the measured size is filled, to find whether the file grew.
constexpr qint64 ProbeSize = 64 * 1024;

qint64 RemainingBytes(TStream& stream, qint64 position) {
    const qint64 size = stream.Size();
    // A stream that cannot seek gives -1 for its position and counts as having 0 bytes left, which
    // sends ReadToEnd straight to probing.
    return position >= 0 && size > position ? size - position : 0;
}

qint64 ReadSome(TStream& stream, char* buffer, qint64 count) {
    const qint64 moved = stream.Read(buffer, count);
    if (moved < 0)
        Raise<EReadError>();
    return moved;
}
} // namespace

QByteArray ReadToEnd(TStream& stream, const CapacityCheck& requireCapacity) {
    const qint64 position = stream.Position();
    const qint64 expected = RemainingBytes(stream, position);
    requireCapacity(expected);
    QByteArray buffer = NewBuffer(expected);
    qsizetype filled = stream.ReadAtOnce(buffer.data(), expected);
    qint64 limit = -1;
    bool remeasured = expected == 0;
    for (;;) {
        const qint64 room =
            (limit < 0 ? buffer.size() : qMin<qint64>(buffer.size(), limit)) - filled;
        if (room > 0) {
            const qint64 moved = ReadSome(stream, buffer.data() + filled, room);
            if (moved == 0)
                break;
            filled += moved;
            continue;
        }
        if (!remeasured) {
            // Measured once more, and only once: with 100 bytes expected and 150 now, limit
            // becomes 150 and the probe asks for the last 50. An unchanged size says nothing about
            // growth, so limit stays -1 and the read goes on to the end.
            const qint64 now = RemainingBytes(stream, position);
            limit = now == expected ? -1 : qMax<qint64>(filled, now);
            remeasured = true;
        }
        const qint64 wanted = limit < 0 ? ProbeSize : qMin<qint64>(ProbeSize, limit - filled);
        if (wanted <= 0)
            break;
        char probe[ProbeSize];
        const qint64 moved = ReadSome(stream, probe, wanted);
        if (moved == 0)
            break;
        requireCapacity(filled + moved);
        // Growing by half and one probe keeps the copies few: 1,000,000 bytes filled make room for
        // 1,565,536, and the next reads go straight into the buffer.
        ResizeBuffer(buffer, qMax(filled + moved, filled + filled / 2 + ProbeSize));
        std::memcpy(buffer.data() + filled, probe, size_t(moved));
        filled += moved;
    }
    buffer.truncate(filled);
    return buffer;
}
