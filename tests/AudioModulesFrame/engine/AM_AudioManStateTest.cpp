// The engine's state as hosts and users reach it: the state chunk and its two-step transfer, the fade
// around a state change, preset files of each type, and the MIDI program list, all on the product engine
// with its real readers and real files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <RIFF.h>
#include <gtest/gtest.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/midi/AM_MidiPrograms.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "presets/nks/AM_ControllerLayout.h"
#include "presets/nks/NKS_File.h"
#include "support/LogCapture.h"
#include "support/MidiProgramsHost.h"
#include "support/ProductHost.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

namespace {

// Every engine in these tests runs at this rate, and sine() divides by it, so the tone is 440 Hz
// only when it is rendered by a host built with kRate.
constexpr double kRate = 48000.0;
// The render tests measure time in blocks of this size: a change at 20 * kBlock falls on sample
// 5120, the first sample of block 20.
constexpr int kBlock = 256;
const std::filesystem::path kNksFixtures = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "nks";

float value(ProductHost& host, const char* module, const char* parameter) {
    return host.engine.getParameterValue(host.index(module, parameter), false);
}

// A VST program chunk file: the 60-byte header (big-endian fields, as hosts write it) and the chunk.
std::string fxpFile(const std::string& chunk) {
    // Most significant byte first, so 60 becomes 00 00 00 3C. The string is built from a list of
    // four chars, which keeps zero bytes; building it from a C string would end at the first one.
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The announced size leaves out the first 8 bytes, the magic and the size field itself. The
    // whole header is 60 bytes, which gives 52 + chunk: a chunk of 100 bytes announces 152 and
    // makes a file of 160.
    std::string header = "CcnK" + be32(static_cast<uint32_t>(52 + chunk.size())) + "FPCh" + be32(1) + "Qmvk" +
                         be32(1) + be32(1) + std::string(28, '\0') +
                         be32(static_cast<uint32_t>(chunk.size()));
    return header + chunk;
}

// A VST program chunk file with every header field given: magic, announced size, kind, version and chunk
// size, followed by `chunk`.
std::string fxpFile(const std::string& magic, uint32_t announced, const std::string& kind, uint32_t version,
                    uint32_t chunkSize, const std::string& chunk) {
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The two sizes are written as given and are not compared with `chunk`, so a test can make a
    // header contradict the bytes that follow it.
    return magic + be32(announced) + kind + be32(version) + "Qmvk" + be32(1) + be32(1) +
           std::string(28, '\0') + be32(chunkSize) + chunk;
}

// A RIFF file of form "NIKS" holding one "NISI" chunk: the version word and `payload`.
std::string nksWithSoundInfo(const std::string& payload) {
    // RIFF stores its sizes with the least significant byte first, the reverse of be32 above.
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    std::string body = le32(1) + payload;
    // RIFF chunks start at even offsets. The padding byte is left out of the chunk's own size but
    // counted in the outer one: a payload of 1 byte gives a chunk size of 5, a chunk of 14 bytes
    // with its header and padding, and a RIFF size of 18.
    if (body.size() % 2 != 0) body += '\0';
    const std::string chunk = "NISI" + le32(static_cast<uint32_t>(4 + payload.size())) + body;
    return "RIFF" + le32(static_cast<uint32_t>(4 + chunk.size())) + "NIKS" + chunk;
}

// An NKS sound file holding `state`, written the way the preset library saves one.
void writeNks(const std::filesystem::path& path, const std::string& state) {
    // `data` and `file` are both handed to NKS_File by pointer, so they are declared before it and
    // outlive it. The state goes in unchanged, with no line added, so the caller decides whether
    // it carries a "#pgm=" line.
    NKS_Data data;
    data.setSoundInfoString(&SoundInfoChunkProperty::name, "Loud");
    data.setSoundInfoString(&SoundInfoChunkProperty::vendor, "zivo");
    data.setSoundInfoString(&SoundInfoChunkProperty::deviceType, "FX");
    data.addBankChainEntry("Wendelgram");
    AM_ControllerLayoutPage page("Main", 8);
    page.addSection(AM_ControllerLayoutPageSection("Main"));
    data.controllerAssignments = ControllerAssignmentChunk({page});
    data.pluginInfo.setIntProperty(&PluginInfoChunkProperty::vstMagic,
                                   static_cast<int32_t>(Wendelgram_AudioMan::kPluginID));
    data.setPluginState(reinterpret_cast<const uint8_t*>(state.data()), state.size());
    RIFF::File file(riffId("NIKS"));
    // The chunks are prepared on the bare RIFF file before NKS_File is built on it, and the plugin
    // state has to be in `data` before save() writes the file.
    NKS_File::prepareChunks(&file);
    NKS_File nks(&file, &data);
    nks.save(path);
}

StereoSignal sine(int frames, float amplitude) {
    // Both channels carry the same tone, starting at phase zero. Neighbouring samples differ by at
    // most about 0.0576 times the amplitude, so roughly 0.0115 at 0.2; the limits in the click
    // tests are to be read against that number.
    StereoSignal s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / kRate));
    return s;
}

