// The render program run as a user runs it, against real files, links, FIFOs and devices in a temporary
// folder: what it writes, what it refuses, and that it never loses or replaces a file that is not its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/FileReplacement.h"
#include "render/WavFile.h"
#include "support/RunProgram.h"
#include "support/Sanitizers.h"
#include "support/TempFolder.h"
#include "support/WavBytes.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = "wendelgram-render: ";

// A tenth of a second of 48 kHz stereo with one click.
void writeClick(const fs::path& path) {
    AudioBuffer audio;
    audio.sampleRate = 48000;
    audio.channels.assign(2, std::vector<float>(4800));
    audio.channels[0][100] = 0.5f;
    platform::FileReplacement file(path);
    writeFloatWav(file, audio);
    file.commit();
}

// A 16-bit stereo WAV whose header declares `declared` frames at `rate`; `present` frames follow it.
std::string wavDeclaring(uint32_t rate, uint32_t declared, uint32_t present) {
    std::string bytes = wavBytes(wavSpec(1, 2, rate, 16), std::string(present * 4, '\0'));
    const uint32_t dataSize = declared * 4;
    bytes.replace(40, 4,
                  std::string{static_cast<char>(dataSize), static_cast<char>(dataSize >> 8),
                              static_cast<char>(dataSize >> 16), static_cast<char>(dataSize >> 24)});
    return bytes;
}

bool isWavOf(const std::string& bytes, int64_t frames) {
    return bytes.starts_with("RIFF") && bytes.size() == 58 + static_cast<std::size_t>(frames) * 8;
}

ProgramRun render(const std::vector<std::string>& args, const ProgramSettings& settings = {}) {
    return runProgram(WENDELGRAM_RENDER_PROGRAM, args, settings);
}

