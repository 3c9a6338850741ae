#include "render/WavFile.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/posix/FileReplacement.h"
#include "render/RenderFailure.h"

namespace {

constexpr int kMaxChannels = 2;
constexpr int64_t kFramesPerPass = 4096;
constexpr int kMaxChunksBeforeFormat = 64;

// WAV format tags (for an extensible file, the first two bytes of its sub-format) that can be rendered.
constexpr uint16_t kTagPcm = 0x0001;
constexpr uint16_t kTagFloat = 0x0003;
constexpr uint16_t kTagALaw = 0x0006;
constexpr uint16_t kTagMuLaw = 0x0007;
constexpr uint16_t kTagExtensible = 0xFFFE;

const char* const kSupportedFormats = "integer PCM, 32- or 64-bit float, A-law and µ-law";

[[noreturn]] void badInput(const std::string& message) {
    throw RenderFailure(FailureKind::BadInput, message);
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

uint32_t littleEndian(const char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[i]);
    return value;
}

// What the format chunk says about the samples.
struct FormatChunk {
    uint16_t tag;
    uint16_t channels;
};

// The format chunk of a WAV file, found by walking the chunks after the header; none when the walk does not
// reach one (libsndfile then judges the file alone).
std::optional<FormatChunk> findFormatChunk(std::ifstream& in) {
    for (int chunk = 0; chunk < kMaxChunksBeforeFormat; ++chunk) {
        std::array<char, 8> header{};
        if (!in.read(header.data(), header.size())) return std::nullopt;
        const uint32_t size = littleEndian(header.data() + 4, 4);
        if (std::memcmp(header.data(), "fmt ", 4) != 0) {
            in.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
            continue;
        }
        std::array<char, 26> body{};
        in.read(body.data(), std::min<std::streamsize>(size, body.size()));
        if (in.gcount() < 4) return std::nullopt;
        FormatChunk format{static_cast<uint16_t>(littleEndian(body.data(), 2)),
                           static_cast<uint16_t>(littleEndian(body.data() + 2, 2))};
        if (format.tag == kTagExtensible && in.gcount() >= 26)
            format.tag = static_cast<uint16_t>(littleEndian(body.data() + 24, 2));
        return format;
    }
    return std::nullopt;
}

// Refuses, before libsndfile reads it, what is not a file, not a WAV file, or a WAV file whose format chunk
// names samples the tool does not render, with a message that says which.
void inspectWavFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) badInput(fmt::format("cannot read {}: {}", path.string(), error.message()));
    if (!std::filesystem::is_regular_file(status)) badInput(fmt::format("{} is not a file", path.string()));
    std::ifstream in(path, std::ios::binary);
    if (!in) badInput(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
    std::array<char, 12> header{};
    in.read(header.data(), header.size());
    const bool riff =
        std::memcmp(header.data(), "RIFF", 4) == 0 || std::memcmp(header.data(), "RF64", 4) == 0;
    if (!in || !riff || std::memcmp(header.data() + 8, "WAVE", 4) != 0)
        badInput(fmt::format("{} is not a WAV file", path.string()));
    const auto format = findFormatChunk(in);
    if (!format) return;
    if (format->channels == 0) badInput(fmt::format("{} has no channels", path.string()));
    if (format->channels > kMaxChannels)
        badInput(fmt::format("{} has {} channels; only mono and stereo files can be rendered", path.string(),
                             format->channels));
    const bool supported = format->tag == kTagPcm || format->tag == kTagFloat || format->tag == kTagALaw ||
                           format->tag == kTagMuLaw;
    if (!supported)
        badInput(fmt::format("{} uses an unsupported sample format (WAV format tag 0x{:04X}); supported: {}",
                             path.string(), format->tag, kSupportedFormats));
}

bool supportedEncoding(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    default:
        return false;
    }
}

// The checks of inspectWavFile once more on what libsndfile decoded, for the files whose format chunk the
// walk did not reach.
void checkDecodedFormat(const std::filesystem::path& path, const SF_INFO& info) {
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64)
        badInput(fmt::format("{} is not a WAV file", path.string()));
    if (info.channels < 1) badInput(fmt::format("{} has no channels", path.string()));
    if (info.channels > kMaxChannels)
        badInput(fmt::format("{} has {} channels; only mono and stereo files can be rendered", path.string(),
                             info.channels));
    if (!supportedEncoding(info.format))
        badInput(fmt::format("{} uses an unsupported sample format; supported: {}", path.string(),
                             kSupportedFormats));
    if (info.samplerate <= 0) badInput(fmt::format("{} has no sample rate", path.string()));
}

} // namespace

AudioBuffer readWavFile(const std::filesystem::path& path) {
    inspectWavFile(path);
    SF_INFO info{};
    const SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        badInput(fmt::format("{} uses an unsupported sample format or is damaged (libsndfile: {})",
                             path.string(), sf_strerror(nullptr)));
    checkDecodedFormat(path, info);

    AudioBuffer audio;
    audio.sampleRate = info.samplerate;
    audio.channels.resize(static_cast<std::size_t>(info.channels));
    for (auto& channel : audio.channels)
        channel.reserve(static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0)));
    std::vector<float> interleaved(static_cast<std::size_t>(kFramesPerPass * info.channels));
    for (;;) {
        const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), kFramesPerPass);
        if (read <= 0) break;
        for (int channel = 0; channel < info.channels; ++channel)
            for (sf_count_t frame = 0; frame < read; ++frame)
                audio.channels[static_cast<std::size_t>(channel)].push_back(
                    interleaved[static_cast<std::size_t>(frame * info.channels + channel)]);
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        badInput(fmt::format("cannot read {}: {}", path.string(), sf_strerror(file.get())));
    return audio;
}

void writeFloatWav(platform::FileReplacement& file, const AudioBuffer& audio) {
    const std::string name = file.targetPath().string();
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.numChannels();
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SndfilePtr out(sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_FALSE));
    if (!out) badInput(fmt::format("cannot write {}: {}", name, sf_strerror(nullptr)));
    const int64_t frames = audio.frames();
    std::vector<float> interleaved(static_cast<std::size_t>(kFramesPerPass * info.channels));
    for (int64_t start = 0; start < frames; start += kFramesPerPass) {
        const int64_t count = std::min(kFramesPerPass, frames - start);
        for (int channel = 0; channel < info.channels; ++channel)
            for (int64_t frame = 0; frame < count; ++frame)
                interleaved[static_cast<std::size_t>(frame * info.channels + channel)] =
                    audio
                        .channels[static_cast<std::size_t>(channel)][static_cast<std::size_t>(start + frame)];
        if (sf_writef_float(out.get(), interleaved.data(), count) != count)
            badInput(fmt::format("cannot write {}: {}", name, sf_strerror(out.get())));
    }
    if (sf_close(out.release()) != 0)
        badInput(fmt::format("cannot write {}: the header was not completed", name));
}
