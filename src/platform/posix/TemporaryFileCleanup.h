#pragma once

#include <filesystem>

// Temporary files that a fatal signal removes before the process ends, so that Ctrl-C (SIGINT), SIGTERM,
// SIGHUP or a closed pipe (SIGPIPE) during a long write leaves no hidden half-written file behind. The
// handler unlinks every registered path and then ends the process by the same signal with its default
// action, so the caller still sees the process killed by that signal. Nothing is removed unless a program
// installs the handlers; libraries only register their files.
namespace platform {

// [set-up thread] Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE. A signal that the process
// ignored when it started stays ignored (as a shell's background job expects).
void installTemporaryFileCleanup();

// [one thread] Registers `path` for removal on a fatal signal. Returns the slot to pass to
// forgetTemporaryFile, or -1 when the table is full or the path too long (the file is then not removed on
// a signal). Async-signal-safe to read: the handler sees a slot only once its path is complete.
int rememberTemporaryFile(const std::filesystem::path& path) noexcept;

// [one thread] Unregisters a slot from rememberTemporaryFile; -1 is ignored.
void forgetTemporaryFile(int slot) noexcept;

} // namespace platform
