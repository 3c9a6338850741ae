#include "presets/library/AM_PresetManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>
#include <sqlite3.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "platform/posix/ProcessId.h"
#include "presets/db/AM_FolderCacheNode.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/files/AM_PresetTexts.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetLibraryTree.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kUserDomain = 0;
constexpr int32_t kSharedDomain = 1;
constexpr const char* kFactoryFolder = "FactoryPresets";

bool samePath(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool equal = fs::equivalent(a, b, error);
    return !error && equal;
}

std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// The three names of the plug-in's identity as the data-folder lookup takes them: maker, product and
// sub-product (the engine's maker, component and product names); empty without an identity.
struct IdentityNames {
    explicit IdentityNames(const ProcessDescription* identity) {
        if (identity == nullptr) return;
        maker.assign(identity->makerName, strnlen(identity->makerName, ProcessDescription::kNameSize));
        product.assign(identity->componentName,
                       strnlen(identity->componentName, ProcessDescription::kNameSize));
        subProduct.assign(identity->productName,
                          strnlen(identity->productName, ProcessDescription::kNameSize));
    }
    // The name the preset folders are named by.
    const std::string& presetFolderName() const { return subProduct.empty() ? product : subProduct; }

    std::string maker;
    std::string product;
    std::string subProduct;
};

// The data-folder type a list of `kind` keeps its presets in: tuning files, a module's own folder, or
// the preset folders.
int32_t directoryTypeOf(PresetListKind kind, const std::string& group) {
    if (kind == PresetListKind::tuning) return AM_FolderType::kTunefiles;
    if (kind == PresetListKind::module && group.find('/', 1) == std::string::npos)
        return AM_FolderType::kModules;
    return AM_FolderType::kPresets;
}

std::map<std::string, std::string>& groupShortNames() {
    static std::map<std::string, std::string> names;
    return names;
}

// Renames `from` to `to`, replacing it, also across volumes; throws the file-system error of a failure.
void renameReplacing(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error == std::errc::cross_device_link) {
        error.clear();
        if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, error)) fs::remove(from, error);
    }
    if (error) throw fs::filesystem_error("boost::filesystem::rename", from, to, error);
}

// An older library kept its database as "<base>.db": it becomes the database file when there is none
// yet. Its write-ahead log goes with it, as it may hold the last changes. A failure is logged and the
// old file stays.
void migrateOldDatabase(const fs::path& oldFile, const fs::path& databaseFile) {
    std::error_code error;
    if (fs::exists(databaseFile, error) || !fs::exists(oldFile, error)) return;
    try {
        for (const char* sidecar : {"-wal", "-shm"}) {
            fs::path oldSidecar = oldFile;
            oldSidecar += sidecar;
            fs::path newSidecar = databaseFile;
            newSidecar += sidecar;
            if (fs::exists(oldSidecar, error)) renameReplacing(oldSidecar, newSidecar);
        }
        renameReplacing(oldFile, databaseFile);
    } catch (const fs::filesystem_error& e) {
        AM_STD::debugPrint(fmt::format("ERROR:{}\n", e.what()).c_str());
    }
}

// Whether a preset file lies in `directory` or below it. Directory links are not followed, so a link
// back up the tree cannot loop; unreadable folders are skipped.
bool holdsPresetFile(const fs::path& directory) {
    std::error_code error;
    fs::recursive_directory_iterator entries(directory, fs::directory_options::skip_permission_denied, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        std::error_code entryError;
        if (entries->is_regular_file(entryError) && PresetFolder::isPresetFileExtension(entries->path()))
            return true;
    }
    return false;
}

// The shipped factory bank of the product, when the data folder has it.
std::unique_ptr<PresetDBFolder> factoryFolder(const IdentityNames& names) {
    const auto data = AM_DataFolder::getDataFolder(names.product);
    if (!data) return nullptr;
    const fs::path directory = *data / kFactoryFolder / names.presetFolderName();
    std::error_code error;
    if (!fs::is_directory(directory, error)) return nullptr;
    auto folder = std::make_unique<PresetDBFolder>("Factory", directory);
    folder->setDraggable(false);
    return folder;
}

// The folder a new library shows: "Local", else "User"; "Factory" when "Local" holds no preset at any
// depth and the factory bank does, so that a first start shows the factory bank.
PresetFolder* firstShownFolder(PresetFileFolder* local, PresetFileFolder* user, PresetFileFolder* factory) {
    if (factory != nullptr && (local == nullptr || !holdsPresetFile(local->getDirectory())) &&
        holdsPresetFile(factory->getDirectory()))
        return factory;
    if (local != nullptr) return local;
    return user;
}

// Hangs `folder` below `root`; answers it (null for none).
template <typename Folder> Folder* attach(PresetFolder& root, std::unique_ptr<Folder> folder) {
    return folder != nullptr ? static_cast<Folder*>(root.adoptChild(std::move(folder))) : nullptr;
}

} // namespace

const std::map<std::string, std::string>& moduleGroupShortNames() {
    return groupShortNames();
}

