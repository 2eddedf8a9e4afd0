#pragma once

#include <thread>

// Reads the font configuration on a thread of its own while the application
// object connects to the display, which waits on the X server for most of
// its time: the first font the window asks for then finds it loaded. The
// configuration is fontconfig's, loaded once however many ask for it at
// once, so Qt's own request is safe whether or not this one has finished.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits for the configuration to be read.
    void Join();

private:
    std::thread thread_;
};
