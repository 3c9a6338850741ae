/*
 * Tests reading and writing of WAV files against bytes built by hand. Reading covers the sample
 * formats, the refusals with their exact messages and the count of frames that a file declares but
 * lacks. Writing covers the float format, the choice between the RIFF and RF64 containers and the
 * writer's duty to deliver the number of frames it announced. Written files are read back through
 * the same reader, so the two halves also check each other.
 */
#include "render/WavFile.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/FileReplacement.h"
#include "render/RenderFailure.h"
#include "support/TempFolder.h"
#include "support/WavBytes.h"

namespace {

// Copies the floats in the machine's own byte order, which matches the file format on a
// little-endian machine.
std::string bytesOf(const std::vector<float>& samples) {
    std::string bytes(samples.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Gives the message of the refusal, or an empty text when the file was read after all. An
// exception of another type is not caught and fails the test.
std::string refusalOf(const std::filesystem::path& path) {
    try {
        readWavFile(path);
    } catch (const RenderFailure& failure) {
        // Every refusal must be classed as bad input, whatever its message says.
        EXPECT_EQ(failure.kind(), FailureKind::BadInput);
        return failure.what();
    }
    return {};
}

} // namespace

TEST(WavFile, ReadsMonoAndStereoIntegerAndFloatSamples) {
    TempFolder folder("wav");
    // The data alternates between the channels and the expected samples are listed per channel: of
    // the four 16-bit values the first and third are the left side. Integers are divided by their
    // full scale, so -32768 is -1. 8-bit samples are centred on 0x80, so 0xC0 is 64 / 128 = 0.5.
    // The 24-bit bytes 0, 0, 0x40 are 0x400000, again 0.5. The float -2.5 must pass unclipped.
    const struct {
        const char* name;
        WavSpec spec;
        std::string data;
        std::vector<std::vector<float>> expected;
    } cases[] = {
        {"16-bit stereo",
         wavSpec(1, 2, 48000, 16),
         pcm16({16384, -32768, 0, 8192}),
         {{0.5f, 0.0f}, {-1.0f, 0.25f}}},
        {"16-bit mono", wavSpec(1, 1, 96000, 16), pcm16({-16384, 4096, 0}), {{-0.5f, 0.125f, 0.0f}}},
        {"8-bit unsigned mono",
         wavSpec(1, 1, 22050, 8),
         std::string{char(0x80), char(0xC0), char(0x00)},
         {{0.0f, 0.5f, -1.0f}}},
        {"24-bit mono", wavSpec(1, 1, 44100, 24), std::string{0, 0, 0x40, 0, 0, char(0xC0)}, {{0.5f, -0.5f}}},
        {"32-bit float stereo",
         wavSpec(3, 2, 44100, 32),
         bytesOf({0.75f, -2.5f, 1e-3f, 0.0f}),
         {{0.75f, 1e-3f}, {-2.5f, 0.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.write("in.wav", wavBytes(c.spec, c.data));
        const AudioBuffer audio = readWavFile(path);
        EXPECT_EQ(audio.sampleRate, static_cast<int32_t>(c.spec.sampleRate));
        // Exact equality works because the integer cases come out as sums of powers of two and the
        // floats are passed on unchanged.
        EXPECT_EQ(audio.channels, c.expected);
    }
}

// A reader that took the format chunk to come first would stumble over this file.
TEST(WavFile, AChunkBeforeTheFormatChunkIsSkipped) {
    TempFolder folder("wav");
    WavSpec spec = wavSpec(1, 1, 44100, 16);
    // The chunk says 3 bytes and is followed by a zero that its size does not count, since chunks
    // start at even offsets. Skipping just the 3 bytes would land one byte too early.
    spec.extraChunk = std::string("LIST") + std::string{3, 0, 0, 0} + "abc" + std::string(1, '\0');
    EXPECT_EQ(readWavFile(folder.write("in.wav", wavBytes(spec, pcm16({16384})))).channels,
              std::vector<std::vector<float>>{{0.5f}});
}

// Compares complete messages, path included, because the tool prints them as they are.
TEST(WavFile, RefusesWhatItCannotRenderWithOneLineSayingWhy) {
    TempFolder folder("wav");
    // The folder has a .wav name, so it is refused for being a folder and not for its ending.
    std::filesystem::create_directory(folder / "folder.wav");
    const std::string stereo = pcm16({1, 2, 3, 4});
    const auto path = [&](const char* name) { return (folder / name).string(); };
    // The rest of the bytes are laid out as in a valid WAV file, so only the two identifiers can
    // give it away.
    WavSpec aiff = wavSpec(1, 2, 44100, 16);
    aiff.riffId = "FORM";
    aiff.waveId = "AIFF";
    const struct {
        std::string name;
        std::string bytes; // written unless the case is about a missing file or a folder
        std::string message;
    } cases[] = {
        {"missing.wav", "", "cannot read " + path("missing.wav") + ": No such file or directory"},
        {"folder.wav", "", path("folder.wav") + " is not a file"},
        {"empty.wav", "", path("empty.wav") + " is not a WAV file"},
        {"text.wav", "this is a text, not sound", path("text.wav") + " is not a WAV file"},
        {"aiff.wav", wavBytes(aiff, stereo), path("aiff.wav") + " is not a WAV file"},
        {"none.wav", wavBytes(wavSpec(1, 0, 44100, 16), stereo), path("none.wav") + " has no channels"},
        {"three.wav", wavBytes(wavSpec(1, 3, 44100, 16), pcm16({1, 2, 3})),
         path("three.wav") + " has 3 channels; only mono and stereo files can be rendered"},
        {"mp3.wav", wavBytes(wavSpec(0x55, 2, 44100, 16), stereo),
         path("mp3.wav") +
             " uses an unsupported sample format (WAV format tag 0x0055); supported: integer PCM, "
             "32- or 64-bit float, A-law and µ-law"},
        {"adpcm.wav", wavBytes(wavSpec(0x11, 2, 44100, 4), stereo),
         path("adpcm.wav") + " uses an unsupported sample format (WAV format tag 0x0011); supported: integer "
                             "PCM, 32- or 64-bit float, A-law and µ-law"},
        {"pcm64.wav", wavBytes(wavSpec(1, 1, 44100, 64), std::string(16, '\0')),
         path("pcm64.wav") +
             " uses an unsupported sample format or is damaged (libsndfile: File contains data "
             "in an unimplemented format.)"},
    };
    for (const auto& c : cases) {
        // "empty.wav" is written too, with no bytes in it; the other two names must stay without a
        // file.
        if (c.name != "missing.wav" && c.name != "folder.wav") folder.write(c.name, c.bytes);
        EXPECT_EQ(refusalOf(folder / c.name), c.message) << c.name;
    }
}

TEST(WavFile, WritesStereo32BitFloatThatReadsBackBitForBit) {
    TempFolder folder("wav");
    AudioBuffer audio;
    audio.sampleRate = 48000;
    // Values beyond 1 and as small as 1e-30 would not survive clipping or a detour through
    // integers.
    audio.channels = {{0.5f, -1.5f, 1e-30f, 3.0f}, {-0.25f, 0.0f, 7.0f, -1e-7f}};
    {
        // The block ends the replacement's life after the commit and before the file is read.
        platform::FileReplacement file(folder / "out.wav");
        writeFloatWav(file, audio);
        file.commit();
    }
    const std::string bytes = readFileBytes(folder / "out.wav");
    // Offset 34 is read below, so a short file must stop the test here.
    ASSERT_GT(bytes.size(), 36u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The format chunk follows "WAVE" directly, which puts its fields at the fixed offsets 20, 22
    // and 34. The fields are little-endian, so for such small values the first byte is enough.
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes[20], 3) << "format tag: float";
    EXPECT_EQ(bytes[22], 2) << "channels";
    EXPECT_EQ(bytes[34], 32) << "bits per sample";
    const AudioBuffer back = readWavFile(folder / "out.wav");
    EXPECT_EQ(back.sampleRate, 48000);
    EXPECT_EQ(back.channels, audio.channels);
}

// A WAV header's 32-bit sizes end at 4 GiB: a longer output is announced as RF64 up front (the header is
// written first and never rewritten), and libsndfile reads what the writer wrote in either container.
TEST(WavFile, ALongerOutputThanAWavHeaderDescribesIsWrittenAsRf64) {
    // A stereo frame of floats takes 8 bytes. The 32-bit maximum less 50 bytes, divided by 8 and
    // rounded down, gives 536870905 frames.
    const int64_t lastRiffStereo = (0xFFFFFFFFLL - 50) / 8;
    // The mono limit is tested with 2 frames more, not 1: at 4 bytes a frame, twice the stereo
    // count plus one makes 4294967244 bytes, which still fits under 4294967245.
    const struct {
        int64_t frames;
        int32_t channels;
        WavContainer container;
    } cases[] = {
        {0, 2, WavContainer::Riff},
        {lastRiffStereo, 2, WavContainer::Riff},
        {lastRiffStereo + 1, 2, WavContainer::Rf64},
        {3LL * 3600 * 48000, 2, WavContainer::Riff}, // three hours at 48 kHz: 4.15 GB
        {4LL * 3600 * 48000, 2, WavContainer::Rf64},
        {2 * lastRiffStereo, 1, WavContainer::Riff},
        {2 * lastRiffStereo + 2, 1, WavContainer::Rf64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containerFor(c.frames, c.channels), c.container) << c.frames << " frames, " << c.channels;

    TempFolder folder("wav");
    const std::vector<float> left{0.5f, -1.5f, 1e-30f}, right{-0.25f, 0.0f, 7.0f};
    // The container is passed in by hand, so an RF64 file of three frames can be tested without
    // writing 4 GB.
    for (const WavContainer container : {WavContainer::Riff, WavContainer::Rf64}) {
        const auto path = folder / "out.wav";
        {
            platform::FileReplacement file(path);
            // The writer hands its bytes to the function it is given and knows nothing of the file
            // behind it. The rate, 2 channels and 3 frames go into the header.
            WavWriter writer([&](std::string_view bytes) { file.write(bytes); }, "out.wav", 96000, 2, 3,
                             container);
            const float* const channels[2] = {left.data(), right.data()};
            writer.write(channels, 3);
            // finish() checks the number of frames, so it comes before the commit that puts the
            // file in place.
            writer.finish();
            file.commit();
        }
        EXPECT_EQ(readFileBytes(path).substr(0, 4), container == WavContainer::Riff ? "RIFF" : "RF64");
        const AudioBuffer back = readWavFile(path);
        EXPECT_EQ(back.sampleRate, 96000);
        EXPECT_EQ(back.channels, (std::vector<std::vector<float>>{left, right}));
    }
}

// The writer holds to the length its header announced.
TEST(WavFile, AWriterRefusesMoreOrFewerFramesThanItsHeaderAnnounced) {
    std::string written;
    // Announces 2 mono frames.
    WavWriter writer([&](std::string_view bytes) { written += bytes; }, "out.wav", 48000, 1, 2);
    const float samples[3] = {1, 2, 3};
    const float* const channels[1] = {samples};
    // The three refused frames must not count as written, or the single frame that follows would
    // be refused as well.
    EXPECT_THROW(writer.write(channels, 3), RenderFailure);
    writer.write(channels, 1);
    // One frame of the two announced is there, so finishing fails.
    EXPECT_THROW(writer.finish(), RenderFailure);
}

// Data shorter than the header says is read as far as it goes and the shortfall is counted; writers that
// cannot seek back leave 0 or 0xFFFFFFFF as the size, which declares nothing.
TEST(WavFile, AReaderCountsTheFramesATruncatedFileLacks) {
    TempFolder folder("wav");
    // A mono 16-bit frame is 2 bytes and the file holds 40. A declared 42 means 21 frames, one
    // missing; 400 means 200, so 180 are missing. 0xFFFFFFFF still gives the 20 frames present,
    // and 0 gives none; neither counts as a shortfall.
    const struct {
        uint32_t declaredBytes;
        int64_t frames;
        int64_t missing;
    } cases[] = {{40, 20, 0}, {42, 20, 1}, {400, 20, 180}, {0xFFFFFFFF, 20, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        std::string bytes = wavBytes(wavSpec(1, 1, 44100, 16), pcm16(std::vector<int16_t>(20, 1000)));
        // Overwrites the data chunk's size, the last 4 bytes of the 44-byte header, lowest byte
        // first.
        for (int i = 0; i < 4; ++i)
            bytes[40 + i] = static_cast<char>(c.declaredBytes >> (8 * i));
        const WavReader reader(folder.write("in.wav", bytes));
        EXPECT_EQ(reader.frames(), c.frames) << c.declaredBytes;
        EXPECT_EQ(reader.missingFrames(), c.missing) << c.declaredBytes;
    }
}

// An RF64 file declares its data size in the "ds64" chunk: data shorter than that is counted as for a WAV
// file, so that the render warns. libsndfile reads a declared 0 as no data and refuses a size whose frame
// count does not fit 63 bits with a message.
TEST(WavFile, AnRf64ReaderCountsTheFramesItsDs64ChunkDeclaresBeyondTheData) {
    TempFolder folder("wav");
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    // A frame count is never negative, so -1 can mark the cases in which no reader comes to be.
    constexpr int64_t kRefused = -1;
    const struct {
        uint16_t bits;
        uint64_t declaredBytes;
        int64_t frames; // kRefused: the reader refuses the file
        int64_t missing;
    } cases[] = {
        {16, 40, 20, 0},
        {16, 42, 20, 1},
        {16, 400, 20, 180},
        {16, 0, 0, 0},
        {16, UINT64_MAX, kRefused, 0},
        {16, static_cast<uint64_t>(kMost), 20, kMost / 2 - 20},
        {16, UINT64_MAX - 1, kRefused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaredBytes);
        // 20 mono frames: 40 bytes at 16 bits.
        const std::string data(20 * c.bits / 8, '\x10');
        const auto path =
            folder.write("in.wav", rf64Bytes(wavSpec(1, 1, 44100, c.bits), data, c.declaredBytes));
        if (c.frames == kRefused) {
            // Any message will do, since refusalOf gives an empty text only if the file was read.
            EXPECT_NE(refusalOf(path), "");
            continue;
        }
        const WavReader reader(path);
        EXPECT_EQ(reader.frames(), c.frames);
        EXPECT_EQ(reader.missingFrames(), c.missing);
    }
}
