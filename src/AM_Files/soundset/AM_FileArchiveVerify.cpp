/*
 * Checks soundset archives and, on request, packs them once they pass. verifyArchives opens one
 * path after the other and lets ArchiveCheck sort the entries by their top folder, judge each file
 * and collect content keys per product. Only after the last entry are presets, NKS presets and NKS
 * previews compared with each other. Findings go into a VerifyReport as problems or information,
 * one report per path is appended to the shared context, and an archive passes when its report
 * holds no problem. verifyThenPack goes on to packing only if all archives passed.
 */
#include "AM_Files/soundset/AM_FileArchiveVerify.h"

#include <algorithm>
#include <exception>

#include "AM_Files/archive/AM_FileArchiveManifest.h"
#include "AM_Files/archive/AM_FileArchivePack.h"
#include "AM_Files/archive/AM_FileArchiveUnpack.h"
#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"
#include "presets/files/AM_MetaParser.h"
#include "presets/files/AM_TypeScanner.h"

namespace AM_FileArchive {
namespace {

namespace fs = std::filesystem;

constexpr char kThreadName[] = "com.zivo.pack-archive";
constexpr char kPresets[] = "Presets";
constexpr char kModules[] = "Modules";
constexpr char kNksPresets[] = "NKS Presets";
constexpr char kNksPreviews[] = "NKS Previews";
constexpr char kMainModule[] = "main";
constexpr char kPreviewsArchiveSuffix[] = "_NKS_Previews.zip";
constexpr char kPreviewsFolder[] = ".previews";

// Splits an entry path at '/' and drops empty elements, so doubled, leading and trailing slashes
// make no difference: "Presets//Synth/" gives "Presets" and "Synth". The result is empty for an
// empty path or one made of slashes alone.
std::vector<std::string> elementsOf(const std::string& path) {
    std::vector<std::string> elements;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::string element =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!element.empty()) elements.push_back(element);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return elements;
}

// The extension of the last element, dot included, compared exactly.
std::string extensionOf(const std::string& path) {
    // Taking the last element first keeps a dot in a folder name from counting as an extension. A
    // name that is nothing but ".tun" has no extension by the rules of std::filesystem.
    const std::vector<std::string> elements = elementsOf(path);
    return elements.empty() ? std::string() : fs::path(elements.back()).extension().string();
}

std::string fileNameOf(const std::string& path) {
    const std::vector<std::string> elements = elementsOf(path);
    return elements.empty() ? std::string() : elements.back();
}

// The content maps of one kind group (plug-in kind 0, and all others).
struct KindGroup {
    // Each map goes from a product name to the set of its content keys. A product gets an entry
    // only when a first file is accepted for it, so an empty map means that no such file was
    // accepted.
    ContentKeys presets;
    ContentKeys nksPresets;
    ContentKeys nksPreviews;
};

// What checking one archive needs besides its reader.
class ArchiveCheck {
public:
    // Keeps references only, so the reader, the report and the context must outlive the check.
    ArchiveCheck(Reader& reader, VerifyReport& report, const VerifyThreadContext& context)
        : reader(reader), report(report), context(context) {}

