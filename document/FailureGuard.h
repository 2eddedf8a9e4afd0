#pragma once

#include <exception>
#include <functional>

// Where a failure that escapes a component's event handling goes: it takes
// the exception in flight, reports it and returns. The window hands one down
// from the application, so that nothing in document/ reaches up to it.
using FailureHandler = std::function<void(std::exception_ptr failure)>;
