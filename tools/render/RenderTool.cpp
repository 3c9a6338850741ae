#include "render/RenderTool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <fmt/ostream.h>
#include <fmt/ranges.h>

#include "platform/posix/OutputFile.h"
#include "render/AudioManRenderEngine.h"
#include "render/RenderEngine.h"
#include "render/RenderFailure.h"
#include "render/RenderLoop.h"
#include "render/RenderOptions.h"
#include "render/WavFile.h"

namespace {

constexpr const char* kHostName = "wendelgram-render";
constexpr const char* kPluginApi = "Render";
constexpr const char* kQualityModule = "Delay";
constexpr const char* kQualityParameter = "HQ";

// Runs `request`; a refusal gets `what` (the option as given) in front of its message.
template <class Request> void forOption(const std::string& what, Request request) {
    try {
        request();
    } catch (const RenderFailure& failure) {
        throw RenderFailure(failure.kind(), what + ": " + failure.what());
    }
}

[[noreturn]] void refuseRun(const std::string& message) {
    throw RenderFailure(FailureKind::CommandLine, message);
}

void set(RenderEngine& engine, const std::string& module, const std::string& parameter,
         const std::string& value) {
    engine.changeParameter(engine.resolveParameter(module, parameter, value));
}

void applySettings(RenderEngine& engine, const RenderOptions& options) {
    if (options.quality) {
        const bool high = *options.quality == Quality::High;
        forOption(high ? "--quality high" : "--quality normal",
                  [&] { set(engine, kQualityModule, kQualityParameter, high ? "1" : "0"); });
    }
    for (const ParameterSetting& setting : options.settings)
        forOption("--set " + setting.text,
                  [&] { set(engine, setting.module, setting.parameter, setting.value); });
}

// A stepped parameter's entries: each name in quotes after its value.
std::string entryList(const ParameterListing& entry) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < entry.entries.size(); ++i)
        items.push_back(fmt::format("{} \"{}\"", entry.minimum + static_cast<float>(i), entry.entries[i]));
    return fmt::format("{}", fmt::join(items, ", "));
}

const char* kindName(ParamKind kind) {
    switch (kind) {
    case ParamKind::Integer:
        return "stepped";
    case ParamKind::Continuous:
        return "continuous";
    case ParamKind::XYCoordinate:
        return "xy";
    case ParamKind::Display:
        return "display";
    case ParamKind::Complex:
        return "data";
    case ParamKind::ParameterReference:
        return "reference";
    }
    return "other";
}

} // namespace

void printParameterListing(const std::vector<ParameterListing>& listing, std::ostream& out) {
    const std::string* module = nullptr;
    for (const ParameterListing& entry : listing) {
        if (module == nullptr || entry.module != *module) fmt::print(out, "{}\n", entry.module);
        module = &entry.module;
        if (entry.kind == ParamKind::Complex) {
            fmt::print(out, "  {:<8} {:<24} data of {} bytes\n", entry.shortName, entry.longName,
                       entry.maximum);
            continue;
        }
        fmt::print(out, "  {:<8} {:<24} {:<10} {} to {}, default {}, value {}\n", entry.shortName,
                   entry.longName, kindName(entry.kind), entry.minimum, entry.maximum, entry.defaultValue,
                   entry.value);
        if (!entry.entries.empty()) fmt::print(out, "{:11}entries: {}\n", "", entryList(entry));
        if (!entry.valueText.empty()) fmt::print(out, "{:11}shown as {}\n", "", entry.valueText);
    }
}

