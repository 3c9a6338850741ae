#include "presets/library/AM_PresetManager.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"

namespace {

bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    const bool equal = std::filesystem::equivalent(a, b, error);
    return !error && equal;
}

} // namespace

AM_PresetManager& AM_PresetManager::getInstance() {
    static AM_PresetManager manager;
    return manager;
}

std::unique_ptr<ModulePresetList>
AM_PresetManager::createModulePresetList(AM_PresetListOwner* owner, const char* productName, const char* name,
                                         const char* shortName, PresetListKind kind, int32_t maxNameLength) {
    auto list = std::make_unique<ModulePresetList>(owner, productName, name, shortName, kind);
    list->setMaxNameLength(maxNameLength);
    return list;
}

std::string stripModuleSubPath(const char* name) {
    if (name == nullptr) return {};
    const std::string text(name);
    return text.substr(0, text.find('/'));
}

std::shared_ptr<AM_Presets::Database>
AM_PresetManager::openDatabase(const std::filesystem::path& databaseFile) {
    for (const auto& database : databases) {
        const char* name = sqlite3_db_filename(database->getImpl().writeConnection().get(), "main");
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

std::shared_ptr<AM_Presets::Database>
AM_PresetManager::setUpPresetLibrary(const AM_PresetLibraryFolders& folders,
                                     const AM_Presets::OpenOptions& options) {
    auto database = openDatabase(folders.databaseFile);
    AM_Presets::DatabaseImpl& impl = database->getImpl();
    if (impl.getState() != AM_Presets::DatabaseState::constructed) return database;
    const std::pair<const char*, const std::optional<std::filesystem::path>*> domains[] = {
        {"Local", &folders.local}, {"User", &folders.user}, {"Factory", &folders.factory}};
    for (const auto& [name, folder] : domains)
        if (*folder) database->addRootFolder(name, **folder);
    try {
        impl.open(folders.tagList, folders.nksMapping, options);
    } catch (const std::exception& e) {
        AM_STD::debugPrint(fmt::format("ERROR: preset database could not be opened at {}, {}\n",
                                       folders.databaseFile.string(), e.what())
                               .c_str());
    }
    // A damaged file set aside at open is told once, here.
    if (const std::string notice = impl.takeUserNotice(); !notice.empty())
        AM_Dialog::showMessageBox("Preset Database", notice, 0, 0);
    return database;
}
