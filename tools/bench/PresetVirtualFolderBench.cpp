#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "GeneratedPresetLibrary.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetAuthorFolder.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryTree.h"
#include "presets/library/PresetListDatabase.h"

// The folders the preset database computes, over the generated library of 50,000 presets. Goals: 200 tag
// folders on screen counted within the 10 ms budget of each call of the folder counts, one query each on
// indexes; the tree of the library "Presets" at start-up with the product's catalogue under 20 ms (the
// author and bank branches list their children when first asked, measured on their own); the "Author"
// branch with 5,000 distinct authors (ten presets each) rebuilt in under 20 ms, as it is whenever the
// display folder or an author changes once it is built.
namespace {

constexpr int kBenchTagCount = 200;
constexpr int kBenchTagsPerBank = kBenchTagCount / kLibraryBanks;

// Built piece by piece: GCC 12 warns falsely (restrict) about a literal added to a number's text.
std::string benchTagName(int tag) {
    std::string name(1, 'F');
    name += std::to_string(tag);
    return name;
}

// The product's groups, with "Features" holding 200 tags.
std::string manyTagsList() {
    std::string tags =
        "Favourites: 10\nCategories:\n'Echo:Tape Echo, Slapback,\nSpace:Shimmer'\nFeatures:\n'";
    for (int tag = 0; tag < kBenchTagCount; ++tag) {
        if (tag > 0) tags += ", ";
        tags += benchTagName(tag);
    }
    return tags + "'\nCharacter:\n'Warm, Dark'\n";
}

// The presets of a bank carry four of the 200 tags: every tag has the 1,000 presets of one bank.
std::string manyTagsMeta(int bank) {
    std::string meta = "Author:\n'Ann'\n\nFeatures:\n'";
    for (int index = 0; index < kBenchTagsPerBank; ++index) {
        if (index > 0) meta += ", ";
        meta += benchTagName(bank * kBenchTagsPerBank + index);
    }
    return meta + "'\n";
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The plan of one tag folder's count, once, on standard error with WENDELGRAM_BENCH_PLANS set: it must
// search indexes, never scan a table.
void printTagCountPlan(ModulePresetList& list, int64_t tagID) {
    if (std::getenv("WENDELGRAM_BENCH_PLANS") == nullptr) return;
    const std::string sql = AM_Presets::buildTagFolderCountSql(tagID, std::nullopt, list.showsJunk());
    std::fprintf(stderr, "\n%s\n", sql.c_str());
    AM_Sqlite::Statement plan(list.getDatabase()->getImpl().readConnection(), "EXPLAIN QUERY PLAN " + sql);
    while (plan.step() == SQLITE_ROW)
        std::fprintf(stderr, "  %s\n", plan.columnText(3).c_str());
}

// The count pass of the folder view over the 200 tag folders of "Features", all on screen and stale (as
// after a tag change): the calls of the folder counts until each is counted. Every call keeps to its
// 10 ms budget plus the one query it started in it.
void BM_TagFolderCountPass(benchmark::State& state) {
    GeneratedPresetLibrary library(manyTagsMeta, manyTagsList());
    auto list = library.open();
    library.waitForReady(*list);
    PresetFolder* features = list->getRootFolder()->findFolderByPath("\\Tags\\Features", false);
    if (features == nullptr || features->getNumChildren() != kBenchTagCount) {
        state.SkipWithError("no 200 tag folders");
        return;
    }
    const std::vector<PresetFolder*> tagFolders = features->getChildren();
    printTagCountPlan(*list, *tagFolders.front()->getTagID());
    for (PresetFolder* folder : tagFolders)
        folder->setCountRequested(true);
    const auto anyStale = [&tagFolders] {
        return std::any_of(tagFolders.begin(), tagFolders.end(),
                           [](PresetFolder* folder) { return folder->isCountStale(); });
    };
    double longest = 0;
    int calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (PresetFolder* folder : tagFolders)
            folder->onTagsChanged(0, 0);
        list->setCountState(1);
        state.ResumeTiming();
        while (anyStale()) {
            const auto start = std::chrono::steady_clock::now();
            list->updateFolderCounts(true);
            longest = std::max(longest, millisecondsSince(start));
            ++calls;
        }
    }
    state.counters["calls per pass"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    state.counters["longest call ms"] = longest;
    state.counters["presets of F7"] = tagFolders[7]->getPresetCount();
}
BENCHMARK(BM_TagFolderCountPass)->Iterations(10)->Unit(benchmark::kMillisecond);

// The virtual folders of start-up with the product's catalogue, added to the tree of an open list.
void BM_VirtualFoldersAtStartUp(benchmark::State& state) {
    GeneratedPresetLibrary library;
    auto list = library.open();
    library.waitForReady(*list);
    PresetFolder& root = *list->getRootFolder();
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (PresetFolder* child : root.getChildren())
            if (dynamic_cast<PresetFileFolder*>(child) == nullptr) root.removeChild(child);
        const int before = root.countVisibleDescendants(true);
        state.ResumeTiming();
        addVirtualFolders(*list);
        state.PauseTiming();
        added = root.countVisibleDescendants(true) - before;
        state.ResumeTiming();
    }
    state.counters["folders added"] = added;
}
BENCHMARK(BM_VirtualFoldersAtStartUp)->Iterations(50)->Unit(benchmark::kMillisecond);

// The whole list "Presets" of a second editor over the open, ready database: the domain folders from the
// folder cache (2,000 folders), the virtual folders, the first folder shown and the expansion level.
void BM_LibraryTreeAtStartUp(benchmark::State& state) {
    GeneratedPresetLibrary library;
    auto first = library.open();
    library.waitForReady(*first);
    int folders = 0;
    for (auto _ : state) {
        auto list = library.open();
        state.PauseTiming();
        folders = list->getRootFolder()->countVisibleDescendants(true);
        list.reset();
        state.ResumeTiming();
    }
    state.counters["folders"] = folders;
}
BENCHMARK(BM_LibraryTreeAtStartUp)->Iterations(20)->Unit(benchmark::kMillisecond);

constexpr int kDistinctAuthors = 5000;

// The author branch rebuilt: argument 0 keeps the children it has (a new display folder with the same
// authors), argument 1 builds every child anew (the branch's first build).
void BM_AuthorBranchRebuild(benchmark::State& state) {
    GeneratedPresetLibrary library;
    auto list = library.open();
    library.waitForReady(*list);
    AM_Presets::DatabaseImpl& impl = list->getDatabase()->getImpl();
    AM_Sqlite::execute(impl.writeConnection(), "UPDATE main.presets SET author = 'Author ' || (presetID % " +
                                                   std::to_string(kDistinctAuthors) + ");");
    auto* authors = static_cast<PresetAuthorParentFolder*>(
        list->getRootFolder()->adoptChild(std::make_unique<PresetAuthorParentFolder>()));
    authors->rebuildChildren();
    const bool anew = state.range(0) != 0;
    for (auto _ : state) {
        if (anew) {
            state.PauseTiming();
            authors->removeChildren();
            state.ResumeTiming();
        }
        authors->rebuildChildren();
    }
    state.counters["children"] = static_cast<double>(authors->getNumChildren());
}
BENCHMARK(BM_AuthorBranchRebuild)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

// What start-up leaves for later: the first listing of the "Author" and "Bank" branches of a list made as
// in BM_LibraryTreeAtStartUp, each reading the field of the display folder's 50,000 presets once.
void BM_LibraryTreeBranchesFirstListed(benchmark::State& state) {
    GeneratedPresetLibrary library;
    auto first = library.open();
    library.waitForReady(*first);
    std::size_t children = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = library.open();
        PresetFolder* authors = list->getRootFolder()->findFolderByName("Author", false);
        PresetFolder* banks = list->getRootFolder()->findFolderByName("Bank", false);
        if (authors == nullptr || banks == nullptr || authors->getNumChildren() != 0) {
            state.SkipWithError("no unbuilt branches at start-up");
            return;
        }
        state.ResumeTiming();
        children = authors->getChildren().size() + banks->getChildren().size();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["children"] = static_cast<double>(children);
}
BENCHMARK(BM_LibraryTreeBranchesFirstListed)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
