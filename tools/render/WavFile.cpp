#include "render/WavFile.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "platform/posix/FileReplacement.h"
#include "render/RenderFailure.h"

namespace {

static_assert(std::endian::native == std::endian::little, "WAV samples are stored as they lie in memory");

constexpr int kMaxChannels = 2;
// Frames per libsndfile read: large blocks keep the per-call cost out of the render's time.
constexpr int64_t kFramesPerRead = 65536;
constexpr std::size_t kWriteBufferBytes = 1 << 20;
constexpr uint32_t kFloatBytes = 4;
constexpr uint32_t kFormatChunkBytes = 18;
constexpr uint32_t kDs64ChunkBytes = 28;
// The sizes that open a "ds64" chunk: RIFF size, data size and sample count, 64 bits each.
constexpr uint32_t kDs64SizesBytes = 24;
// The bytes a RIFF size counts besides the samples: "WAVE", format, fact and data chunk headers.
constexpr uint64_t kRiffOverhead = 4 + (8 + kFormatChunkBytes) + (8 + 4) + 8;
constexpr uint64_t kRf64Overhead = kRiffOverhead + 8 + kDs64ChunkBytes;
constexpr int kMaxChunksBeforeData = 64;
constexpr uint32_t kUndeclaredSize = 0xFFFFFFFF;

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

} // namespace

// Outside the anonymous namespace: WavReader's file keeps one.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

namespace {

uint32_t littleEndian(const char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[i]);
    return value;
}

// What the chunks before the samples say: the format chunk's fields and the data chunk's declared size.
struct WavHeader {
    bool rf64 = false;
    std::optional<uint16_t> tag;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    std::optional<uint32_t> dataBytes;
    std::optional<uint64_t> ds64DataBytes; // RF64: the data size of the "ds64" chunk
};

// Walks the chunks after the RIFF header up to the data chunk, reading the format chunk on the way; stops
// early (with what it found) at the end of the file or after too many chunks, and libsndfile then judges
// the file alone.
void walkChunks(std::ifstream& in, WavHeader& header) {
    for (int chunk = 0; chunk < kMaxChunksBeforeData; ++chunk) {
        std::array<char, 8> id{};
        if (!in.read(id.data(), id.size())) return;
        const uint32_t size = littleEndian(id.data() + 4, 4);
        if (std::memcmp(id.data(), "data", 4) == 0) {
            header.dataBytes = size;
            return;
        }
        const std::streampos next =
            in.tellg() + static_cast<std::streamoff>(size) + static_cast<std::streamoff>(size & 1);
        if (header.rf64 && std::memcmp(id.data(), "ds64", 4) == 0 && size >= kDs64SizesBytes) {
            std::array<char, kDs64SizesBytes> sizes{};
            if (!in.read(sizes.data(), sizes.size())) return;
            header.ds64DataBytes = uint64_t{littleEndian(sizes.data() + 8, 4)} |
                                   uint64_t{littleEndian(sizes.data() + 12, 4)} << 32;
        }
        if (std::memcmp(id.data(), "fmt ", 4) == 0) {
            std::array<char, 26> body{};
            in.read(body.data(), std::min<std::streamsize>(size, body.size()));
            if (in.gcount() < 16) return;
            header.tag = static_cast<uint16_t>(littleEndian(body.data(), 2));
            header.channels = static_cast<uint16_t>(littleEndian(body.data() + 2, 2));
            header.sampleRate = littleEndian(body.data() + 4, 4);
            header.blockAlign = static_cast<uint16_t>(littleEndian(body.data() + 12, 2));
            if (*header.tag == kTagExtensible && in.gcount() >= 26)
                header.tag = static_cast<uint16_t>(littleEndian(body.data() + 24, 2));
            in.clear();
        }
        in.seekg(next);
    }
}

