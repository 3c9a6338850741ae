/*
 * Parses the command line into a RenderOptions value and refuses bad input with a CommandLine
 * failure that names the option and the text. parseRenderOptions walks the arguments once: plain
 * ones go to takePositional, options that take a value go with the next argument to applyValue,
 * which picks the parser. The parsers build on parseNumber, parseInteger and split, which report
 * failure by an empty result or the number of parts, so that each caller can word its own message.
 * Names and values of engine parameters are only split here, not looked up. A new option with a
 * value needs an entry in both takesValue and applyValue.
 */
#include "render/RenderOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "render/RenderFailure.h"

// Written by hand and not tied to the parser, so a change to the accepted options has to be
// repeated here.
const char* const kRenderUsage =
    "usage: wendelgram-render IN.wav OUT.wav [--block N] [--tempo BPM] [--quality normal|high]\n"
    "                         [--set Module:Param=value]... [--note START_S:KEY:VELOCITY:LENGTH_S]...\n"
    "                         [--cc START_S:CONTROLLER:VALUE]...\n"
    "                         [--automate SECONDS:Module:Param=value]... [--tail SECONDS]\n"
    "                         [--print-params] [--state-in FILE] [--preset FILE] [--state-out FILE]\n"
    "       wendelgram-render --help\n"
    "Renders a mono or stereo WAV file through Wendelgram into a stereo 32-bit float WAV file (RF64 when\n"
    "longer than a WAV file can describe). A stepped parameter takes its index or its entry name\n"
    "(--set Delay:TimeB=1/4); --print-params lists the parameters and their entries. --automate changes a\n"
    "parameter at a time of the render, at the start of the host block that holds it. --cc sends a MIDI\n"
    "controller change on channel 1 at its time, as a host would, so MIDI learn and assignments can be "
    "heard.\n"
    "--state-in reads a state text as --state-out writes it before the render; --preset loads a preset file\n"
    "(.h2p, .fxp, .nksf, .nksfx) after it; --set and --automate apply on top of both.\n";

// Succeeds only if the number fills the whole text: "1/4" stops at the slash and gives nothing.
// from_chars ignores the locale, so the decimal sign is always a point, and it accepts neither
// leading spaces nor a plus sign. It does read "inf" and "nan", which the isfinite test turns
// away.
std::optional<double> parseNumber(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {

constexpr int32_t kMaxMidiValue = 127;

// As it never returns, the parsers below can read their optional right after the test that calls
// it.
[[noreturn]] void refuseOption(const std::string& message) {
    throw RenderFailure(FailureKind::CommandLine, message);
}

// A time in seconds from 0 to the longest event time.
std::optional<double> parseEventTime(std::string_view text) {
    const auto seconds = parseNumber(text);
    if (!seconds || *seconds < 0.0 || *seconds > RenderOptions::kMaxEventSeconds) return std::nullopt;
    return seconds;
}

// A whole number in [minimum, maximum] that fills the whole text.
std::optional<int32_t> parseInteger(std::string_view text, int32_t minimum, int32_t maximum) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    // A number too large for 32 bits sets the error instead of wrapping round, and "60.0" is
    // refused because parsing stops at the point.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// Returns one part more than there are separators and keeps empty ones, so "1::3" gives "1", ""
// and "3", and a missing field fails in its own parser instead of shifting the others. The parts
// are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t found = text.find(separator, start);
        // After the last separator `found` is npos; the count is then far too large, and substr
        // cuts it to the rest of the text.
        parts.push_back(text.substr(start, found - start));
        if (found == std::string_view::npos) return parts;
        start = found + 1;
    }
}

int32_t parseBlock(const std::string& text) {
    const auto frames = parseInteger(text, 1, RenderOptions::kMaxBlockFrames);
    if (!frames)
        refuseOption(fmt::format("--block: expected a whole number of frames from 1 to {}, got \"{}\"",
                                 RenderOptions::kMaxBlockFrames, text));
    return *frames;
}

double parseTempo(const std::string& text) {
    const auto tempo = parseNumber(text);
    // The lower bound of 1 keeps out zero and negative tempos, with which the song position would
    // stand still or run backwards.
    if (!tempo || *tempo < 1.0 || *tempo > RenderOptions::kMaxTempo)
        refuseOption(fmt::format("--tempo: expected beats per minute from 1 to {}, got \"{}\"",
                                 RenderOptions::kMaxTempo, text));
    return *tempo;
}