namespace {

// The frames of a truncated input that are missing, as a warning line on `err`.
void warnAboutTruncation(const RenderOptions& options, const WavReader& input, std::ostream& err) {
    if (input.missingFrames() == 0) return;
    fmt::print(err,
               "wendelgram-render: warning: {} is truncated: {} frames ({:.3f} s) of the {} its header "
               "declares are missing; rendering the {} frames it holds\n",
               options.inputPath, input.missingFrames(),
               static_cast<double>(input.missingFrames()) / input.sampleRate(),
               input.frames() + input.missingFrames(), input.frames());
}

// One file named twice: compared by device and inode when both exist, else (an output yet to be created)
// by the absolute paths the names lead to.
bool sameFile(const std::string& a, const platform::FileIdentity& aIdentity, const std::string& b,
              const platform::FileIdentity& bIdentity) {
    if (aIdentity.exists || bIdentity.exists) return aIdentity.sameFileAs(bIdentity);
    std::error_code aError, bError;
    const std::filesystem::path aPath = std::filesystem::weakly_canonical(a, aError);
    const std::filesystem::path bPath = std::filesystem::weakly_canonical(b, bError);
    return !aError && !bError && aPath == bPath;
}

// Refuses, before anything is written, a run that would write a file it reads or write one file twice.
// Names are compared by the files they lead to, so links and other spellings count. A character device
// (such as /dev/null) may take both outputs.
void checkDistinctFiles(const RenderOptions& options) {
    const platform::FileIdentity input = platform::identifyFile(options.inputPath);
    const platform::FileIdentity output = platform::identifyFile(options.outputPath);
    if (output.sameFileAs(input))
        refuseRun(fmt::format("{} is the same file as the input {}; choose another output",
                              options.outputPath, options.inputPath));
    if (!options.stateOutPath) return;
    const std::string& statePath = *options.stateOutPath;
    const platform::FileIdentity state = platform::identifyFile(statePath);
    if (state.sameFileAs(input))
        refuseRun(fmt::format("--state-out {}: the same file as the input {}", statePath, options.inputPath));
    if (sameFile(statePath, state, options.outputPath, output) && !output.characterDevice)
        refuseRun(
            fmt::format("--state-out {}: the same file as the output {}", statePath, options.outputPath));
}

// Where the tool's report goes: standard output, unless an output of the run is written there (the report
// would then land in the middle of the audio or the state).
std::ostream& reportStream(const RenderOptions& options, std::ostream& out, std::ostream& err) {
    const platform::FileIdentity standardOutput = platform::identifyStandardOutput();
    if (standardOutput.characterDevice) return out;
    const bool taken =
        standardOutput.sameFileAs(platform::identifyFile(options.outputPath)) ||
        (options.stateOutPath && standardOutput.sameFileAs(platform::identifyFile(*options.stateOutPath)));
    return taken ? err : out;
}

// A report that could not be written fails the run before any output is put in place.
void checkWritten(std::ostream& report) {
    if (!report.flush()) throw RenderFailure(FailureKind::BadInput, "cannot write to standard output");
}

RenderJob makeJob(const RenderOptions& options, const WavReader& input) {
    RenderJob job;
    job.blockFrames = options.blockFrames;
    job.tempo = options.tempo;
    job.tailFrames = std::llround(options.tailSeconds * input.sampleRate());
    job.notes = scheduleNotes(options.notes, input.sampleRate(), input.frames() + job.tailFrames);
    job.controllers =
        scheduleControllers(options.controllers, input.sampleRate(), input.frames() + job.tailFrames);
    return job;
}

// The --automate changes, checked against the engine before the render starts, in order of time (options
// at one frame keep their command-line order).
std::vector<AutomationEvent> scheduleAutomation(RenderEngine& engine, const RenderOptions& options,
                                                int32_t sampleRate, int64_t totalFrames) {
    std::vector<AutomationEvent> events;
    for (const AutomationOption& option : options.automation) {
        const std::string what = "--automate " + option.text;
        const int64_t frame = automationFrame(option.seconds, sampleRate, totalFrames, option.text);
        const ParameterSetting& setting = option.setting;
        forOption(what, [&] {
            events.push_back(
                {frame, engine.resolveParameter(setting.module, setting.parameter, setting.value)});
        });
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const AutomationEvent& a, const AutomationEvent& b) { return a.frame < b.frame; });
    return events;
}

constexpr std::uintmax_t kMaxStateBytes = 16u << 20;

// The text of the --state-in file: a regular file of reasonable size with a "#AM=" line, as every state
// text has; anything else is refused before the engine starts.
std::optional<std::string> readStateIn(const RenderOptions& options) {
    if (!options.stateInPath) return std::nullopt;
    const std::string& path = *options.stateInPath;
    auto fail = [&path](const std::string& why) {
        throw RenderFailure(FailureKind::BadInput, fmt::format("--state-in {}: {}", path, why));
    };
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) fail("not a readable regular file");
    if (std::filesystem::file_size(path, error) > kMaxStateBytes)
        fail(fmt::format("larger than a state text can be ({} bytes at most)", kMaxStateBytes));
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) fail("cannot be read");
    if (text.rfind("#AM=", 0) != 0 && text.find("\n#AM=") == std::string::npos)
        fail("not a state text (it has no \"#AM=\" line)");
    return text;
}