AM_PresetManager& AM_PresetManager::getInstance() {
    // SQLite's error log is not routed here: its hook is one for the whole process, shared with the host
    // and every other plug-in that uses SQLite, and would point into this library after the host unloads
    // it. Our own calls log what fails with SQLite's message.
    static AM_PresetManager manager;
    // From now on a forked child is told apart (see the destructor).
    static const bool forkWatched = !platform::isForkedChild();
    static_cast<void>(forkWatched);
    return manager;
}

AM_PresetManager::~AM_PresetManager() {
    if (platform::isForkedChild()) {
        // A child made by fork (a host's scanner, say) that ends with exit has none of the parent's scan
        // threads, which could not be joined: the databases stay to the end and the system closes their
        // files and locks.
        static const auto* kept =
            new std::vector<std::shared_ptr<AM_Presets::Database>>(std::move(databases));
        static_cast<void>(kept);
        return;
    }
    releaseDatabases();
}

void AM_PresetManager::releaseDatabases() {
    for (const auto& database : databases)
        AM_Presets::DatabaseView(*database).tellDetached();
    databases.clear();
    notifiers.clear();
}

std::unique_ptr<ModulePresetList>
AM_PresetManager::createModulePresetList(AM_PresetListOwner* owner, const char* name, const char* shortName,
                                         PresetListKind kind, int32_t maxNameLength) {
    const std::string group = modulePresetGroupName(textOf(name));
    groupShortNames().try_emplace(group, modulePresetGroupShortName(textOf(shortName)));
    const ProcessDescription* identity = owner != nullptr ? owner->getPresetLibraryIdentity() : nullptr;
    const IdentityNames names(identity);
    auto list = std::make_unique<ModulePresetList>(owner, names.subProduct.c_str(), name, shortName, kind);
    if (textOf(name) == "Presets") {
        const auto dataFolder = owner != nullptr ? owner->getPresetLibraryDataFolder() : std::nullopt;
        if (dataFolder && AM_FilesystemSupport::ensureDirectory(*dataFolder))
            setUpPresetLibrary(*list, kind, group, identity, *dataFolder);
        else
            list->createRootFolder();
    } else {
        addModuleFolder(*list, kind, group, identity);
    }
    list->setMaxNameLength(maxNameLength);
    return list;
}

std::string stripModuleSubPath(const char* name) {
    if (name == nullptr) return {};
    const std::string text(name);
    return text.substr(0, text.find('/'));
}

std::shared_ptr<AM_Presets::Database> AM_PresetManager::openDatabase(const fs::path& databaseFile) {
    for (const auto& database : databases) {
        const char* name =
            sqlite3_db_filename(AM_Presets::DatabaseView(*database).connection().get(), "main");
        if (name != nullptr && *name != '\0' && samePath(name, databaseFile)) return database;
    }
    std::shared_ptr<AM_Presets::Database> database;
    try {
        database = AM_Presets::Database::create(databaseFile);
    } catch (const std::exception& e) {
        AM_STD::debugPrint(
            fmt::format("ERROR: Preset Database not accessable at {}, {}. Changes to presets might "
                        "not be saved.\n",
                        databaseFile.string(), e.what())
                .c_str());
        AM_Dialog::showMessageBox("Preset Database not accessable",
                                  fmt::format("Please fix permission, then restart. path: {}, error: {}.",
                                              databaseFile.string(), e.what()),
                                  0, 0);
        database = AM_Presets::Database::createInMemory();
    }
    databases.push_back(database);
    return database;
}

std::shared_ptr<PresetLibraryNotifier> AM_PresetManager::notifierOf(const AM_Presets::Database& database) {
    std::shared_ptr<PresetLibraryNotifier>& notifier = notifiers[&database];
    if (!notifier) notifier = std::make_shared<PresetLibraryNotifier>();
    return notifier;
}

std::shared_ptr<AM_Presets::Database>
AM_PresetManager::setUpPresetLibrary(const AM_PresetLibraryFolders& folders,
                                     const AM_Presets::OpenOptions& options) {
    auto database = openDatabase(folders.databaseFile);
    const AM_Presets::DatabaseView view(*database);
    if (view.state() != AM_Presets::DatabaseState::constructed) return database;
    // The roots carry the tree paths of the domain folders, so that a preset's stored folder is the tree
    // path the folders ask for.
    const std::pair<const char*, const std::optional<fs::path>*> domains[] = {
        {"\\Local", &folders.local}, {"\\User", &folders.user}, {"\\Factory", &folders.factory}};
    for (const auto& [root, folder] : domains)
        if (*folder) view.addRootFolder(root, **folder);
    try {
        view.open(folders.tagList, folders.nksMapping, options);
    } catch (const std::exception& e) {
        AM_STD::debugPrint(fmt::format("ERROR: preset database could not be opened at {}, {}\n",
                                       folders.databaseFile.string(), e.what())
                               .c_str());
    }
    // A damaged file set aside at open is told once, here; what the carry-over of an older data folder did
    // is told by the lists' ticks (ModulePresetList::onTimer).
    if (const std::string notice = view.takeUserNotice(); !notice.empty())
        AM_Dialog::showMessageBox("Preset Database", notice, 0, 0);
    return database;
}

