#include "document/TextBlock.h"

#include <cstring>

bool TextBlock::RunsInto(const TextBlock& next) const {
    return store.constData() == next.store.constData() && offset + size == next.offset;
}

// The found offsets are gathered in a scratch list first, so that each block
// keeps a list of exactly its own length.
void TextBlock::Index(bool crBefore) {
    thread_local std::vector<quint32> found;
    found.clear();
    const char* data = Data();
    qsizetype from = 0;
    while (from < size) {
        const void* hit = std::memchr(data + from, '\n', size_t(size - from));
        if (!hit)
            break;
        const qsizetype lf = static_cast<const char*>(hit) - data;
        if (lf > 0 ? data[lf - 1] == '\r' : crBefore)
            found.push_back(quint32(lf + 1));
        from = lf + 1;
    }
    breaks.assign(found.begin(), found.end());
}

bool TextBlock::BreaksAgree(bool crBefore) const {
    const bool leadingLf = size > 0 && Data()[0] == '\n';
    const bool hasFirst = !breaks.empty() && breaks.front() == 1;
    return hasFirst == (leadingLf && crBefore);
}

// Only the pair made by a leading LF can change.
std::vector<quint32> TextBlock::BreaksWith(bool crBefore) const {
    std::vector<quint32> mended;
    mended.reserve(breaks.size() + 1);
    const bool hadFirst = !breaks.empty() && breaks.front() == 1;
    if (crBefore && size > 0 && Data()[0] == '\n')
        mended.push_back(1);
    mended.insert(mended.end(), breaks.begin() + (hadFirst ? 1 : 0), breaks.end());
    return mended;
}
