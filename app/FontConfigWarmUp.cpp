#include "app/FontConfigWarmUp.h"

#include <dlfcn.h>

namespace {
using FcInitFunction = int (*)();
} // namespace

// fontconfig comes with Qt's GUI library; looked up by name, it adds no
// library of its own to the program.
FontConfigWarmUp::FontConfigWarmUp() {
    const auto fcInit = reinterpret_cast<FcInitFunction>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (fcInit)
        thread_ = std::thread([fcInit] { fcInit(); });
}

FontConfigWarmUp::~FontConfigWarmUp() {
    Join();
}

void FontConfigWarmUp::Join() {
    if (thread_.joinable())
        thread_.join();
}
