#pragma once

#include <cstdint>
#include <string>
#include <vector>

// WAV files assembled byte by byte, independent of any WAV library, so that readers can be fed exactly the
// header under test.
struct WavSpec {
    uint16_t formatTag = 1; // 1 integer PCM, 3 float, 0x11 IMA ADPCM, 0x55 MPEG layer 3, ...
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 16;
    std::string riffId = "RIFF";
    std::string waveId = "WAVE";
    std::string extraChunk; // a whole chunk placed before "fmt ", e.g. "LIST" + size + data
};

inline WavSpec wavSpec(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample) {
    WavSpec spec;
    spec.formatTag = formatTag;
    spec.channels = channels;
    spec.sampleRate = sampleRate;
    spec.bitsPerSample = bitsPerSample;
    return spec;
}

inline void appendLittleEndian(std::string& bytes, uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A WAV file with the given header and `data` as the data chunk.
inline std::string wavBytes(const WavSpec& spec, const std::string& data) {
    std::string format;
    const uint16_t blockAlign = static_cast<uint16_t>(spec.channels * spec.bitsPerSample / 8);
    appendLittleEndian(format, spec.formatTag, 2);
    appendLittleEndian(format, spec.channels, 2);
    appendLittleEndian(format, spec.sampleRate, 4);
    appendLittleEndian(format, spec.sampleRate * blockAlign, 4);
    appendLittleEndian(format, blockAlign, 2);
    appendLittleEndian(format, spec.bitsPerSample, 2);
    std::string body = spec.waveId + spec.extraChunk + "fmt ";
    appendLittleEndian(body, static_cast<uint32_t>(format.size()), 4);
    body += format + "data";
    appendLittleEndian(body, static_cast<uint32_t>(data.size()), 4);
    body += data;
    if (data.size() % 2 != 0) body += '\0';
    std::string file = spec.riffId;
    appendLittleEndian(file, static_cast<uint32_t>(body.size()), 4);
    return file + body;
}

// An RF64 file with the given header and `data`: its 32-bit sizes say 0xFFFFFFFF and the "ds64" chunk right
// after "WAVE" declares `ds64DataBytes` as the data size (the RIFF size and the frame count follow from it).
inline std::string rf64Bytes(WavSpec spec, const std::string& data, uint64_t ds64DataBytes) {
    const uint16_t blockAlign = static_cast<uint16_t>(spec.channels * spec.bitsPerSample / 8);
    std::string ds64 = "ds64";
    appendLittleEndian(ds64, 28, 4);
    for (const uint64_t size : {ds64DataBytes + 72, ds64DataBytes, ds64DataBytes / blockAlign}) {
        appendLittleEndian(ds64, static_cast<uint32_t>(size), 4);
        appendLittleEndian(ds64, static_cast<uint32_t>(size >> 32), 4);
    }
    appendLittleEndian(ds64, 0, 4); // no table of further sizes
    spec.riffId = "RF64";
    spec.extraChunk = ds64 + spec.extraChunk;
    std::string bytes = wavBytes(spec, data);
    const std::size_t dataSizeAt = bytes.size() - data.size() - data.size() % 2 - 4;
    for (const std::size_t at : {std::size_t{4}, dataSizeAt})
        bytes.replace(at, 4, "\xFF\xFF\xFF\xFF");
    return bytes;
}

// Little-endian 16-bit samples, interleaved as given.
inline std::string pcm16(const std::vector<int16_t>& samples) {
    std::string bytes;
    for (const int16_t sample : samples)
        appendLittleEndian(bytes, static_cast<uint16_t>(sample), 2);
    return bytes;
}
