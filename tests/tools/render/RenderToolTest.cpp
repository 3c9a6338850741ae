/*
 * Renders short WAV files that hold a single click and checks what comes back: exit status,
 * printed text, output samples and the files left in the folder. Most tests call runRenderTool in
 * process through runInProcess, while two start the built program as a process of its own. A test
 * writes its input into a temporary folder, runs the tool, reads the result back and looks for the
 * click or its echo with peakFrame and peakIn. Because the click's frame is known, the expected
 * echo frame can be worked out from the sample rate, the delay time and the reported latency.
 */
#include "render/RenderTool.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/FileReplacement.h"
#include "render/WavFile.h"
#include "support/GoldenFile.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"
#include "support/WavBytes.h"

namespace {

// click() makes a tenth of a second, so this frame exists only at rates of 12350 Hz and up; at
// 44100 Hz the buffer has 4410 frames.
constexpr int64_t kClickFrame = 1234;
constexpr float kClickLeft = 0.5f;
constexpr float kClickRight = -0.25f;

// Input goes through the same writeFloatWav that writes 32-bit float, so the click's level reaches
// the tool unrounded. commit() comes last, once the whole file has been written.
void writeInput(const std::filesystem::path& path, const AudioBuffer& audio) {
    platform::FileReplacement file(path);
    writeFloatWav(file, audio);
    file.commit();
}

// A tenth of a second of silence with one click at kClickFrame (on the right a smaller, negative one).
AudioBuffer click(int32_t sampleRate, int32_t channels) {
    // The vectors start out zeroed, so the frames other than the click's are exact silence, and
    // whatever else appears in a wet-only render comes from the engine.
    AudioBuffer audio;
    audio.sampleRate = sampleRate;
    audio.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(sampleRate / 10));
    audio.channels[0][kClickFrame] = kClickLeft;
    // The two sides differ in level and sign, which tells them apart. A mono buffer has no second
    // channel to index here.
    if (channels == 2) audio.channels[1][kClickFrame] = kClickRight;
    return audio;
}

// Picks the number out of the tool's summary text. Without such a text it gives -1, which matches
// no latency expected here, so the caller's comparison fails and can show the whole output.
int32_t reportedLatency(const std::string& out) {
    std::smatch match;
    return std::regex_search(out, match, std::regex("latency (\\d+) frames")) ? std::stoi(match[1]) : -1;
}

// What a run leaves behind: the exit status and the two texts, kept apart so that a test can
// demand an empty error text on success.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Each call has its own two streams, so texts of successive runs in one test never mix. The
// streams are copied into strings only after the tool has returned.
ToolRun runInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = runRenderTool(args, out, err);
    return {status, out.str(), err.str()};
}

// Frame of the largest magnitude in [from, to).
int64_t peakFrame(const std::vector<float>& samples, int64_t from, int64_t to) {
    // Starting at the first frame of the range means a silent or empty range gives that frame. The
    // comparison is strict, so of several equal peaks the earliest wins.
    int64_t best = from;
    for (int64_t i = from; i < to; ++i)
        if (std::fabs(samples[i]) > std::fabs(samples[best])) best = i;
    return best;
}

// The magnitude drops the sign, so the negative click on the right can be held against the same
// thresholds as the left one. The range must begin inside the samples, since its first frame is
// read even when the range is empty.
float peakIn(const std::vector<float>& samples, int64_t from, int64_t to) {
    return std::fabs(samples[peakFrame(samples, from, to)]);
}

// A clean quarter-note echo: "1/4" at 120 BPM is 0.5 s; wet only, no regeneration, no saturation, no floor.
const std::vector<std::string> kCleanQuarterEcho{"--tempo", "120",           "--set", "Delay:TimeB=9",
                                                 "--set",   "Delay:Mix=100", "--set", "Delay:Regen=0",
                                                 "--set",   "Delay:Sat=0",   "--set", "Delay:Floor=0"};

// A VST program chunk file: the 60-byte header (big-endian fields, as hosts write it) and the chunk.
std::string fxpFile(const std::string& chunk) {
    // Most significant byte first: 60 becomes the bytes 0, 0, 0, 60.
    auto be32 = [](uint32_t v) {
        // The braces list four characters, so zero bytes are kept; a string built from a C literal
        // would stop at the first zero.
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The chunk's length goes into the header twice, once on its own and once as part of the size
    // of the whole.
    const auto size = static_cast<uint32_t>(chunk.size());
    // The first size counts what follows it, the 60-byte header less the 8 bytes of "CcnK" and the
    // size itself, plus the chunk. A chunk of 100 bytes gives 152 there and 100 in the last field.
    // The 28 zeros are the program name field, left blank.
    return "CcnK" + be32(52 + size) + "FPCh" + be32(1) + "Qmvk" + be32(1) + be32(1) + std::string(28, '\0') +
           be32(size) + chunk;
}

} // namespace

