#pragma once

#include "Processes.h"

#include <memory>
#include <string>

// A private X server on a free display, with a black root so that an
// unpainted window reads as black. Throws std::runtime_error.
class XvfbServer {
public:
    XvfbServer();

    const std::string& Display() const { return display_; }

private:
    std::unique_ptr<Child> process_;
    std::string display_;
};
