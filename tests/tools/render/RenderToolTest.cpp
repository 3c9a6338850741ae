#include "render/RenderTool.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/FileReplacement.h"
#include "render/WavFile.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "support/WavBytes.h"

namespace {

constexpr int64_t kClickFrame = 1234;
constexpr float kClickLeft = 0.5f;
constexpr float kClickRight = -0.25f;

void writeInput(const std::filesystem::path& path, const AudioBuffer& audio) {
    platform::FileReplacement file(path);
    writeFloatWav(file, audio);
    file.commit();
}

// A tenth of a second of silence with one click at kClickFrame (on the right a smaller, negative one).
AudioBuffer click(int32_t sampleRate, int32_t channels) {
    AudioBuffer audio;
    audio.sampleRate = sampleRate;
    audio.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(sampleRate / 10));
    audio.channels[0][kClickFrame] = kClickLeft;
    if (channels == 2) audio.channels[1][kClickFrame] = kClickRight;
    return audio;
}

// The frames at which `samples` is not zero.
std::vector<int64_t> nonZeroFrames(const std::vector<float>& samples) {
    std::vector<int64_t> frames;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f) frames.push_back(static_cast<int64_t>(i));
    return frames;
}

int32_t reportedLatency(const std::string& out) {
    std::smatch match;
    return std::regex_search(out, match, std::regex("latency (\\d+) frames")) ? std::stoi(match[1]) : -1;
}

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun runInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = runRenderTool(args, out, err);
    return {status, out.str(), err.str()};
}

} // namespace

