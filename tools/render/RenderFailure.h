#pragma once

#include <stdexcept>
#include <string>

// How a run of the render tool failed; the value is the tool's exit status.
enum class FailureKind : int {
    BadInput = 1,    // an input file that cannot be used, an output that cannot be written
    CommandLine = 2, // an option or a value that the tool or the engine refuses
    Unavailable = 3, // the engine does not offer, or cannot take now, what was asked for
};

// A failure with the one line that the tool prints for it.
class RenderFailure : public std::runtime_error {
public:
    RenderFailure(FailureKind kind, const std::string& message)
        : std::runtime_error(message), failure(kind) {}

    FailureKind kind() const { return failure; }

private:
    FailureKind failure;
};
