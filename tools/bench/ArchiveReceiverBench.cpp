/*
 * Writes five stored ZIP archives into a temporary folder and times how long a fresh receiver
 * takes to judge them together as one drag. writeArchive lays each file out from front to back:
 * local headers with their data, then the central directory, then the end record, with the offsets
 * noted in the first pass feeding the second. The archives are written before the timed loop, so
 * an iteration covers only a receiver's life, from construction through the check to the display
 * name. One view manager serves every iteration.
 */
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "AM_View/host/AM_ArchiveReceiver.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "support/TempFolder.h"

// Evaluating a drag of sound sets reads the archives' directories and manifests, never member data: five
// archives of 10,000 members and 200 MB each are to be evaluated well under 100 ms.
namespace {

namespace fs = std::filesystem;

constexpr int kArchives = 5;
// With config.json this makes 10,001 directory entries, which fits the 16-bit counts of the ZIP
// end record; 65,536 or more would not.
constexpr int kMembers = 10000;
constexpr std::uint32_t kMemberSize = 20000; // 10,000 x 20 KB = 200 MB per archive

void put16(std::FILE* file, std::uint32_t value) {
    const unsigned char bytes[] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    std::fwrite(bytes, 1, sizeof bytes, file);
}

// The low half goes first, as ZIP fields are little-endian: 0x04034b50 ends up on disk as 50 4b 03
// 04.
void put32(std::FILE* file, std::uint32_t value) {
    put16(file, value & 0xFFFF);
    put16(file, value >> 16);
}

struct Member {
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t offset = 0;
};

// A stored (uncompressed) ZIP archive written by hand: the members of zeros are holes in a sparse file, so
// that a gigabyte of archives costs the set-up next to nothing in time or disk.
void writeArchive(const fs::path& path, const std::string& manifest) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    const std::vector<unsigned char> zeros(kMemberSize, 0);
    // One checksum serves all the zero members, as their contents are identical; the holes read
    // back as zeros and so match it.
    const auto zeroCrc = static_cast<std::uint32_t>(crc32(0, zeros.data(), kMemberSize));
    std::vector<Member> members;
    auto header = [&](Member& member) {
        // Taken before the header's first byte, since the directory entry has to point at the
        // header and not at the data. The lambda changes its argument, so a member may be copied
        // into the list only after this call.
        member.offset = static_cast<std::uint32_t>(std::ftell(file));
        put32(file, 0x04034b50);
        put16(file, 20);
        put16(file, 0);
        put16(file, 0); // stored
        put32(file, 0);
        put32(file, member.crc);
        put32(file, member.size);
        put32(file, member.size);
        put16(file, static_cast<std::uint32_t>(member.name.size()));
        put16(file, 0);
        std::fwrite(member.name.data(), 1, member.name.size(), file);
    };
    Member config{"config.json", static_cast<std::uint32_t>(manifest.size()),
                  static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(manifest.data()),
                                                   static_cast<uInt>(manifest.size()))),
                  0};
    header(config);
    std::fwrite(manifest.data(), 1, manifest.size(), file);
    members.push_back(config);
    for (int i = 0; i < kMembers; ++i) {
        // Preset 1234 lands in Bank 12, so the names spread over 100 folders of 100 members.
        Member member{"Presets/Wendelgram/Bank " + std::to_string(i / 100) + "/Preset " + std::to_string(i) +
                          ".h2p",
                      kMemberSize, zeroCrc, 0};
        header(member);
        // Seeking past the end writes nothing; the next header, or the directory after the last
        // member, extends the file over the gap.
        std::fseek(file, kMemberSize, SEEK_CUR);
        members.push_back(member);
    }
    const auto directory = static_cast<std::uint32_t>(std::ftell(file));
    for (const Member& member : members) {
        put32(file, 0x02014b50);
        put16(file, 20);
        put16(file, 20);
        put16(file, 0);
        put16(file, 0);
        put32(file, 0);
        put32(file, member.crc);
        put32(file, member.size);
        put32(file, member.size);
        put16(file, static_cast<std::uint32_t>(member.name.size()));
        put16(file, 0);
        put16(file, 0);
        put16(file, 0);
        put16(file, 0);
        put32(file, 0);
        put32(file, member.offset);
        std::fwrite(member.name.data(), 1, member.name.size(), file);
    }
    const auto directorySize = static_cast<std::uint32_t>(std::ftell(file)) - directory;
    put32(file, 0x06054b50);
    put16(file, 0);
    put16(file, 0);
    put16(file, static_cast<std::uint32_t>(members.size()));
    put16(file, static_cast<std::uint32_t>(members.size()));
    put32(file, directorySize);
    put32(file, directory);
    put16(file, 0);
    std::fclose(file);
}

void BM_EvaluateDraggedSoundSets(benchmark::State& state) {
    TempFolder folder("archive-receiver-bench");
    std::vector<fs::path> archives;
    for (int i = 0; i < kArchives; ++i) {
        const std::string title = "Big Set " + std::to_string(i);
        archives.push_back(folder / (title + ".ziv-soundset"));
        // Adjacent raw literals are joined before the + operators apply. The title goes in
        // unescaped, so it must stay free of quotes and backslashes.
        writeArchive(archives.back(), R"({"type": "ziv-soundset", "manufacturer": "zivo", "main_product": )"
                                      R"("Wendelgram", "sub_product": ["Wendelgram"], "title": ")" +
                                          title + R"(", "min_product_version": "1.0", "revision": 1})");
    }
    AM_Linux_ViewMan viewMan(nullptr);
    viewMan.setArchiveProduct(AM_ArchiveProduct{{"zivo", "Wendelgram", "Wendelgram", 0}, 0x10001});
    for (auto _ : state) {
        AM_ArchiveReceiver receiver(viewMan);
        if (!receiver.checkArchiveFiles(archives)) state.SkipWithError("the archives were refused");
        benchmark::DoNotOptimize(receiver.getDisplayName());
    }
}
BENCHMARK(BM_EvaluateDraggedSoundSets)->Unit(benchmark::kMillisecond);

} // namespace