TEST(RenderTool, AClickComesOutOnBothSidesDelayedByTheReportedLatency) {
    TempFolder folder("render");
    for (const int32_t rate : {44100, 48000, 96000}) {
        for (const int32_t channels : {1, 2}) {
            const auto input = folder / "in.wav";
            writeInput(input, click(rate, channels));
            for (const int32_t block : {1, 15, 16, 100, 512, 4096}) {
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz, " << channels << " channels, block " << block);
                const auto output = folder / "out.wav";
                const ToolRun run = runInProcess(
                    {input.string(), output.string(), "--block", std::to_string(block), "--tail", "0.05"});
                ASSERT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
                const int32_t latency = reportedLatency(run.out);
                EXPECT_EQ(latency, block % 16 == 0 ? 0 : 16) << run.out;

                const AudioBuffer rendered = readWavFile(output);
                EXPECT_EQ(rendered.sampleRate, rate);
                ASSERT_EQ(rendered.numChannels(), 2);
                EXPECT_EQ(rendered.frames(), rate / 10 + rate / 20);
                const int64_t at = kClickFrame + latency;
                EXPECT_EQ(nonZeroFrames(rendered.channels[0]), std::vector<int64_t>{at});
                EXPECT_EQ(nonZeroFrames(rendered.channels[1]), std::vector<int64_t>{at});
                EXPECT_EQ(rendered.channels[0][at], kClickLeft);
                EXPECT_EQ(rendered.channels[1][at], channels == 2 ? kClickRight : kClickLeft);
            }
        }
    }
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST(RenderTool, TheProgramRendersA16BitFileAndReplacesTheOldOutput) {
    TempFolder folder("render");
    std::vector<int16_t> samples(2 * 4410);
    samples[2 * 100] = 16384;
    samples[2 * 100 + 1] = -8192;
    const auto input = folder.write("in.wav", wavBytes(wavSpec(1, 2, 44100, 16), pcm16(samples)));
    const auto output = folder.write("out.wav", "the old output");

    const ProgramRun run = runProgram(WENDELGRAM_RENDER_PROGRAM,
                                      {input.string(), output.string(), "--block", "100", "--tail", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("engine: framework engine for plug-in id Qmvk")) << run.out;
    EXPECT_NE(run.out.find("wrote " + output.string() +
                           ": 2 channels, 44100 Hz, 48510 frames (1.100 s); "
                           "latency 16 frames; rendered in "),
              std::string::npos)
        << run.out;
    const AudioBuffer rendered = readWavFile(output);
    EXPECT_EQ(nonZeroFrames(rendered.channels[0]), std::vector<int64_t>{116});
    EXPECT_EQ(rendered.channels[0][116], 0.5f);
    EXPECT_EQ(rendered.channels[1][116], -0.25f);
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST(RenderTool, AFailedRunPrintsOneLineAndLeavesTheFilesAsTheyWere) {
    TempFolder folder("render");
    const std::string input = (folder / "in.wav").string();
    writeInput(input, click(48000, 2));
    const std::string text = folder.write("text.wav", "no sound here").string();
    const std::string three =
        folder.write("three.wav", wavBytes(wavSpec(1, 3, 48000, 16), pcm16({1, 2, 3}))).string();
    const std::string output = folder.write("out.wav", "the old output").string();
    const std::string state = (folder / "state.h2p").string();
    const std::string missing = (folder / "missing.wav").string();
    const std::string nowhere = (folder / "no" / "out.wav").string();
    const std::string prefix = "wendelgram-render: ";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        {{missing, output}, 1, "error: cannot read " + missing + ": No such file or directory"},
        {{text, output}, 1, "error: " + text + " is not a WAV file"},
        {{three, output},
         1,
         "error: " + three + " has 3 channels; only mono and stereo files can be rendered"},
        {{input, nowhere},
         1,
         "error: cannot create a file in " + (folder / "no").string() + ": No such file or directory"},
        {{input, output, "--block", "0"},
         2,
         "error: --block: expected a whole number of frames from 1 to 4096, got \"0\""},
        {{input, output, "--tail", "0", "--note", "0.2:60:100:0.1"},
         2,
         "error: --note 0.2:60:100:0.1: starts after the end of the render at 0.100 s"},
        {{input, output, "--set", "Delay:TimeB=9"},
         2,
         "error: --set Delay:TimeB=9: unknown module \"Delay\"; modules: main, PCore"},
        {{input, output, "--quality", "high"},
         2,
         "error: --quality high: unknown module \"Delay\"; modules: main, PCore"},
        {{input, output, "--note", "0.01:60:100:0.02"},
         3,
         "not available: --note: the engine has no MIDI queue"},
        {{input, output, "--state-out", state},
         3,
         "not available: --state-out: the engine has no state handler"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(WENDELGRAM_RENDER_PROGRAM, c.args);
        EXPECT_EQ(run.status, c.status) << c.line;
        EXPECT_EQ(run.err, prefix + c.line + "\n");
        EXPECT_EQ(readFileBytes(output), "the old output") << c.line;
        EXPECT_EQ(folder.listing(), (std::vector<std::string>{"in.wav", "out.wav", "text.wav", "three.wav"}))
            << c.line;
    }
}

TEST(RenderTool, WithoutArgumentsItPrintsTheUsage) {
    const ToolRun run = runInProcess({});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("usage: wendelgram-render IN.wav OUT.wav [--block N]")) << run.err;
}

TEST(RenderTool, TheParameterListingGroupsTheParametersByModule) {
    auto entry = [](const char* module, const char* shortName, const char* longName, ParamKind kind,
                    float minimum, float maximum, float defaultValue, float value) {
        return ParameterListing{module, shortName, longName, kind, minimum, maximum, defaultValue, value};
    };
    std::ostringstream out;
    printParameterListing({entry("Delay", "TimeB", "Time Base", ParamKind::Integer, 0, 20, 8, 9),
                           entry("Delay", "Regen", "Regeneration", ParamKind::Continuous, 0, 100, 50, 72.5f),
                           entry("Delay", "SDisp", "Sync Display", ParamKind::Complex, 0, 328, 0, 0),
                           entry("LFO", "Rate", "Rate", ParamKind::Continuous, 0.05f, 20, 1, 1)},
                          out);
    EXPECT_EQ(out.str(), "Delay\n"
                         "  TimeB    Time Base                stepped    0 to 20, default 8, value 9\n"
                         "  Regen    Regeneration             continuous 0 to 100, default 50, value 72.5\n"
                         "  SDisp    Sync Display             data of 328 bytes\n"
                         "LFO\n"
                         "  Rate     Rate                     continuous 0.05 to 20, default 1, value 1\n");
}
