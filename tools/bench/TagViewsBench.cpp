#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "AM_View/browser/AM_View_PresetInspector.h"
#include "AM_View/browser/AM_View_TagFilter.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Font.h"
#include "platform/posix/TimerService.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/ControlRig.h"
#include "support/TempFolder.h"

// The tag views of the preset browser. Goals: a press in the tag filter, with the pass that follows it and
// the repaint, well under 1 ms; a rebuild of the filter over a catalogue of 300 tags under 5 ms; the
// inspector's refresh after a load well under 2 ms.
namespace {

const std::filesystem::path kTagViewsProductData = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";

// Built piece by piece: GCC 12 warns falsely (restrict) about a literal added to a number's text.
std::string tagViewsName(char prefix, int index) {
    std::string name(1, prefix);
    name += std::to_string(index);
    return name;
}

// 300 tags: ten categories of 20, 60 features and 40 character tags (20 pairs).
std::string tagViewsCatalogue() {
    std::string text = "Favourites: 10\n\nCategories:\n'";
    for (int category = 0; category < 10; ++category) {
        text += tagViewsName('C', category) + ":";
        for (int tag = 0; tag < 20; ++tag)
            text += tagViewsName('T', category * 20 + tag) + (tag < 19 ? ", " : category < 9 ? ",\n" : "'\n");
    }
    text += "\nFeatures:\n'";
    for (int tag = 0; tag < 60; ++tag)
        text += tagViewsName('F', tag) + (tag < 59 ? ", " : "'\n");
    text += "\nCharacter:\n'";
    for (int tag = 0; tag < 40; ++tag)
        text += tagViewsName('K', tag) + (tag < 39 ? ", " : "'\n");
    return text;
}

// The product's engine and a list "Presets" over a database of `tags` (the product's list, or the 300-tag
// one) holding one tagged preset "Bench"; a view of 240 x 600 on a test host, painted into an AGG context.
struct TagViewsBench {
    explicit TagViewsBench(bool manyTags) : engine(Wendelgram_AudioMan::kPluginID), bridge(engine) {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.engage();
        const std::filesystem::path tags = folder / "Wendelgram_Presets.tags";
        if (manyTags)
            std::ofstream(tags, std::ios::binary) << tagViewsCatalogue();
        else
            std::filesystem::copy_file(kTagViewsProductData / "Wendelgram_Presets.tags", tags);
        std::filesystem::copy_file(kTagViewsProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
        std::filesystem::create_directories(folder / "presets");
        std::ofstream(folder / "presets" / "Bench.h2p", std::ios::binary)
            << "/*@Meta\nAuthor:\n'Ann'\nBank:\n'Studio'\nDescription:\n'A tape echo for the bench'\n"
               "Categories:\n'Echo:Tape Echo'\nFeatures:\n'Guitar, Keys'\nCharacter:\n'Warm'\n*/\n"
               "#AM=Wendelgram\n#cm=main\n";
        database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        database->getImpl().addRootFolder("\\Local", folder / "presets");
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        impl.open(tags, folder / "Wendelgram.nksmap", {});
        while (impl.isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        impl.onTimer();
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        list = bridge.adoptModulePresetList(
            std::make_unique<ModulePresetList>(&host, "Wendelgram", "Presets", "P", PresetListKind::plugin));
        list->attachDatabase(database);
        context.setFont(&font);
    }

    // Paints `view` and runs its pass until its content is built.
    static void settle(AM_TagView& view, AM_Context& context) {
        view.setVisible(true, 0xFFFFFFFFu, false);
        for (int i = 0; i < 3; ++i) {
            view.paintTree(&context, view.getBounds(), true, false, false);
            view.layoutPass();
        }
        view.paintTree(&context, view.getBounds(), true, false, false);
    }
    void setCoreText(const char* name, const char* text) {
        bridge.setStringParameter(bridge.findParameter("PCore", name), text);
    }

    TempFolder folder{"bench-tag-views"};
    std::shared_ptr<AM_Presets::Database> database;
    Wendelgram_AudioMan engine;
    RecordingBridge bridge;
    TestViewHost host;
    ModulePresetList* list = nullptr;
    AM_Font font{nullptr, "Vera", std::filesystem::path(WENDELGRAM_FONTS_DIR) / "Vera.ttf"};
    AM_AGG_Context context{240, 600};
};

// A feature tag switched on and off by presses, each followed by the pass and the filter's repaint.
void tagFilterPressRepaint(benchmark::State& state) {
    TagViewsBench bench(false);
    AM_View_TagFilter filter(&bench.host, AM_Rect{0, 0, 240, 600});
    TagViewsBench::settle(filter, bench.context);
    const AM_Tags::Description& tags = bench.database->getImpl().tagCatalogue();
    const int64_t feature = tags.findGroupByName("Features", AM_Tags::compareExactly)->tags.front().tagID;
    AM_View_TagFilter::Button* button = filter.findButton(AM_View_TagFilter::kTag, feature);
    if (button == nullptr) {
        state.SkipWithError("no feature button");
        return;
    }
    for (auto _ : state) {
        filter.mouseDown(*button, AM_Point{}, 0);
        filter.layoutPass();
        filter.paintTree(&bench.context, filter.getBounds(), true, false, false);
    }
}

BENCHMARK(tagFilterPressRepaint)->Unit(benchmark::kMicrosecond);

// The filter built anew over 300 tags (its rows measured and laid out), as a resize or a new skin does.
void tagFilterRebuild300(benchmark::State& state) {
    TagViewsBench bench(true);
    AM_View_TagFilter filter(&bench.host, AM_Rect{0, 0, 240, 600});
    TagViewsBench::settle(filter, bench.context);
    for (auto _ : state)
        filter.receiveMessage(nullptr, kMessageViewInitialised, 0, nullptr);
    std::size_t count = 0;
    for (const auto& group : bench.database->getImpl().tagCatalogue().groups)
        if (group->name != "Favourites") count += group->tags.size();
    state.counters["tags"] = static_cast<double>(count);
}

BENCHMARK(tagFilterRebuild300)->Unit(benchmark::kMicrosecond);

// A loaded preset's meta arriving on a port, and the pass that shows it: the database's entry, the core's
// texts, the rows and the tag sections with their new buttons.
void inspectorRefreshAfterLoad(benchmark::State& state) {
    TagViewsBench bench(false);
    bench.list->setCurrentPreset("Bench", ".h2p");
    bench.setCoreText("MetaA", "Ann");
    bench.setCoreText("MetaB", "Studio");
    bench.setCoreText("MetaD", "A tape echo for the bench");
    bench.setCoreText("MetaCat", "Echo:Tape Echo");
    bench.setCoreText("MetaF", "Guitar, Keys");
    bench.setCoreText("MetaCha", "Warm");
    AM_View_PresetInspector inspector(&bench.host, AM_Rect{0, 0, 240, 600});
    TagViewsBench::settle(inspector, bench.context);
    const float name = 0;
    for (auto _ : state) {
        inspector.setParameterValue(AM_View_PresetInspector::kPortName, &name);
        inspector.layoutPass();
    }
    state.counters["withID"] = bench.list->getCurrentPresetId().has_value() ? 1 : 0;
    state.counters["tagButtons"] =
        static_cast<double>(inspector.getTagButtons(inspector.getTagSection("Categories")).size() +
                            inspector.getTagButtons(inspector.getTagSection("Features")).size() +
                            inspector.getTagButtons(inspector.getTagSection("Character")).size());
}

BENCHMARK(inspectorRefreshAfterLoad)->Unit(benchmark::kMicrosecond);

} // namespace