    // Runs the whole check once on an opened reader. factoryContent and products have to be set
    // before the entry loop, because the folder checks of every entry depend on them.
    void run(Progress& progress) {
        progress.setMessage("preparing verify");
        progress.setMessage("verifying config file");
        factoryContent = reader.hasUserData(ManifestKey::kFactoryContent);
        verifyManifest(reader, report);
        try {
            products = reader.getStringList(ManifestKey::kSubProduct);
        } catch (const std::bad_any_cast&) {
            // The check goes on with an empty product list, so the other entries still get their
            // findings; files that need a product are then reported as unsupported.
            problem(formatMessage("soundset has no key '{}'.", ManifestKey::kSubProduct));
        }
        progress.setMessage("verifying files");
        isFolder = getArchiveType(reader.getPath()) == ArchiveType::Folder;
        const std::vector<Entry>& entries = *reader.getEntries();
        for (std::size_t k = 0; k < entries.size(); ++k) {
            // The first entry shows 0 and the last 100, so five entries give 0, 25, 50, 75 and
            // 100. A single entry is handled apart because the divisor would be 0.
            progress.setProgress(entries.size() <= 1 ? 100.0f
                                                     : 100.0f * static_cast<float>(k) /
                                                           static_cast<float>(entries.size() - 1));
            checkEntry(entries[k]);
        }
        // Pairing waits for the end of the loop because a preset and its NKS counterpart may stand
        // anywhere in the entry list. Both groups get the full product list; a product of the
        // other group has no keys here and yields no finding.
        for (const KindGroup& group : groups)
            checkNksPairing(report, group.presets, group.nksPresets, group.nksPreviews, products);
        const bool bothHavePresets = !groups[0].presets.empty() && !groups[1].presets.empty();
        // The comparison of the two empty() results is an exclusive or: it reports only when one
        // kind group has NKS presets and the other has none. Both or neither is accepted.
        if (bothHavePresets && groups[0].nksPresets.empty() != groups[1].nksPresets.empty())
            problem("not all preset subproducts have nks presets.");
    }

private:
    void problem(std::string text) { report.problems.push_back(std::move(text)); }
    void information(std::string text) { report.information.push_back(std::move(text)); }

    // Returns a copy of the entry's bytes, so the caller does not depend on the loaded object,
    // which ends with this function. Nothing means that loading failed; an entry without content
    // comes back as an empty string instead.
    std::optional<std::string> load(const std::string& name) {
        Reader::Loaded loaded = reader.loadEntry(name);
        if (!loaded || !*loaded) return std::nullopt;
        const auto* view = loaded->get();
        return std::string(reinterpret_cast<const char*>(view->data()),
                           static_cast<std::size_t>(view->size()));
    }

    static const PlugInDefinition* definitionOf(const std::string& product) {
        return findPlugInDefinition(product.c_str());
    }
    // Takes a reference, so callers must have ruled out a null result of definitionOf first.
    KindGroup& groupOf(const PlugInDefinition& definition) { return groups[definition.kind == 0 ? 0 : 1]; }

    // Picks the check by the first path element. Names are compared exactly, so "presets/..." is
    // not recognized, and neither is a file at the top level such as "Readme.txt", whose first
    // element is its own name.
    void checkEntry(const Entry& entry) {
        const std::string& name = entry.name;
        if (entry.isDirectory || name == kManifestName) return;
        // Only an unpacked folder is excused for this file, which the macOS Finder leaves behind
        // in directories. Inside a packed archive it goes through the checks below like any other
        // entry.
        if (isFolder && fileNameOf(name) == ".DS_Store") return;
        const std::vector<std::string> elements = elementsOf(name);
        if (elements.empty()) return problem(formatMessage("'{}' file not recognized", name));
        const std::string& top = elements.front();
        const std::string extension = extensionOf(name);
        if (top == kPresets || top == kModules) {
            checkPreset(name, elements);
        } else if (top == "Tunefiles") {
            if (extension == ".tun")
                information(formatMessage("tunefile: '{}'", name));
            else
                problem(formatMessage("'{}' unknown file in directory", name));
        } else if (top == "Documentation") {
            if (extension == ".pdf" || extension == ".txt")
                information(formatMessage("documentation file: '{}'", name));
            else
                problem(formatMessage("'{}' unknown or misplaced file", name));
        } else if (top == "Wavetables") {
            checkWavetable(name, elements);
        } else if (top == kNksPresets) {
            checkNksPreset(name);
        } else if (top == kNksPreviews) {
            checkNksPreview(name);
        } else {
            problem(formatMessage("'{}' file not recognized", name));
        }
    }