void checkSampleRate(const std::filesystem::path& path, int64_t rate) {
    if (rate < kMinWavSampleRate || rate > kMaxWavSampleRate)
        badInput(fmt::format("{} declares a sample rate of {} Hz; rates from {} to {} Hz can be rendered",
                             path.string(), rate, kMinWavSampleRate, kMaxWavSampleRate));
}

// Refuses, before libsndfile reads it, what is not a file, not a WAV file, or a WAV file whose format chunk
// names samples or a rate the tool does not render, with a message that says which.
WavHeader inspectWavFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) badInput(fmt::format("cannot read {}: {}", path.string(), error.message()));
    if (!std::filesystem::is_regular_file(status)) badInput(fmt::format("{} is not a file", path.string()));
    std::ifstream in(path, std::ios::binary);
    if (!in) badInput(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
    std::array<char, 12> riff{};
    in.read(riff.data(), riff.size());
    WavHeader header;
    header.rf64 = std::memcmp(riff.data(), "RF64", 4) == 0;
    const bool known = header.rf64 || std::memcmp(riff.data(), "RIFF", 4) == 0;
    if (!in || !known || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        badInput(fmt::format("{} is not a WAV file", path.string()));
    walkChunks(in, header);
    if (!header.tag) return header;
    if (header.channels == 0) badInput(fmt::format("{} has no channels", path.string()));
    if (header.channels > kMaxChannels)
        badInput(fmt::format("{} has {} channels; only mono and stereo files can be rendered", path.string(),
                             header.channels));
    const uint16_t tag = *header.tag;
    const bool supported = tag == kTagPcm || tag == kTagFloat || tag == kTagALaw || tag == kTagMuLaw;
    if (!supported)
        badInput(fmt::format("{} uses an unsupported sample format (WAV format tag 0x{:04X}); supported: {}",
                             path.string(), tag, kSupportedFormats));
    checkSampleRate(path, header.sampleRate);
    return header;
}

// The size of the samples the header declares: the data chunk's, or in an RF64 file whose data chunk says
// 0xFFFFFFFF the ds64 chunk's. None when no size was declared: 0 and all ones are what writers that cannot
// seek back leave.
std::optional<uint64_t> declaredDataBytes(const WavHeader& header) {
    if (!header.dataBytes) return std::nullopt;
    const bool inDs64 = header.rf64 && *header.dataBytes == kUndeclaredSize;
    if (inDs64 && !header.ds64DataBytes) return std::nullopt;
    const uint64_t bytes = inDs64 ? *header.ds64DataBytes : *header.dataBytes;
    const uint64_t undeclared = inDs64 ? UINT64_MAX : kUndeclaredSize;
    if (bytes == 0 || bytes == undeclared) return std::nullopt;
    return bytes;
}

// The frames the header declares beyond those libsndfile found in the file, at most as many as keep the
// sum with `frames` a signed 64-bit count (an RF64 size may claim up to 2^64 bytes; libsndfile refuses
// those beyond 63 bits today, the count does not rely on it).
int64_t missingFramesOf(const WavHeader& header, int64_t frames) {
    const std::optional<uint64_t> bytes = declaredDataBytes(header);
    if (!bytes || header.blockAlign == 0) return 0;
    const uint64_t declared = *bytes / header.blockAlign;
    const auto present = static_cast<uint64_t>(frames);
    if (declared <= present) return 0;
    const auto room = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - present;
    return static_cast<int64_t>(std::min(declared - present, room));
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
    checkSampleRate(path, info.samplerate);
}

void appendLittleEndian(std::string& bytes, uint64_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void appendChunkHeader(std::string& bytes, const char* id, uint32_t size) {
    bytes.append(id, 4);
    appendLittleEndian(bytes, size, 4);
}

// The format chunk of 32-bit float samples, with the extension size that non-PCM formats carry.
void appendFloatFormat(std::string& bytes, int32_t sampleRate, int32_t channels) {
    const auto blockAlign = static_cast<uint32_t>(channels * kFloatBytes);
    appendChunkHeader(bytes, "fmt ", kFormatChunkBytes);
    appendLittleEndian(bytes, kTagFloat, 2);
    appendLittleEndian(bytes, static_cast<uint32_t>(channels), 2);
    appendLittleEndian(bytes, static_cast<uint32_t>(sampleRate), 4);
    appendLittleEndian(bytes, static_cast<uint32_t>(sampleRate) * blockAlign, 4);
    appendLittleEndian(bytes, blockAlign, 2);
    appendLittleEndian(bytes, kFloatBytes * 8, 2);
    appendLittleEndian(bytes, 0, 2);
}

// RIFF: "RIFF" size "WAVE", format, "fact" with the frame count, "data" size. RF64 (EBU Tech 3306) puts
// 0xFFFFFFFF in the 32-bit sizes and the real ones into a "ds64" chunk right after "WAVE".
std::string headerOf(int32_t sampleRate, int32_t channels, int64_t frames, WavContainer container) {
    const auto dataBytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels) * kFloatBytes;
    std::string bytes;
    if (container == WavContainer::Riff) {
        bytes.append("RIFF");
        appendLittleEndian(bytes, kRiffOverhead + dataBytes, 4);
        bytes.append("WAVE");
    } else {
        bytes.append("RF64");
        appendLittleEndian(bytes, kUndeclaredSize, 4);
        bytes.append("WAVE");
        appendChunkHeader(bytes, "ds64", kDs64ChunkBytes);
        appendLittleEndian(bytes, kRf64Overhead + dataBytes, 8);
        appendLittleEndian(bytes, dataBytes, 8);
        appendLittleEndian(bytes, static_cast<uint64_t>(frames), 8);
        appendLittleEndian(bytes, 0, 4); // no table of further sizes
    }
    const bool riff = container == WavContainer::Riff;
    appendFloatFormat(bytes, sampleRate, channels);
    appendChunkHeader(bytes, "fact", 4);
    appendLittleEndian(bytes, riff ? static_cast<uint64_t>(frames) : kUndeclaredSize, 4);
    appendChunkHeader(bytes, "data", riff ? static_cast<uint32_t>(dataBytes) : kUndeclaredSize);
    return bytes;
}

} // namespace

