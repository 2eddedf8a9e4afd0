#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>

class TStream;

// Raises when a text of this many bytes cannot be held.
using CapacityCheck = std::function<void(qint64 bytes)>;

// Reads what is left of the stream into one buffer of the measured size. A
// short read is no failure and a file that shrinks gives what was there. A
// file that grew since it was measured is read up to the size it has once
// the measured part is in, so a writer that never stops cannot keep the load
// going. Where the size does not follow the content (0 in /proc, or a size
// that stays put while more comes) the file is read to its end; one that
// waits for more without an end (/proc/kmsg) fails when the stream's wait
// runs out.
// requireCapacity is asked about each length the text reaches before the
// buffer grows to hold it. Raises EReadError, EOutOfMemory and what
// requireCapacity raises.
QByteArray ReadToEnd(TStream& stream, const CapacityCheck& requireCapacity);
