#pragma once

#include <exception>

#include "AudioModulesFrame/base/AM_Debug.h"

// Runs the body of a host-facing method and turns any exception into a logged error and `failure`: nothing
// ever throws across the host's binary interface. [any thread]
template <class Result, class Body>
Result hostGuarded(const char* where, Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("ERROR: %s: %s", where, error.what());
    } catch (...) {
        AM_STD::debugPrintf("ERROR: %s: unknown exception", where);
    }
    return failure;
}
