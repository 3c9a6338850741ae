#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include "GeneratedPresetLibrary.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_SearchQuery.h"

// The searches of the preset browser while the user types, over 50,000 and 200,000 presets, one of them
// with the longest description a scan keeps: each result is what the browser needs for one key (the count
// and the first page of the sorted list).
namespace {

const std::filesystem::path kSearchProductData = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";
constexpr int kPageRows = 50;

const char* const kAdjectives[] = {"Warm", "Dark", "Bright", "Dusty", "Wide", "Tight", "Lush",    "Broken",
                                   "Slow", "Fast", "Deep",   "Thin",  "Soft", "Hard",  "Vintage", "Modern"};
const char* const kNouns[] = {"Tape",   "Slap",  "Dub",    "Echo",  "Wash",   "Space", "Drift", "Ping",
                              "Bounce", "Trail", "Shadow", "Cloud", "Spring", "Room",  "Hall",  "Loop"};
const char* const kAuthors[] = {"Ada Lovelace", "Ben Smith",  "Cleo Jones", "Dev Patel", "Eve Martin",
                                "Finn Walker",  "Gus Moreau", "Hana Sato",  "Ivo Novak", "Jae Kim"};
const char* const kBanks[] = {"Factory", "Studio Echoes", "Dub Sirens",  "Rhythms",
                              "Spaces",  "Artist Series", "Garage Tapes"};
const char* const kDescriptionWords[] = {"short",   "slap",     "with", "a",      "warm", "tape",
                                         "tone",    "good",     "on",   "vocal",  "and",  "snare",
                                         "runaway", "feedback", "dark", "filter", "spool"};

// The library of `presets` presets, made once per run in the run's own folder: its rows are written
// directly (a scan would drop rows that have no file).
class SearchLibrary {
public:
    explicit SearchLibrary(int presets)
        : presets(presets),
          folder(generated_presets::benchRunFolder() / ("searchbench-" + std::to_string(presets))) {
        std::filesystem::create_directories(folder / "presets");
        std::filesystem::copy_file(kSearchProductData / "Wendelgram_Presets.tags",
                                   folder / "Wendelgram_Presets.tags");
        std::filesystem::copy_file(kSearchProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
        open();
        fill();
    }

    AM_Presets::DatabaseImpl& impl() { return database->getImpl(); }

private:
    // The database of the empty presets folder, scanned (nothing to find) so that it is ready.
    void open() {
        database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        database->getImpl().addRootFolder("User", folder / "presets");
        impl().open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
        while (impl().isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void fill() {
        std::vector<std::int64_t> tags;
        for (const auto& group : impl().tagCatalogue().groups)
            for (const auto& tag : group->tags)
                if (tag.tagID >= AM_Presets::kFirstCatalogueTag) tags.push_back(tag.tagID);

        const auto& connection = impl().writeConnection();
        AM_Sqlite::Transaction transaction(connection);
        AM_Sqlite::Statement preset(connection,
                                    "INSERT INTO main.presets(presetID, name, format, path, last, author, "
                                    "desc, use, bank) VALUES(?,?,1,?,0,?,?,?,?);");
        AM_Sqlite::Statement tag(connection, "INSERT INTO main.tagMap(presetID, tagID) VALUES(?,?);");
        std::uint32_t seed = 12345;
        const auto next = [&seed](std::size_t range) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % range;
        };
        for (int i = 0; i < presets; ++i) {
            const std::string name =
                std::string(kAdjectives[next(16)]) + " " + kNouns[next(16)] + " " + std::to_string(i % 997);
            std::string description;
            for (int w = 0; w < 8; ++w)
                description +=
                    std::string(w == 0 ? "" : " ") + kDescriptionWords[next(std::size(kDescriptionWords))];
            const std::string path =
                "User\\Bank " + std::to_string(i % 50) + "\\Set " + std::to_string(i / 50 % 10);
            sqlite3_reset(preset.handle());
            preset.bindInt64(1, i + 1);
            preset.bindText(2, name);
            preset.bindText(3, path);
            preset.bindText(4, kAuthors[next(10)]);
            preset.bindText(5, description);
            preset.bindText(6, next(3) == 0 ? "Mod wheel opens the feedback." : "");
            preset.bindText(7, kBanks[next(std::size(kBanks))]);
            preset.step();
            // As a scan writes them: each tag once per preset.
            const int count = 1 + static_cast<int>(next(5));
            std::vector<std::int64_t> given;
            for (int t = 0; t < count; ++t) {
                const std::int64_t tagID = tags[next(static_cast<std::uint32_t>(tags.size()))];
                if (std::find(given.begin(), given.end(), tagID) != given.end()) continue;
                given.push_back(tagID);
                sqlite3_reset(tag.handle());
                tag.bindInt64(1, i + 1);
                tag.bindInt64(2, tagID);
                tag.step();
            }
            if (i % 40 == 0) {
                sqlite3_reset(tag.handle());
                tag.bindInt64(1, i + 1);
                tag.bindInt64(2, i % 80 == 0 ? 0 : 1);
                tag.step();
            }
        }
        // One preset whose header held a 4 MiB description of one letter, as the scan keeps it.
        sqlite3_reset(preset.handle());
        preset.bindInt64(1, presets + 1);
        preset.bindText(2, "Hostile");
        preset.bindText(3, "User\\Bank 0");
        preset.bindText(4, "");
        preset.bindText(5, std::string(AM_Presets::kMaxHeaderTextBytes, 'a'));
        preset.bindText(6, "");
        preset.bindText(7, "");
        preset.step();
        transaction.end();
        // What a scan keeps of the statistics: the planner then chooses here as it does in the product.
        AM_Sqlite::execute(
            connection, "ANALYZE itp; PRAGMA analysis_limit=400; ANALYZE presets; PRAGMA analysis_limit=0;");
    }

    int presets;
    std::filesystem::path folder;
    std::shared_ptr<AM_Presets::Database> database;
};

// The library of the benchmark's presets argument.
SearchLibrary& library(const benchmark::State& state, int presetsArgument) {
    static std::map<std::int64_t, std::unique_ptr<SearchLibrary>> made;
    const std::int64_t presets = state.range(presetsArgument);
    auto& slot = made[presets];
    if (!slot) slot = std::make_unique<SearchLibrary>(static_cast<int>(presets));
    return *slot;
}

// With WENDELGRAM_BENCH_PLANS set, the plan SQLite chose for each statement, once, on the error output.
void printPlanOnce(const AM_Sqlite::Connection& connection, const std::string& sql) {
    static std::set<std::string> printed;
    if (std::getenv("WENDELGRAM_BENCH_PLANS") == nullptr || !printed.insert(sql).second) return;
    std::fprintf(stderr, "\n%s\n", sql.c_str());
    AM_Sqlite::Statement plan(connection, "EXPLAIN QUERY PLAN " + sql);
    while (plan.step() == SQLITE_ROW)
        std::fprintf(stderr, "  %lld %lld %s\n", static_cast<long long>(plan.columnInt64(0)),
                     static_cast<long long>(plan.columnInt64(1)), plan.columnText(3).c_str());
}

// The count, then the first page of the list: what one key press shows.
using CountAndList = std::pair<std::string, std::string>;
struct Shown {
    std::int64_t found = 0;
    int rows = 0;
};
Shown showKey(const AM_Sqlite::Connection& connection, const CountAndList& sql) {
    Shown shown;
    shown.found = AM_Sqlite::queryInt64(connection, sql.first);
    AM_Sqlite::Statement statement(connection, sql.second);
    while (shown.rows < kPageRows && statement.step() == SQLITE_ROW)
        ++shown.rows;
    return shown;
}

// The CPU time of the calling thread in seconds, to the nanosecond: a key of a rare word takes a tenth of a
// millisecond.
double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The statements of one key: a search builds them for each key, as the browser does (it measures the
// database first); plain SQL is written once.
using KeyStatements = std::function<CountAndList()>;

// The search `searched` key by key and, beside it, the plain SQL of the same rows (`plain`), the two in
// turn: a load that comes and goes on a shared machine then weighs on both alike, where two benchmarks run
// minutes apart compare the loads as much as the SQL. The time reported is the two together, so that the
// slower of them bounds how many keys a run takes; search_ms and plain_ms are each one's CPU time per key,
// x_plain the search's over the plain SQL's. A search that counts other rows than its plain SQL is an
// error, not a figure.
void besidePlain(benchmark::State& state, const AM_Sqlite::Connection& connection,
                 const KeyStatements& searched, const KeyStatements& plain) {
    const CountAndList shown = searched();
    const CountAndList yardstick = plain();
    for (const std::string* sql : {&shown.first, &shown.second, &yardstick.first, &yardstick.second})
        printPlanOnce(connection, *sql);
    Shown found;
    Shown plainFound;
    double searchSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        found = showKey(connection, searched());
        const double between = threadCpuSeconds();
        plainFound = showKey(connection, plain());
        searchSeconds += between - start;
        plainSeconds += threadCpuSeconds() - between;
    }
    if (found.found != plainFound.found || found.rows != plainFound.rows)
        state.SkipWithError("the search and its plain SQL found different rows");
    const double keys = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["found"] = static_cast<double>(found.found);
    state.counters["page"] = found.rows;
    state.counters["search_ms"] = 1e3 * searchSeconds / keys;
    state.counters["plain_ms"] = 1e3 * plainSeconds / keys;
    state.counters["x_plain"] = plainSeconds > 0 ? searchSeconds / plainSeconds : 0;
}

// The statements of the search `typed` in `searched`, with or without the text index.
KeyStatements searchStatements(SearchLibrary& searched, const char* typed, bool textIndex = true) {
    const auto& catalogue = searched.impl().tagCatalogue();
    AM_Presets::SearchQuery query;
    query.setUserInput(typed, {}, {}, catalogue);
    query.textIndex = textIndex && searched.impl().hasTextIndex();
    const auto connection = searched.impl().readConnection();
    const std::int64_t generation = searched.impl().getCachedChangeCounter();
    return [query, &catalogue, connection, generation] {
        // Each key is a new search, measured once: its count and its list share the measure, as in the
        // browser's search folder.
        AM_Presets::SearchQuery key = query;
        key.measure(connection, catalogue, std::nullopt, std::nullopt, generation);
        std::string count = key.buildCountSql(catalogue, std::nullopt, std::nullopt, false);
        key.measure(connection, catalogue, std::nullopt, std::nullopt, generation);
        return CountAndList(std::move(count), key.buildListSql(catalogue, std::nullopt, std::nullopt, false));
    };
}

// A word in any of the five text columns, as plain SQL.
std::string plainWord(const std::string& word) {
    // Appended piece by piece: GCC 12 warns falsely about chains of string additions.
    std::string condition = "(p.name LIKE '%";
    condition += word;
    condition += "%' OR p.author LIKE '%";
    condition += word;
    condition += "%' OR p.desc LIKE '%";
    condition += word;
    condition += "%' OR p.use LIKE '%";
    condition += word;
    condition += "%' OR p.bank LIKE '%";
    condition += word;
    condition += "%'";
    return condition + ")";
}

// Every word, each in any column.
std::string plainWords(const std::vector<std::string>& words) {
    std::string condition;
    for (const std::string& word : words)
        condition += (condition.empty() ? "" : " AND ") + plainWord(word);
    return condition;
}

// The same rows by plain hand-written SQL, the yardstick of each search: `text` for the text part (LIKE on
// the five text columns for each word, LIKE on the name for a name pattern), IN on the tag rows for each
// tag of `typed` (any tag of a group for "Group:any"), the junk-marked presets left out; the list without
// the marks' join.
KeyStatements plainStatements(SearchLibrary& searched, const char* typed, const std::string& text) {
    const auto& catalogue = searched.impl().tagCatalogue();
    AM_Presets::SearchQuery query;
    query.setUserInput(typed, {}, {}, catalogue);
    std::string where = "p.presetID NOT IN (SELECT presetID FROM main.tagMap WHERE tagID=0)";
    if (!text.empty()) where += " AND " + text;
    for (const std::int64_t tag : query.tagsIncluded)
        where +=
            " AND p.presetID IN (SELECT presetID FROM main.tagMap WHERE tagID=" + std::to_string(tag) + ")";
    for (const std::int64_t groupID : query.allInGroup) {
        std::string ids;
        for (const auto& group : catalogue.groups)
            if (group->tagGroupID == groupID)
                for (const auto& tag : group->tags) {
                    if (!ids.empty()) ids += ',';
                    ids += std::to_string(tag.tagID);
                }
        where += " AND p.presetID IN (SELECT presetID FROM main.tagMap WHERE tagID IN (" + ids + "))";
    }
    const CountAndList sql("SELECT count(*) FROM main.presets p WHERE " + where + ";",
                           "SELECT p.presetID, p.name, p.path, p.format FROM main.presets p WHERE " + where +
                               " ORDER BY p.name COLLATE NOCASE;");
    return [sql] { return sql; };
}

// The search `typed` beside the plain SQL of its rows (`plainText` its text part, see plainStatements); the
// benchmark's argument `presets` (the index of the library's size among its arguments) picks the library.
void search(benchmark::State& state, const char* typed, int presets, const std::string& plainText,
            bool textIndex = true) {
    SearchLibrary& searched = library(state, presets);
    besidePlain(state, searched.impl().readConnection(), searchStatements(searched, typed, textIndex),
                plainStatements(searched, typed, plainText));
}

// Each word search without the text index (every row tested by LIKE), then with it.
void BM_SearchOneWord(benchmark::State& state) {
    search(state, "dub", 1, plainWord("dub"), state.range(0) != 0);
}
// A word most presets hold, and one no preset holds (the list walks every name before it knows).
void BM_SearchCommonWord(benchmark::State& state) {
    search(state, "feedback", 1, plainWord("feedback"), state.range(0) != 0);
}
void BM_SearchAbsentWord(benchmark::State& state) {
    search(state, "zither", 1, plainWord("zither"), state.range(0) != 0);
}
// A word most presets hold with a tag: the word's matches outnumber the tag's presets.
void BM_SearchCommonWordAndTag(benchmark::State& state) {
    search(state, "feedback #Warm", 1, plainWord("feedback"), state.range(0) != 0);
}
void BM_SearchTag(benchmark::State& state) {
    search(state, "#Warm", 0, "");
}
void BM_SearchWordAndTag(benchmark::State& state) {
    search(state, "tape #Vocals", 1, plainWord("tape"), state.range(0) != 0);
}
// A run of one letter as long as the argument, which the hostile preset's description holds: the text
// index is asked by the term's beginning only.
void BM_SearchLongRun(benchmark::State& state) {
    const std::string run(static_cast<std::size_t>(state.range(0)), 'a');
    search(state, run.c_str(), 1, plainWord(run));
}
// Searches that were slow: any tag of a group with a word, and a name pattern.
void BM_SearchWordAndAnyTagOfAGroup(benchmark::State& state) {
    search(state, "drift #Echo:any", 1, plainWord("drift"), state.range(0) != 0);
}
void BM_SearchNamePattern(benchmark::State& state) {
    const bool found = state.range(0) != 0;
    search(state, found ? "name=Warm*" : "name=Glassy*", 1,
           std::string("p.name LIKE '") + (found ? "Warm" : "Glassy") + "%'");
}

// The browser's searches beyond the cases above, each with the plain SQL of its text part: the predefined
// searches, words that meet in few presets, short and long words, words with tags, tags alone, a field and
// name patterns.
struct BrowserSearch {
    const char* typed;
    std::string plain;
};
const std::vector<BrowserSearch>& browserSearches() {
    static const std::vector<BrowserSearch> searches = {
        {"#Echo:any", ""},
        {"#Slapback", ""},
        {"#Rhythm:any", ""},
        {"#Space:any", ""},
        {"#Vocals", ""},
        {"#Lo-Fi", ""},
        {"dub siren", plainWords({"dub", "siren"})},
        // Common words that meet in few presets (a name holds one adjective and one noun), or in none.
        {"lush bounce", plainWords({"lush", "bounce"})},
        {"drift shadow", plainWords({"drift", "shadow"})},
        {"(lush OR dusty) shadow",
         "(" + plainWord("lush") + " OR " + plainWord("dusty") + ") AND " + plainWord("shadow")},
        {"lush bounce #Warm", plainWords({"lush", "bounce"})},
        {"(warm OR dusty) spool",
         "(" + plainWord("warm") + " OR " + plainWord("dusty") + ") AND " + plainWord("spool")},
        {"om", plainWord("om")},
        {"vintage", plainWord("vintage")},
        {"runaway feedback filter", plainWords({"runaway", "feedback", "filter"})},
        {"bank:garage #Wide #Guitar", "p.bank LIKE '%garage%'"},
        {"warm tape #Guitar", plainWords({"warm", "tape"})},
        {"#Warm #Wide", ""},
        {"author:ada", "p.author LIKE '%ada%'"},
        {"name=*Tape*", "p.name LIKE '%Tape%'"},
        // Unquoted, a blank ends the name pattern: a name of exactly "Dusty", and the words "Echo" and "1??"
        // (a contains-term takes "?" as itself). Quoted, the pattern is the whole name.
        {"name=Dusty Echo 1??", "p.name LIKE 'Dusty' AND " + plainWords({"Echo", "1??"})},
        {"name=\"Dusty Echo 1??\"", "p.name LIKE 'Dusty Echo 1__'"},
        // Common words, short and long, with a tag each preset of which they mostly hold, and a rare word
        // with tags: the tag's rows against the word's.
        {"spool #Vocals", plainWord("spool")},
        {"dub #Warm", plainWord("dub")},
        {"tape warm #Vocals", plainWords({"tape", "warm"})},
        {"runaway #Warm #Vocals", plainWord("runaway")},
        {"zither #Vocals", plainWord("zither")},
        {"name=Warm* #Vocals", "p.name LIKE 'Warm%'"},
    };
    return searches;
}
void BM_SearchOfTheBrowser(benchmark::State& state) {
    const BrowserSearch& browser = browserSearches()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(browser.typed);
    search(state, browser.typed, 1, browser.plain);
}
std::vector<std::int64_t> browserSearchIndexes() {
    std::vector<std::int64_t> indexes;
    for (std::size_t i = 0; i < browserSearches().size(); ++i)
        indexes.push_back(static_cast<std::int64_t>(i));
    return indexes;
}

// The keys of a search as the user types it, each a search of its own: the prefixes of "tape" (one and two
// letters find most of the library), its negation, and a search of three words. Each key is one iteration,
// reported on its own with the minimum, median and maximum over the repetitions; the goal is search_ms at
// most 20 at 50,000 presets and 80 at 200,000.
struct TypedKey {
    const char* typed;
    std::string plain;
};
const std::vector<TypedKey>& typedKeys() {
    static const std::vector<TypedKey> keys = {
        {"t", plainWord("t")},
        {"ta", plainWord("ta")},
        {"tap", plainWord("tap")},
        {"tape", plainWord("tape")},
        // A text column may be NULL: a negated word keeps its preset, as the browser's search does.
        {"NOT tape", "NOT (" + plainWord("tape") + " IS TRUE)"},
        {"runaway feedback filter", plainWords({"runaway", "feedback", "filter"})},
    };
    return keys;
}
void BM_SearchWhileTyping(benchmark::State& state) {
    const TypedKey& key = typedKeys()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(key.typed);
    search(state, key.typed, 1, key.plain);
}
void typingCases(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"key", "presets"});
    for (std::int64_t key = 0; key < 5; ++key)
        for (const std::int64_t presets : {50000, 200000})
            benchmark->Args({key, presets});
    benchmark->Args({5, 50000});
    const auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    const auto most = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    benchmark->Iterations(1)
        ->Repetitions(15)
        ->ComputeStatistics("min", least)
        ->ComputeStatistics("max", most);
}

void BM_FolderListing(benchmark::State& state) {
    const std::string folder = "User\\Bank 7";
    const CountAndList sql(AM_Presets::buildFolderCountSql(false, "", folder),
                           AM_Presets::buildFolderListSql(false, "", folder, true));
    const auto& connection = library(state, 0).impl().readConnection();
    Shown shown;
    for (auto _ : state)
        shown = showKey(connection, sql);
    state.counters["found"] = static_cast<double>(shown.found);
    state.counters["page"] = shown.rows;
}

// Every benchmark over both libraries, its own argument (if any) first.
const std::vector<std::int64_t> kLibrarySizes = {50000, 200000};
void overLibraries(benchmark::internal::Benchmark* benchmark, const char* argument,
                   const std::vector<std::int64_t>& values) {
    benchmark->ArgNames({argument, "presets"})->ArgsProduct({values, kLibrarySizes});
}
void overLibraries(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"presets"})->ArgsProduct({kLibrarySizes});
}

} // namespace