// The largest step between neighbouring samples of the left channel in [from, to).
float largestStep(const StereoSignal& s, int from, int to) {
    float largest = 0.0f;
    // Sample 0 has no neighbour before it, so the loop starts at 1 at the earliest. For a later
    // `from` the step from the sample just before the range is included, which lets a range that
    // begins at a change also catch the jump into it.
    for (int i = std::max(from, 1); i < to; ++i)
        largest = std::max(largest, std::fabs(s.left[i] - s.left[i - 1]));
    return largest;
}

// The sum is kept in double so that many small float squares are not lost to rounding. `to` must
// not exceed the size of `x`; an empty range gives 0, because the divisor is held at 1 or more.
double rms(const std::vector<float>& x, int from, int to) {
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / std::max(to - from, 1));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The state chunk

TEST(AudioManState, AStateSetIntoAFreshEngineGivesTheSameBytesBack) {
    ProductHost source(kRate);
    apply(source, {{"Delay:Mix", 27.0f}, {"Delay:Regen", 81.0f}, {"Delay:OutG", -6.0f}, {"LFO:Rate", 12.0f}});
    const std::string state = stateOf(source.engine);
    ASSERT_FALSE(state.empty());

    ProductHost target(kRate);
    // The fresh engine must start out different, or the comparison after the transfer would hold
    // even if setStateInfo did nothing.
    ASSERT_NE(stateOf(target.engine), state);
    target.engine.setStateInfo(state.data(), static_cast<int32_t>(state.size()), 1);
    EXPECT_EQ(stateOf(target.engine), state);
    // One value is read from the engine as well, so the test does not rest on the state text
    // alone.
    EXPECT_EQ(value(target, "Delay", "Regen"), 81.0f);
}

