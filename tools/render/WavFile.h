#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/AudioBuffer.h"
#include "render/RenderLoop.h"

namespace platform {
class FileReplacement;
}

// WAV files of the render tool. [one thread] Touches the disk.

// Sample rates the tool renders; a header outside them is refused before anything is allocated for it.
constexpr int32_t kMinWavSampleRate = 8000;
constexpr int32_t kMaxWavSampleRate = 768000;

// A mono or stereo WAV file (RIFF or RF64) of integer PCM, 32- or 64-bit float, A-law or µ-law samples,
// read with libsndfile in large blocks as the render needs them; integer samples are scaled to [-1, 1).
class WavReader : public BlockSource {
public:
    // Opens and checks the file. Throws RenderFailure (BadInput) with one line for a missing or unreadable
    // file, a file that is not a WAV, an unsupported sample format, no channels or more than two, or a sample
    // rate outside kMinWavSampleRate to kMaxWavSampleRate.
    explicit WavReader(const std::filesystem::path& path);
    ~WavReader() override;

    int32_t sampleRate() const override { return rate; }
    int32_t numChannels() const override { return channels; }
    // The frames the file holds (for a truncated file fewer than its header says).
    int64_t frames() const override { return available; }
    // How many frames the header declares beyond the end of the file: 0 unless the file is truncated.
    int64_t missingFrames() const { return missing; }

    void read(float* const* buffers, int32_t frames) override;

private:
    void refill();

    std::filesystem::path path;
    struct File;
    std::unique_ptr<File> file;
    int32_t rate = 0;
    int32_t channels = 0;
    int64_t available = 0;
    int64_t missing = 0;
    std::vector<float> interleaved; // frames read from the file and not yet handed out
    std::size_t nextFrame = 0;
    std::size_t bufferedFrames = 0;
    bool ended = false;
};

// Reads a whole WAV file as WavReader does, for files known to be short.
AudioBuffer readWavFile(const std::filesystem::path& path);

// The container an output of `frames` stereo float frames needs: RF64 when the size does not fit the 32-bit
// sizes of a WAV header.
enum class WavContainer { Riff, Rf64 };
WavContainer containerFor(int64_t frames, int32_t channels);

// Writes 32-bit float WAV data of a length known in advance: the header comes first and is never rewritten,
// so the output may be a FIFO or a device. The container is the one containerFor names unless given.
class WavWriter : public BlockSink {
public:
    using Output = std::function<void(std::string_view bytes)>;

    // Writes the header at once. `name` is the output's name for messages.
    WavWriter(Output output, std::string name, int32_t sampleRate, int32_t channels, int64_t frames);
    WavWriter(Output output, std::string name, int32_t sampleRate, int32_t channels, int64_t frames,
              WavContainer container);

    // Takes the next frames (as many channels as the writer has). More frames than announced is a failure.
    void write(const float* const* buffers, int32_t frames) override;
    // Writes what is buffered. Throws RenderFailure (BadInput) when fewer frames came than announced.
    void finish();

private:
    void flush();

    Output output;
    std::string name;
    int32_t channels;
    int64_t announced;
    int64_t written = 0;
    std::string buffer; // interleaved little-endian samples not yet handed to the output
};

// Writes `audio` as a 32-bit float WAV file at its rate into the replacement's temporary file; the caller
// commits it. Throws RenderFailure (BadInput) when it cannot be written.
void writeFloatWav(platform::FileReplacement& file, const AudioBuffer& audio);
