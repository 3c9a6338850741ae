#pragma once

// Stand-in for the debugger output channel of the log. Text goes to stderr when the environment variable
// WENDELGRAM_LOG is "stderr" and nowhere otherwise. Tests install a sink to see what was written.
namespace platform {

using DebugOutputSink = void (*)(const char* text, void* user);

// [any thread] Writes one piece of log text. Never blocks on anything but the stderr write.
void debugOutput(const char* text);

// [test set-up only] Routes every later piece to `sink` (null restores the default). Returns once no
// writer is still inside the previous sink, so its owner may go; the sink may be called from any thread.
void setDebugOutputSink(DebugOutputSink sink, void* user);

// [any thread] Whether debugOutput writes anywhere: a sink is installed or stderr was asked for.
bool debugOutputIsOn();
// [any thread] Whether a test sink is installed; the sink runs on the writer's thread and never blocks.
bool debugOutputHasSink();

// [any thread] A note about the log itself ("log path: ..."): written to stderr only when WENDELGRAM_LOG
// is "stderr", never to a sink, so that captured log text holds the messages alone.
void debuggerNote(const char* text);

} // namespace platform
