#include "document/TMemoStrings.h"

#include "document/Exceptions.h"
#include "document/TMemo.h"
#include "document/files/FileBuffers.h"
#include "document/files/LineBreaks.h"
#include "document/files/NativeNames.h"
#include "document/files/StreamRead.h"
#include "document/files/TFileStream.h"
#include "document/text/MemoCapacity.h"
#include "document/text/TextBlockIndexing.h"
#include "document/text/TextBuffer.h"

namespace {
QString CapacityMessage() {
    return QStringLiteral("Text exceeds memo capacity");
}

// An index that finds no memory means a text too large for the text area.
template <class Indexing> IndexedText WithinCapacity(const Indexing& indexing) {
    try {
        return indexing();
    } catch (const EOutOfMemory&) {
        Raise<EInvalidOperation>(CapacityMessage());
    }
}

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
} // namespace

// One pass over the text indexes it and tells whether it is already as the
// text area takes it, as a file of CR LF lines is. Each step first asks for
// the memory it is about to take.
void TMemoStrings::SetText(QByteArray text) {
    const TextBuffer& buffer = memo_->Buffer();
    RequireCapacity(MemoIndexBytes(text.size()));
    IndexedText indexed = WithinCapacity([&] { return IndexUpToNul(buffer, text); });
    const LeadBytes& leads = LocaleLeadBytes();
    // Lead bytes hide break bytes from the scan.
    const qsizetype length =
        leads.any() ? NormalizedLength(text, leads) : text.size() + indexed.scan.loneBreaks;
    if (length != text.size()) {
        // Its shares of the text would make the changes copy the whole text.
        indexed = {};
        // Without lead bytes the text grows in place; with them it is
        // written into a new buffer.
        const qint64 normalizing =
            leads.any() ? BufferFootprint(length) : GrowthFootprint(text, length);
        RequireCapacity(normalizing + MemoIndexBytes(length));
        NormalizeLineBreaks(text, length, leads);
        indexed = WithinCapacity([&] { return buffer.Index(text); });
    }
    if (buffer.Equals(text))
        return;
    memo_->SetText(std::move(indexed));
    emit memo_->Change();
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
    TFileStream stream(NativeName(fileName), TFileStream::Mode::OpenRead);
    LoadFromStream(stream);
}

void TMemoStrings::LoadFromStream(TStream& stream) {
    UpdateScope update(*this);
    // Each length the read reaches asks for what its buffer grows by and for
    // the index the text will need.
    qint64 held = 0;
    SetText(ReadToEnd(stream, [&](qint64 bytes) {
        const qint64 footprint = BufferFootprint(bytes);
        RequireCapacity(footprint - held + MemoIndexBytes(bytes));
        held = footprint;
    }));
}

void TMemoStrings::SaveToFile(const QString& fileName) {
    TFileStream stream(NativeName(fileName), TFileStream::Mode::Create);
    stream.Reserve(memo_->Buffer().Size());
    SaveToStream(stream);
    stream.Commit();
}

// The text goes out as the text area holds it, piece after piece, so
// nothing is moved or copied first.
void TMemoStrings::SaveToStream(TStream& stream) {
    for (const QByteArrayView piece : memo_->Buffer().Pieces())
        stream.WriteBuffer(piece.data(), piece.size());
}

void TMemoStrings::RequireCapacity(qint64 bytes) const {
    if (!memo_->CanTake(bytes))
        Raise<EInvalidOperation>(CapacityMessage());
}
