#include "document/TextBuffer.h"

#include "document/Exceptions.h"

#include <algorithm>
#include <new>
#include <vector>

// A plain first version: the text in one array, the line starts rebuilt
// after every change.
struct TextBuffer::Impl {
    QByteArray text;
    std::vector<qsizetype> starts{0};

    void Reindex() {
        std::vector<qsizetype> fresh{0};
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\r' && text[i + 1] == '\n') {
                fresh.push_back(i + 2);
            }
        }
        starts.swap(fresh);
    }
};

TextBuffer::TextBuffer() : impl_(std::make_unique<Impl>()) {}
TextBuffer::~TextBuffer() = default;

qsizetype TextBuffer::Size() const {
    return impl_->text.size();
}

char TextBuffer::At(qsizetype pos) const {
    return impl_->text[pos];
}

QByteArray TextBuffer::Slice(qsizetype pos, qsizetype length) const {
    try {
        return impl_->text.mid(pos, length);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

QByteArrayView TextBuffer::Range(qsizetype pos, qsizetype length, QByteArray&) const {
    return QByteArrayView(impl_->text.constData() + pos, length);
}

void TextBuffer::Insert(qsizetype pos, QByteArrayView bytes) {
    try {
        QByteArray text = impl_->text;
        text.insert(pos, bytes);
        Impl next{std::move(text), {}};
        next.Reindex();
        *impl_ = std::move(next);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

void TextBuffer::Erase(qsizetype pos, qsizetype length) {
    try {
        QByteArray text = impl_->text;
        text.remove(pos, length);
        Impl next{std::move(text), {}};
        next.Reindex();
        *impl_ = std::move(next);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

void TextBuffer::Assign(QByteArray text) {
    try {
        Impl next{std::move(text), {}};
        next.Reindex();
        *impl_ = std::move(next);
    } catch (const std::bad_alloc&) {
        Raise<EOutOfMemory>();
    }
}

void TextBuffer::Clear() {
    *impl_ = Impl{};
}

QByteArrayView TextBuffer::Contiguous() {
    return QByteArrayView(impl_->text);
}

qsizetype TextBuffer::LineCount() const {
    return qsizetype(impl_->starts.size());
}

qsizetype TextBuffer::LineStart(qsizetype line) const {
    return impl_->starts[size_t(line)];
}

qsizetype TextBuffer::LineEnd(qsizetype line) const {
    return line + 1 < LineCount() ? impl_->starts[size_t(line) + 1] - 2 : Size();
}

qsizetype TextBuffer::LineOf(qsizetype pos) const {
    const auto& starts = impl_->starts;
    return qsizetype(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
}

qsizetype TextBuffer::MemoryUse() const {
    return impl_->text.capacity() + qsizetype(impl_->starts.capacity() * sizeof(qsizetype));
}