Quality parseQuality(const std::string& text) {
    if (text == "normal") return Quality::Normal;
    if (text == "high") return Quality::High;
    refuseOption(fmt::format("--quality: expected normal or high, got \"{}\"", text));
}

double parseTail(const std::string& text) {
    const auto seconds = parseNumber(text);
    if (!seconds || *seconds < 0.0 || *seconds > RenderOptions::kMaxTailSeconds)
        refuseOption(fmt::format("--tail: expected seconds from 0 to {}, got \"{}\"",
                                 RenderOptions::kMaxTailSeconds, text));
    return *seconds;
}

// Module:Param=value, for the option `option`; the value is checked by the engine.
ParameterSetting parseSetting(const std::string& option, const std::string& text) {
    const std::size_t colon = text.find(':');
    // The search for the equals sign starts at the colon, so one inside the module name does not
    // count. Only the first of each sign separates; later ones belong to the value.
    const std::size_t equals = text.find('=', colon == std::string::npos ? 0 : colon);
    // The last three tests refuse an empty module, an empty parameter and an empty value.
    if (colon == std::string::npos || equals == std::string::npos || colon == 0 || equals == colon + 1 ||
        equals + 1 == text.size())
        refuseOption(fmt::format("{}: expected Module:Param=value, got \"{}\"", option, text));
    ParameterSetting setting;
    setting.module = text.substr(0, colon);
    // In "Delay:TimeB=1/4" the colon is at 5 and the equals sign at 11, so the name starts at 6
    // and has 11 - 5 - 1 = 5 characters.
    setting.parameter = text.substr(colon + 1, equals - colon - 1);
    setting.value = text.substr(equals + 1);
    setting.text = text;
    return setting;
}

AutomationOption parseAutomation(const std::string& text) {
    // Only the first colon ends the time: "2.5:Delay:TimeB=1/4" gives 2.5 and leaves
    // "Delay:TimeB=1/4" for parseSetting.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        refuseOption(fmt::format("--automate: expected SECONDS:Module:Param=value, got \"{}\"", text));
    AutomationOption automation;
    automation.text = text;
    const auto seconds = parseEventTime(std::string_view(text).substr(0, colon));
    if (!seconds)
        refuseOption(fmt::format("--automate {}: the time is not a number of seconds from 0 to {:.0f}", text,
                                 RenderOptions::kMaxEventSeconds));
    automation.seconds = *seconds;
    // The option name passed on includes the full text, so a refusal shows the time as well; the
    // setting's own text holds just the part after the time.
    automation.setting = parseSetting("--automate " + text, text.substr(colon + 1));
    return automation;
}

NoteOption parseNote(const std::string& text) {
    // "0.5:60:100:1" gives a start of 0.5 s, key 60, velocity 100 and a length of 1 s.
    const std::vector<std::string_view> fields = split(text, ':');
    if (fields.size() != 4)
        refuseOption(fmt::format("--note: expected START_S:KEY:VELOCITY:LENGTH_S, got \"{}\"", text));
    NoteOption note;
    note.text = text;
    const auto start = parseEventTime(fields[0]);
    if (!start)
        refuseOption(fmt::format("--note {}: the start is not a time from 0 to {:.0f} s", text,
                                 RenderOptions::kMaxEventSeconds));
    const auto key = parseInteger(fields[1], 0, kMaxMidiValue);
    if (!key) refuseOption(fmt::format("--note {}: the key is not a note number from 0 to 127", text));
    // Starts at 1 because the render loop's note events use velocity 0 for a note-off.
    const auto velocity = parseInteger(fields[2], 1, kMaxMidiValue);
    if (!velocity) refuseOption(fmt::format("--note {}: the velocity is not a number from 1 to 127", text));
    const auto length = parseEventTime(fields[3]);
    // parseEventTime allows 0, which is fine for a start but not for a length, hence the extra
    // test.
    if (!length || *length <= 0.0)
        refuseOption(fmt::format("--note {}: the length is not a time above 0 s and up to {:.0f} s", text,
                                 RenderOptions::kMaxEventSeconds));
    note.start = *start;
    note.key = *key;
    note.velocity = *velocity;
    note.length = *length;
    return note;
}

