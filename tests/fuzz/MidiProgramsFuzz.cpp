#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/midi/AM_MidiPrograms.h"
#include "FuzzHome.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxEntries = 32;
constexpr int kMaxDepth = 3;
constexpr std::size_t kMaxNameBytes = 64;

// The relative path a heading names, made safe: empty, "." and ".." parts and over-long names are dropped,
// at most kMaxDepth parts are kept.
fs::path safePath(std::string_view text) {
    fs::path path;
    int depth = 0;
    for (std::size_t start = 0; start <= text.size() && depth < kMaxDepth;) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == "." || part == ".." || part.size() > kMaxNameBytes ||
            part.find('\0') != std::string_view::npos)
            continue;
        path /= std::string(part);
        ++depth;
    }
    return path;
}

// Builds the folder tree an input describes: each line "@@ <path>" starts an entry, the lines up to the
// next heading are its bytes; a path ending in "/" is a folder.
void buildTree(const fs::path& root, std::string_view input) {
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root);
    int entries = 0;
    std::size_t position = input.rfind("@@ ", 0) == 0 ? 0 : input.find("\n@@ ");
    while (position != std::string_view::npos && entries++ < kMaxEntries) {
        if (input[position] == '\n') ++position;
        const std::size_t lineEnd = std::min(input.find('\n', position), input.size());
        const std::string_view heading = input.substr(position + 3, lineEnd - position - 3);
        const std::size_t next = input.find("\n@@ ", lineEnd);
        const std::size_t bodyStart = std::min(lineEnd + 1, input.size());
        const std::string_view body =
            input.substr(bodyStart, (next == std::string_view::npos ? input.size() : next) - bodyStart);
        position = next;
        const fs::path relative = safePath(heading);
        if (relative.empty()) continue;
        const fs::path path = root / relative;
        if (!heading.empty() && heading.back() == '/') {
            fs::create_directories(path, ignored);
            continue;
        }
        fs::create_directories(path.parent_path(), ignored);
        std::ofstream(path, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
    }
}

} // namespace

// Each input becomes the "MIDI Programs" folder of the product's engine; the engine builds its program list
// from it and switches to the first programs of the first banks, whose names fit their field.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    Wendelgram_AudioMan& engine = fuzzEngine();
    static const fs::path folder =
        SFindPluginDirectory(AM_FolderType::kMidiPrograms, 1, engine.getProcessDescription(),
                             AM_LookupMode::kCreate)
            .value_or(fuzzHome() / "MIDI Programs");
    buildTree(folder, std::string_view(reinterpret_cast<const char*>(data), size));
    engine.createMidiPrograms();
    for (uint8_t bank = 0; bank < 3; ++bank) {
        const uint8_t select[3] = {0xB0, 0, bank};
        engine.processMidiMessage(select, 0);
        for (int32_t program = 0; program < 3; ++program) {
            char name[AM_MidiProgram::kNameSize + 1] = {};
            name[AM_MidiProgram::kNameSize] = 'x';
            engine.setMidiProgram(program, name);
            if (name[AM_MidiProgram::kNameSize] != 'x' ||
                ::strnlen(name, sizeof name) >= AM_MidiProgram::kNameSize)
                std::abort();
        }
    }
    return 0;
}
