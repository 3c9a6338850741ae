#include "render/RenderTool.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <fmt/ostream.h>

#include "platform/posix/FileReplacement.h"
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

void applySettings(RenderEngine& engine, const RenderOptions& options) {
    if (options.quality) {
        const bool high = *options.quality == Quality::High;
        forOption(high ? "--quality high" : "--quality normal",
                  [&] { engine.setParameter(kQualityModule, kQualityParameter, high ? 1.0 : 0.0); });
    }
    for (const ParameterSetting& setting : options.settings)
        forOption("--set " + setting.text,
                  [&] { engine.setParameter(setting.module, setting.parameter, setting.value); });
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
        if (!entry.valueText.empty()) fmt::print(out, "{:11}shown as {}\n", "", entry.valueText);
    }
}

namespace {

RenderJob makeJob(const RenderOptions& options, const AudioBuffer& input) {
    RenderJob job;
    job.blockFrames = options.blockFrames;
    job.tempo = options.tempo;
    job.tailFrames = std::llround(options.tailSeconds * input.sampleRate);
    job.notes = scheduleNotes(options.notes, input.sampleRate, input.frames() + job.tailFrames);
    return job;
}

// The engine of the product, engaged and reset at `sampleRate`, with the options' settings applied.
std::unique_ptr<RenderEngine> startEngine(const RenderOptions& options, int32_t sampleRate,
                                          std::ostream& out) {
    std::unique_ptr<RenderEngine> engine = createRenderEngine(kWendelgramPluginId);
    fmt::print(out, "engine: {}\n", engine->describe());
    engine->setHost(kHostName, kPluginApi);
    engine->engage();
    engine->reset(sampleRate);
    applySettings(*engine, options);
    if (options.printParameters) {
        std::vector<ParameterListing> listing;
        forOption("--print-params", [&] { listing = engine->listParameters(); });
        printParameterListing(listing, out);
    }
    return engine;
}

// Reads, renders, and writes OUT.wav and the state file only after everything else succeeded. The
// replacement files are created first, so that an output folder that cannot take them fails before the
// render.
void render(const RenderOptions& options, std::ostream& out) {
    const AudioBuffer input = readWavFile(options.inputPath);
    const RenderJob job = makeJob(options, input);
    platform::FileReplacement outputFile(options.outputPath);
    std::optional<platform::FileReplacement> stateFile;
    if (options.stateOutPath) stateFile.emplace(*options.stateOutPath);
    const std::unique_ptr<RenderEngine> engine = startEngine(options, input.sampleRate, out);

    const auto began = std::chrono::steady_clock::now();
    AudioBuffer output;
    forOption("--note", [&] { output = renderThrough(*engine, input, job); });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    if (stateFile) forOption("--state-out", [&] { stateFile->write(engine->stateText()); });

    writeFloatWav(outputFile, output);
    outputFile.commit();
    if (stateFile) stateFile->commit();
    const double seconds = static_cast<double>(output.frames()) / output.sampleRate;
    fmt::print(out,
               "wrote {}: 2 channels, {} Hz, {} frames ({:.3f} s); latency {} frames; rendered in {:.3f} s "
               "({:.4f} x real time)\n",
               options.outputPath, output.sampleRate, output.frames(), seconds, engine->latency(),
               took.count(), seconds > 0.0 ? took.count() / seconds : 0.0);
}

} // namespace

int runRenderTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kRenderUsage;
        return static_cast<int>(FailureKind::CommandLine);
    }
    try {
        render(parseRenderOptions(args), out);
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