    // Judges one file below Presets or Modules. Product and module are settled first since the
    // scan needs both as the expected values; its verdict then decides whether the file counts as
    // a preset at all.
    void checkPreset(const std::string& name, const std::vector<std::string>& elements) {
        const auto bytes = load(name);
        if (!bytes) return problem(formatMessage(Message::kCouldNotBeLoaded, name));
        const bool isPreset = elements.front() == kPresets;
        std::string product;
        std::string module = kMainModule;
        if (isPreset) {
            // checkProductFolder has already reported the problem when it returns true, so nothing
            // is added here.
            if (checkProductFolder(products, name, report, kPresets, product, factoryContent)) return;
        } else {
            // A module's presets lie in the folder named after the module.
            if (elements.size() < 3)
                return problem(
                    formatMessage("'{}' could not determine module shortname for '{}'.", name, ""));
            module = elements[1];
            // A module path names no product, so the first of the list stands in; front() on an
            // empty list would be undefined behaviour.
            if (products.empty())
                return problem(formatMessage("preset '{}', subproduct {} not supported", name, ""));
            product = products.front();
        }
        const AM_Parser::DropVerdict verdict =
            AM_Parser::scanTypeFromData(fs::path(name), *bytes, product, module, false, false);
        const PlugInDefinition* definition = definitionOf(product);
        // Tested before the verdict is looked at, so an unsupported product is reported whatever
        // the scan found. groupOf below relies on the pointer not being null.
        if (definition == nullptr)
            return problem(formatMessage("preset '{}', subproduct {} not supported", name, product));
        // Code 0 alone goes on to the steps below. Code 3 ends the check as information, so a
        // support file does not make the archive fail, while codes 1, 2 and unknown ones count as
        // problems.
        switch (verdict.code) {
        case 1:
            return problem(
                formatMessage(Message::kWrongProductName, name, verdict.text, context.names.subProduct));
        case 2:
            return problem(formatMessage("'{}' wrong module name, found: '{}' expected: '{}'", name,
                                         verdict.text, module));
        case 3:
            return information(formatMessage("'{}' is support file. Please check if it is required.", name));
        case 0:
            break;
        default:
            return problem(formatMessage("'{}' unknown or misplaced file", name));
        }
        // Presets of modules end here without a finding: they take no part in the NKS pairing and
        // need no author or bank.
        if (!isPreset) return;
        // The key is stored before the metadata is examined, so a preset without an author is
        // still paired and does not cause a second, misleading finding about a missing
        // counterpart.
        groupOf(*definition).presets[product].insert(contentKey(name));
        AM_Presets::PresetMeta meta;
        AM_Parser::MetaDelegate delegate(meta);
        AM_Parser::parseMetaData(bytes->data(), bytes->size(), delegate);
        // At most one of the two gaps is reported: a preset that lacks both author and bank shows
        // the author first, and the bank only once the author is filled in.
        if (meta.author.empty())
            problem(formatMessage("preset '{}' requires Author name.", name));
        else if (meta.bank.empty())
            problem(formatMessage("preset '{}' requires Bank name.", name));
        else
            information(formatMessage("preset '{}' (verified)", name));
    }

    void checkWavetable(const std::string& name, const std::vector<std::string>& elements) {
        // The expected form is "Wavetables/<title>/file", hence at least three elements, the
        // second being exactly the title the reader gives.
        if (elements.size() < 3) return problem(formatMessage("'{}' requires a subfolder.", name));
        if (elements[1] != reader.getTitle())
            return problem(formatMessage(Message::kRequiresSubfolder, name, reader.getTitle()));
        const std::string extension = extensionOf(name);
        if (extension == ".wav" || extension == ".zim")
            information(formatMessage(Message::kWavetableFile, name));
        else
            problem(formatMessage("'{}' unknown or misplaced file", name));
    }

    // Accepts an NKS preset when extension, folder, product and content all agree. The extension
    // is tested before loading, so a misplaced file is turned away without reading it.
    void checkNksPreset(const std::string& name) {
        const std::string extension = extensionOf(name);
        if (extension != ".nksf" && extension != ".nksfx")
            return problem(formatMessage("'{}' unknown or misplaced file", name));
        const auto bytes = load(name);
        if (!bytes) return problem(formatMessage("'{}' could not be loaded", name));
        std::string product;
        if (checkProductFolder(products, name, report, kNksPresets, product, factoryContent)) return;
        const PlugInDefinition* definition = definitionOf(product);
        if (definition == nullptr)
            return problem(formatMessage(Message::kNksPresetNotSupported, name, product));
        // Plug-in kind 0 goes with ".nksf" and every other kind with ".nksfx". Other extensions
        // were rejected above, so these two tests cover both mismatches.
        if (definition->kind == 0 && extension == ".nksfx")
            return problem(formatMessage("'{}' extension should be '.nksf' but is '.nksfx'", name));
        if (definition->kind != 0 && extension == ".nksf")
            return problem(formatMessage("'{}' extension should be '.nksfx' but is '.nksf'", name));
        const AM_Parser::DropVerdict verdict =
            AM_Parser::scanTypeFromData(fs::path(name), *bytes, product, kMainModule, true, false);
        if (verdict.code == 0) {
            // Stored only for an accepted file. A rejected NKS preset is therefore missing from
            // the pairing, where its preset can be reported as having no counterpart.
            groupOf(*definition).nksPresets[product].insert(contentKey(name));
            information(formatMessage("nks preset '{}' (verified)", name));
        } else if (verdict.code == 1) {
            problem(formatMessage(Message::kWrongProductName, name, verdict.text, context.names.subProduct));
        } else {
            problem(formatMessage(Message::kUnknownFile, name));
        }
    }

