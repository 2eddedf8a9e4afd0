#pragma once

#include <QHashFunctions>
#include <QStringView>
#include <algorithm>
#include <vector>

// Widths of runs of text, found by the text. A long line of words meets
// each of its tens of thousands of distinct runs again and again, in no
// order: a hash of strings costs a cache miss for its bucket, one for its
// node and one for the string. Here a slot holds the run's text itself when
// the run is short, as most are, so that finding it costs about one.
template <typename Width> class MemoRunTable {
public:
    MemoRunTable() : slots_(FirstSlots) {}

    const Width* Find(QStringView text) const {
        const quint32 hash = HashOf(text);
        for (size_t i = Home(hash);; i = (i + 1) & Mask()) {
            const Slot& slot = slots_[i];
            if (slot.hash == Empty)
                return nullptr;
            if (slot.hash == hash && TextOf(slot) == text)
                return &slot.width;
        }
    }

    // Adds a run that is not in the table yet.
    void Insert(QStringView text, const Width& width) {
        if (2 * (used_ + 1) > slots_.size())
            Grow();
        Slot slot{HashOf(text), quint32(text.size()), {}, width};
        const char16_t* units = text.utf16();
        if (text.size() <= InlineUnits) {
            std::copy(units, units + text.size(), slot.text.units);
        } else {
            slot.text.offset = quint32(longTexts_.size());
            longTexts_.insert(longTexts_.end(), units, units + text.size());
        }
        Place(slot);
        ++used_;
    }

private:
    static constexpr size_t FirstSlots = 1024;
    static constexpr qsizetype InlineUnits = 12;
    static constexpr quint32 Empty = 0;
    struct Slot {
        quint32 hash = Empty;
        quint32 length = 0;
        union {
            char16_t units[InlineUnits];
            quint32 offset; // in longTexts_
        } text{};
        Width width{};
    };

    // Never Empty; its low bit is left out of the slot it starts from.
    static quint32 HashOf(QStringView text) { return quint32(qHash(text)) | 1; }
    size_t Mask() const { return slots_.size() - 1; }
    size_t Home(quint32 hash) const { return (hash >> 1) & Mask(); }
    QStringView TextOf(const Slot& slot) const {
        if (slot.length <= InlineUnits)
            return QStringView(slot.text.units, slot.length);
        return QStringView(longTexts_.data() + slot.text.offset, slot.length);
    }
    void Place(const Slot& slot) {
        size_t i = Home(slot.hash);
        while (slots_[i].hash != Empty)
            i = (i + 1) & Mask();
        slots_[i] = slot;
    }
    void Grow() {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.hash != Empty)
                Place(slot);
    }

    std::vector<Slot> slots_;
    std::vector<char16_t> longTexts_;
    size_t used_ = 0;
};
