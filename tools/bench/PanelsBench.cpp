/*
 * Times a click on the info display that builds its preset popup, and the timer of a display with
 * nothing to do. For the popup, a real database is created in a temporary folder, its scan is left
 * to finish, and the rows are written straight into its table. The list is then attached and
 * opened on the folder of those rows. The display reaches the list through the host's bridge and
 * sends its menu calls to MenuTableHost, which keeps the items in memory.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "support/ControlRig.h"
#include "support/TempFolder.h"

// The status panel's popup over a list of 50,000 presets: built without a stall (goal: well under 100 ms,
// the menu holding its first 8,000 entries and a last disabled one). An idle panel's tick paints nothing.
namespace {

const std::filesystem::path kPanelsBenchData = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";
constexpr int kPanelsBenchPresets = 50000;

// A host whose popup table is the view manager's: the items are stored as the window would show them.
class MenuTableHost : public TestViewHost {
public:
    void beginMenu(int32_t, AM_Point, int32_t value) override { table.begin(value); }
    int32_t addMenuItem(int32_t parent, int32_t command, const char* text, void* target, uint32_t flags,
                        void* data) override {
        return table.addItem(parent, command, text, target, flags, data);
    }
    int32_t addSubMenu(int32_t parent, const char* text, void* target, bool copy) override {
        return table.addSubMenu(parent, text, target, copy);
    }
    // Only closes the table; no window opens, so the click needs nobody to dismiss a menu and the
    // loop can repeat it.
    void showPopupMenu(int32_t, int32_t) override { table.end(); }
    AM_MenuTable table;
};

// The list "Presets" whose database folder \Local\Big holds 50,000 presets, shown.
struct PanelsBenchLibrary {
    // The order matters: the database is filled before the list is attached and shown, and the
    // bridge holds the list before the display is created.
    PanelsBenchLibrary() {
        auto owned =
            std::make_unique<ModulePresetList>(nullptr, "Wendelgram", "Presets", "P", PresetListKind::plugin);
        // Kept because ownership moves to the bridge below. Moving the unique_ptr leaves the
        // object where it is, so this pointer stays valid while the bridge keeps the list.
        list = owned.get();
        std::filesystem::copy_file(kPanelsBenchData / "Wendelgram_Presets.tags",
                                   folder / "Wendelgram_Presets.tags");
        std::filesystem::copy_file(kPanelsBenchData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
        // The folder is real but empty: it gives the rescan below a "Big" to find, while the
        // presets exist only as database rows.
        std::filesystem::create_directories(folder / "presets" / "Big");
        database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        // Maps the database path \Local to this folder, so rows with the path \Local\Big belong to
        // its subfolder "Big".
        database->getImpl().addRootFolder("\\Local", folder / "presets");
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        impl.open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
        // Waits for the scan to end, so that it cannot run at the same time as the inserts that
        // follow.
        while (impl.isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        impl.onTimer();
        insertPresets(impl.writeConnection());
        list->attachDatabase(database);
        list->createRootFolder();
        auto* local = static_cast<PresetDBFolder*>(
            list->getRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", folder / "presets")));
        local->rescanChildren();
        list->showFolder(local->findFolderByName("Big", true), false);
        rig.bridge.adoptModulePresetList(std::move(owned));
        host.bridge = &rig.bridge;
        AM_Rect bounds{0, 0, 300, 36};
        display.reset(static_cast<AM_View_InfoDisplay*>(AM_View_InfoDisplay::create(&host, &bounds)));
        display->setEditFlags(0);
    }
    ~PanelsBenchLibrary() { display.reset(); }

    static void insertPresets(const AM_Sqlite::Connection& connection) {
        // One transaction around all the inserts; otherwise SQLite would commit each of the 50,000
        // rows separately, which is far slower.
        AM_Sqlite::Transaction transaction(connection);
        AM_Sqlite::Statement preset(connection,
                                    "INSERT INTO main.presets(presetID, name, format, path, last, "
                                    "author, desc, use, bank) VALUES(?,?,1,?,0,'','','','');");
        for (int i = 0; i < kPanelsBenchPresets; ++i) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset. On
            // the first pass this changes nothing.
            sqlite3_reset(preset.handle());
            // IDs run from 1 to 50,000 while the names count from 0, so preset 1 is "Tape Echo 0".
            preset.bindInt64(1, i + 1);
            preset.bindText(2, "Tape Echo " + std::to_string(i));
            preset.bindText(3, "\\Local\\Big");
            preset.step();
        }
        transaction.end();
    }

    // Declared first and so destroyed last, after the members that work with the files in it.
    TempFolder folder{"bench-panels"};
    std::shared_ptr<AM_Presets::Database> database;
    ControlRig rig;
    MenuTableHost host;
    ModulePresetList* list = nullptr;
    std::unique_ptr<AM_View_InfoDisplay> display;
};

// Filling the library is not timed. Each iteration is one click at 10, 10, inside the display's
// 300 x 36 bounds, and builds the popup again.
void infoDisplayPresetPopup(benchmark::State& state) {
    PanelsBenchLibrary library;
    for (auto _ : state)
        library.display->mouseDown({10, 10}, 0);
    // The two counters set the length of the list against the number of menu entries, which shows
    // where the menu was cut.
    state.counters["listed"] = static_cast<double>(library.list->getPresets().size());
    state.counters["items"] = static_cast<double>(library.host.table.getItemCount());
}

BENCHMARK(infoDisplayPresetPopup)->Unit(benchmark::kMillisecond);

// Uses a plain rig with no preset database. The 200 ticks before the count begins keep repaints
// from the display's start out of the result, and "redraws" is the total over the run.
void infoDisplayIdleTick(benchmark::State& state) {
    ControlRig rig;
    AM_Rect bounds{0, 0, 300, 36};
    std::unique_ptr<AM_View_InfoDisplay> display(
        static_cast<AM_View_InfoDisplay*>(AM_View_InfoDisplay::create(&rig.host, &bounds)));
    for (int i = 0; i < 200; ++i)
        display->timer();
    const int32_t before = display->getRedrawCount();
    for (auto _ : state)
        display->timer();
    state.counters["redraws"] = static_cast<double>(display->getRedrawCount() - before);
}

BENCHMARK(infoDisplayIdleTick)->Unit(benchmark::kMicrosecond);

} // namespace