    // Judges a preview by its path alone; the audio data is never loaded, which is why the message
    // says found and not verified.
    void checkNksPreview(const std::string& name) {
        if (extensionOf(name) != ".ogg")
            return problem(formatMessage("'{}' unknown file in directory", name));
        // A preview carries two extensions: for "Deep.nksf.ogg" the stem is "Deep.nksf", and the
        // extension of that is ".nksf".
        const std::string inner = fs::path(fileNameOf(name)).stem().extension().string();
        if (inner != ".nksf" && inner != ".nksfx")
            return problem(formatMessage(Message::kOggExtension, name));
        std::string product;
        if (checkProductFolder(products, name, report, kNksPreviews, product, factoryContent)) return;
        const PlugInDefinition* definition = definitionOf(product);
        if (definition == nullptr)
            return problem(formatMessage(Message::kNksPreviewNotSupported, name, product));
        groupOf(*definition).nksPreviews[product].insert(contentKey(name));
        information(formatMessage("nks preview '{}' found", name));
    }

    Reader& reader;
    VerifyReport& report;
    const VerifyThreadContext& context;
    std::vector<std::string> products;
    bool factoryContent = false;
    bool isFolder = false;
    KindGroup groups[2];
};

// Appends exactly one report to the context, also when the path cannot be opened or an exception
// is thrown. verifyArchives counts on this, since it reads the last report after each call.
void verifyOne(const fs::path& path, bool quiet, Progress& progress, VerifyThreadContext& context) {
    // Created outside the try block, so problems found before an exception stay in the report and
    // the exception's text is added to them.
    VerifyReport report{path, {}, {}};
    try {
        const std::unique_ptr<Reader> reader = createReader(path);
        if (!reader)
            report.problems.push_back(formatMessage("'{}' has not archive format or doesn't exists.", path));
        else if (!reader->open(path, false, keepAllEntries))
            report.problems.push_back(formatMessage("'{}' failed to load.", path));
        else
            ArchiveCheck(*reader, report, context).run(progress);
    } catch (const std::exception& error) {
        report.problems.push_back(formatMessage(Message::kVerifyException, error.what()));
    }
    // Has to come before the push_back, which moves the contents out of the report.
    if (!quiet) writeVerifyLog(stderr, report);
    context.reports.push_back(std::move(report));
}

} // namespace

// Gives a preset, its NKS preset and its preview the same key. The first two elements, top folder
// and product, are left out, and so are the extensions: "Presets/Synth/Bass/Deep.nksf" and "NKS
// Previews/Synth/Bass/Deep.nksf.ogg" both become "Bass/Deep".
std::string contentKey(const std::string& entryPath) {
    const std::vector<std::string> elements = elementsOf(entryPath);
    fs::path rest;
    for (std::size_t i = 2; i < elements.size(); ++i)
        rest /= elements[i];
    // The first call removes ".ogg" from a preview and the second its inner ".nksf"; on
    // "Deep.nksf" the second call finds nothing left to remove.
    rest.replace_extension();
    rest.replace_extension();
    return rest.generic_string();
}

std::map<std::string, int> countDuplicateNames(const std::vector<std::string>& names) {
    std::map<std::string, int> counts;
    for (const std::string& name : names)
        ++counts[name];
    // Names seen once are dropped, so "A", "B", "A" leaves just "A" with 2. The map also puts the
    // names in sorted order.
    std::erase_if(counts, [](const auto& count) { return count.second < 2; });
    return counts;
}