// The render program run in a child whose files may grow to `maxBytes` at most (ulimit -f); its standard
// error is written to `errPath`.
ProgramRun renderWithFileSizeLimit(const std::vector<std::string>& args, rlim_t maxBytes,
                                   const fs::path& errPath) {
    std::vector<std::string> words{WENDELGRAM_RENDER_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const struct rlimit limit { maxBytes, maxBytes };
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int out = ::open("/dev/null", O_WRONLY);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || err < 0 || out < 0 || ::dup2(err, 2) < 0 ||
            ::dup2(out, 1) < 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.err = readFileBytes(errPath);
    return run;
}

// Waits until the folder holds `count` entries; false after 30 seconds.
bool awaitEntries(const TempFolder& folder, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (folder.listing().size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return folder.listing().size() == count;
}

// A folder with in.wav, an old out.wav and an old state file.
struct Scene {
    Scene() {
        writeClick(in);
        folder.write("out.wav", "the old output");
        folder.write("state.h2p", "the old state");
    }

    TempFolder folder{"render-files"};
    std::string in = (folder / "in.wav").string();
    std::string out = (folder / "out.wav").string();
    std::string state = (folder / "state.h2p").string();
};

} // namespace

// Every refusal is one line with its exit status, before anything is written: the old files stay and no
// temporary file is left.
TEST(RenderToolFiles, EachRefusalIsOneLineAndLeavesEveryFileAsItWas) {
    Scene s;
    const std::string dir = (s.folder / "folder.wav").string();
    fs::create_directory(dir);
    const std::string hardLink = (s.folder / "hard.wav").string();
    fs::create_hard_link(s.in, hardLink);
    const std::string softLink = (s.folder / "soft.wav").string();
    fs::create_symlink("in.wav", softLink);
    const std::string outLink = (s.folder / "out-link").string();
    fs::create_symlink("out.wav", outLink);
    const std::string newOut = (s.folder / "new.wav").string();
    const std::string huge = s.folder.write("huge.wav", wavDeclaring(2000000000, 4, 4)).string();
    const std::string slow = s.folder.write("slow.wav", wavDeclaring(4000, 4, 4)).string();
    const std::vector<std::string> before = s.folder.listing();
    const struct {
        std::vector<std::string> args;
        int status;
        std::string line;
        ProgramSettings settings;
    } cases[] = {
        {{s.in, dir},
         1,
         "error: will not replace " + dir +
             ": it is a folder; only files, FIFOs and character devices are written",
         {}},
        {{s.in, s.in},
         2,
         "error: " + s.in + " is the same file as the input " + s.in + "; choose another output",
         {}},
        {{s.in, hardLink},
         2,
         "error: " + hardLink + " is the same file as the input " + s.in + "; choose another output",
         {}},
        {{s.in, softLink},
         2,
         "error: " + softLink + " is the same file as the input " + s.in + "; choose another output",
         {}},
        {{s.in, s.out, "--state-out", softLink},
         2,
         "error: --state-out " + softLink + ": the same file as the input " + s.in,
         {}},
        {{s.in, newOut, "--state-out", (s.folder / "." / "new.wav").string()},
         2,
         "error: --state-out " + (s.folder / "." / "new.wav").string() + ": the same file as the output " +
             newOut,
         {}},
        {{s.in, s.out, "--state-out", outLink},
         2,
         "error: --state-out " + outLink + ": the same file as the output " + s.out,
         {}},
        {{huge, s.out},
         1,
         "error: " + huge +
             " declares a sample rate of 2000000000 Hz; rates from 8000 to 768000 Hz can be rendered",
         {}},
        {{slow, s.out},
         1,
         "error: " + slow +
             " declares a sample rate of 4000 Hz; rates from 8000 to 768000 Hz can be rendered",
         {}},
        {{s.in, s.out, "--note", "1e300:60:100:1"},
         2,
         "error: --note 1e300:60:100:1: the start is not a time from 0 to 1000000 s",
         {}},
        {{s.in, s.out, "--automate", "0.5:Delay:TimeB=1/3"},
         2,
         "error: --automate 0.5:Delay:TimeB=1/3: Delay:TimeB has no entry \"1/3\"; its entries: 1/32, 1/16 "
         "trip, "
         "1/32 dot, 1/16, 1/8 trip, 1/16 dot, 1/8, 1/4 trip, 1/8 dot, 1/4, 1/2 trip, 1/4 dot, 1/2, 1/1 trip, "
         "1/2 "
         "dot, 1/1, 2/1, 1s, .1s, .01s, .001s",
         {}},
        {{s.in, s.out, "--automate", "9:Delay:Mix=0", "--tail", "0"},
         2,
         "error: --automate 9:Delay:Mix=0: comes after the end of the render at 0.100 s",
         {}},
        // A device that takes no data: the output fails while it is written, the state is not put in place.
        {{s.in, "/dev/full", "--state-out", s.state},
         1,
         "error: cannot write /dev/full: No space left on device",
         {}},
        // The state fails after the audio: the audio is not put in place either.
        {{s.in, s.out, "--state-out", "/dev/full"},
         1,
         "error: cannot write /dev/full: No space left on device",
         {}},
        // A report that cannot be written fails the run, and never lands in the output.
        {{s.in, s.out, "--print-params"}, 1, "error: cannot write to standard output", {true}},
        {{s.in, s.out}, 1, "error: cannot write to standard output", {true}},
    };
    for (const auto& c : cases) {
        const ProgramRun run = render(c.args, c.settings);
        EXPECT_EQ(run.status, c.status) << c.line;
        EXPECT_EQ(run.err, kPrefix + c.line + "\n");
        EXPECT_EQ(readFileBytes(s.out), "the old output") << c.line;
        EXPECT_EQ(readFileBytes(s.state), "the old state") << c.line;
        EXPECT_EQ(s.folder.listing(), before) << c.line;
    }
}

// A regular file is replaced, a link is followed (the link stays, its target gets the audio), a FIFO or a
// device is written in place and stays what it was; a name too long for a temporary name's additions works.
TEST(RenderToolFiles, OutputsAreReplacedFollowedOrWrittenInPlaceByWhatTheyAre) {
    Scene s;
    const int64_t frames = 4800 + 4800; // the input and a tail of 0.1 s
    const std::string fifo = (s.folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("out.wav", s.folder / "link.wav");
    fs::create_symlink("new.wav", s.folder / "dangling.wav");
    const std::string longName = (s.folder / (std::string(246, 'n') + ".wav")).string();
    const struct {
        std::string output;
        std::vector<std::string> extra;
        std::string written; // the file that must hold the audio afterwards; empty for a device
    } cases[] = {
        {s.out, {}, s.out},
        {(s.folder / "link.wav").string(), {}, s.out},
        {(s.folder / "dangling.wav").string(), {}, (s.folder / "new.wav").string()},
        {longName, {}, longName},
        {"/dev/null", {}, ""},
        {"/dev/null", {"--state-out", "/dev/null"}, ""},
        {fifo, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::string fromFifo;
        std::thread reader;
        if (c.output == fifo)
            reader = std::thread([&] {
                std::ifstream in(fifo, std::ios::binary);
                fromFifo.assign(std::istreambuf_iterator<char>(in), {});
            });
        std::vector<std::string> args{s.in, c.output, "--tail", "0.1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramRun run = render(args);
        if (reader.joinable()) reader.join();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (!c.written.empty()) {
            EXPECT_TRUE(isWavOf(readFileBytes(c.written), frames));
        }
        if (c.output == fifo) {
            EXPECT_TRUE(isWavOf(fromFifo, frames)) << fromFifo.size();
        }
    }
    EXPECT_TRUE(fs::is_symlink(s.folder / "link.wav"));
    EXPECT_TRUE(fs::is_symlink(s.folder / "dangling.wav"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(s.folder.listing().size(), 8u) << "no temporary file is left";
}

// With standard output as the output, the audio goes there whole and the report to standard error.
TEST(RenderToolFiles, WhenTheOutputIsStandardOutputTheReportGoesToStandardError) {
    Scene s;
    const ProgramRun run = render({s.in, "/dev/stdout", "--tail", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(isWavOf(run.out, 4800)) << run.out.substr(0, 100);
    EXPECT_NE(run.err.find("wrote /dev/stdout: 2 channels, 48000 Hz, 4800 frames"), std::string::npos)
        << run.err;
}

// Data shorter than the header says: rendered, with one warning line that says how much is missing.
TEST(RenderToolFiles, ATruncatedInputIsRenderedWithAWarning) {
    Scene s;
    const std::string cut = s.folder.write("cut.wav", wavDeclaring(44100, 44100, 11025)).string();
    const ProgramRun run = render({cut, s.out, "--tail", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              kPrefix + "warning: " + cut +
                  " is truncated: 33075 frames (0.750 s) of the 44100 its header declares are missing; "
                  "rendering the 11025 frames it holds\n");
    EXPECT_TRUE(isWavOf(readFileBytes(s.out), 11025));
}

// An RF64 file whose ds64 chunk claims far more data than it holds (2^63 - 1 bytes for 100 frames) is
// rendered with the same warning as a truncated WAV file.
TEST(RenderToolFiles, AnRf64InputWhoseDs64SizeLiesIsRenderedWithAWarning) {
    Scene s;
    const std::string lying =
        s.folder.write("lying.wav", rf64Bytes(wavSpec(1, 2, 44100, 16), std::string(400, '\0'), INT64_MAX))
            .string();
    const ProgramRun run = render({lying, s.out, "--tail", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with(kPrefix + "warning: " + lying +
                                    " is truncated: " + std::to_string(INT64_MAX / 4 - 100) + " frames ("))
        << run.err;
    EXPECT_TRUE(run.err.ends_with(" are missing; rendering the 100 frames it holds\n")) << run.err;
    EXPECT_TRUE(isWavOf(readFileBytes(s.out), 100));
}

// Beyond the file-size limit (ulimit -f) a write fails with a clear error instead of SIGXFSZ killing the
// program: the temporaries are removed and the old files stay.
TEST(RenderToolFiles, AFileSizeLimitFailsTheRunWithAnErrorAndLeavesEveryFileAsItWas) {
    Scene s;
    const std::vector<std::string> before = s.folder.listing();
    TempFolder logs("render-limit");
    const ProgramRun run = renderWithFileSizeLimit({s.in, s.out, "--state-out", s.state, "--tail", "2"},
                                                   64 * 1024, logs / "err");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, kPrefix + "error: cannot write " + s.out + ": File too large\n");
    EXPECT_EQ(s.folder.listing(), before);
    EXPECT_EQ(readFileBytes(s.out), "the old output");
    EXPECT_EQ(readFileBytes(s.state), "the old state");
}

// A run killed with SIGKILL cannot clean up: its temporaries, named with its process id, stay until a later
// run writing the same files removes them. Temporaries of processes that still run and files that only look
// alike stay.
TEST(RenderToolFiles, TheTemporariesOfAKilledRunAreRemovedByTheNextRun) {
    Scene s;
    const std::vector<std::string> before = s.folder.listing();
    const std::string live = ".out.wav.wendelgram-" + std::to_string(::getpid()) + "-abc123.tmp";
    for (const std::string& name :
         {live, std::string(".out.wav.wendelgram-x-abc123.tmp"), std::string(".out.wav.abc123.tmp"),
          std::string(".other.wav.wendelgram-1-abc123.tmp")})
        s.folder.write(name, "not a leftover of a dead run");
    const std::vector<std::string> kept = s.folder.listing();
    RunningProgram killed(WENDELGRAM_RENDER_PROGRAM, {s.in, s.out, "--state-out", s.state, "--tail", "600"});
    ASSERT_TRUE(awaitEntries(s.folder, kept.size() + 2)) << "both temporaries exist during the render";
    const pid_t killedId = killed.id();
    ::kill(killedId, SIGKILL);
    EXPECT_EQ(killed.wait().signal, SIGKILL);
    const std::string tag = ".wendelgram-" + std::to_string(killedId) + "-";
    int leftovers = 0;
    for (const std::string& name : s.folder.listing())
        if (name.find(tag) != std::string::npos) ++leftovers;
    EXPECT_EQ(leftovers, 2) << "each temporary carries the id of the process that wrote it";

    const ProgramRun next = render({s.in, s.out, "--state-out", s.state, "--tail", "0"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(s.folder.listing(), kept);
    EXPECT_TRUE(isWavOf(readFileBytes(s.out), 4800));
}

// Ctrl-C or SIGTERM in the middle of a render removes the temporary files; the old files stay.
TEST(RenderToolFiles, AFatalSignalRemovesTheTemporaryFiles) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Scene s;
        const std::vector<std::string> before = s.folder.listing();
        RunningProgram program(WENDELGRAM_RENDER_PROGRAM,
                               {s.in, s.out, "--state-out", s.state, "--tail", "600"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (s.folder.listing().size() < before.size() + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(s.folder.listing().size(), before.size() + 2) << "both temporaries exist during the render";
        ::kill(program.id(), signal);
        const ProgramRun run = program.wait();
        EXPECT_EQ(run.signal, signal) << run.err;
        EXPECT_EQ(s.folder.listing(), before);
        EXPECT_EQ(readFileBytes(s.out), "the old output");
    }
}

// The render streams: a render many times longer needs no more memory (peak resident size, generous
// margin; holding the output would add 48 MB here). AddressSanitizer's build renders at half real time
// and keeps freed memory in quarantine, so its peak says nothing of the render's own: there a shorter
// render checks the long run's memory accesses, and the release stage measures the growth.
TEST(RenderToolFiles, MemoryDoesNotGrowWithTheLengthOfTheRender) {
    Scene s;
    const std::string tail = kUnderAddressSanitizer ? "12" : "125";
    const ProgramRun brief = render({s.in, "/dev/null", "--tail", "0"});
    const ProgramRun lengthy = render({s.in, "/dev/null", "--tail", tail});
    ASSERT_EQ(brief.status, 0) << brief.err;
    ASSERT_EQ(lengthy.status, 0) << lengthy.err;
    EXPECT_LT(lengthy.peakKilobytes, brief.peakKilobytes + brief.peakKilobytes / 2 + 8 * 1024)
        << brief.peakKilobytes << " KB for 0.1 s, " << lengthy.peakKilobytes << " KB for " << tail << " s";
}

TEST(RenderToolFiles, HelpPrintsTheUsageAndSucceeds) {
    const ProgramRun run = render({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("usage: wendelgram-render IN.wav OUT.wav")) << run.out;
    EXPECT_NE(run.out.find("[--automate SECONDS:Module:Param=value]..."), std::string::npos);
    EXPECT_EQ(run.err, "");
}