// The engine of the product, engaged and reset at `sampleRate`, with the state text and then the
// options' settings applied.
std::unique_ptr<RenderEngine> startEngine(const RenderOptions& options,
                                          const std::optional<std::string>& state, int32_t sampleRate,
                                          std::ostream& report) {
    std::unique_ptr<RenderEngine> engine = createRenderEngine(kWendelgramPluginId);
    fmt::print(report, "engine: {}\n", engine->describe());
    engine->setHost(kHostName, kPluginApi);
    engine->engage();
    engine->reset(sampleRate);
    if (state) engine->loadStateText(*state);
    if (options.presetPath) engine->loadPreset(*options.presetPath);
    applySettings(*engine, options);
    if (options.printParameters) {
        std::vector<ParameterListing> listing;
        forOption("--print-params", [&] { listing = engine->listParameters(); });
        printParameterListing(listing, report);
    }
    checkWritten(report);
    return engine;
}

// Renders the input through the engine into the writer; a note the engine cannot take is named.
void renderNotes(RenderEngine& engine, WavReader& input, WavWriter& writer, const RenderJob& job) {
    try {
        renderThrough(engine, input, writer, job);
    } catch (const RenderFailure& failure) {
        if (failure.kind() != FailureKind::Unavailable) throw;
        throw RenderFailure(failure.kind(), std::string("--note: ") + failure.what());
    }
}

// Reads, renders and writes while streaming: memory stays flat whatever the length. The outputs are opened
// (a regular file as a temporary beside it) before the render, so that an output that cannot be written
// fails early; a replaced file and the state file are put in place together, only after everything else
// succeeded, so a failed run leaves them as they were.
void render(const RenderOptions& options, std::ostream& out, std::ostream& err) {
    const std::optional<std::string> state = readStateIn(options);
    WavReader input(options.inputPath);
    warnAboutTruncation(options, input, err);
    checkDistinctFiles(options);
    std::ostream& report = reportStream(options, out, err);
    RenderJob job = makeJob(options, input);
    const int64_t total = input.frames() + job.tailFrames;
    std::optional<platform::OutputFile> stateFile;
    if (options.stateOutPath) stateFile.emplace(*options.stateOutPath);
    platform::OutputFile outputFile(options.outputPath);
    const std::unique_ptr<RenderEngine> engine = startEngine(options, state, input.sampleRate(), report);
    job.automation = scheduleAutomation(*engine, options, input.sampleRate(), total);

    WavWriter writer([&outputFile](std::string_view bytes) { outputFile.write(bytes); }, options.outputPath,
                     input.sampleRate(), 2, total);
    const auto began = std::chrono::steady_clock::now();
    renderNotes(*engine, input, writer, job);
    writer.finish();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    if (stateFile) forOption("--state-out", [&] { stateFile->write(engine->stateText()); });

    const double seconds = static_cast<double>(total) / input.sampleRate();
    fmt::print(report,
               "wrote {}: 2 channels, {} Hz, {} frames ({:.3f} s); latency {} frames; rendered in {:.3f} s "
               "({:.4f} x real time)\n",
               options.outputPath, input.sampleRate(), total, seconds, engine->latency(), took.count(),
               seconds > 0.0 ? took.count() / seconds : 0.0);
    checkWritten(report);
    outputFile.finish();
    if (stateFile) stateFile->finish();
    if (stateFile) stateFile->publish();
    outputFile.publish();
}

} // namespace

int runRenderTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kRenderUsage;
        return static_cast<int>(FailureKind::CommandLine);
    }
    try {
        const RenderOptions options = parseRenderOptions(args);
        if (options.help) {
            out << kRenderUsage;
            checkWritten(out);
            return 0;
        }
        render(options, out, err);
        return 0;
    } catch (const RenderFailure& failure) {
        const bool unavailable = failure.kind() == FailureKind::Unavailable;
        err << "wendelgram-render: " << (unavailable ? "not available: " : "error: ") << failure.what()
            << "\n";
        return static_cast<int>(failure.kind());
    } catch (const std::exception& failure) {
        err << "wendelgram-render: error: " << failure.what() << "\n";
    } catch (const char* text) {
        err << "wendelgram-render: error: " << text << "\n";
    }
    return static_cast<int>(FailureKind::BadInput);
}