// Returns true when the entry failed and the problem is already in the report, so callers stop on
// true. product is only meaningful after false.
bool checkProductFolder(const std::vector<std::string>& products, const std::string& entryPath,
                        VerifyReport& report, const std::string& topFolder, std::string& product,
                        bool skipSubfolderCheck) {
    const std::vector<std::string> elements = elementsOf(entryPath);
    const std::string parent = elements.size() >= 2 ? elements[elements.size() - 2] : std::string();
    const bool parentIsProduct = std::find(products.begin(), products.end(), parent) != products.end();
    // With the product "Synth", both "Presets/Deep.x" and "Presets/Synth/Deep.x" fail because the
    // file lies directly in the top or product folder; "Presets/Synth/Bass/Deep.x" passes. Callers
    // hand in factoryContent to lift this rule.
    if (!skipSubfolderCheck && (elements.size() < 2 || parent == topFolder || parentIsProduct)) {
        report.problems.push_back(formatMessage("'{}' requires a subfolder.", entryPath));
        return true;
    }
    // The size is tested again because a skipped subfolder check lets a path with a single element
    // get this far.
    product = elements.size() >= 2 ? elements[1] : std::string();
    if (std::find(products.begin(), products.end(), product) == products.end()) {
        report.problems.push_back(
            formatMessage("in path '{}' product '{}' not supported.", entryPath, product));
        return true;
    }
    return false;
}

// Compares the keys collected for one kind group and only adds to the report. Presets and NKS
// presets are matched by file name, NKS presets and previews by the full key including subfolders.
void checkNksPairing(VerifyReport& report, const ContentKeys& presets, const ContentKeys& nksPresets,
                     const ContentKeys& nksPreviews, const std::vector<std::string>& products) {
    // The sizes are numbers of products, not of files. An archive without any previews is
    // accepted, so the search for missing ones starts only when some product has them.
    if (!nksPreviews.empty() && nksPreviews.size() != nksPresets.size()) {
        std::vector<std::string> missing;
        for (const auto& [product, keys] : nksPresets)
            if (!nksPreviews.contains(product)) missing.push_back(product);
        if (missing.size() >= 2)
            report.problems.push_back(
                formatMessage("products {} have no NKS previews", joinStrings(missing)));
        else if (missing.size() == 1)
            report.problems.push_back(formatMessage("product {} has no NKS previews", missing.front()));
    }
    // Static, because keysOf returns a reference to it for products without keys. The lookup uses
    // find since operator[] would insert and does not work on a const map.
    static const std::set<std::string> kNone;
    const auto keysOf = [](const ContentKeys& map,
                           const std::string& product) -> const std::set<std::string>& {
        const auto found = map.find(product);
        return found == map.end() ? kNone : found->second;
    };
    for (const std::string& product : products) {
        const std::set<std::string>& presetKeys = keysOf(presets, product);
        const std::set<std::string>& nksKeys = keysOf(nksPresets, product);
        const std::set<std::string>& previewKeys = keysOf(nksPreviews, product);
        if (!presetKeys.empty()) {
            std::vector<std::string> names;
            // Subfolders are ignored here: "Bass/Deep" and "Lead/Deep" are two keys but one name,
            // "Deep", and are reported as appearing 2 times.
            for (const std::string& key : presetKeys)
                names.push_back(fileNameOf(key));
            for (const auto& [name, count] : countDuplicateNames(names))
                report.problems.push_back(
                    formatMessage("preset name '{}' is not unique, appears {} times.", name, count));
            if (!nksKeys.empty()) {
                // A working copy from which each match is removed, so one NKS preset serves one
                // preset only. If two presets are called "Deep" and there is one NKS preset of
                // that name, the second preset is reported.
                std::vector<std::string> unpaired(nksKeys.begin(), nksKeys.end());
                for (const std::string& key : presetKeys) {
                    const auto match =
                        std::find_if(unpaired.begin(), unpaired.end(), [&](const std::string& nks) {
                            return fileNameOf(nks) == fileNameOf(key);
                        });
                    if (match == unpaired.end())
                        report.problems.push_back(
                            formatMessage("preset '{}' has no NKS preset counterpart", key));
                    else
                        unpaired.erase(match);
                }
                // What is left after all presets took their match has no preset of the same file
                // name.
                for (const std::string& key : unpaired)
                    report.problems.push_back(
                        formatMessage("NKS preset '{}' has no preset counterpart", key));
            } else if (!previewKeys.empty()) {
                report.problems.push_back(formatMessage(
                    "Archive contains zivo presets and NKS previews for product {}, but no NKS presets",
                    product));
            }
        }
        // Runs only if the product has both kinds; otherwise every single key would be reported.
        // Each direction needs its own loop, as either set may hold keys the other lacks.
        if (!nksKeys.empty() && !previewKeys.empty()) {
            for (const std::string& key : nksKeys)
                if (!previewKeys.contains(key))
                    report.problems.push_back(formatMessage("NKS preset '{}' has no NKS preview", key));
            for (const std::string& key : previewKeys)
                if (!nksKeys.contains(key))
                    report.problems.push_back(
                        formatMessage("NKS preview '{}' has no NKS preset counterpart", key));
        }
    }
}

