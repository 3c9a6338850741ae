/*
 * Locates a product's data folder on the disk and derives the folders for presets, modules,
 * documents and so on from it. A lookup turns a folder type into a relative path, searches for the
 * data folder, decides between it and the user content folder, and lets checkFoundFolder apply the
 * lookup mode. The search runs again on each lookup and tries places near the plug-in's library as
 * well as stored settings. When it finds nothing, askForDataFolder can have the user pick the
 * folder and store it in the user setting, which later searches read.
 */
#include "AM_Files/folders/AM_DataFolder.h"

#include <cstring>
#include <exception>
#include <regex>
#include <system_error>

#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "platform/posix/ConfigStore.h"
#include "platform/posix/KnownFolders.h"
#include "platform/posix/ModulePath.h"

namespace {

namespace fs = std::filesystem;
using AM_DataFolder::KnownFolder;

constexpr char kDataSuffix[] = ".data";
constexpr char kLinkSuffix[] = ".lnk";
constexpr char kDataEntry[] = "Data";
constexpr char kTuningModule[] = "Tuning";
// Where the error box sends a user whose chosen folder could not be stored.
constexpr char kSupportAddress[] = "https://zivo.example/support";

// Data-based types that are one or two fixed folders below the data folder.
struct FixedFolder {
    int32_t type;
    const char* folder;
};

// Rows are found by type, so their order is free. Whether a row ends up in the data folder or the
// user content folder is not recorded here; findDirectory asks isUserContent about the folder
// name.
constexpr FixedFolder kFixedFolders[] = {
    {AM_FolderType::kData, "Data"},
    {AM_FolderType::kModules, "Modules"},
    {AM_FolderType::kMetaAssignment, "MetaAssignment"},
    {AM_FolderType::kTunefiles, "Tunefiles"},
    {AM_FolderType::kCCMaps, "CCMaps"},
    {AM_FolderType::kSupport, "Support"},
    {AM_FolderType::kDocumentation, "Documentation"},
    {AM_FolderType::kPresetDatabase, "PresetDatabase"},
    {AM_FolderType::kWavetables, "Wavetables"},
    {AM_FolderType::kBackups, "Backups"},
    {AM_FolderType::kReceipts, "Receipts"},
    {AM_FolderType::kLocale, "Locale"},
};

// Types that are a sub-folder of another type's folder, looked up with the same arguments.
struct NestedFolder {
    int32_t type;
    int32_t base;
    const char* folder;
};

// None of the base types is itself a row here, so the recursion in findDirectory goes one level
// deep.
constexpr NestedFolder kNestedFolders[] = {
    {AM_FolderType::kPreviews, AM_FolderType::kNKS, ".previews"},
    {AM_FolderType::kThemes, AM_FolderType::kSupport, "Themes"},
    {AM_FolderType::kMidiPrograms, AM_FolderType::kPresets, "MIDI Programs"},
};

// Types above this value are refused by findDirectory before any table is read, so a type with a
// higher number needs this bound raised.
constexpr int32_t kLastType = AM_FolderType::kMidiPrograms;
constexpr int32_t kUserDomain = 0;
constexpr int32_t kSharedDomain = 1;

std::string dataFolderName(const std::string& product) {
    return product + kDataSuffix;
}

// Looks at the entry itself without following it, so a symbolic link whose target is gone still
// counts as existing. isFolder below does follow links; the two together tell "nothing there" from
// "something there that is no folder".
bool linkExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The canonical form of a path that exists; the path unchanged when that fails (logged with `what`).
fs::path canonicalIfExists(const fs::path& path, const char* what) {
    std::error_code error;
    // A missing path comes back unchanged instead of failing; findDataFolder's isDataFolder test
    // then turns it down.
    if (!fs::exists(path, error)) return path;
    const fs::path canonical = fs::canonical(path, error);
    if (!error) return canonical;
    AM_STD::debugPrintf("ERROR: %s could not be resolved for %s - %s.", path, what, error.message());
    return path;
}

// The folder that holds the plug-in's library, canonical; nothing when unknown.
std::optional<fs::path> pluginFolder() {
    const auto binary = AM_DataFolder::getBinaryPath();
    if (!binary || !binary->has_parent_path()) return std::nullopt;
    return canonicalIfExists(binary->parent_path(), "binary path");
}

// The domain matters for documents alone: 0 is the user's own folder, 1 the shared one, and any
// other value finds nothing.
std::optional<fs::path> knownFolderOf(int32_t type, int32_t domain) {
    if (type == AM_FolderType::kDesktop) return AM_DataFolder::getKnownFolderPath(KnownFolder::Desktop);
    if (type == AM_FolderType::kDownloads) return AM_DataFolder::getKnownFolderPath(KnownFolder::Downloads);
    if (domain == kUserDomain) return AM_DataFolder::getKnownFolderPath(KnownFolder::Documents);
    if (domain == kSharedDomain) return AM_DataFolder::getKnownFolderPath(KnownFolder::PublicDocuments);
    return std::nullopt;
}

// The path below the data folder of a data-based type, or nothing for a type that is not one.
std::optional<fs::path> dataRelativePath(int32_t type, int32_t domain, const std::string& product,
                                         const std::string& subProduct) {
    for (const FixedFolder& row : kFixedFolders)
        if (row.type == type) return fs::path(row.folder);
    // Presets always get a folder of their own below the top one: product "P" without a
    // sub-product gives "UserPresets/P" in domain 0, and sub-product "S" gives "Presets/S" in any
    // other domain.
    if (type == AM_FolderType::kPresets)
        return fs::path(domain == kUserDomain ? "UserPresets" : "Presets") /
               (subProduct.empty() ? product : subProduct);
    if (type == AM_FolderType::kNKS)
        return subProduct.empty() ? fs::path("NKS") : fs::path("NKS") / subProduct;
    return std::nullopt;
}

// Resolves in order: range check, system folders, the library path, nested types, then data-based
// types. The system folders and the library path return before checkFoundFolder, so `mode` has no
// effect on them. May throw; SFindDirectory catches.
std::optional<fs::path> findDirectory(int32_t type, int32_t domain, const std::string& maker,
                                      const std::string& product, const std::string& subProduct,
                                      int32_t mode) {
    if (type < 0 || type > kLastType) return std::nullopt;
    if (type == AM_FolderType::kDocuments || type == AM_FolderType::kDesktop ||
        type == AM_FolderType::kDownloads)
        return knownFolderOf(type, domain);
    if (type == AM_FolderType::kBinary) return AM_DataFolder::getBinaryPath();
    for (const NestedFolder& row : kNestedFolders) {
        if (row.type != type) continue;
        // MIDI programs lie below the "Presets" folder whatever domain was asked for, so the base
        // is looked up in the shared domain; domain 0 would lead to "UserPresets".
        const int32_t baseDomain = type == AM_FolderType::kMidiPrograms ? kSharedDomain : domain;
        // The base is looked up with the same mode, so with kCreate it is made first, and with
        // kMustExist a missing base ends the lookup here.
        const auto base = findDirectory(row.base, baseDomain, maker, product, subProduct, mode);
        if (!base) return std::nullopt;
        return AM_DataFolder::checkFoundFolder(*base / row.folder, mode);
    }
    const auto relative = dataRelativePath(type, domain, product, subProduct);
    if (!relative) return std::nullopt;
    const auto data = AM_DataFolder::getDataFolder(product);
    if (!data) return std::nullopt;
    // The first element alone decides where the content lives: for "UserPresets/S" that is
    // "UserPresets".
    const fs::path top = *relative->begin();
    if (!AM_DataFolder::isUserContent(top)) return AM_DataFolder::checkFoundFolder(*data / *relative, mode);
    const auto user = AM_DataFolder::getUserContentFolder(product);
    if (!user) return std::nullopt;
    // Without a usable user content folder the lookup stays in the data folder, so a caller gets a
    // path in either layout.
    if (!AM_DataFolder::isUserContentUsable(*user)) {
        AM_DataFolder::noteOlderLayoutUsed(*data, *user);
        return AM_DataFolder::checkFoundFolder(*data / *relative, mode);
    }
    // Runs before a path in the user content folder is handed out, and whatever the mode, so even
    // a kPathOnly lookup reaches it. A false answer keeps this lookup in the data folder.
    if (!AM_DataFolder::carryOverUserContent(*data, *user))
        return AM_DataFolder::checkFoundFolder(*data / *relative, mode);
    return AM_DataFolder::checkFoundFolder(*user / *relative, mode);
}

// A name that stays one element below its folder.
bool isPlainName(const std::string& name) {
    // A '/' would add further elements, and a NUL would cut the name short once it is passed to
    // the system as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The settings key of a registry-style key below "Software\ZIVO\": the rest, with '/' between its parts.
std::optional<std::string> settingsKeyOf(std::string_view subKey) {
    const std::string_view prefix = AM_DataFolder::kUserKeyPrefix;
    // A key outside the prefix has no counterpart in the settings; readRegistryPath then answers
    // nothing.
    if (!subKey.starts_with(prefix)) return std::nullopt;
    std::string key(subKey.substr(prefix.size()));
    for (char& c : key)
        if (c == '\\') c = '/';
    return key;
}

// A name that fills the whole field has no terminating NUL, so the length is bounded by the field
// size.
std::string nameField(const char (&field)[ProcessDescription::kNameSize]) {
    return std::string(field, strnlen(field, ProcessDescription::kNameSize));
}

// Candidates 2 and 5 of the search: the target of a link beside the library.
std::optional<fs::path> siblingDataFolder(const fs::path& link, const std::string& name) {
    // Another product's link serves as a hint: if it leads to /music/Other.data, the candidate for
    // product "P" is /music/P.data. The result is unchecked; the caller tests it.
    const auto target = AM_DataFolder::readShortcutTarget(link);
    if (!target || !target->has_parent_path()) return std::nullopt;
    return target->parent_path() / name;
}

// Follows the links of other products beside the library and takes the first whose neighbour
// passes isDataFolder. Directory order is unspecified, so with several matches the winner is not
// fixed. A read error ends the loop without throwing.
std::optional<fs::path> findThroughSiblingLinks(const fs::path& folder, const std::string& product) {
    // Static so that the expression is compiled once and not on each search. regex_match needs the
    // whole file name to fit, with at least one character before ".data.lnk".
    static const std::regex kDataLink(".+\\.data\\.lnk", std::regex::ECMAScript);
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (!std::regex_match(entry->path().filename().string(), kDataLink)) continue;
        const auto candidate = siblingDataFolder(entry->path(), dataFolderName(product));
        if (candidate && AM_DataFolder::isDataFolder(*candidate, product)) return candidate;
    }
    return std::nullopt;
}

void showStored(const std::string& name, const fs::path& result, const std::string& product) {
    AM_Dialog::showMessageBox("Success",
                              "Successfully updated the path of " + name + " to " + result.string() +
                                  ". You might need to reload " + product +
                                  " or reopen the DAW project in order for the change to take effect.",
                              0, 0);
}

void showNotStored(const fs::path& choice, const std::string& product) {
    AM_STD::debugPrint("Could not update the setting to change .data Path. This should be possible");
    AM_Dialog::showMessageBox(product + " Error",
                              "Path " + choice.string() +
                                  " seems to be valid but could not be set. Reinstall or check out the FAQ "
                                  "section on " +
                                  kSupportAddress + " to solve this issue.",
                              0, AM_Dialog::kIconError);
}

bool askAgain(const fs::path& choice, const std::string& product, const std::string& name) {
    const auto answer =
        AM_Dialog::showMessageBox(product + " Error",
                                  "Path " + choice.string() + " isn't a valid path. It doesn't contain " +
                                      name + ". Do you want to select a different path?",
                                  AM_Dialog::kButtonsYesNo, 0);
    return answer == AM_Dialog::kAnswerYes;
}

} // namespace

