#include "render/WavFile.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/FileReplacement.h"
#include "render/RenderFailure.h"
#include "support/TempFolder.h"
#include "support/WavBytes.h"

namespace {

std::string bytesOf(const std::vector<float>& samples) {
    std::string bytes(samples.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::string refusalOf(const std::filesystem::path& path) {
    try {
        readWavFile(path);
    } catch (const RenderFailure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::BadInput);
        return failure.what();
    }
    return {};
}

} // namespace

TEST(WavFile, ReadsMonoAndStereoIntegerAndFloatSamples) {
    TempFolder folder("wav");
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
        EXPECT_EQ(audio.channels, c.expected);
    }
}

TEST(WavFile, AChunkBeforeTheFormatChunkIsSkipped) {
    TempFolder folder("wav");
    WavSpec spec = wavSpec(1, 1, 44100, 16);
    spec.extraChunk = std::string("LIST") + std::string{3, 0, 0, 0} + "abc" + std::string(1, '\0');
    EXPECT_EQ(readWavFile(folder.write("in.wav", wavBytes(spec, pcm16({16384})))).channels,
              std::vector<std::vector<float>>{{0.5f}});
}

TEST(WavFile, RefusesWhatItCannotRenderWithOneLineSayingWhy) {
    TempFolder folder("wav");
    std::filesystem::create_directory(folder / "folder.wav");
    const std::string stereo = pcm16({1, 2, 3, 4});
    const auto path = [&](const char* name) { return (folder / name).string(); };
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
        if (c.name != "missing.wav" && c.name != "folder.wav") folder.write(c.name, c.bytes);
        EXPECT_EQ(refusalOf(folder / c.name), c.message) << c.name;
    }
}

TEST(WavFile, WritesStereo32BitFloatThatReadsBackBitForBit) {
    TempFolder folder("wav");
    AudioBuffer audio;
    audio.sampleRate = 48000;
    audio.channels = {{0.5f, -1.5f, 1e-30f, 3.0f}, {-0.25f, 0.0f, 7.0f, -1e-7f}};
    {
        platform::FileReplacement file(folder / "out.wav");
        writeFloatWav(file, audio);
        file.commit();
    }
    const std::string bytes = readFileBytes(folder / "out.wav");
    ASSERT_GT(bytes.size(), 36u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes[20], 3) << "format tag: float";
    EXPECT_EQ(bytes[22], 2) << "channels";
    EXPECT_EQ(bytes[34], 32) << "bits per sample";
    const AudioBuffer back = readWavFile(folder / "out.wav");
    EXPECT_EQ(back.sampleRate, 48000);
    EXPECT_EQ(back.channels, audio.channels);
}