// Whatever the rate, channel count and host block length, the click's first echo comes out one delay time
// after the click plus the latency the tool reports, on both sides, with nothing before it.
TEST(RenderTool, AClickEchoesOneDelayTimeLaterPlusTheReportedLatency) {
    // One folder serves the whole test, so later rounds render over the output of earlier ones,
    // and the listing at the end covers them all.
    TempFolder folder("render");
    for (const int32_t rate : {44100, 48000, 96000}) {
        for (const int32_t channels : {1, 2}) {
            const auto input = folder / "in.wav";
            writeInput(input, click(rate, channels));
            // 1 and 4096 are the ends of the range that --block accepts. 15 and 16 sit on either
            // side of the 16-frame latency, and 100 does not divide the input's length evenly at
            // 44.1 kHz (4410 frames).
            for (const int32_t block : {1, 15, 16, 100, 512, 4096}) {
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz, " << channels << " channels, block " << block);
                const auto output = folder / "out.wav";
                std::vector<std::string> args{input.string(),        output.string(), "--block",
                                              std::to_string(block), "--tail",        "0.6"};
                // The echo settings follow the file names and the options of this round, and leave
                // only the delayed signal in the output, without the dry click.
                args.insert(args.end(), kCleanQuarterEcho.begin(), kCleanQuarterEcho.end());
                const ToolRun run = runInProcess(args);
                // Stops the test on a failed run, since the file read below could otherwise be the
                // one from the round before.
                ASSERT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
                const int32_t latency = reportedLatency(run.out);
                // The default preferences keep the 16-frame carry-over on whatever the block length.
                EXPECT_EQ(latency, 16) << run.out;

                const AudioBuffer rendered = readWavFile(output);
                EXPECT_EQ(rendered.sampleRate, rate);
                // The output is stereo for mono input too, so both sides are checked in either
                // case.
                ASSERT_EQ(rendered.numChannels(), 2);
                // The input's tenth of a second plus the 0.6 s tail, worked in whole frames: 4410
                // + 26460 = 30870 at 44.1 kHz. The latency does not lengthen the file.
                EXPECT_EQ(rendered.frames(), rate / 10 + rate * 6 / 10);
                // Half a second is rate / 2 frames, so at 44.1 kHz the echo is due at 1234 + 22050
                // + 16 = 23300, well inside the 30870 frames rendered.
                const int64_t expected = kClickFrame + rate / 2 + latency;
                // 22 frames at 44.1 kHz, 24 at 48 kHz and 48 at 96 kHz.
                const int64_t tolerance = rate / 2000; // half a millisecond
                for (const auto& side : rendered.channels) {
                    const int64_t echo = peakFrame(side, 0, rendered.frames());
                    EXPECT_NEAR(echo, expected, tolerance);
                    EXPECT_GT(peakIn(side, 0, rendered.frames()), 0.02f);
                    // The search stops 2 ms before the echo's peak (96 frames at 48 kHz), which
                    // leaves out the start of the echo itself. A dry click leaking through at
                    // frame 1250 would be caught here.
                    EXPECT_LT(peakIn(side, 0, echo - rate / 500), 1e-4f) << "nothing before the echo";
                }
            }
        }
    }
    // Just the input and the final output remain, so no run left a working file behind.
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// A controller assigned in the product's MIDI-assign file moves its parameter from the command line: "Mix"
// at 0 leaves the dry click alone, where the same render without --cc echoes it.
TEST(RenderTool, AnAssignedControllerFromTheCommandLineMovesItsParameter) {
    // The home folder, the data folder and the assign file are set up before the first run,
    // because the tool reads them from there.
    TempHome home;
    TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    const auto support = home.userContent() / "Support";
    std::filesystem::create_directories(support);
    // The stream is a temporary that closes at the end of this statement, so the line is on disk
    // before the tool runs. It ties controller 74 to Delay:Mix, the number that --cc names below.
    std::ofstream(support / "com.zivo.Wendelgram.midiassign.txt")
        << "1:74=Delay:Mix, normal, 0, Continuous7bit, No\n";
    TempFolder folder("render");
    const auto input = folder / "in.wav";
    writeInput(input, click(48000, 2));
    // Renders the same click with some extra arguments and returns the level around the echo on
    // the left side. It uses EXPECT for the status because an ASSERT needs a function that returns
    // nothing.
    auto echoPeak = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{input.string(), (folder / "out.wav").string(), "--tail", "0.6"};
        args.insert(args.end(), kCleanQuarterEcho.begin(), kCleanQuarterEcho.end());
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolRun run = runInProcess(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const AudioBuffer rendered = readWavFile(folder / "out.wav");
        // A window of 10 ms to each side of frame 1234 + 24000, that is 24754 to 25714. The 16
        // frames of latency fall inside it, and the dry click at the start stays far outside.
        return peakIn(rendered.channels[0], kClickFrame + 24000 - 480, kClickFrame + 24000 + 480);
    };
    // The run without --cc shows that the echo is there to be removed; the silence in the second
    // run would prove nothing on its own.
    EXPECT_GT(echoPeak({}), 0.02f);
    EXPECT_LT(echoPeak({"--cc", "0:74:0"}), 1e-4f);
}

// The resamplers of "Quality" High add 3 frames at host rates up to 80 kHz; above, the delay runs at the
// host rate. The latency is reported before the first block, whichever way the setting is made.
TEST(RenderTool, QualityHighReportsTheResamplingLatencyOnTopOfTheRenderPaths) {
    TempFolder folder("render");
    // The expected values are the 16 frames of the render path, plus 3 where the resamplers run:
    // 19 at 44.1 and 48 kHz with high quality, 16 at normal quality or at 96 kHz. The block length
    // changes none of them. Each setting needs exactly an option and its value, as the trace
    // prints both by index.
    const struct {
        int32_t rate;
        int32_t block;
        std::vector<std::string> setting;
        int32_t latency;
    } cases[] = {
        {44100, 512, {"--quality", "high"}, 19},   {44100, 100, {"--quality", "high"}, 19},
        {44100, 512, {"--set", "Delay:HQ=1"}, 19}, {48000, 1, {"--quality", "high"}, 19},
        {44100, 512, {"--quality", "normal"}, 16}, {96000, 512, {"--quality", "high"}, 16},
        {96000, 100, {"--quality", "high"}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz, block " << c.block << ", " << c.setting[0] << " " << c.setting[1]);
        const auto input = folder / "in.wav";
        writeInput(input, click(c.rate, 2));
        // With no tail the render is as short as the input; only the reported latency matters
        // here, not the echo.
        std::vector<std::string> args{
            input.string(), (folder / "out.wav").string(), "--block", std::to_string(c.block), "--tail", "0"};
        args.insert(args.end(), c.setting.begin(), c.setting.end());
        const ToolRun run = runInProcess(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(reportedLatency(run.out), c.latency) << run.out;
    }
}

// Runs the built program rather than the function, with 16-bit stereo input and default settings,
// and checks its text as well as its samples.
TEST(RenderTool, TheProgramRendersA16BitFileWithNotesAndReplacesTheOldOutput) {
    TempFolder folder("render");
    // Left and right samples alternate, so frame 100 lies at index 200 for the left side and 201
    // for the right. 16384 of 32768 is a level of 0.5, and -8192 is -0.25.
    std::vector<int16_t> samples(2 * 4410);
    samples[2 * 100] = 16384;
    samples[2 * 100 + 1] = -8192;
    const auto input = folder.write("in.wav", wavBytes(wavSpec(1, 2, 44100, 16), pcm16(samples)));
    const auto output = folder.write("out.wav", "the old output");

    // With blocks of 100 frames the click is the first frame of the second block. The second note
    // starts at 0.5 s and is 2 s long, so it would end after the render does at 1.1 s, which is
    // accepted.
    const ProgramRun run =
        runProgram(WENDELGRAM_RENDER_PROGRAM, {input.string(), output.string(), "--block", "100", "--tail",
                                               "1", "--note", "0.01:60:100:0.02", "--note", "0.5:72:1:2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("engine: Wendelgram 1.0.1 (plug-in id Qmvk), rendering offline\n"))
        << run.out;
    // 4410 frames of input and 44100 of tail make 48510, or 1.1 s. The text compared ends before
    // the time the rendering took, which differs from run to run.
    EXPECT_NE(run.out.find("wrote " + output.string() +
                           ": 2 channels, 44100 Hz, 48510 frames (1.100 s); "
                           "latency 16 frames; rendered in "),
              std::string::npos)
        << run.out;
    // With the default settings the click comes through dry (at the latency of 16 frames) and the delay's
    // echoes follow it; the tape noise floor is far below both.
    const AudioBuffer rendered = readWavFile(output);
    // Frame 100 plus the latency of 16.
    EXPECT_EQ(peakFrame(rendered.channels[0], 0, 4410), 116);
    EXPECT_EQ(peakFrame(rendered.channels[1], 0, 4410), 116);
    // The range ends just before the peak, so sound ahead of the click would show, while the noise
    // floor stays under the limit.
    EXPECT_LT(peakIn(rendered.channels[0], 0, 116), 1e-3f);
    // The input ends at frame 4410, so whatever is this loud from there on was added by the
    // engine.
    EXPECT_GT(peakIn(rendered.channels[0], 4410, rendered.frames()), 1e-3f) << "the echoes";
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// The state is written after the render: once with the defaults, compared whole against a golden
// file, and once with three settings changed, compared line by line.
TEST(RenderTool, TheStateOutFileHoldsTheEnginesStateTextAfterTheRender) {
    TempFolder folder("render");
    const auto input = folder / "in.wav";
    writeInput(input, click(48000, 2));
    // The file already exists, so the comparison with the golden text also shows that the old
    // content is replaced and not added to.
    const auto state = folder.write("state.h2p", "the old state");

    ToolRun run =
        runInProcess({input.string(), (folder / "out.wav").string(), "--state-out", state.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    expectMatchesGolden("Wendelgram.default.state.h2p", readFileBytes(state));

    // Writes to the same path again, so what is read next must come from this run. --quality high
    // shows up in the state as HQ=1, and 72.5 is written with two decimals.
    run = runInProcess({input.string(), (folder / "out.wav").string(), "--state-out", state.string(), "--set",
                        "Delay:TimeB=9", "--quality", "high", "--set", "Delay:Mix=72.5"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = readFileBytes(state);
    EXPECT_TRUE(text.starts_with("\n#AM=Wendelgram\n#Vers=10001\n")) << text;
    // The line breaks at both ends make the search match whole lines, so a longer name ending in
    // "Mix" or a value with more digits does not count.
    for (const char* line : {"\nTimeB=9\n", "\nHQ=1\n", "\nMix=72.50\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"in.wav", "out.wav", "state.h2p"}));
}

// The listing comes from the engine after the settings are applied, so the value column can differ
// from the default: TimeB shows 12 against 8, and HQ shows 1 against 0 through --quality.
TEST(RenderTool, TheParameterListingShowsTheProductsModulesWithTheirCurrentValues) {
    TempFolder folder("render");
    const auto input = folder / "in.wav";
    writeInput(input, click(44100, 1));
    const ToolRun run = runInProcess({input.string(), (folder / "out.wav").string(), "--print-params",
                                      "--quality", "high", "--set", "Delay:TimeB=12"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A piece that opens with a module name also pins the parameter that comes first under it. The
    // entries of a stepped parameter are numbered from 0. The default of LayMem1 lies outside its
    // range and is printed as it is. The sticker text has no range, just a size in bytes.
    for (const char* line :
         {"\nHold\n  GT01     Gate 01                  stepped    0 to 2, default 1, value 1\n",
          "\nLFO\n  Rate     Frequency                continuous 0 to 100, default 50, value 50\n",
          "\n  TimeB    Time Base                stepped    0 to 20, default 8, value 12\n"
          "           entries: 0 \"1/32\", 1 \"1/16 trip\", 2 \"1/32 dot\", 3 \"1/16\",",
          "\n  HQ       Quality                  stepped    0 to 1, default 0, value 1\n",
          "\nLMem\n  LayMem1  Input Makeup             stepped    0 to 1, default -1, value 0\n",
          "\nSticker\n  stkrTxt  Sticker Text             data of 17 bytes\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
}

// A saved state is read back in three ways: alone, under a further --set, and in place of
// something that is not a state at all.
TEST(RenderTool, TheStateInFileIsAppliedBeforeTheSettingsAndAnythingElseIsRefused) {
    TempFolder folder("render");
    const auto input = folder / "in.wav";
    writeInput(input, click(48000, 2));
    const auto saved = folder / "saved.h2p";
    const auto again = folder / "again.h2p";
    // Both values differ from the defaults (TimeB is 8 by default), so a state that was ignored
    // would show in the comparisons below.
    ToolRun run = runInProcess({input.string(), (folder / "out.wav").string(), "--state-out", saved.string(),
                                "--set", "Delay:TimeB=9", "--set", "Delay:Mix=72.5"});
    ASSERT_EQ(run.status, 0) << run.err;

    // The saved state comes back whole; a --set on top of it wins.
    run = runInProcess({input.string(), (folder / "out.wav").string(), "--state-in", saved.string(),
                        "--state-out", again.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Byte for byte, so saving, loading and saving again changes nothing, the settings left at
    // their defaults included.
    EXPECT_EQ(readFileBytes(again), readFileBytes(saved));
    // Mix is in the file as 72.50 and on the command line as 10. TimeB is in the file alone and
    // must survive.
    run = runInProcess({input.string(), (folder / "out.wav").string(), "--state-in", saved.string(), "--set",
                        "Delay:Mix=10", "--state-out", again.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = readFileBytes(again);
    EXPECT_NE(text.find("\nTimeB=9\n"), std::string::npos);
    EXPECT_NE(text.find("\nMix=10.00\n"), std::string::npos);

    const std::string notState = folder.write("notes.txt", "just some words\n").string();
    const std::string prefix = "wendelgram-render: error: --state-in ";
    // A text without the marker line gets a reason of its own; a folder and a missing file share
    // one.
    const struct {
        std::string path;
        std::string why;
    } refused[] = {
        {notState, "not a state text (it has no \"#AM=\" line)"},
        {folder.path.string(), "not a readable regular file"},
        {(folder / "missing.h2p").string(), "not a readable regular file"},
    };
    for (const auto& c : refused) {
        run = runInProcess({input.string(), (folder / "out.wav").string(), "--state-in", c.path});
        EXPECT_EQ(run.status, 1) << c.path;
        // The whole error text is compared, so a second line or a different prefix fails too. The
        // status is 1, as for other files that cannot be used.
        EXPECT_EQ(run.err, prefix + c.path + ": " + c.why + "\n") << c.path;
    }
}

// A saved preset gives the instance the settings it was saved with; the program chunk file of a host holds
// the same text behind its header. A file that does not load is refused with the engine's reason.
TEST(RenderTool, APresetFileGivesItsSettingsAndOneThatDoesNotLoadIsRefused) {
    TempFolder folder("render");
    const auto input = folder / "in.wav";
    writeInput(input, click(48000, 2));
    const auto saved = folder / "saved.h2p";
    ToolRun run = runInProcess({input.string(), (folder / "out.wav").string(), "--state-out", saved.string(),
                                "--set", "Delay:TimeB=9", "--set", "Delay:Mix=72.5"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The chunk is the saved text itself, so both forms must load to the same state.
    const auto chunkFile = folder.write("saved.fxp", fxpFile(readFileBytes(saved)));
    for (const auto& preset : {saved, chunkFile}) {
        const auto again = folder / "again.h2p";
        run = runInProcess({input.string(), (folder / "out.wav").string(), "--preset", preset.string(),
                            "--state-out", again.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        // --preset alone has to bring back TimeB and Mix, since this run has no --set.
        EXPECT_EQ(readFileBytes(again), readFileBytes(saved)) << preset;
    }

    const auto output = folder.write("out.wav", "the old output");
    // Each file fails at a different check. "short.fxp" begins correctly but has only 4 bytes,
    // while "zeros.fxp" has a full 60-byte header and a valid text behind it, which leaves the
    // missing "CcnK" as the reason. The last path names no existing file, yet the answer is about
    // its type, so the type is looked at before the file is.
    const struct {
        std::string path;
        std::string why;
    } refused[] = {
        {(folder / "missing.h2p").string(), "File not found"},
        {folder.write("words.h2p", "just some words\n").string(), "Not a preset (it has no \"#AM=\" line)"},
        {folder.write("short.fxp", "CcnK").string(),
         "File too short for an fxp preset (4 bytes, the header alone is 60)"},
        {folder.write("zeros.fxp", std::string(60, '\0') + readFileBytes(saved)).string(),
         "Not an fxp preset (it does not begin with \"CcnK\")"},
        {saved.string() + ".txt", "Not a preset file type (.h2p, .fxp, .nksf, .nksfx)"},
    };
    for (const auto& c : refused) {
        run = runInProcess({input.string(), output.string(), "--preset", c.path});
        EXPECT_EQ(run.status, 1) << c.path;
        EXPECT_EQ(run.err, "wendelgram-render: error: --preset " + c.path + ": " + c.why + "\n") << c.path;
        // A refused preset leaves the earlier output in place, content and all.
        EXPECT_EQ(readFileBytes(output), "the old output");
    }
}

// Goes through the ways a run can fail with the built program. Status 1 stands for files that
// cannot be read or written, 2 for arguments that make no sense.
TEST(RenderTool, AFailedRunPrintsOneLineAndLeavesTheFilesAsTheyWere) {
    TempFolder folder("render");
    const std::string input = (folder / "in.wav").string();
    writeInput(input, click(48000, 2));
    const std::string text = folder.write("text.wav", "no sound here").string();
    const std::string three =
        folder.write("three.wav", wavBytes(wavSpec(1, 3, 48000, 16), pcm16({1, 2, 3}))).string();
    const std::string output = folder.write("out.wav", "the old output").string();
    // The path could be written, but the one case that names it fails on its --set, so the file
    // must not appear in the listing.
    const std::string state = (folder / "state.h2p").string();
    const std::string missing = (folder / "missing.wav").string();
    // The folder "no" is never made, so creating the output, or the state file below, has to fail.
    const std::string nowhere = (folder / "no" / "out.wav").string();
    const std::string noState = (folder / "no" / "state.h2p").string();
    const std::string prefix = "wendelgram-render: ";
    // The input lasts 0.1 s, so with no tail a note at 0.2 s starts too late. An unknown name is
    // answered with the names that exist, and a value out of range with the range. InMet exists
    // but cannot be set, so it has its own message and is not among the names listed for "Time".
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
        {{input, output, "--state-out", noState},
         1,
         "error: cannot create a file in " + (folder / "no").string() + ": No such file or directory"},
        {{input, output, "--block", "0"},
         2,
         "error: --block: expected a whole number of frames from 1 to 4096, got \"0\""},
        {{input, output, "--tail", "0", "--note", "0.2:60:100:0.1"},
         2,
         "error: --note 0.2:60:100:0.1: starts after the end of the render at 0.100 s"},
        {{input, output, "--set", "Dly:TimeB=9", "--state-out", state},
         2,
         "error: --set Dly:TimeB=9: unknown module \"Dly\"; modules: main, PCore, Hold, ENV, LFO, Delay, "
         "LMem, "
         "Sticker"},
        {{input, output, "--set", "Delay:Time=9"},
         2,
         "error: --set Delay:Time=9: module Delay has no parameter \"Time\"; its parameters: TimeB, DlyRate, "
         "NoteCtr, TapL, TapR, LFOTrg, LFODpt, LFODyn, Regen, Invert, Bright, Sat, Colour, Floor, Duck, "
         "DuckTrg, "
         "DuckThr, RoutIN, RoutFB, Width, Mix, InG, OutG, Panic, Freeze, Bypass, HQ"},
        {{input, output, "--set", "Delay:TimeB=21"},
         2,
         "error: --set Delay:TimeB=21: Delay:TimeB takes a whole number from 0 to 20, not 21"},
        {{input, output, "--set", "Delay:Mix=100.5"},
         2,
         "error: --set Delay:Mix=100.5: Delay:Mix takes a value from 0 to 100, not 100.5"},
        {{input, output, "--set", "Delay:InMet=0.5"},
         2,
         "error: --set Delay:InMet=0.5: Delay:InMet is read-only (a display or data parameter)"},
        {{input, output, "--quality", "high", "--set", "Delay:HQ=2"},
         2,
         "error: --set Delay:HQ=2: Delay:HQ takes a whole number from 0 to 1, not 2"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(WENDELGRAM_RENDER_PROGRAM, c.args);
        EXPECT_EQ(run.status, c.status) << c.line;
        EXPECT_EQ(run.err, prefix + c.line + "\n");
        // This also holds where the output itself could have been written and only the state file
        // could not.
        EXPECT_EQ(readFileBytes(output), "the old output") << c.line;
        // The three bad or good inputs and the old output are all there is: no state file and no
        // leftovers of a write that was broken off.
        EXPECT_EQ(folder.listing(), (std::vector<std::string>{"in.wav", "out.wav", "text.wav", "three.wav"}))
            << c.line;
    }
}

// A change in mid-render is heard: the click's echo 0.5 s later is there only when the mix is up when
// it comes out, whichever way the change goes. The time base is set by its entry name.
TEST(RenderTool, AutomationChangesAParameterInMidRender) {
    TempFolder folder("render");
    const auto input = folder / "in.wav";
    writeInput(input, click(48000, 2));
    // The click enters at 0.026 s and its echo leaves at about 0.526 s, so a change at 0.3 s falls
    // between the two. In the last case Mix is 0 when the click goes in and the echo still comes
    // out, so the delay is fed whatever the mix is.
    const struct {
        std::vector<std::string> args;
        bool echo;
    } cases[] = {
        {{}, true},
        {{"--automate", "0.3:Delay:Mix=0"}, false},
        {{"--automate", "0.3:Delay:Bypass=1"}, false},
        {{"--automate", "0.3:Delay:Mix=0", "--automate", "0.35:Delay:Mix=100"}, true},
        {{"--set", "Delay:Mix=0", "--automate", "0.3:Delay:Mix=100"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto output = folder / "out.wav";
        std::vector<std::string> args{input.string(), output.string(), "--tail", "0.6",
                                      "--tempo",      "120",           "--set",  "Delay:TimeB=1/4"};
        // Skips the first four entries, the tempo and TimeB=9, because the tempo and the entry
        // name "1/4" are already given above. The case's own arguments go last, after the Mix=100
        // of the list.
        args.insert(args.end(), kCleanQuarterEcho.begin() + 4, kCleanQuarterEcho.end());
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runInProcess(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const AudioBuffer rendered = readWavFile(output);
        // Looks from 0.4 s on, frame 19200, so a dry click near frame 1250 is not taken for the
        // echo.
        const float late = peakIn(rendered.channels[0], 48000 * 4 / 10, rendered.frames());
        if (c.echo) {
            EXPECT_GT(late, 0.05f);
            // The expected frame, 25234, leaves out the latency; its 16 frames are within the 24
            // allowed.
            EXPECT_NEAR(peakFrame(rendered.channels[0], 48000 * 4 / 10, rendered.frames()),
                        kClickFrame + 24000, 24);
        } else {
            EXPECT_LT(late, 1e-4f);
        }
    }
}

// An empty argument list counts as a wrong call: status 2, with the usage on the error stream.
// Only its beginning is compared.
TEST(RenderTool, WithoutArgumentsItPrintsTheUsage) {
    const ToolRun run = runInProcess({});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("usage: wendelgram-render IN.wav OUT.wav [--block N]")) << run.err;
}

// Feeds made-up entries to the printer without an engine, so the layout is fixed apart from any
// product's parameters.
TEST(RenderTool, TheParameterListingGroupsTheParametersByModule) {
    auto entry = [](const char* module, const char* shortName, const char* longName, ParamKind kind,
                    float minimum, float maximum, float defaultValue, float value) {
        // The last member, the value text, stays empty, which leaves out the "shown as" line.
        return ParameterListing{module, shortName, longName, kind, minimum, maximum, defaultValue, value, {}};
    };
    std::ostringstream out;
    // The module name is printed once for the entries that follow each other under it. For a
    // complex parameter the maximum is its size in bytes.
    printParameterListing({entry("Delay", "TimeB", "Time Base", ParamKind::Integer, 0, 20, 8, 9),
                           entry("Delay", "Regen", "Regeneration", ParamKind::Continuous, 0, 100, 50, 72.5f),
                           entry("Delay", "SDisp", "Sync Display", ParamKind::Complex, 0, 328, 0, 0),
                           entry("LFO", "Rate", "Rate", ParamKind::Continuous, 0.05f, 20, 1, 1)},
                          out);
    // The short name is padded to 8 characters, the long name to 24 and the kind to 10, with a
    // space after each. Numbers lose their trailing zeros: 72.5 and 0.05, but plain 50.
    EXPECT_EQ(out.str(), "Delay\n"
                         "  TimeB    Time Base                stepped    0 to 20, default 8, value 9\n"
                         "  Regen    Regeneration             continuous 0 to 100, default 50, value 72.5\n"
                         "  SDisp    Sync Display             data of 328 bytes\n"
                         "LFO\n"
                         "  Rate     Rate                     continuous 0.05 to 20, default 1, value 1\n");
}