bool verifyArchives(const std::vector<fs::path>& paths, bool quiet, const std::shared_ptr<Progress>& progress,
                    const std::shared_ptr<VerifyThreadContext>& context) {
    std::optional<TaskExitGuard> exitGuard;
    // Held in an optional because the guard is wanted only when verifyOnly is 1. verifyThenPack
    // has its own guard, which spans verifying and packing together.
    if (context->verifyOnly == 1) exitGuard.emplace(progress, context);
    progress->setItemCount(static_cast<int>(paths.size()));
    std::size_t passedCount = 0;
    std::size_t problemCount = 0;
    // A failed archive does not end the loop, so every path gets its report and counts in the
    // closing message.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        progress->setCurrentItem(static_cast<int>(i + 1));
        progress->setMessage(formatMessage("verifying '{}'", paths[i]));
        verifyOne(paths[i], quiet, *progress, *context);
        const std::size_t problems = context->reports.back().problems.size();
        passedCount += problems == 0 ? 1 : 0;
        problemCount += problems;
    }
    progress->setMessage(formatMessage("{} of {} soundsets verified without problems ({} problems)",
                                       passedCount, paths.size(), problemCount));
    // An empty list of paths yields true, since 0 of 0 passed.
    return passedCount == paths.size();
}

// Both the file name and the content must fit: for "Synth" the name is exactly
// "Synth_NKS_Previews.zip" and all entries lie below ".previews". Without entries all_of is true,
// and the name alone decides.
bool isNksPreviewsArchive(const Reader& reader, const std::string& subProduct) {
    if (reader.getPath().filename().string() != subProduct + kPreviewsArchiveSuffix) return false;
    const std::vector<Entry>& entries = *reader.getEntries();
    return std::all_of(entries.begin(), entries.end(), [](const Entry& entry) {
        const std::vector<std::string> elements = elementsOf(entry.name);
        return !elements.empty() && elements.front() == kPreviewsFolder;
    });
}

void verifyThenPack(ArchiveType kind, const std::vector<fs::path>& folders, bool quiet,
                    const std::shared_ptr<Progress>& progress,
                    const std::shared_ptr<VerifyThreadContext>& context) {
    const TaskExitGuard exitGuard(progress, context);
    // One problem in one folder keeps all of them from being packed. The reports stay in the
    // context for the caller to show.
    if (!verifyArchives(folders, quiet, progress, context)) return;
    packFolders(kind, folders, std::nullopt, quiet, progress, context);
}

bool startPackThread(const std::vector<fs::path>& folders, const std::shared_ptr<Progress>& progress,
                     const std::shared_ptr<VerifyThreadContext>& context) {
    // Folders and shared pointers are captured by value, so the task keeps its own copies and
    // stays valid after the caller has returned. It runs quietly: findings go to the reports and
    // not to stderr.
    return startTask(context, progress, kThreadName, [folders, progress, context] {
        verifyThenPack(ArchiveType::SoundSet, folders, true, progress, context);
    });
}

} // namespace AM_FileArchive
