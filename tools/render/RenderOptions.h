#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One --set Module:Param=value: the module's and the parameter's short names and the value in the
// parameter's own units (stepped parameters by index).
struct ParameterSetting {
    std::string module;
    std::string parameter;
    double value = 0.0;
    std::string text; // as given, for messages
};

// One --note START_S:KEY:VELOCITY:LENGTH_S.
struct NoteOption {
    double start = 0.0;   // seconds from the start of the input
    int32_t key = 0;      // MIDI note number 0-127
    int32_t velocity = 0; // 1-127
    double length = 0.0;  // seconds, more than 0
    std::string text;     // as given, for messages
};

enum class Quality { Normal, High };

// The render tool's command line:
//   wendelgram-render IN.wav OUT.wav [--block N] [--tempo BPM] [--quality normal|high]
//                     [--set Module:Param=value]... [--note START_S:KEY:VELOCITY:LENGTH_S]...
//                     [--tail SECONDS] [--print-params] [--state-out FILE]
struct RenderOptions {
    static constexpr int32_t kMaxBlockFrames = 4096;
    static constexpr double kMaxTempo = 999.0;
    static constexpr double kMaxTailSeconds = 600.0;

    std::string inputPath;
    std::string outputPath;
    int32_t blockFrames = 512;
    double tempo = 120.0;                   // quarters per minute
    std::optional<Quality> quality;         // the engine's own setting when not given
    std::vector<ParameterSetting> settings; // in command-line order
    std::vector<NoteOption> notes;
    double tailSeconds = 2.0; // silence rendered after the input
    bool printParameters = false;
    std::optional<std::string> stateOutPath;
};

// The usage text printed when the tool is called without arguments.
extern const char* const kRenderUsage;

// Reads the arguments after the program name; options may stand before, between or after the two files.
// Throws RenderFailure (CommandLine) with one line naming the option and what it accepts.
RenderOptions parseRenderOptions(const std::vector<std::string>& args);