struct WavReader::File {
    SndfilePtr handle;
};

WavReader::WavReader(const std::filesystem::path& wavPath) : path(wavPath), file(std::make_unique<File>()) {
    const WavHeader header = inspectWavFile(path);
    SF_INFO info{};
    file->handle.reset(sf_open(path.c_str(), SFM_READ, &info));
    if (!file->handle)
        badInput(fmt::format("{} uses an unsupported sample format or is damaged (libsndfile: {})",
                             path.string(), sf_strerror(nullptr)));
    checkDecodedFormat(path, info);
    rate = info.samplerate;
    channels = info.channels;
    available = std::max<sf_count_t>(info.frames, 0);
    missing = missingFramesOf(header, available);
    interleaved.resize(static_cast<std::size_t>(kFramesPerRead * channels));
}

WavReader::~WavReader() = default;

void WavReader::refill() {
    nextFrame = 0;
    bufferedFrames = 0;
    if (ended) return;
    const sf_count_t count = sf_readf_float(file->handle.get(), interleaved.data(), kFramesPerRead);
    if (sf_error(file->handle.get()) != SF_ERR_NO_ERROR)
        badInput(fmt::format("cannot read {}: {}", path.string(), sf_strerror(file->handle.get())));
    bufferedFrames = static_cast<std::size_t>(std::max<sf_count_t>(count, 0));
    ended = count < kFramesPerRead;
}

