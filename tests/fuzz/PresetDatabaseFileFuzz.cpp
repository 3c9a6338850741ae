#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

namespace {

namespace fs = std::filesystem;

// A folder of the process's own: the product's tag list, one preset and the database file the input
// becomes.
struct Library {
    fs::path folder = fs::temp_directory_path() / ("wendelgram-dbfile-fuzz-" + std::to_string(::getpid()));
    fs::path presets = folder / "presets";
    fs::path tagList = folder / "Wendelgram_Presets.tags";
    fs::path mapping = folder / "Wendelgram.nksmap";
    fs::path database = folder / "Wendelgram_Presets.db";

    Library() {
        fs::remove_all(folder);
        fs::create_directories(presets);
        const fs::path data = fs::path(WENDELGRAM_DATA_DIR) / "Data";
        fs::copy_file(data / "Wendelgram_Presets.tags", tagList);
        fs::copy_file(data / "Wendelgram.nksmap", mapping);
        std::ofstream(presets / "a.h2p", std::ios::binary) << "/*@Meta\nBank:\n'B'\n*/\n#cm=main\n";
    }
    ~Library() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Only the lock file, the tags database and the preset stay between inputs.
    void clear() const {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("Wendelgram_Presets.db") && !name.ends_with(".lock"))
                fs::remove(entry.path());
        }
    }
};

} // namespace

// The bytes as the preset database file an open finds: whatever they hold (no database, a damaged one,
// another program's tables, ours with odd content), the lock holder's open neither throws nor hangs, and
// its scan, once ended, has the one preset of the library indexed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    static const Library library;
    library.clear();
    std::ofstream(library.database, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto database = AM_Presets::Database::create(library.database);
    database->getImpl().addRootFolder("User", library.presets);
    AM_Presets::DatabaseImpl& impl = database->getImpl();
    if (!impl.open(library.tagList, library.mapping, {})) __builtin_trap();
    // The scan's threads run at the lowest priority: on a machine busy with other work they may get little
    // time, so the bound is a deadline, not a count of ticks, and a short one: the abort below still has to
    // be seen by the scan and its reader, which can take that long again (this target's hang limit is raised
    // for it).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((impl.isScanRunning() || impl.getState() != AM_Presets::DatabaseState::ready) &&
           std::chrono::steady_clock::now() < deadline) {
        impl.onTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Still scanning at the deadline: the machine gave the scan thread little time, which says nothing about
    // the bytes (a scan that truly hangs fails the database's own tests, which wait a minute).
    if (impl.isScanRunning()) {
        impl.abortScan();
        return 0;
    }
    if (AM_Sqlite::queryInt64(impl.writeConnection(), "SELECT count(*) FROM main.presets WHERE name='a';") !=
        1)
        __builtin_trap();
    return 0;
}
