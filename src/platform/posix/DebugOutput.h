#pragma once

// Stand-in for the debugger output channel of the log. Text goes to stderr when the environment variable
// WENDELGRAM_LOG is "stderr" and nowhere otherwise. Tests install a sink to see what was written.
namespace platform {

using DebugOutputSink = void (*)(const char* text, void* user);

// [any thread] Writes one piece of log text. Never blocks on anything but the stderr write.
void debugOutput(const char* text);

// [test set-up only] Routes every later piece to `sink` (null restores the default). Not thread-safe.
void setDebugOutputSink(DebugOutputSink sink, void* user);

} // namespace platform