ControllerOption parseController(const std::string& text) {
    const std::vector<std::string_view> fields = split(text, ':');
    if (fields.size() != 3)
        refuseOption(fmt::format("--cc: expected START_S:CONTROLLER:VALUE, got \"{}\"", text));
    ControllerOption controller;
    controller.text = text;
    const auto start = parseEventTime(fields[0]);
    if (!start)
        refuseOption(fmt::format("--cc {}: the start is not a time from 0 to {:.0f} s", text,
                                 RenderOptions::kMaxEventSeconds));
    const auto number = parseInteger(fields[1], 0, kMaxMidiValue);
    if (!number) refuseOption(fmt::format("--cc {}: the controller is not a number from 0 to 127", text));
    // Unlike a note's velocity, 0 is an ordinary controller value.
    const auto value = parseInteger(fields[2], 0, kMaxMidiValue);
    if (!value) refuseOption(fmt::format("--cc {}: the value is not a number from 0 to 127", text));
    controller.start = *start;
    controller.controller = *number;
    controller.value = *value;
    return controller;
}

// Decides whether parseRenderOptions consumes the next argument. A name missing here is refused as
// unknown, even if applyValue handles it.
bool takesValue(const std::string& option) {
    static const std::set<std::string> kValued = {"--block",     "--tempo",    "--quality", "--set",
                                                  "--note",      "--automate", "--cc",      "--tail",
                                                  "--state-out", "--state-in", "--preset"};
    return kValued.count(option) != 0;
}

// These options append to a list in applyValue; the others overwrite a single field, so a second
// one would silently replace the first.
bool repeatable(const std::string& option) {
    return option == "--set" || option == "--note" || option == "--automate" || option == "--cc";
}

// Expects an option that takesValue accepts. The names are all different, so at most one branch
// acts, and an unmatched name would be dropped without a message.
void applyValue(RenderOptions& options, const std::string& option, const std::string& value) {
    if (option == "--block") options.blockFrames = parseBlock(value);
    if (option == "--tempo") options.tempo = parseTempo(value);
    if (option == "--quality") options.quality = parseQuality(value);
    if (option == "--set") options.settings.push_back(parseSetting("--set", value));
    if (option == "--note") options.notes.push_back(parseNote(value));
    if (option == "--cc") options.controllers.push_back(parseController(value));
    if (option == "--automate") options.automation.push_back(parseAutomation(value));
    if (option == "--tail") options.tailSeconds = parseTail(value);
    if (option == "--state-out") {
        if (value.empty()) refuseOption("--state-out: expected a file name");
        options.stateOutPath = value;
    }
    if (option == "--state-in") {
        if (value.empty()) refuseOption("--state-in: expected a file name");
        options.stateInPath = value;
    }
    if (option == "--preset") {
        if (value.empty()) refuseOption("--preset: expected a file name");
        options.presetPath = value;
    }
}

// Fills the input path first and the output path second, with an empty path meaning not given yet.
// Options may stand before, between or after the two.
void takePositional(RenderOptions& options, const std::string& argument) {
    if (options.inputPath.empty()) {
        options.inputPath = argument;
        return;
    }
    if (options.outputPath.empty()) {
        options.outputPath = argument;
        return;
    }
    refuseOption(fmt::format("unexpected argument \"{}\": expected only IN.wav and OUT.wav", argument));
}

} // namespace

RenderOptions parseRenderOptions(const std::vector<std::string>& args) {
    RenderOptions options;
    // Help is looked for before anything else, so it works even when other arguments are wrong or
    // the files are missing. The options returned then hold defaults apart from the help flag.
    if (std::find_if(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; }) != args.end()) {
        options.help = true;
        return options;
    }
    std::set<std::string> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        // A lone "-" counts as a file argument, not as an option.
        if (argument.size() < 2 || argument.front() != '-') {
            takePositional(options, argument);
            continue;
        }
        if (argument != "--print-params" && !takesValue(argument))
            refuseOption(fmt::format("unknown option \"{}\"", argument));
        // insert reports false for a name seen before. The call stands first in the test so that
        // it runs for repeatable options as well.
        if (!given.insert(argument).second && !repeatable(argument))
            refuseOption(fmt::format("{} is given more than once", argument));
        if (argument == "--print-params") {
            options.printParameters = true;
            continue;
        }
        if (i + 1 == args.size()) refuseOption(fmt::format("{} needs a value", argument));
        // The next argument is taken as it is, even with a leading dash, so "--tail -1" reaches
        // parseTail and is refused there with its range. The increment keeps the loop from reading
        // the value again as an argument of its own.
        applyValue(options, argument, args[++i]);
    }
    // Testing the output is enough, since takePositional fills it only after the input. Both files
    // are needed with --print-params too.
    if (options.outputPath.empty()) refuseOption("expected IN.wav and OUT.wav");
    return options;
}
