/*
 * Turns an exception into text: its class name and its message.
 */
#include "document/Exceptions.h"

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

QString Exception::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

const char* Exception::what() const noexcept {
    // Kept in a member so that the returned pointer outlives this call.
    what_ = message_.toLocal8Bit();
    return what_.constData();
}
