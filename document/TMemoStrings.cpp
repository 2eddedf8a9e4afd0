#include "document/TMemoStrings.h"

#include "document/TMemo.h"
#include "document/files/FileBuffers.h"
#include "document/files/FileErrors.h"
#include "document/files/LineBreaks.h"
#include "document/files/TFileStream.h"
#include "document/text/TextBuffer.h"

#include <QFile>
#include <cstring>

namespace {
// Read after the measured size is filled, to find whether the file grew.
constexpr qint64 ProbeSize = 64 * 1024;

// Ends the update on every way out of a load.
class UpdateScope {
public:
    explicit UpdateScope(TMemoStrings& lines) : lines_(lines) { lines_.BeginUpdate(); }
    ~UpdateScope() { lines_.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    TMemoStrings& lines_;
};

qint64 RemainingBytes(TStream& stream, qint64 position) {
    const qint64 size = stream.Size();
    return position >= 0 && size > position ? size - position : 0;
}

qint64 ReadSome(TStream& stream, char* buffer, qint64 count) {
    const qint64 moved = stream.Read(buffer, count);
    if (moved < 0)
        Raise<EReadError>();
    return moved;
}
} // namespace

QByteArrayView TMemoStrings::Text() const {
    return memo_->Text();
}

// One pass over the text indexes it and tells whether it is already as the
// text area takes it, as a file of CR LF lines is.
void TMemoStrings::SetText(QByteArray text) {
    IndexedText indexed = Index(text);
    const TextBlockScan scan = indexed.scan;
    if (scan.firstNul >= 0 || scan.loneBreaks > 0 || LocaleLeadBytes().any()) {
        // Its shares of the text would make the changes copy the whole text.
        indexed = {};
        Normalize(text, scan);
        indexed = Index(text);
    }
    if (memo_->Buffer().Equals(text))
        return;
    memo_->SetText(std::move(indexed));
    emit memo_->Change();
}

// Up to the first NUL, with every line break made CR LF.
void TMemoStrings::Normalize(QByteArray& text, const TextBlockScan& scan) const {
    if (scan.firstNul >= 0)
        text.truncate(scan.firstNul);
    const LeadBytes& leads = LocaleLeadBytes();
    // Lead bytes hide break bytes from the scan, and a cut changes the count.
    const qsizetype length = leads.any() || scan.firstNul >= 0 ? NormalizedLength(text, leads)
                                                               : text.size() + scan.loneBreaks;
    if (length != text.size()) {
        RequireCapacity(length);
        NormalizeLineBreaks(text, length, leads);
    }
}

IndexedText TMemoStrings::Index(const QByteArray& text) const {
    try {
        return memo_->Buffer().Index(text);
    } catch (const EOutOfMemory&) {
        Raise<EInvalidOperation>(QStringLiteral("Text exceeds memo capacity"));
    }
}

void TMemoStrings::Clear() {
    memo_->Clear();
}

void TMemoStrings::BeginUpdate() {
    if (updateCount_ == 0)
        SetUpdateState(true);
    ++updateCount_;
}

void TMemoStrings::EndUpdate() {
    --updateCount_;
    if (updateCount_ == 0)
        SetUpdateState(false);
}

void TMemoStrings::SetUpdateState(bool updating) {
    memo_->SetRedraw(!updating);
}

void TMemoStrings::LoadFromFile(const QString& fileName) {
    TFileStream stream(QFile::encodeName(fileName), TFileStream::Mode::OpenRead);
    LoadFromStream(stream);
}

void TMemoStrings::LoadFromStream(TStream& stream) {
    UpdateScope update(*this);
    SetText(ReadToEnd(stream));
}

void TMemoStrings::SaveToFile(const QString& fileName) {
    TFileStream stream(QFile::encodeName(fileName), TFileStream::Mode::Create);
    SaveToStream(stream);
    stream.Commit();
}

// The text goes out as the text area holds it, piece after piece, so
// nothing is moved or copied first.
void TMemoStrings::SaveToStream(TStream& stream) {
    for (const QByteArrayView piece : memo_->Buffer().Pieces())
        stream.WriteBuffer(piece.data(), piece.size());
}

// Reads what is left of the stream into one buffer of the measured size. A
// short read is no failure and a file that shrinks gives what was there. A
// file that grew since it was measured is read up to the size it has once
// the measured part is in, so a writer that never stops cannot keep the load
// going. Where the size does not follow the content (0 in /proc, or a size
// that stays put while more comes) the file is read to its end.
QByteArray TMemoStrings::ReadToEnd(TStream& stream) {
    const qint64 position = stream.Position();
    const qint64 expected = RemainingBytes(stream, position);
    RequireCapacity(expected);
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
        RequireCapacity(filled + moved);
        ResizeBuffer(buffer, qMax(filled + moved, filled + filled / 2 + ProbeSize));
        std::memcpy(buffer.data() + filled, probe, size_t(moved));
        filled += moved;
    }
    buffer.truncate(filled);
    return buffer;
}

void TMemoStrings::RequireCapacity(qsizetype bytes) const {
    if (!memo_->CanHold(bytes))
        Raise<EInvalidOperation>(QStringLiteral("Text exceeds memo capacity"));
}
