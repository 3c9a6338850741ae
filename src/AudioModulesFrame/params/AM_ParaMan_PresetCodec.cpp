// The preset text reader's decoding: the Windows-1252 meta texts of older texts, and the binary section,
// whose chunks may come in the other byte order. Every count and chunk size is checked against what remains
// before it is used.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/base/BinaryText.h"
#include "AudioModulesFrame/params/AM_ParaMan_PresetReaderInternal.h"

using paraman::kChunkHeaderBytes;
using paraman::kChunkMagic;

namespace {

constexpr int32_t kSwappedChunkMagic = 0x63624D41;
constexpr int32_t kMaxChunkBytes = 1000000;

// Windows-1252 bytes 0x80 to 0x9F as Unicode code points; 0 marks the undefined ones.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

uint32_t byteSwapped(uint32_t word) {
    return ((word & 0xFF) << 24) | ((word & 0xFF00) << 8) | ((word >> 8) & 0xFF00) | (word >> 24);
}

void swapWords(uint8_t* data, std::size_t bytes) {
    for (std::size_t at = 0; at + 4 <= bytes; at += 4) {
        uint32_t word;
        std::memcpy(&word, data + at, 4);
        word = byteSwapped(word);
        std::memcpy(data + at, &word, 4);
    }
}

} // namespace

namespace paraman {

std::string windows1252ToUtf8(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 || byte >= 0xA0) {
            appendUtf8(out, byte);
        } else if (byte != 0x8D) {
            const uint16_t code = kCp1252High[byte - 0x80];
            appendUtf8(out, code != 0 ? code : ' ');
        }
    }
    return out;
}

void cutBelow(std::string& text, std::size_t maximum) {
    if (text.size() < maximum) return;
    std::size_t end = maximum > 0 ? maximum - 1 : 0;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

} // namespace paraman

// The chunk data of the binary section: decoded from the first "$$$$" of the body.
void AM_ParaMan::SettingReader::findChunks(std::size_t body) {
    const std::size_t marker = text.find("$$$$", body);
    if (marker == std::string::npos) return;
    int32_t count = 0;
    if (SScanf(text.c_str() + marker + 4, "%d", &count) != 1 || count <= 0) {
        AM_STD::debugPrint("couldn't determine max size of compressed binary chunk.../n");
        return;
    }
    if (count > kMaxChunkBytes) {
        AM_STD::debugPrintf("Horribly big number for binary chunk: %d/n", count);
        return;
    }
    std::vector<uint8_t> decoded(static_cast<std::size_t>(count), 0);
    if (!decodeBinaryText(decoded.data(), text.c_str() + marker + 4, count)) return;
    chunks = std::move(decoded);
}

// The data of chunk `index` and its size. A chunk of the other byte order has its header swapped in
// place when first walked over, and its data words when first handed out, unless it is a text.
const uint8_t* AM_ParaMan::SettingReader::findBinaryChunk(int32_t index, bool isText, int32_t& size) {
    if (chunks.empty()) {
        AM_STD::debugPrint("Binary Chunks are NULL!\n");
        return nullptr;
    }
    std::size_t at = 0;
    for (int32_t n = 0; at + kChunkHeaderBytes <= chunks.size(); ++n) {
        uint8_t* header = chunks.data() + at;
        int32_t magic;
        std::memcpy(&magic, header, 4);
        if (magic == kSwappedChunkMagic) {
            swapWords(header, kChunkHeaderBytes);
            std::memcpy(&magic, header, 4);
            dataToSwap.push_back(at);
        }
        int32_t chunkSize;
        std::memcpy(&chunkSize, header + 4, 4);
        const std::size_t room = chunks.size() - at - kChunkHeaderBytes;
        if (magic != kChunkMagic || chunkSize < 0 || static_cast<std::size_t>(chunkSize) > room) {
            AM_STD::debugPrintf("FOUND INVALID BINARY CHUNK #%d\n", n);
            return nullptr;
        }
        uint8_t* data = header + kChunkHeaderBytes;
        if (n == index) {
            const auto pending = std::find(dataToSwap.begin(), dataToSwap.end(), at);
            if (pending != dataToSwap.end()) {
                if (!isText) swapWords(data, static_cast<std::size_t>(chunkSize));
                dataToSwap.erase(pending);
            }
            size = chunkSize;
            return data;
        }
        at += kChunkHeaderBytes + static_cast<std::size_t>(chunkSize);
    }
    return nullptr;
}