BENCHMARK(BM_SearchOneWord)->Apply([](auto* b) {
                               overLibraries(b, "textIndex", {0, 1});
                           }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommonWord)->Apply([](auto* b) {
                                  overLibraries(b, "textIndex", {0, 1});
                              }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAbsentWord)->Apply([](auto* b) {
                                  overLibraries(b, "textIndex", {0, 1});
                              }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTag)->Apply([](auto* b) { overLibraries(b); }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommonWordAndTag)->Apply([](auto* b) {
                                        overLibraries(b, "textIndex", {0, 1});
                                    }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWordAndTag)->Apply([](auto* b) {
                                  overLibraries(b, "textIndex", {0, 1});
                              }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchLongRun)->Apply([](auto* b) {
                               overLibraries(b, "letters", {3, 400, 2000});
                           }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWordAndAnyTagOfAGroup)->Apply([](auto* b) {
                                             overLibraries(b, "textIndex", {0, 1});
                                         }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNamePattern)->Apply([](auto* b) {
                                   overLibraries(b, "found", {0, 1});
                               }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderListing)->Apply([](auto* b) { overLibraries(b); }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWhileTyping)->Apply(typingCases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOfTheBrowser)->Apply([](auto* b) {
                                    overLibraries(b, "search", browserSearchIndexes());
                                }) -> Unit(benchmark::kMillisecond);
