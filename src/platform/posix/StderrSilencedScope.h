#pragma once

// Sends the process's standard error to the null device while it lives, then restores it. A command-line
// tool wraps the first message of the framework's log in it: that message reports on standard error where
// the log goes, which would otherwise stand between the tool's own one-line error messages. When the null
// device cannot be opened nothing is silenced. [main thread] Not for code that runs beside other threads
// writing to standard error.
namespace platform {

class StderrSilencedScope {
public:
    StderrSilencedScope();
    ~StderrSilencedScope();
    StderrSilencedScope(const StderrSilencedScope&) = delete;
    StderrSilencedScope& operator=(const StderrSilencedScope&) = delete;

private:
    int saved = -1;
};

} // namespace platform