void AM_PresetManager::setUpPresetLibrary(ModulePresetList& list, PresetListKind kind,
                                          const std::string& group, const ProcessDescription* identity,
                                          const fs::path& dataFolder) {
    PresetRootFolder* root = list.createRootFolder();
    const int32_t type = directoryTypeOf(kind, group);
    auto local = scanPresetFolders(type, kSharedDomain, "Local", identity, group);
    auto user = scanPresetFolders(type, kUserDomain, "User", identity, group);
    const IdentityNames names(identity);
    auto factory = factoryFolder(names);
    const auto databaseFolder =
        SFindPluginDirectory(AM_FolderType::kPresetDatabase, kUserDomain, identity, AM_LookupMode::kCreate);
    if (!databaseFolder) {
        AM_STD::debugPrint("Failed to initialize the database");
        return;
    }
    const std::string base = names.subProduct + "_" + group;
    AM_PresetLibraryFolders folders{*databaseFolder / (base + ".presetsdb"),
                                    dataFolder / (base + ".tags"),
                                    dataFolder / (names.subProduct + ".nksmap"),
                                    std::nullopt,
                                    std::nullopt,
                                    std::nullopt};
    migrateOldDatabase(*databaseFolder / (base + ".db"), folders.databaseFile);

    const auto start = std::chrono::steady_clock::now();
    if (local) folders.local = local->getDirectory();
    if (user) folders.user = user->getDirectory();
    if (factory) folders.factory = factory->getDirectory();
    PresetDBFolder* shownLocal = attach(*root, std::move(local));
    PresetDBFolder* shownUser = attach(*root, std::move(user));
    PresetDBFolder* shownFactory = attach(*root, std::move(factory));
    AM_STD::debugPrintf("added folders for '%s' in %.3f sec.\n", group,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (shownLocal == nullptr && shownUser == nullptr && shownFactory == nullptr) return;

    const PresetBrowserPreferences& preferences = list.getPreferences();
    AM_Presets::OpenOptions options;
    options.scanOnStartup = preferences.get(PresetBrowserPreference::scanOnStartup);
    options.profile = preferences.get(PresetBrowserPreference::profilePresetScan);
    options.slow = preferences.get(PresetBrowserPreference::slowPresetScan);
    // The list ticks the database itself (ModulePresetList::onTimer), so it needs no timer of its own.
    const std::shared_ptr<AM_Presets::Database> database = setUpPresetLibrary(folders, options);
    list.attachDatabase(database, notifierOf(*database));
    const auto cache = list.databaseView().publishedFolders();
    if (cache != nullptr && !cache->children.empty()) list.rebuildFolderTree();
    addVirtualFolders(list);
    list.showFolder(firstShownFolder(shownLocal, shownUser, shownFactory), true);
    list.applyFolderExpansionLevel();
}

std::unique_ptr<PresetDBFolder> scanPresetFolders(int32_t type, int32_t domain, const char* name,
                                                  const ProcessDescription* identity,
                                                  const std::string& group) {
    const IdentityNames names(identity);
    const auto found = type == AM_FolderType::kModules
                           ? SFindModuleDirectory(domain, names.maker, names.product, names.subProduct, group)
                           : SFindDirectory(type, domain, names.maker, names.product, names.subProduct,
                                            AM_LookupMode::kCreate);
    if (!found) {
        AM_STD::debugPrint("AM_View_Interface::scanPresetFolders createDomainFolder failed");
        return nullptr;
    }
    return std::make_unique<PresetDBFolder>(name, *found);
}

void addModuleFolder(ModulePresetList& list, PresetListKind kind, const std::string& group,
                     const ProcessDescription* identity) {
    PresetRootFolder* root = list.createRootFolder();
    const IdentityNames names(identity);
    const auto directory =
        kind == PresetListKind::tuning
            ? SFindPluginDirectory(AM_FolderType::kTunefiles, kSharedDomain, identity, AM_LookupMode::kCreate)
            : SFindModuleDirectory(kSharedDomain, names.maker, names.product, names.subProduct, group);
    if (directory) addLocalPresetFolder(list, *root, *directory);
    list.applyFolderExpansionLevel();
}

void addLocalPresetFolder(ModulePresetList& list, PresetFolder& root, const fs::path& directory) {
    auto folder = std::make_unique<PresetFSFolder>("Local", directory);
    folder->setDraggable(false);
    root.adoptChild(std::move(folder));
    PresetFolder* first = root.firstChild();
    PresetFolder* chosen = first;
    if (first != nullptr && first->getNumChildren() > 0 && !first->hasPresets()) {
        const std::vector<PresetFolder*> children = first->getChildren();
        const auto withPresets = [](PresetFolder* child) { return child->hasPresets(); };
        const auto factory = std::find_if(children.begin(), children.end(), [&](PresetFolder* child) {
            return child->getName().starts_with("Factory") && withPresets(child);
        });
        const auto any = std::find_if(children.begin(), children.end(), withPresets);
        chosen = factory != children.end() ? *factory : any != children.end() ? *any : first;
    }
    list.showFolder(chosen, true);
}
