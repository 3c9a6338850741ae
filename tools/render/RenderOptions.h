#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One --set Module:Param=value: the module's and the parameter's short names and the value as given: a
// number in the parameter's own units, or for a stepped parameter its index or an entry name (the engine
// checks it).
struct ParameterSetting {
    std::string module;
    std::string parameter;
    std::string value;
    std::string text; // as given, for messages
};

// One --automate SECONDS:Module:Param=value: the setting made at that time of the render.
struct AutomationOption {
    double seconds = 0.0; // from the start of the input
    ParameterSetting setting;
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

// The render tool's command line (kRenderUsage), or --help alone.
struct RenderOptions {
    static constexpr int32_t kMaxBlockFrames = 4096;
    static constexpr double kMaxTempo = 999.0;
    static constexpr double kMaxTailSeconds = 600.0;
    // Times of --note and --automate: far beyond any render, small enough that frames at any sample rate
    // stay exact in 64 bits.
    static constexpr double kMaxEventSeconds = 1e6;

    std::string inputPath;
    std::string outputPath;
    int32_t blockFrames = 512;
    double tempo = 120.0;                   // quarters per minute
    std::optional<Quality> quality;         // the engine's own setting when not given
    std::vector<ParameterSetting> settings; // in command-line order
    std::vector<NoteOption> notes;
    std::vector<AutomationOption> automation; // in command-line order
    double tailSeconds = 2.0;                 // silence rendered after the input
    bool printParameters = false;
    std::optional<std::string> stateOutPath;
    std::optional<std::string> stateInPath; // a state text applied before the settings
    std::optional<std::string> presetPath;  // a preset file loaded after the state text
    bool help = false;                      // --help (or -h): print the usage, nothing else
};

// The usage text printed for --help and when the tool is called without arguments.
extern const char* const kRenderUsage;

// Reads the arguments after the program name; options may stand before, between or after the two files.
// With --help or -h anywhere, the rest is not looked at. Throws RenderFailure (CommandLine) with one line
// naming the option and what it accepts.
RenderOptions parseRenderOptions(const std::vector<std::string>& args);

// A finite decimal number that fills the whole text; none otherwise.
std::optional<double> parseNumber(std::string_view text);
