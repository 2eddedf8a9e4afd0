#pragma once

#include <QString>
#include <exception>

// The failures the program reports. Each carries its set message and the code
// address it was raised from, which the start-up failure box shows.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)) {}

    const QString& Message() const { return message_; }
    // Demangled dynamic class name, e.g. "EFOpenError".
    QString ClassName() const;
    const void* Address() const { return address_; }
    void SetAddress(const void* address) { address_ = address; }
    const char* what() const noexcept override;

private:
    QString message_;
    const void* address_ = nullptr;
    mutable QByteArray what_;
};

#define PERO_EXCEPTION(Name, Base)                                                                 \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    };

PERO_EXCEPTION(EStreamError, Exception)
PERO_EXCEPTION(EFileStreamError, EStreamError)
PERO_EXCEPTION(EFOpenError, EFileStreamError)
PERO_EXCEPTION(EFCreateError, EFileStreamError)
PERO_EXCEPTION(EFilerError, EStreamError)
PERO_EXCEPTION(EInvalidOperation, Exception)
PERO_EXCEPTION(EHeapException, Exception)
PERO_EXCEPTION(EResNotFound, Exception)
PERO_EXCEPTION(EOutOfResources, Exception)

#undef PERO_EXCEPTION

// A write that failed or moved nothing, and anything else that keeps a save
// from ending safely on disk.
class EWriteError : public EFilerError {
public:
    EWriteError() : EFilerError(QStringLiteral("Stream write error")) {}
};

class EOutOfMemory : public EHeapException {
public:
    EOutOfMemory() : EHeapException(QStringLiteral("Out of memory")) {}
};

// Throws E built from args, remembering the caller's code address.
template <class E, class... Args> [[noreturn, gnu::noinline]] void Raise(Args&&... args) {
    E failure(std::forward<Args>(args)...);
    failure.SetAddress(__builtin_extract_return_addr(__builtin_return_address(0)));
    throw failure;
}