void WavReader::read(float* const* buffers, int32_t frames) {
    const auto stride = static_cast<std::size_t>(channels);
    for (int32_t done = 0; done < frames;) {
        if (nextFrame == bufferedFrames) refill();
        const auto count =
            std::min<std::size_t>(bufferedFrames - nextFrame, static_cast<std::size_t>(frames - done));
        if (count == 0) {
            for (int32_t channel = 0; channel < channels; ++channel)
                std::fill(buffers[channel] + done, buffers[channel] + frames, 0.0f);
            return;
        }
        const float* from = interleaved.data() + nextFrame * stride;
        for (int32_t channel = 0; channel < channels; ++channel)
            for (std::size_t frame = 0; frame < count; ++frame)
                buffers[channel][static_cast<std::size_t>(done) + frame] =
                    from[frame * stride + static_cast<std::size_t>(channel)];
        nextFrame += count;
        done += static_cast<int32_t>(count);
    }
}

AudioBuffer readWavFile(const std::filesystem::path& path) {
    WavReader reader(path);
    AudioBuffer audio;
    audio.sampleRate = reader.sampleRate();
    audio.channels.assign(static_cast<std::size_t>(reader.numChannels()),
                          std::vector<float>(static_cast<std::size_t>(reader.frames())));
    std::vector<float*> buffers;
    for (auto& channel : audio.channels)
        buffers.push_back(channel.data());
    for (int64_t start = 0; start < reader.frames(); start += kFramesPerRead) {
        const auto count = static_cast<int32_t>(std::min(kFramesPerRead, reader.frames() - start));
        reader.read(buffers.data(), count);
        for (float*& buffer : buffers)
            buffer += count;
    }
    return audio;
}

WavContainer containerFor(int64_t frames, int32_t channels) {
    const auto dataBytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels) * kFloatBytes;
    return kRiffOverhead + dataBytes <= kUndeclaredSize ? WavContainer::Riff : WavContainer::Rf64;
}

WavWriter::WavWriter(Output out, std::string outName, int32_t sampleRate, int32_t channelCount,
                     int64_t frames)
    : WavWriter(std::move(out), std::move(outName), sampleRate, channelCount, frames,
                containerFor(frames, channelCount)) {}

WavWriter::WavWriter(Output out, std::string outName, int32_t sampleRate, int32_t channelCount,
                     int64_t frames, WavContainer container)
    : output(std::move(out)), name(std::move(outName)), channels(channelCount), announced(frames) {
    buffer = headerOf(sampleRate, channels, frames, container);
    buffer.reserve(kWriteBufferBytes + buffer.size());
}

void WavWriter::write(const float* const* buffers, int32_t frames) {
    if (written + frames > announced)
        badInput(fmt::format("cannot write {}: more frames than its header announces", name));
    const std::size_t offset = buffer.size();
    buffer.resize(offset +
                  static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * kFloatBytes);
    char* out = buffer.data() + offset;
    for (int32_t frame = 0; frame < frames; ++frame)
        for (int32_t channel = 0; channel < channels; ++channel, out += kFloatBytes)
            std::memcpy(out, &buffers[channel][frame], kFloatBytes);
    written += frames;
    if (buffer.size() >= kWriteBufferBytes) flush();
}

void WavWriter::finish() {
    flush();
    if (written != announced)
        badInput(fmt::format("cannot write {}: {} frames of the {} its header announces came", name, written,
                             announced));
}

void WavWriter::flush() {
    try {
        output(buffer);
    } catch (const std::system_error& failure) {
        badInput(failure.what());
    }
    buffer.clear();
}

void writeFloatWav(platform::FileReplacement& file, const AudioBuffer& audio) {
    WavWriter writer([&file](std::string_view bytes) { file.write(bytes); }, file.targetPath().string(),
                     audio.sampleRate, audio.numChannels(), audio.frames());
    std::vector<const float*> buffers;
    for (const auto& channel : audio.channels)
        buffers.push_back(channel.data());
    for (int64_t start = 0; start < audio.frames(); start += kFramesPerRead) {
        const auto count = static_cast<int32_t>(std::min(kFramesPerRead, audio.frames() - start));
        writer.write(buffers.data(), count);
        for (const float*& buffer : buffers)
            buffer += count;
    }
    writer.finish();
}
