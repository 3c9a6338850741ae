#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "FuzzWorkFolder.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

namespace {

namespace fs = std::filesystem;

// A library of one marked preset, opened once and scanned: each input becomes an older database set aside
// beside its file, which the library's ticks merge.
struct Library {
    fs::path folder = fuzzWorkFolder("wendelgram-older-merge-fuzz");
    fs::path presets = folder / "presets";
    fs::path tagList = folder / "Wendelgram_Presets.tags";
    fs::path mapping = folder / "Wendelgram.nksmap";
    fs::path database = folder / "Wendelgram_Presets.db";
    fs::path older = folder / "Wendelgram_Presets (2).db";
    std::shared_ptr<AM_Presets::Database> library;

    Library() {
        fs::create_directories(presets / "Pads");
        const fs::path data = fs::path(WENDELGRAM_DATA_DIR) / "Data";
        fs::copy_file(data / "Wendelgram_Presets.tags", tagList);
        fs::copy_file(data / "Wendelgram.nksmap", mapping);
        std::ofstream(presets / "Pads" / "a.h2p", std::ios::binary) << "/*@Meta\nBank:\n'B'\n*/\n#cm=main\n";
        library = AM_Presets::Database::create(database);
        library->getImpl().addRootFolder("User", presets);
        AM_Presets::DatabaseImpl& impl = library->getImpl();
        if (!impl.open(tagList, mapping, {})) __builtin_trap();
        tickWhile(
            [&] { return impl.isScanRunning() || impl.getState() != AM_Presets::DatabaseState::ready; });
        if (impl.isScanRunning()) __builtin_trap();
    }

    // Ticks as an editor would, for at most five seconds, while `busy` answers true.
    template <typename Busy> void tickWhile(Busy busy) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (busy() && std::chrono::steady_clock::now() < deadline) {
            library->getImpl().onTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // What the merges set aside goes, so that the next input is merged under the same name.
    void clearAside() const {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(older.filename().string())) fs::remove(entry.path());
        }
    }
};

} // namespace

// The bytes as an older preset database beside the library (any schema, rows, pages, views, damage): the
// merge neither crashes nor hangs, ends within a few seconds whatever the file holds, and the library still
// answers with its own preset afterwards.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    static const Library library;
    library.clearAside();
    writeFuzzInput(library.older, data, size);
    AM_Presets::DatabaseImpl& impl = library.library->getImpl();
    impl.findCarriedDatabases();
    library.tickWhile([&] { return impl.isMergingCarried(); });
    if (impl.isMergingCarried()) __builtin_trap();
    impl.takeCarriedNotice();
    if (AM_Sqlite::queryInt64(impl.writeConnection(), "SELECT count(*) FROM main.presets WHERE name='a';") !=
        1)
        __builtin_trap();
    return 0;
}
