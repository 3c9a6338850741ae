#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "render/RenderEngine.h"

// The whole run of wendelgram-render for the arguments after the program name: reads IN.wav, renders it
// through the engine of plug-in id Qmvk with the options, streaming, writes OUT.wav (and the state file of
// --state-out) and reports on `out` (on `err` when an output is the process's standard output). A regular
// OUT.wav and state file are written to temporary files beside them and put in place together only when
// everything succeeded, so a failed run leaves existing files as they were; a FIFO or a character device is
// written in place; anything else is refused, and so is a run that names one file twice. A failure writes
// one line to `err`, and so does a warning (a truncated input). Returns the exit status: 0, or a FailureKind
// value. --help prints the usage on `out` and returns 0. [main thread]
int runRenderTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// What --print-params prints: each module's short name on a line of its own, then one indented line per
// parameter: short name, long name, kind, range, default and current value (data parameters: their size);
// below a stepped parameter with entry names, one line of its values and their names, and below that the
// engine's text of the value when the listing carries one.
void printParameterListing(const std::vector<ParameterListing>& listing, std::ostream& out);
