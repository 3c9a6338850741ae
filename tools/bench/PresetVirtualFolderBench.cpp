#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "GeneratedPresetLibrary.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetAuthorFolder.h"

// The virtual folders of the preset library over the generated library of 50,000 presets, given 5,000
// distinct authors (ten presets each). Goal: the "Author" branch rebuilt in under 20 ms, as it is whenever
// the display folder changes or an author changes.
namespace {

constexpr int kDistinctAuthors = 5000;

// The author branch rebuilt: argument 0 keeps the children it has (a new display folder with the same
// authors), argument 1 builds every child anew (the branch's first build).
void BM_AuthorBranchRebuild(benchmark::State& state) {
    generated_library::GeneratedPresetLibrary library;
    auto list = library.open();
    library.waitForReady(*list);
    AM_Presets::DatabaseImpl& impl = list->getDatabase()->getImpl();
    AM_Sqlite::execute(impl.writeConnection(), "UPDATE main.presets SET author = 'Author ' || (presetID % " +
                                                   std::to_string(kDistinctAuthors) + ");");
    auto* authors = static_cast<PresetAuthorParentFolder*>(
        list->getRootFolder()->adoptChild(std::make_unique<PresetAuthorParentFolder>()));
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

} // namespace