std::optional<fs::path> SFindDirectory(int32_t type, int32_t domain, const std::string& maker,
                                       const std::string& product, const std::string& subProduct,
                                       int32_t mode) {
    // Turns any exception, such as a filesystem error or a failed allocation, into an empty
    // result, so callers have a single failure case to handle.
    try {
        return findDirectory(type, domain, maker, product, subProduct, mode);
    } catch (...) {
        AM_STD::debugPrintf("Error(SFindDirectory): failed for d:%d t:%d", domain, type);
        return std::nullopt;
    }
}

std::optional<fs::path> SFindModuleDirectory(int32_t domain, const std::string& maker,
                                             const std::string& product, const std::string& subProduct,
                                             const std::string& moduleName) {
    try {
        // Tuning files do not live below "Modules": this one name is redirected to the "Tunefiles"
        // folder itself, with no sub-folder added.
        if (moduleName == kTuningModule)
            return SFindDirectory(AM_FolderType::kTunefiles, domain, maker, product, subProduct,
                                  AM_LookupMode::kCreate);
        // The name is joined to the modules folder as a single element; "..", for example, would
        // lead out of it.
        if (!isPlainName(moduleName)) {
            AM_STD::debugPrintf("Error(SFindModuleDirectory): not a module name '%s'", moduleName.c_str());
            return std::nullopt;
        }
        const auto modules = SFindDirectory(AM_FolderType::kModules, domain, maker, product, subProduct,
                                            AM_LookupMode::kCreate);
        if (!modules) {
            AM_STD::debugPrintf("Error(SFindModuleDirectory): could not find module dir '%s'",
                                moduleName.c_str());
            return std::nullopt;
        }
        const fs::path folder = *modules / moduleName;
        if (isFolder(folder)) return folder;
        // Reached when the path is no folder, so an entry here is a file, a broken link or a link
        // to a file, and creating the folder over it could not succeed.
        if (linkExists(folder)) {
            // A symbolic link to a folder already counts as the folder, so this is no folder at all.
            AM_STD::debugPrintf(
                "Error(SFindModuleDirectory): could not resolve link or link is not a directory '%s'",
                folder.c_str());
            return std::nullopt;
        }
        std::error_code error;
        // create_directory also answers false when the folder already exists, for instance because
        // another process made it after the checks above. The second isFolder accepts that case
        // and leaves real failures.
        if (!fs::create_directory(folder, error) && !isFolder(folder)) {
            AM_STD::debugPrintf("ErrorSFindModuleDirectory(): could not create dir '%s'", folder.c_str());
            return std::nullopt;
        }
        return folder;
    } catch (...) {
        AM_STD::debugPrintf("Error(SFindModuleDirectory): failed for module :%s", moduleName.c_str());
        return std::nullopt;
    }
}

