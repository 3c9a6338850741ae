/*
 * Measures how fast the preset list and the preset saver react, with all set-up done before the
 * timed loops. One fixture fills a database with generated rows and shows them through a test host
 * and engine; the other runs the product's engine and view manager on a copied data folder in a
 * temporary home. The benchmarks then act as a user would, sending wheel steps and clicks to the
 * selector or calling draw. Their counters report what the work led to, such as the selection size
 * or the preset the engine holds, so that a fast time can be told from a step that did nothing.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "AM_View/browser/AM_View_PresetSaver.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Font.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/ControlRig.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

// The preset list and the preset saver. Goals: with 50,000 presets in one folder, a wheel step repaints the
// list (400 x 400) well under 2 ms and a Shift-click that selects 10,000 presets takes under 50 ms; the
// saver repaints well under 1 ms; a click on a factory preset's row has the product's engine hold its
// state in under 20 ms.
namespace {

const std::filesystem::path kSelectorProductData = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";

// A list "Presets" whose folder "Local\Bulk" holds 50,000 presets (database rows, no files), shown by a
// selector of 400 x 400 in one column, with the list's editor a test host over a test engine.
struct BulkSelectorBench {
    // The benchmarks below use rows 20,000 to 29,999, so this has to stay above 29,999. The five
    // digits in the generated names suffice up to 100,000 presets.
    static constexpr int kPresets = 50000;

    BulkSelectorBench() : bridge(engine) {
        std::filesystem::copy_file(kSelectorProductData / "Wendelgram_Presets.tags",
                                   folder / "Wendelgram_Presets.tags");
        std::filesystem::copy_file(kSelectorProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
        const std::filesystem::path presets = folder / "presets";
        // The folder exists on disk but stays empty; its presets are only the rows insertBulk
        // writes.
        std::filesystem::create_directories(presets / "Bulk");
        database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        database->getImpl().addRootFolder("\\Local", presets);
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        impl.open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
        // The rows go in only after the scan has ended, so that it does not run over a folder
        // whose rows have no files while they are being written.
        while (impl.isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        impl.onTimer();
        insertBulk(impl.writeConnection());

        engine.engageWith({});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        auto made =
            std::make_unique<ModulePresetList>(&host, "Wendelgram", "Presets", "P", PresetListKind::plugin);
        // The list moves into the bridge here, so `list` is a plain pointer that must not be used
        // once the bridge is gone.
        list = bridge.adoptModulePresetList(std::move(made));
        list->attachDatabase(database);
        auto* local = static_cast<PresetDBFolder*>(
            list->createRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", presets)));
        // The child folders are read first, as the next line looks up "Bulk" among them by name.
        local->rescanChildren();
        list->showFolder(local->findFolderByName("Bulk", true), false);

        selector = std::make_unique<AM_View_PresetSelector>(&host, AM_Rect{0, 0, 400, 400});
        context.setFont(&font);
        selector->setColour(&hilite, 2);
        selector->setColour(&border, 4);
        selector->setColour(&bar, 5);
    }
    // Members are destroyed in reverse order, which would take the colours, the font and the
    // context before the selector that was given their addresses. Resetting it here lets it go
    // while they still exist.
    ~BulkSelectorBench() { selector.reset(); }

    static void insertBulk(const AM_Sqlite::Connection& connection) {
        // One transaction around all the inserts; without it SQLite would commit each of the
        // 50,000 rows on its own.
        AM_Sqlite::Transaction transaction(connection);
        // The path column must match the root "\Local" and the folder "Bulk" set up in the
        // constructor. Backslashes are doubled for C++ only; SQL takes them as they are.
        AM_Sqlite::Statement preset(connection,
                                    "INSERT INTO main.presets(name, format, path, last, author, desc, "
                                    "use, bank) VALUES(?,1,'\\Local\\Bulk',0,'','','','Bulk');");
        for (int i = 0; i < kPresets; ++i) {
            char name[32];
            // The zero padding gives "Echo 00000" to "Echo 49999", so the order by text is also
            // the order by number.
            std::snprintf(name, sizeof name, "Echo %05d", i);
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // reset comes before the bind.
            sqlite3_reset(preset.handle());
            preset.bindText(1, name);
            preset.step();
        }
        transaction.end();
    }

    // Declared first and so destroyed last, after the database whose file lies in it.
    TempFolder folder{"bench-selector"};
    std::shared_ptr<AM_Presets::Database> database;
    TestAudioMan engine;
    RecordingBridge bridge;
    TestViewHost host;
    ModulePresetList* list = nullptr;
    std::unique_ptr<AM_View_PresetSelector> selector;
    AM_Font font{nullptr, "Vera", std::filesystem::path(WENDELGRAM_FONTS_DIR) / "Vera.ttf"};
    AM_Colour hilite{0x3060A0FFu};
    AM_Colour border{0x808080FFu};
    AM_Colour bar{0xC0C0C0FFu};
    AM_AGG_Context context{400, 400};
};

// One wheel step down, then the paint of the list: the rows on screen only.
void selectorWheelStepRepaint(benchmark::State& state) {
    BulkSelectorBench bench;
    bench.selector->setFirst(20000);
    // A first paint outside the loop keeps one-time work out of the measured steps.
    bench.selector->draw(&bench.context);
    for (auto _ : state) {
        bench.selector->mouseWheel(0, -1);
        bench.selector->draw(&bench.context);
    }
    state.counters["presets"] = static_cast<double>(bench.list->getPresets().size());
    // The top row after the last step, to compare with the 20,000 it started from.
    state.counters["first"] = bench.selector->getFirst();
}

BENCHMARK(selectorWheelStepRepaint)->Unit(benchmark::kMicrosecond);

// The current preset at row 20,000; a Shift-click on row 29,999 selects the 10,000 presets from it.
void selectorShiftClickTenThousand(benchmark::State& state) {
    BulkSelectorBench bench;
    ModulePresetList& list = *bench.list;
    const PresetListItem& from = list.getPresets()[20000];
    list.setCurrentPreset(from.getEntry()->name.c_str(), from.getEntry()->extension.c_str(),
                          from.getEntry()->presetID);
    std::size_t selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed preparation: every pass sets the selection, the scroll position and the paint
        // anew, so that each click starts from the same state.
        list.selectOnlyPreset(nullptr);
        bench.selector->setFirst(29990);
        bench.selector->draw(&bench.context);
        state.ResumeTiming();
        // Rows are 16 high, so y = 9 * 16 + 8 = 152 is the middle of the tenth row shown. With row
        // 29,990 on top that is row 29,999, and 20,000 to 29,999 makes 10,000 presets. The 1
        // stands for Shift; a plain click passes 0.
        bench.selector->mouseDown({100, 9 * 16 + 8}, 1);
        state.PauseTiming();
        selected = list.getSelection().size();
        state.ResumeTiming();
    }
    state.counters["selected"] = static_cast<double>(selected);
}

BENCHMARK(selectorShiftClickTenThousand)->Unit(benchmark::kMillisecond);

// The saver of a module with a name shown, drawn alone.
void saverRedraw(benchmark::State& state) {
    TestAudioMan engine;
    auto* module = new RecordingModule(&engine, "Osc1: Osc 1");
    // Declared before the engine is engaged with the module, and looked up afterwards by "Osc1",
    // the part of the module's name before the colon.
    module->declare(ParamInfo("Name", "Osc 1", kParamTypeComplexText, 0, 32, 0));
    engine.engageWith({module});
    RecordingBridge bridge(engine);
    TestViewHost host;
    host.bridge = &bridge;
    bridge.connectViewMan(&host);
    AM_View_PresetSaver saver(&host, AM_Rect{10, 10, 120, 14});
    saver.connectParameterPort(0, engine.findParameter("Osc1", "Name"));
    saver.setDisplayName("Warm Tape Echo");
    AM_Colour background(0x202020FFu);
    AM_Colour frame(0x808080FFu);
    AM_Colour text(0xE0E0E0FFu);
    saver.setColour(&background, 0);
    saver.setColour(&frame, 1);
    saver.setColour(&text, 2);
    AM_Font font{nullptr, "Vera", std::filesystem::path(WENDELGRAM_FONTS_DIR) / "Vera.ttf"};
    AM_AGG_Context context(200, 40);
    context.setFont(&font);
    // Nothing changes between the draws, so each pass repaints the same content.
    for (auto _ : state)
        saver.draw(&context);
}

BENCHMARK(saverRedraw)->Unit(benchmark::kMicrosecond);

// The product's editor (headless, a skin without controls) over the product's engine with the factory
// bank, a list of 400 x 400 on the first bank: a click on a row until the engine holds that preset.
struct FactoryClickBench {
    FactoryClickBench() : engine(Wendelgram_AudioMan::kPluginID), bridge(engine) {
        const std::filesystem::path source(WENDELGRAM_DATA_DIR);
        // Files already in the target are kept; without skip_existing the copy would throw on the
        // first one.
        std::filesystem::copy(source / "Data", data / "Data",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::skip_existing);
        std::filesystem::copy(source / "FactoryPresets", data / "FactoryPresets",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(data / "Scripts");
        // Set before the engine and the view manager start; the wait loop below then ticks the
        // view manager itself.
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.setHostName("Selector Bench");
        engine.setPluginAPI("VST3");
        engine.engage();
        // The sample rate is stored before the reset, so that the reset already finds it.
        storeSampleRateDouble(*engine.getRenderContext(), 48000.0);
        engine.reset();
        viewMan = std::make_unique<AM_Linux_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        // The paths have to be set before initialize, which builds the editor from them.
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathMainScript,
                         std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "skin" / "NoControls.txt");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_FONTS_DIR);
        AM_Rect window{0, 0, 1200, 600};
        viewMan->initialize(window);
        // Ready, and the banks listed in the tree.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // Polls until bank() finds the folder, for two minutes at most, ticking the view manager
        // on each pass.
        while (bank() == nullptr && std::chrono::steady_clock::now() < until) {
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        list()->showFolder(bank(), true);
        list()->storePresetFolder();
        // The selector joins the root control's tree, and the fixture keeps a plain pointer that
        // it does not delete.
        selector = new AM_View_PresetSelector(viewMan.get(), AM_Rect{0, 0, 400, 400});
        viewMan->getRootControl()->addChildControl(selector, 0xFFFFFFFFu, false);
        selector->setVisible(true, 0xFFFFFFFFu, false);
        viewMan->getRootControl()->setEditMode(false, false);
        selector->draw(&context);
    }
    ~FactoryClickBench() {
        // The view manager goes while the bridge and the engine it works with are alive. The
        // preset manager is a shared instance that outlives the fixture, so its databases are
        // released by hand before the temporary home goes.
        viewMan.reset();
        AM_PresetManager::getInstance().releaseDatabases();
    }
    ModulePresetList* list() const { return bridge.getModulePresetList("Presets"); }
    // Answers null while the list, its database or its root folder is not there yet, which lets
    // the constructor call it repeatedly as its test for readiness.
    PresetFolder* bank() const {
        ModulePresetList* presets = list();
        if (presets == nullptr || !presets->isDatabaseReady() || presets->getRootFolder() == nullptr)
            return nullptr;
        return presets->getRootFolder()->findFolderByPath("\\Factory\\Dub & Tape", true);
    }

    // The order of these members matters: the home and the data folder exist before the engine is
    // constructed, and the bridge needs the engine.
    TempHome home;
    std::filesystem::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    Wendelgram_AudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_Linux_ViewMan> viewMan;
    AM_View_PresetSelector* selector = nullptr;
    AM_AGG_Context context{400, 400};
};

void selectorClickLoadsAFactoryPreset(benchmark::State& state) {
    // Made before the fixture, so it also covers the fixture's construction and destruction.
    LogCapture quiet;
    FactoryClickBench bench;
    const int count = static_cast<int>(bench.list()->getPresets().size());
    int row = 0;
    for (auto _ : state) {
        // Clicks alternate between rows 1 and 0, at y = 24 and y = 8, starting with row 1. Two
        // clicks in a row never hit the same preset, so each one has a different preset to load.
        row = row == 0 ? 1 : 0;
        bench.selector->mouseDown({100, static_cast<float>(row) * 16 + 8}, 0);
    }
    const std::optional<std::string> loaded = bench.bridge.getPresetnameFromState();
    state.counters["presets"] = count;
    // Is 1 only if the engine's preset name equals that of the row clicked last. Testing count > 1
    // first keeps the index, 0 or 1, within the list, and a missing name gives 0.
    state.counters["engineHoldsIt"] =
        count > 1 && loaded &&
        *loaded == bench.list()->getPresets()[static_cast<std::size_t>(row)].getEntry()->name;
}

BENCHMARK(selectorClickLoadsAFactoryPreset)->Unit(benchmark::kMillisecond);

} // namespace