TEST(AudioManState, PrepareAndFetchHandOutTheStateOnceAndAFetchWithoutPrepareGivesNothing) {
    LogCapture log;
    ProductHost host(kRate);
    apply(host, {{"Delay:Mix", 33.0f}});
    int32_t expectedSize = 0;
    // The size counts the text's zero padding, so the copy takes the bytes, not the C string.
    const char* text = host.engine.getStateInfo(&expectedSize, 1, "#pgm=Two Step");
    // Copied before the next calls, so the comparison does not depend on what prepareStateInfo
    // does to the text the engine handed out.
    const std::string expected(text, static_cast<std::size_t>(expectedSize));

    const int32_t prepared = host.engine.prepareStateInfo("#pgm=Two Step");
    EXPECT_EQ(prepared, expectedSize);
    // Starts at -1, a size no fetch should report, so a call that leaves it unwritten is noticed
    // here and in the second fetch below.
    int32_t size = -1;
    const char* fetched = host.engine.fetchStateInfo(&size);
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(size, prepared);
    EXPECT_EQ(std::string(fetched, static_cast<std::size_t>(size)), expected);
    // The byte just behind the reported size has to be zero, so a host that takes the result for a
    // C string stops inside the buffer.
    EXPECT_EQ(fetched[size], '\0');

    // The first fetch used up the prepared state. A second one must return null and also set the
    // size to 0, so a caller that looks only at the size copies nothing.
    size = -1;
    EXPECT_EQ(host.engine.fetchStateInfo(&size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(log.contains("stateInfoCachePhase not 1 during fetch"));
    EXPECT_TRUE(log.contains("stateInfoCache was empty during fetchStateInfo"));

    // Two prepares with no fetch between them break the expected alternation of prepare and fetch,
    // which is logged.
    host.engine.prepareStateInfo(nullptr);
    host.engine.prepareStateInfo(nullptr);
    EXPECT_TRUE(log.contains("stateInfoCachePhase not 0 during prepare"));
}

TEST(AudioManState, ReloadStateKeepsTheState) {
    ProductHost host(kRate);
    apply(host, {{"Delay:Mix", 12.0f}, {"Delay:Width", 40.0f}});
    const std::string before = stateOf(host.engine);
    host.engine.reloadState();
    EXPECT_EQ(stateOf(host.engine), before);
}

// A state set between blocks of a render mutes the output to the decaying last sample, resets the engine
// and fades in: no step larger than the new sound's own.
TEST(AudioManState, AStateSetWhileRenderingFadesInWithoutAClick) {
    // Mix is 0 before and after the change, so only the output gain differs. 12 dB is a factor of
    // about 3.98, and the limit of 3.5 below leaves some room under it.
    const std::string loud = presetText({{"Delay:Mix", 0.0f}, {"Delay:OutG", 12.0f}});
    const int changeAt = 20 * kBlock;
    const StereoSignal input = sine(120 * kBlock, 0.2f);
    ProductHost host(kRate);
    apply(host, {{"Delay:Mix", 0.0f}});
    int block = 0;
    // The callback runs once per block and counts with `block++`, so the state is set exactly
    // once, when the count is 20, and the first sample it can affect is `changeAt`.
    const StereoSignal faded = host.render(input, {kBlock}, 0, [&] {
        if (block++ * kBlock == changeAt)
            host.engine.setStateInfo(loud.data(), static_cast<int32_t>(loud.size()), 0);
    });
    // The first four blocks are left out so that the start of the render does not count, and the
    // loud sound is measured in the last ten blocks, long after the change. Both are largest steps
    // of a settled sound.
    const float before = largestStep(faded, kBlock * 4, changeAt);
    const float after = largestStep(faded, input.frames() - 10 * kBlock, input.frames());
    EXPECT_GT(after, 3.5f * before) << "the new state should be four times as loud";
    // Begins one block before the change, so the jump into it is included, and runs 40 blocks past
    // it to cover the fade. The limit is the loud sound's own step plus 5 percent.
    EXPECT_LE(largestStep(faded, changeAt - kBlock, changeAt + 40 * kBlock), after * 1.05f);
    EXPECT_LT(std::fabs(faded.left[changeAt] - faded.left[changeAt - 1]), 0.01f);

    // For three blocks nothing may be louder than the last sample before the change. The input
    // sine is about -0.09 at sample 5119, well away from a zero crossing, so there is a real level
    // to decay from.
    for (int i = changeAt; i < changeAt + 3 * kBlock; ++i)
        ASSERT_LE(std::fabs(faded.left[i]), std::fabs(faded.left[changeAt - 1])) << "muted at " << i;
}

// A load stops every running ramp (a parameter the load leaves alone lands on its target at the next
// chunk), and sets made after a load and before the next chunk take effect at once.
TEST(AudioManState, ALoadStopsEveryRampAndTheSetsBeforeTheNextChunkAreImmediate) {
    // The binary state of an untouched engine, in which Mix has its default of 50. It is copied
    // into a string because the engine it was read from is destroyed when the lambda returns.
    const std::string binary = [] {
        ProductHost source(kRate);
        int32_t size = 0;
        const uint8_t* state = source.engine.getParameterManager()->getBinaryState(&size);
        return std::string(reinterpret_cast<const char*>(state), static_cast<std::size_t>(size));
    }();
    // With "#defaults=no" and only OutG given, this load leaves Mix alone, whereas the binary
    // state replaces it. That is why the two passes expect different values of Mix.
    const std::string text = "#AM=Wendelgram\n#defaults=no\n#cm=Delay\nOutG=-3\n";
    for (const bool asText : {true, false}) {
        SCOPED_TRACE(asText ? "text" : "binary state");
        ProductHost host(kRate);
        AM_ParaMan& manager = *host.engine.getParameterManager();
        // Reads the memory the parameter manager writes to, which holds the ramped value of the
        // moment. The value that was set would already read 90 and could not show whether a ramp
        // is running.
        auto cell = [&](const char* parameter) {
            return *static_cast<const float*>(
                manager.getParameterDestination(host.index("Delay", parameter)));
        };
        const StereoSignal chunk = sine(64, 0.1f);
        host.render(chunk, {64});
        // Mix goes from its default of 50 towards 90. After one chunk of 64 frames it must still
        // be below 60, less than a quarter of the way, so the load that follows meets a ramp in
        // progress.
        host.set("Delay", "Mix", 90.0f);
        host.render(chunk, {64});
        ASSERT_LT(cell("Mix"), 60.0f) << "the change ramps";
        if (asText)
            manager.setStateInfo(text.c_str(), static_cast<int32_t>(text.size()), 0);
        else
            manager.setBinaryState(reinterpret_cast<const uint8_t*>(binary.data()),
                                   static_cast<int32_t>(binary.size()));
        host.set("Delay", "Regen", 10.0f);
        host.render(chunk, {64});
        // The ramp must be over after a single chunk: at its own target of 90 when the text left
        // Mix alone, or at the 50 that the binary state brought.
        EXPECT_EQ(cell("Mix"), asText ? 90.0f : 50.0f);
        EXPECT_EQ(cell("Regen"), 10.0f) << "set after the load, before the chunk";
        // A chunk has been rendered since the load, so this set must ramp: going from 10 to 60,
        // Regen may not have covered even a fifth of the way after one chunk.
        host.set("Delay", "Regen", 60.0f);
        host.render(chunk, {64});
        EXPECT_LT(cell("Regen"), 20.0f) << "later sets ramp again";
    }
}

// ---------------------------------------------------------------------------------------------------------
// Preset files

TEST(AudioManState, EachPresetTypeLoadsItsStateAndChangesTheSound) {
    TempFolder folder("presets");
    const std::string state =
        presetText({{"Delay:Mix", 0.0f}, {"Delay:OutG", 12.0f}, {"Delay:Regen", 70.0f}});
    folder.write("Loud.h2p", state);
    folder.write("Loud.fxp", fxpFile(state));
    // One NKS file puts a "#pgm=" line before the state and the other does not; both must load.
    writeNks(folder / "Loud.nksf", "#pgm=Loud\n" + state);
    writeNks(folder / "Loud.nksfx", state);
    const StereoSignal input = sine(30 * kBlock, 0.2f); // long enough for the fade-in

    for (const char* name : {"Loud.h2p", "Loud.fxp", "Loud.nksf", "Loud.nksfx"}) {
        SCOPED_TRACE(name);
        // A new host for each file, so that a value cannot be left over from the file loaded
        // before.
        ProductHost host(kRate);
        apply(host, {{"Delay:Mix", 0.0f}});
        const StereoSignal plain = host.render(input, {kBlock});
        // A successful load must not write to the failure text, which is checked by giving it
        // content first.
        std::string failure = "untouched";
        EXPECT_TRUE(host.engine.loadPreset(folder / name, &failure));
        EXPECT_EQ(failure, "untouched");
        EXPECT_EQ(value(host, "Delay", "Regen"), 70.0f);
        EXPECT_EQ(value(host, "Delay", "OutG"), 12.0f);
        const StereoSignal loudOut = host.render(input, {kBlock});
        const int end = input.frames();
        // The second render starts right after the load and so includes the fade-in; only its last
        // two blocks are compared. The gain of 12 dB should give a factor of about 3.98.
        EXPECT_GT(rms(loudOut.left, end - 2 * kBlock, end), 3.5 * rms(plain.left, end - 2 * kBlock, end));
    }
}

// What cannot be loaded is named in the log with its reason and changes nothing.
TEST(AudioManState, AFileThatCannotBeLoadedIsRefusedWithItsReasonAndChangesNothing) {
    TempFolder folder("broken");
    const std::string state = presetText({{"Delay:Mix", 5.0f}});
    // A folder with a preset's extension, so the refusal has to come from what it is and not from
    // its name.
    std::filesystem::create_directories(folder / "Folder.h2p");
    folder.write("Empty.h2p", "");
    folder.write("Text.h2p", "just some text\nMix=5\n");
    // One byte less than a header, and on the next line exactly a header with no chunk. Both are
    // refused as too short, so an fxp file needs at least 61 bytes to get past this check.
    folder.write("Short.fxp", std::string(59, 'x'));
    folder.write("Header.fxp", fxpFile(""));
    // The content of these two is a good state, so only the name can be the reason. The extension
    // is compared with its case: ".H2P" is not ".h2p".
    folder.write("Upper.H2P", state);
    folder.write("Other.aupreset", state);
    // The chunk size that matches the file. Each header below departs from a correct one in a
    // single field, so each refusal can be tied to one check.
    const auto fits = static_cast<uint32_t>(state.size());
    folder.write("Magic.fxp", fxpFile("CcnX", 52 + fits, "FPCh", 1, fits, state));
    folder.write("Params.fxp", fxpFile("CcnK", 52 + fits, "FxCk", 1, fits, state));
    folder.write("Version.fxp", fxpFile("CcnK", 52 + fits, "FPCh", 7, fits, state));
    folder.write("Announced.fxp", fxpFile("CcnK", 53 + fits, "FPCh", 1, fits, state));
    // The largest 32-bit size. Added to the 60 header bytes in 32 bits it would wrap around to 59
    // and seem to fit, so the size check must not overflow.
    folder.write("HugeChunk.fxp", fxpFile("CcnK", 52 + fits, "FPCh", 1, 0xFFFFFFFF, state));
    folder.write("LongChunk.fxp", fxpFile("CcnK", 52 + fits, "FPCh", 1, fits + 1, state));
    folder.write("NoChunk.fxp", fxpFile("CcnK", 52 + fits, "FPCh", 1, 0, state));
    // In these four files the RIFF sizes and the version word are consistent, so the refusal has
    // to come from reading the payload of the NISI chunk.
    folder.write("Unreadable.nksf", nksWithSoundInfo("\xc1"));
    folder.write("NotAMap.nksf", nksWithSoundInfo("\x91\x01"));
    folder.write("CutShort.nksf", nksWithSoundInfo("\x82\xa1"));
    folder.write("Deep.nksf", nksWithSoundInfo(std::string(200, '\x91') + "\x01"));
    // Each reason is only the beginning of the expected text, so some stop before a number or
    // detail that the reader adds.
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {folder / "Missing.h2p", "File not found"},
        {folder / "Folder.h2p", "Not a regular file"},
        {folder / "Empty.h2p", "File is empty"},
        {folder / "Text.h2p", "Not a preset (it has no \"#AM=\" line)"},
        {folder / "Short.fxp", "File too short for an fxp preset (59 bytes, the header alone is 60)"},
        {folder / "Header.fxp", "File too short for an fxp preset (60 bytes, the header alone is 60)"},
        {folder / "Upper.H2P", "Not a preset file type (.h2p, .fxp, .nksf, .nksfx)"},
        {folder / "Other.aupreset", "Not a preset file type (.h2p, .fxp, .nksf, .nksfx)"},
        {kNksFixtures / "not-riff.nksf", "Not a RIFF file"},
        {kNksFixtures / "wave-form.nksf", "Not a NKS file"},
        {kNksFixtures / "missing-pchk.nksf", "Broken NKS file (missing PCHK chunk)"},
        {kNksFixtures / "chunk-past-end.nksf", "Broken NKS file"},
        {kNksFixtures / "valid.nksf", "Not a preset (it has no \"#AM=\" line)"},
        {folder / "Magic.fxp", "Not an fxp preset (it does not begin with \"CcnK\")"},
        {folder / "Params.fxp", "Not an fxp preset with a program chunk (its kind is not \"FPCh\")"},
        {folder / "Version.fxp", "Unknown fxp format version 7 (1 and 2 are known)"},
        {folder / "Announced.fxp", "Broken fxp preset (its header announces"},
        {folder / "HugeChunk.fxp", "Broken fxp preset (its program chunk of 4294967295 bytes does not fit"},
        {folder / "LongChunk.fxp", "Broken fxp preset (its program chunk of"},
        {folder / "NoChunk.fxp", "Broken fxp preset (its program chunk of 0 bytes"},
        {folder / "Unreadable.nksf", "Broken NKS file (NISI chunk: its data is not readable)"},
        {folder / "NotAMap.nksf",
         "Broken NKS file (NISI chunk: it is cut short, or a value is not of the kind"},
        {folder / "CutShort.nksf",
         "Broken NKS file (NISI chunk: it is cut short, or a value is not of the kind"},
        {folder / "Deep.nksf", "Broken NKS file (NISI chunk: its values nest too deeply)"},
    };
    ProductHost host(kRate);
    // 44 is neither the default of 50 nor the 5 in the files, so both a partly applied load and a
    // reset to defaults would change the state. The same host serves every case, so the check
    // holds across repeated failures.
    apply(host, {{"Delay:Mix", 44.0f}});
    const std::string before = stateOf(host.engine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // Made anew for each case, so the message found below was logged by this load.
        LogCapture log;
        std::string failure;
        EXPECT_FALSE(host.engine.loadPreset(c.path, &failure));
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a prefix test.
        EXPECT_EQ(failure.rfind(c.reason, 0), 0u) << failure;
        EXPECT_TRUE(log.contains("ERROR: Could not load preset at '" + c.path.string() + "' - " + failure));
        EXPECT_EQ(stateOf(host.engine), before);
    }
}

// The program chunk is exactly the size its header gives: bytes after it are no part of the state.
TEST(AudioManState, AnFxpPresetLoadsExactlyItsProgramChunk) {
    TempFolder folder("fxp");
    const std::string state = presetText({{"Delay:Mix", 15.0f}});
    const auto size = static_cast<uint32_t>(state.size());
    // The 8 bytes after the chunk are themselves a line that sets Mix. The announced size covers
    // them but the chunk size does not, so a reader that ran on to the end of the file could end
    // with 99 in place of 15. Format version 2 is used here, while the shorter fxpFile writes 1.
    folder.write("Trailing.fxp", fxpFile("CcnK", 52 + size + 8, "FPCh", 2, size, state + "\nMix=99\n"));
    ProductHost host(kRate);
    std::string failure;
    EXPECT_TRUE(host.engine.loadPreset(folder / "Trailing.fxp", &failure)) << failure;
    EXPECT_EQ(value(host, "Delay", "Mix"), 15.0f);
}

// A "default.h2p" in the shared preset folder is the start state of every new instance and may switch on
// the debugging switches; a new instance names no preset file either way.
TEST(AudioManState, ADefaultPresetIsTheStartStateOfEveryNewInstance) {
    TempHome home;
    TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    // The name must read "initialize" and the PFile cell must be zero over its whole length, which
    // is its maxValue. Comparing all the bytes also finds remains of a path behind a leading zero.
    auto expectNoPresetFile = [](ProductHost& host) {
        char name[64];
        host.engine.getPresetName(name, sizeof name);
        EXPECT_STREQ(name, "initialize");
        const ParamInfo* file = host.engine.findParameter("PCore", "PFile");
        ASSERT_NE(file, nullptr);
        const auto* cell = static_cast<const char*>(host.engine.getParameterValueComplex(file->ParamID));
        EXPECT_EQ(std::string(cell, static_cast<std::size_t>(file->maxValue)),
                  std::string(static_cast<std::size_t>(file->maxValue), '\0'));
    };
    std::filesystem::path presets;
    {
        // This host exists before the preset does. It shows the plain default of 50 and supplies
        // the process description needed to find the preset folder, and it is gone before the file
        // is written.
        ProductHost plain(kRate);
        presets = SFindPluginDirectory(AM_FolderType::kPresets, 1, plain.engine.getProcessDescription(),
                                       AM_LookupMode::kPathOnly)
                      .value_or(home.path() / "none");
        EXPECT_EQ(value(plain, "Delay", "Mix"), 50.0f);
        expectNoPresetFile(plain);
    }
    std::filesystem::create_directories(presets);
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before the next host is built.
    std::ofstream(presets / "default.h2p")
        << "#AM=Wendelgram\n!DEBUG_SOME_MIDI_NOTE_CASES=YES\n#cm=Delay\nMix=77\n";
    // Two instances, because the first must not use up the default preset.
    for (int instance = 0; instance < 2; ++instance) {
        SCOPED_TRACE(instance);
        ProductHost host(kRate);
        EXPECT_EQ(value(host, "Delay", "Mix"), 77.0f);
        EXPECT_EQ(host.engine.getOption(kOptionDebugMidiNotes), 1);
        expectNoPresetFile(host);
    }
}

TEST(AudioManState, ThePresetNameLosesItsExtensionAndUnnamedPresetsAreInitialize) {
    ProductHost host(kRate);
    // `size` counts the terminating zero, so 5 bytes hold only "Warm". Extensions are matched with
    // their case, which is why "Lead.H2P" stays whole.
    const struct {
        const char* stored;
        int32_t size;
        const char* shown;
    } cases[] = {
        {"Warm Tape.h2p", 64, "Warm Tape"},
        {"Warm Tape.nksfx", 64, "Warm Tape"},
        {"Warm Tape", 5, "Warm"},
        {"Lead.H2P", 64, "Lead.H2P"},
        {"", 64, "initialize"},
        {"..hidden", 64, "initialize"},
        {".a", 64, "initialize"},
        {".abc", 64, ".abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        host.engine.setPresetName(c.stored);
        char buffer[64];
        // Filled with a visible character, so that an empty or short result cannot come from zeros
        // that were already in the buffer.
        std::memset(buffer, '#', sizeof buffer);
        host.engine.getPresetName(buffer, c.size);
        EXPECT_STREQ(buffer, c.shown);
    }
    char folder[8] = "#######";
    host.engine.getPresetFolder(folder, sizeof folder);
    EXPECT_STREQ(folder, "");
}

// ---------------------------------------------------------------------------------------------------------
// MIDI programs

TEST(AudioManState, ProgramFilesBecomeBanksInNaturalOrderAndTheStateIsKept) {
    LogCapture log;
    ProgramsHost programs;
    // Files directly in the folder form bank 0, and each subfolder forms a bank after it. Numbers
    // in names are compared as numbers, so b2 precedes b10 and Y2 precedes Y10. The broken preset,
    // the text files and the NKS file take no program number.
    programs.write("b10.h2p", presetText({{"Delay:Mix", 10.0f}}));
    programs.write("b2.fxp", fxpFile(presetText({{"Delay:Mix", 20.0f}})));
    programs.write("broken.h2p", "no state here");
    programs.write("notes.txt", presetText({{"Delay:Mix", 99.0f}}));
    programs.write("Midi.Bank.Cache.txt", "cache");
    programs.write("X/c.h2p", presetText({{"Delay:Mix", 30.0f}}));
    programs.write("X/d.nksf", "an NKS file is no program");
    programs.write("Y2/e.h2p", presetText({{"Delay:Mix", 40.0f}}));
    programs.write("Y10/f.h2p", presetText({{"Delay:Mix", 50.0f}}));
    ProductHost& host = *programs.host;
    // No program file has a Mix of 77, so a program left loaded by building the list would show up
    // in the checks below.
    apply(host, {{"Delay:Mix", 77.0f}});
    const std::string before = stateOf(host.engine);

    host.engine.createMidiPrograms();
    EXPECT_EQ(value(host, "Delay", "Mix"), 77.0f);
    EXPECT_EQ(stateOf(host.engine), before);
    EXPECT_TRUE(
        log.contains("ERROR: Could not load preset at '" + (programs.folder / "broken.h2p").string()));

    const struct {
        int32_t bank;
        int32_t program;
        const char* name;
        float mix;
    } cases[] = {
        {0, 0, "0:0 b2", 20.0f}, {0, 1, "0:1 b10", 10.0f}, {0, 2, "-", 0.0f},      {1, 0, "1:0 c", 30.0f},
        {1, 1, "-", 0.0f},       {2, 0, "2:0 e", 40.0f},   {3, 0, "3:0 f", 50.0f}, {4, 0, "-", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        programs.bankSelect(c.bank);
        const float mixBefore = value(host, "Delay", "Mix");
        EXPECT_EQ(programs.select(c.program), c.name);
        // A slot without a program shows "-" and must leave the sound as it was; the mix given in
        // those rows is not used.
        EXPECT_EQ(value(host, "Delay", "Mix"), c.name[0] == '-' ? mixBefore : c.mix);
    }
}

// The bank cache lists the bank folders in the order the program list numbers the banks: natural order,
// hidden folders left out, each with its files that are not hidden.
TEST(AudioManState, TheBankCacheListsTheBanksInTheOrderOfTheProgramBanks) {
    ProgramsHost programs;
    // Created from 12 down to 1, so the order of creation cannot pass for natural order, which
    // puts "Bank 2" before "Bank 10".
    for (int bank = 12; bank >= 1; --bank)
        programs.write("Bank " + std::to_string(bank) + "/a.h2p", "a");
    programs.write("Bank 3/b.h2p", "b");
    programs.write("Bank 3/.hidden", "c");
    programs.write(".Hidden/a.h2p", "a");
    programs.write("loose.h2p", "a");
    programs.host->engine.writeMidiFiles();
    std::ifstream cache(programs.folder / "Midi.Bank.Cache.txt", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(cache)), std::istreambuf_iterator<char>());
    std::string expected = "// Cache file that speeds up loading of MIDI Banks\n\n\n#Banks: up to date\n";
    // Lines are numbered from 0 while the folders start at 1, so the folder with two visible files
    // appears as "Bank 2: Bank 3 (2)". The loose file and the hidden folder have no line.
    for (int bank = 1; bank <= 12; ++bank)
        expected += "Bank " + std::to_string(bank - 1) + ": Bank " + std::to_string(bank) + " (" +
                    (bank == 3 ? "2" : "1") + ")\n";
    EXPECT_EQ(text, expected);
}

TEST(AudioManState, AProgramChangeWithoutBankSelectChoosesTheFirstBank) {
    ProgramsHost programs;
    programs.write("a.h2p", presetText({{"Delay:Mix", 10.0f}}));
    programs.write("b.h2p", presetText({{"Delay:Mix", 20.0f}}));
    programs.host->engine.createMidiPrograms();
    // -1 means that no bank has been selected yet; a program change then takes its program from
    // bank 0.
    EXPECT_EQ(programs.host->engine.getMidiBank(), -1);
    EXPECT_EQ(programs.select(1), "0:1 b");
}

TEST(AudioManState, AProgramsFolderWithOneFileGivesNoPrograms) {
    ProgramsHost programs;
    programs.write("only.h2p", presetText({{"Delay:Mix", 10.0f}}));
    programs.host->engine.createMidiPrograms();
    EXPECT_EQ(programs.select(0), "-");
    // With a second file the rebuilt list has programs, and the file that gave none on its own
    // becomes program 0.
    programs.write("second.h2p", presetText({{"Delay:Mix", 20.0f}}));
    programs.host->engine.createMidiPrograms();
    EXPECT_EQ(programs.select(0), "0:0 only");
}

// A program change queued before a block takes effect with that block: the blocks before it are untouched,
// the block itself starts from the last sample heard, and the render then fades in with the program.
TEST(AudioManState, AProgramChangeInARenderSwitchesAtItsBlockWithoutAClick) {
    ProgramsHost programs;
    // The digits at the front of the names fix the order: quiet is program 0 and loud is program
    // 1.
    programs.write("0 quiet.h2p", presetText({{"Delay:Mix", 0.0f}}));
    programs.write("1 loud.h2p", presetText({{"Delay:Mix", 0.0f}, {"Delay:OutG", 12.0f}}));
    ProductHost& host = *programs.host;
    host.engine.createMidiPrograms();
    apply(host, {{"Delay:Mix", 0.0f}});
    const int changeAt = 20 * kBlock;
    const StereoSignal input = sine(100 * kBlock, 0.2f);

    // A second engine with the same settings and no program change gives the samples that must be
    // matched exactly up to the change.
    ProductHost reference(kRate);
    apply(reference, {{"Delay:Mix", 0.0f}});
    const StereoSignal plain = reference.render(input, {kBlock});
    int block = 0;
    int32_t allChanged = 0;
    const StereoSignal switched = host.render(input, {kBlock}, 0, [&] {
        if (block++ * kBlock != changeAt) return;
        // 0xC0 is the MIDI status of a program change on the first channel, and the 1 after it
        // chooses the loud program.
        const uint8_t programChange[2] = {0xC0, 1};
        EXPECT_EQ(host.engine.processMidiMessage(programChange, 0), 2);
        // Read right after the message, before the block is rendered, to show that the program is
        // already in force. A 0 after the render would mean that the callback never reached its
        // block.
        allChanged = value(host, "Delay", "OutG") == 12.0f ? 1 : -1;
    });
    EXPECT_EQ(allChanged, 1);
    for (int i = 0; i < changeAt; ++i)
        ASSERT_EQ(switched.left[i], plain.left[i]) << i;
    EXPECT_LT(std::fabs(switched.left[changeAt] - switched.left[changeAt - 1]), 0.01f);
    const float loudStep = largestStep(switched, input.frames() - 10 * kBlock, input.frames());
    EXPECT_LE(largestStep(switched, changeAt, input.frames()), loudStep * 1.05f);
    const int end = input.frames();
    EXPECT_GT(rms(switched.left, end - 4 * kBlock, end), 3.5 * rms(plain.left, end - 4 * kBlock, end));
}

// A reader that holds the list while a new one is published keeps it alive; it is freed by the next
// publisher once no reader is left, never by the reader.
TEST(AudioManState, AReplacedProgramListLivesUntilItsLastReaderIsGone) {
    AM_MidiProgramShelf shelf;
    auto first = std::make_unique<AM_MidiProgramList>(1);
    // Kept only to compare addresses, because the unique_ptr is moved into the shelf on the next
    // line.
    const AM_MidiProgramList* firstList = first.get();
    shelf.publish(std::move(first));
    {
        const AM_MidiProgramShelf::Reader reader(shelf);
        ASSERT_EQ(reader.get(), firstList);
        shelf.publish(std::make_unique<AM_MidiProgramList>(2));
        EXPECT_EQ(reader.get(), firstList);
        EXPECT_EQ(reader.get()->size(), 1u);
        EXPECT_EQ(shelf.retiredCount(), 1u);
        // A reader made after the second publish gets the new list while the earlier one still
        // holds the old, so the two lists are in use side by side.
        const AM_MidiProgramShelf::Reader later(shelf);
        EXPECT_EQ(later.get()->size(), 2u);
    }
    EXPECT_EQ(shelf.retiredCount(), 0u);
    shelf.clear();
    // After clear() a reader holds null, so code that uses a reader has to check for it.
    EXPECT_EQ(AM_MidiProgramShelf::Reader(shelf).get(), nullptr);
}