std::optional<fs::path> SFindPluginDirectory(int32_t type, int32_t domain,
                                             const ProcessDescription* description, int32_t mode) {
    // With an empty product getDataFolder finds nothing, so without a description only the system
    // folders and the library path can be found.
    if (description == nullptr) return SFindDirectory(type, domain, "", "", "", mode);
    // The fields shift roles here: the description's componentName is passed as the product and
    // its productName as the sub-product.
    return SFindDirectory(type, domain, nameField(description->makerName),
                          nameField(description->componentName), nameField(description->productName), mode);
}

namespace AM_DataFolder {

std::optional<fs::path> getDataFolder(const std::string& product) {
    // An empty product would otherwise make the search look for a folder named just ".data".
    if (product.empty()) return std::nullopt;
    return findDataFolder(product);
}

// Tries five places and returns the first that passes isDataFolder: beside the library, a link
// there named after the product, the user setting, the machine setting, and the neighbours of
// other products' links. A candidate that fails does not end the search. Since the places beside
// the library come first, a stored user setting has no effect while one of them holds a valid
// folder.
std::optional<fs::path> findDataFolder(const std::string& product) {
    const std::string name = dataFolderName(product);
    const auto plugin = pluginFolder();
    if (plugin) {
        if (isDataFolder(*plugin / name, product)) return *plugin / name;
        const fs::path link = *plugin / (name + kLinkSuffix);
        if (linkExists(link)) {
            // For product "P" the link is "P.data.lnk". Its resolved target must itself be named
            // "P.data", because isDataFolder checks the name of the real folder.
            const auto target = readShortcutTarget(link);
            if (target && isDataFolder(*target, product)) return target;
        }
    }
    if (auto user = readRegistryPath(RegistryRoot::CurrentUser, kUserKeyPrefix + product, kDataPathValue)) {
        // Resolved before the check so that a setting which goes through a link of another name is
        // judged by the real folder's name.
        const fs::path candidate = canonicalIfExists(*user, "product dir");
        if (isDataFolder(candidate, product)) return candidate;
    }
    // Unlike the user setting, which holds the data folder itself, this one holds the parent
    // shared by the products: /opt/sets gives /opt/sets/P.data.
    if (auto machine = readRegistryPath(RegistryRoot::LocalMachine, kMachineKey, kDataPathValue)) {
        const fs::path candidate = canonicalIfExists(*machine / name, "common install dir");
        if (isDataFolder(candidate, product)) return candidate;
    }
    if (plugin) return findThroughSiblingLinks(*plugin, product);
    return std::nullopt;
}

// Needs three things: a folder, the name "<product>.data", and an entry "Data" inside. That entry
// may be a link, and its target is not looked at. A path with a trailing slash has an empty file
// name, so "/x/P.data/" takes its last name from the parent path.
bool isDataFolder(const fs::path& path, const std::string& product) {
    const fs::path last = path.has_filename() ? path.filename() : path.parent_path().filename();
    return isFolder(path) && last == dataFolderName(product) && linkExists(path / kDataEntry);
}

// Gives the path of the library file, not its folder. The filesystem calls here are the throwing
// forms; the catch turns their errors into an empty result.
std::optional<fs::path> getBinaryPath() {
    try {
        const auto module = platform::modulePath();
        if (!module) return std::nullopt;
        const fs::path path = fs::weakly_canonical(fs::absolute(*module));
        if (!fs::exists(path)) return std::nullopt;
        return path;
    } catch (...) {
        AM_STD::debugPrint("ERROR: Could not find binary path");
        return std::nullopt;
    }
}

std::optional<fs::path> getKnownFolderPath(KnownFolder folder) {
    // The KnownFolder value is used as the index, so this order has to stay in step with that
    // enumeration.
    static constexpr platform::UserFolder kUserFolders[] = {
        platform::UserFolder::Documents, platform::UserFolder::PublicShare, platform::UserFolder::Desktop,
        platform::UserFolder::Downloads};
    const auto path = platform::userFolder(kUserFolders[static_cast<int>(folder)]);
    if (!path) return std::nullopt;
    std::error_code error;
    // A missing folder is created even for a pure lookup. The error code is not consulted because
    // the isFolder test that follows settles the outcome, including for a folder that already
    // existed.
    fs::create_directories(*path, error);
    if (!isFolder(*path)) return std::nullopt;
    return path;
}

std::optional<fs::path> readRegistryPath(RegistryRoot root, std::string_view subKey,
                                         std::string_view valueName) {
    const auto key = settingsKeyOf(subKey);
    if (!key) return std::nullopt;
    const auto scope =
        root == RegistryRoot::CurrentUser ? platform::ConfigScope::User : platform::ConfigScope::Machine;
    auto value = platform::readConfigValue(scope, *key, valueName);
    if (!value) return std::nullopt;
    // NUL characters anywhere in the value are dropped, since they would cut the path short in
    // system calls. A value made up of nothing else becomes empty and counts as not set.
    std::erase(*value, '\0');
    if (value->empty()) return std::nullopt;
    return fs::path(*value);
}

bool writeDataPathToRegistry(const fs::path& path, const std::string& product) {
    // Applies the same test as the search, so a path that findDataFolder would turn down is not
    // stored.
    if (!isDataFolder(path, product)) return false;
    try {
        const auto key = settingsKeyOf(AM_DataFolder::kUserKeyPrefix + product);
        if (!key) return false;
        platform::writeUserConfigValue(*key, kDataPathValue, path.string());
        return true;
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("ERROR: Could not store the data path %s - %s.", path, error.what());
        return false;
    }
}

// Answers only for symbolic links; an ordinary file with the ".lnk" ending gives nothing. Chains
// of links are followed to the end, and a broken link fails in canonical and gives nothing.
std::optional<fs::path> readShortcutTarget(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return std::nullopt;
    fs::path target = fs::canonical(path, error);
    if (error) return std::nullopt;
    return target;
}

// Last step of the data-based lookups. An existing folder is accepted in every mode and has its
// permissions fixed, even with kMustExist. For a missing one kMustExist gives nothing, kPathOnly
// gives the bare path, and any other mode creates it with its parents.
std::optional<fs::path> checkFoundFolder(const fs::path& path, int32_t mode) {
    if (isFolder(path)) {
        AM_FilesystemSupport::fixPermissions(path);
        return path;
    }
    // Something that is not a folder is in the way (a symbolic link to a folder counts as the folder).
    if (linkExists(path)) return std::nullopt;
    if (mode == AM_LookupMode::kMustExist) return std::nullopt;
    if (mode == AM_LookupMode::kPathOnly) return path;
    std::error_code error;
    fs::create_directories(path, error);
    if (error || !isFolder(path)) return std::nullopt;
    AM_FilesystemSupport::fixPermissions(path);
    return path;
}

// Accepts either the data folder or the folder that holds it: for product "P", both /x/P.data and
// /x lead to /x/P.data. A folder that has the right name but lacks its "Data" entry is refused
// without looking further inside.
std::optional<fs::path> validateChosenDataFolder(const fs::path& choice, const std::string& product) {
    if (!isFolder(choice)) return std::nullopt;
    const std::string name = dataFolderName(product);
    const fs::path last = choice.has_filename() ? choice.filename() : choice.parent_path().filename();
    if (last == name) return isDataFolder(choice, product) ? std::optional<fs::path>(choice) : std::nullopt;
    if (isDataFolder(choice / name, product)) return choice / name;
    return std::nullopt;
}

// Loops until the user picks a valid folder or gives up. True means the folder was found valid and
// stored; cancelling, declining and a failed store all answer false.
bool askForDataFolder(const ProcessDescription& identity) {
    const std::string product = nameField(identity.componentName);
    const std::string name = dataFolderName(product);
    const auto start = AM_Dialog::showMessageBox(
        name + " missing", "Couldn't find " + name + ". Do you want to manually search for the folder?",
        AM_Dialog::kButtonsYesNo, 0);
    if (start != AM_Dialog::kAnswerYes) return false;
    std::optional<fs::path> folder;
    if (const auto binary = getBinaryPath(); binary && binary->has_parent_path())
        folder = binary->parent_path();
    while (true) {
        const auto choice = AM_Dialog::chooseFolder("Select " + name, folder);
        if (!choice) return false;
        // The next round opens the chooser where the user last was, no longer beside the library.
        folder = choice;
        if (const auto result = validateChosenDataFolder(*choice, product)) {
            // Stores the validated result, which may be a sub-folder of what was picked. A failed
            // store ends the loop, while an invalid choice leads to another question.
            if (writeDataPathToRegistry(*result, product)) {
                showStored(name, *result, product);
                return true;
            }
            showNotStored(*choice, product);
            return false;
        }
        if (!askAgain(*choice, product, name)) return false;
    }
}

} // namespace AM_DataFolder
