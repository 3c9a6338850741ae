#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// A folder of the fuzzing process's own under the temporary folder, named by `stem` and the process id,
// made empty on first use and removed when the fuzzer exits normally. Targets that read files (archives,
// sound sets) write each input into it, so nothing they unpack reaches the user's folders.
inline const std::filesystem::path& fuzzWorkFolder(const char* stem) {
    struct Folder {
        explicit Folder(std::filesystem::path at) : path(std::move(at)) {
            std::filesystem::remove_all(path);
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };
    static const Folder folder(std::filesystem::temp_directory_path() /
                               (std::string(stem) + "-" + std::to_string(::getpid())));
    return folder.path;
}

// The fuzzer's input as the file at `path`, replacing what an earlier input left there.
inline void writeFuzzInput(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
