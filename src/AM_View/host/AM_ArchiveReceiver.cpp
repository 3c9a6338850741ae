/*
 * Takes sound set archives and unpacked archive folders that are dropped on an editor or chosen in
 * a file dialog, and installs, unpacks or packs them in a background task. dragEnter reads the
 * files and keeps its verdict, dragOver words it for the user, and drop starts the task that fits.
 * Each task shares a thread context with the receiver: onTimer polls it, passes its questions to
 * dialog boxes and, once it has ended, has the view manager retire the receiver. If the editor
 * closes earlier, the destructor moves the context to a list for the whole process, which
 * finishOrphanedTasks works off.
 */
#include "AM_View/host/AM_ArchiveReceiver.h"

#include <atomic>
#include <exception>
#include <optional>
#include <utility>

#include "AM_Files/archive/AM_FileArchive.h"
#include "AM_Files/archive/AM_FileArchiveInstall.h"
#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_Files/archive/AM_FileArchiveManifest.h"
#include "AM_Files/archive/AM_FileArchiveUnpack.h"
#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AM_Files/soundset/AM_FileArchiveVerify.h"
#include "AM_Files/soundset/AM_SoundSetDatabase.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetLibraryDoor.h"

namespace fs = std::filesystem;
using AM_FileArchive::formatMessage;
using AM_FileArchive::logDebug;

namespace {

// A running product of this name also accepts sound sets made for the product named next, under
// the narrower subproduct rule in isCompatible.
constexpr char kAlias[] = "Vesperine";
constexpr char kAliasedProduct[] = "Orlanth";
constexpr int32_t kPresetViewMask = 0x800;

// The path list of the first file item of `type`, or null.
const AM_Clipboard::PathList* firstPaths(const AM_DragDrop::Session& session, AM_Clipboard::Type type) {
    // The first matching item decides; later ones of the same type are passed over, though a
    // single item may carry several paths.
    for (const auto& item : session.getCore().getClipboard().items)
        if (item->getItemClass() == AM_Clipboard::kItemClassFile && item->getType() == type)
            return item->getPaths();
    return nullptr;
}

bool alternateDrop(const AM_DragDrop::Session& session) {
    return (session.getCore().modifiers & AM_DragDrop::kModifierShift) != 0;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts)
        out += (out.empty() ? "" : ", ") + text;
    return out;
}

// Shows the backups folder with the newest dated backup in it (the one this install made).
void revealNewestBackup(const fs::path& backups) {
    std::error_code error;
    fs::path newest;
    fs::file_time_type newestTime{};
    // The error code variants keep this free of exceptions. An entry whose time cannot be read is
    // skipped, as a successful increment clears the error again; a failing walk ends the loop.
    for (fs::directory_iterator it(backups, error), end; !error && it != end; it.increment(error)) {
        const fs::file_time_type time = it->last_write_time(error);
        if (!error && (newest.empty() || time > newestTime)) {
            newest = it->path();
            newestTime = time;
        }
    }
    // An empty or unreadable folder is shown itself.
    AM_FilesystemSupport::revealFileOrFolder(newest.empty() ? backups : newest);
}

// A task whose editor closed while it ran, kept until it has ended.
struct Orphan {
    std::shared_ptr<AM_FileArchive::ThreadContext> context;
};

// Stays 0 until setProductVersion is called.
std::atomic<uint32_t> productVersion{0};

std::vector<Orphan>& orphans() {
    // Created on first use, and not guarded by a lock, so its users have to stay on the GUI
    // thread.
    static std::vector<Orphan> kept;
    return kept;
}

} // namespace

// The task's open question as the editor shows it: the box's answer waits here for the question's next run.
struct AM_ArchiveReceiver::Question {
    // Runs from closed to open to answered and back: `open` is set while a box is shown, and
    // `answer` is filled when it closes. The box's callback shares ownership, so it can still
    // write here after the receiver is gone.
    bool open = false;
    std::optional<std::string> answer;
};

AM_ArchiveReceiver::AM_ArchiveReceiver(AM_Linux_ViewMan& viewMan)
    : viewMan(viewMan), question(std::make_shared<Question>()) {
    // From here on the receiver gets timer ticks; without a context they do nothing.
    viewMan.addTimerClient(this);
}

AM_ArchiveReceiver::~AM_ArchiveReceiver() {
    // Done first, so no tick can reach a receiver that is being taken apart.
    viewMan.removeTimerClient(this);
    if (!context) return;
    // The editor goes with the task running: the task must neither wait for a box nobody will answer nor
    // be joined here (the host's thread would wait for it). What its end needs is kept apart from the
    // editor and done on the GUI thread once the task has ended (finishOrphanedTasks).
    context->releaseGui();
    // The completion set by startInstall calls back into this receiver and has to be replaced. The
    // new one holds the database itself and still ends the install that beginInstall opened,
    // without a preset list to tell.
    if (auto* install = dynamic_cast<AM_FileArchive::InstallThreadContext*>(context.get())) {
        if (auto database = installDatabase)
            install->completion = [database] { database->endInstall(nullptr); };
        else
            install->completion = nullptr;
    }
    // A pack task holds a bare pointer to the view manager, which may be gone before the task
    // ends.
    if (auto* verify = dynamic_cast<AM_FileArchive::VerifyThreadContext*>(context.get()))
        verify->viewManager = nullptr;
    orphans().push_back({std::move(context)});
}

bool AM_ArchiveReceiver::hasOrphanedTasks() {
    return !orphans().empty();
}

void AM_ArchiveReceiver::finishOrphanedTasks() {
    // A completion tells the preset lists, which may make host calls whose delivery comes back here.
    static bool finishing = false;
    if (finishing) return;
    finishing = true;
    auto& kept = orphans();
    // An index and a size read anew on each turn stay valid if a completion adds another orphan to
    // the list meanwhile.
    for (std::size_t i = 0; i < kept.size();) {
        if (!kept[i].context->finishIfEnded()) {
            ++i;
            continue;
        }
        // The index is not advanced here, because erasing moves the next orphan into this place.
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
    }
    finishing = false;
}

std::size_t AM_ArchiveReceiver::orphanedTaskCount() {
    return orphans().size();
}

void AM_ArchiveReceiver::setProductVersion(uint32_t version) {
    productVersion.store(version);
}

uint32_t AM_ArchiveReceiver::getProductVersion() {
    return productVersion.load();
}

// ---- Evaluation

void AM_ArchiveReceiver::dragEnter(AM_DragDrop::Session& session) {
    // The files are opened once, on entry, and the verdict is kept in members, so dragOver and
    // drop need not read them again. Archives are looked for first; folders count if there are
    // none, and they turn the alternate action from unpacking into packing.
    packMode = false;
    if (const auto* archives = firstPaths(session, AM_Clipboard::kTypeSoundSet)) {
        evaluated = true;
        incompatible = !checkArchiveFiles(*archives);
    } else if (const auto* folders = firstPaths(session, AM_Clipboard::kTypeFolder)) {
        evaluated = true;
        incompatible = !checkArchiveFolders(*folders);
        packMode = true;
    }
}

// Archives and unpacked folders say it apart.
struct AM_ArchiveReceiver::ReaderFailureTexts {
    const char* noReader;
    const char* notOpened;
};

namespace {

constexpr AM_ArchiveReceiver::ReaderFailureTexts kArchiveFileTexts{"ERROR: no reader for path '{}'",
                                                                   "ERROR: reader could not open path '{}'"};
constexpr AM_ArchiveReceiver::ReaderFailureTexts kArchiveFolderTexts{
    "ERROR: could not create reader for archive '{}'.", "ERROR: could not load archive '{}'."};

} // namespace

// The first archive that fails rejects the whole drop, so an install does not start with part of
// the files. An empty list passes.
bool AM_ArchiveReceiver::checkArchiveFiles(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths)
        if (!checkArchive(path, kArchiveFileTexts)) return false;
    return true;
}

bool AM_ArchiveReceiver::checkArchiveFolders(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        // Tested before a reader is created, so an ordinary folder gets a message of its own.
        if (!AM_FileArchive::isUnpackedArchive(path)) {
            logDebug("ERROR: path '{}' is not an archive.", path);
            return false;
        }
        if (!checkArchive(path, kArchiveFolderTexts)) return false;
    }
    return true;
}

bool AM_ArchiveReceiver::checkArchive(const fs::path& path, const ReaderFailureTexts& texts) {
    std::unique_ptr<AM_FileArchive::Reader> reader = AM_FileArchive::createReader(path);
    if (!reader) {
        logDebug(texts.noReader, path);
        return false;
    }
    // Whether this text is empty tells the later messages apart: an archive that could not be read
    // from one that could but does not fit.
    readFailure.clear();
    if (!reader->open(path, false, AM_FileArchive::keepAllEntries)) {
        logDebug(texts.notOpened, path);
        readFailure = reader->getLastError();
        // The title cannot be read from an archive that did not open, so the file name takes its
        // place.
        displayName = path.filename().string();
        if (!readFailure.empty()) logDebug("ERROR: archive '{}' {}.", path, readFailure);
        return false;
    }
    // Set before the compatibility test, so a refused archive can still be named while it hovers.
    setDisplayName(*reader);
    if (!isCompatible(*reader)) {
        logDebug("ERROR: archive '{}' does not conform to plugin.", path);
        return false;
    }
    return true;
}

void AM_ArchiveReceiver::setDisplayName(const AM_FileArchive::Reader& reader) {
    const std::optional<std::string> title = reader.getString(AM_FileArchive::ManifestKey::kTitle);
    // Appending an empty part and taking the parent treats a path with and without a trailing
    // separator alike: "/a/Set.x" and "/a/Set.x/" both give "Set", where stem() alone would return
    // nothing for the second.
    displayName = title ? *title : (reader.getPath() / "").parent_path().stem().string();
}

// Tests the main product first, then the smallest product version, then the subproducts; the first
// failure is logged and ends the test.
bool AM_ArchiveReceiver::isCompatible(const AM_FileArchive::Reader& reader) const {
    namespace Key = AM_FileArchive::ManifestKey;
    const AM_ArchiveProduct product = viewMan.getArchiveProduct();
    const AM_FileArchive::ProductNames& running = product.names;
    const std::string title = reader.getTitle();
    bool alias = false;
    if (const std::optional<std::string> mainProduct = reader.getString(Key::kMainProduct)) {
        // An exact match needs nothing more at this point. The alias case is remembered in
        // `alias`, because it changes the subproduct rule below.
        if (*mainProduct == running.product) {
        } else if (running.product == kAlias && *mainProduct == kAliasedProduct) {
            logDebug("NOTE: found Vesperine compatible soundset");
            alias = true;
        } else {
            logDebug("ERROR: soundset '{}' product {} not compatible with product {}.", title, *mainProduct,
                     running.product);
            return false;
        }
    } else {
        // An archive without a main product is accepted just as a previews archive for the running
        // subproduct, and then without the version and subproduct tests.
        if (AM_FileArchive::isNksPreviewsArchive(reader, running.subProduct)) return true;
        logDebug("ERROR: soundset '{}' hasn't required key '{}'.", title, Key::kMainProduct);
        return false;
    }
    // The key is optional. An equal version passes; a smaller running version is refused.
    if (reader.hasUserData(Key::kMinProductVersion)) {
        const uint32_t required = reader.getUnsigned(Key::kMinProductVersion);
        if (product.version < required) {
            logDebug("ERROR: product version {} is smaller than required value {} in soundset '{}' key '{}'.",
                     product.version, required, title, Key::kMinProductVersion);
            return false;
        }
    }
    // An exception while the subproducts are read counts as not compatible and does not reach the
    // drag and drop code.
    try {
        if (!reader.hasUserData(Key::kSubProduct)) {
            logDebug("ERROR: soundset '{}' hasn't required key '{}'.", title, Key::kSubProduct);
            return false;
        }
        const std::vector<std::string> subProducts = reader.getStringList(Key::kSubProduct);
        if (alias) {
            // Under the alias the set must name exactly one subproduct, the aliased one; a set
            // that lists others beside it is refused.
            if (subProducts.size() == 1 && subProducts.front() == kAliasedProduct) return true;
            logDebug("ERROR: can only install Orlanth only soundsets in Vesperine. Soundset '{}' has "
                     "subproduts '{}'.",
                     title, joined(subProducts));
            return false;
        }
        // One matching entry is enough, and an empty list matches nothing.
        for (const std::string& subProduct : subProducts)
            if (subProduct == running.subProduct) return true;
        logDebug("ERROR: subproduct {} not compatible with soundset '{}' subproducts '{}'.",
                 running.subProduct, title, joined(subProducts));
        return false;
    } catch (const std::exception& error) {
        logDebug("ERROR: soundset '{}' produced error {}", title, error.what());
        return false;
    }
}

// ---- Hover and drop

bool AM_ArchiveReceiver::isBlocked() const {
    return viewMan.isArchiveTaskRunning() || viewMan.isPresetScanRunning();
}

AM_DragDrop::DropAction AM_ArchiveReceiver::dragOver(AM_DragDrop::Session& session) {
    AM_DragDrop::DropAction action;
    // Does not use isBlocked, since the two cases look different: a running task offers nothing at
    // all, a preset scan says why the drop is refused.
    if (viewMan.isArchiveTaskRunning()) return action;
    if (viewMan.isPresetScanRunning()) {
        action.actionText = "blocked during preset scan";
        return action;
    }
    if (!evaluated) return action;
    // The name belonging to the %1 in the texts below.
    action.insertText = displayName;
    if (incompatible) {
        action.actionText = readFailure.empty() ? "'%1' not compatible" : "'%1' cannot be read";
        return action;
    }
    // Without Shift both kinds are installed. With Shift a folder is packed and an archive is
    // unpacked.
    action.actionText = !alternateDrop(session) ? "install '%1'" : packMode ? "pack '%1'" : "unpack '%1'";
    AM_DragDrop::selectDropOperation(
        action, session,
        AM_DragDrop::kOperationMove | AM_DragDrop::kOperationCopy | AM_DragDrop::kOperationLink, false);
    return action;
}

bool AM_ArchiveReceiver::drop(AM_DragDrop::Session& session) {
    // Asked again here, because a task or a scan may have begun since the last hover.
    if (isBlocked()) {
        logDebug("ERROR: on drop blocked.");
        return false;
    }
    if (!evaluated || incompatible) {
        logDebug("ERROR: on drop archive rejected.");
        return false;
    }
    if (alternateDrop(session)) return packMode ? startPack(session) : startUnpack(session);
    const AM_Clipboard::PathList* paths = firstPaths(session, AM_Clipboard::kTypeFolder);
    if (paths == nullptr) paths = firstPaths(session, AM_Clipboard::kTypeSoundSet);
    if (paths == nullptr || paths->empty()) return false;
    return startInstall(*paths);
}

// ---- Tasks

void AM_ArchiveReceiver::announce(const std::shared_ptr<AM_FileArchive::Progress>& progress) {
    // The message carries the address of this local shared_ptr, which ends with the call; a
    // receiver that wants to keep the progress has to copy the pointer during the broadcast.
    std::shared_ptr<AM_FileArchive::Progress> shared = progress;
    viewMan.broadcast(0, kMessageProgress, 0, &shared);
}

// Does not wait for the user. The first call opens the box and returns nothing, as do calls while
// it is open; the first call after the answer returns it. The caller therefore has to repeat its
// question until a value comes back.
std::optional<std::string> AM_ArchiveReceiver::askInEditor(const std::string& text,
                                                           const std::string& secondText,
                                                           const std::vector<std::string>& options) {
    if (!question->answer && !question->open) {
        question->open = true;
        AM_Dialog::askWithDetails("", text, secondText, options, 0,
                                  [asked = question](const std::string& chosen) {
                                      // The callback holds the shared question and not the
                                      // receiver, which may be gone by the time the user answers.
                                      asked->answer = chosen;
                                      asked->open = false;
                                  });
    }
    // Taking the answer out leaves the question closed and empty, so the next call opens a new
    // box.
    return std::exchange(question->answer, std::nullopt);
}

namespace {

template <class Context> std::shared_ptr<Context> makeContext(int decision) {
    auto made = std::make_shared<Context>();
    made->decision = decision;
    return made;
}

} // namespace

bool AM_ArchiveReceiver::startUnpack(AM_DragDrop::Session& session) {
    const AM_Clipboard::PathList* archives = firstPaths(session, AM_Clipboard::kTypeSoundSet);
    if (archives == nullptr) {
        logDebug("ERROR[unpack]: no archive in clipboard.");
        return false;
    }
    auto unpack = makeContext<AM_FileArchive::PackThreadContext>(
        static_cast<int>(AM_FileArchive::ConflictDecision::Ask));
    unpack->showDialog = [this](const std::string& text, const std::string& second,
                                const std::vector<std::string>& options) {
        return askInEditor(text, second, options);
    };
    // Stored before the thread starts, so the timer and the destructor know of the task from its
    // first moment.
    context = unpack;
    const auto progress = AM_FileArchive::makeSharedProgress();
    // The views get the progress object before the task can report anything into it.
    announce(progress);
    AM_FileArchive::startUnpackThread(*archives, std::nullopt, true, progress, unpack);
    return true;
}

bool AM_ArchiveReceiver::startPack(AM_DragDrop::Session& session) {
    const AM_Clipboard::PathList* folders = firstPaths(session, AM_Clipboard::kTypeFolder);
    if (folders == nullptr) {
        logDebug("ERROR[pack]: no folders in clipboard.");
        return false;
    }
    if (folders->empty()) {
        logDebug("ERROR[pack]: folder list empty.");
        return true;
    }
    auto pack = makeContext<AM_FileArchive::VerifyThreadContext>(
        static_cast<int>(AM_FileArchive::ConflictDecision::Ask));
    pack->showDialog = [this](const std::string& text, const std::string& second,
                              const std::vector<std::string>& options) {
        return askInEditor(text, second, options);
    };
    // A bare pointer into the editor's side; the destructor sets it to null if the task outlives
    // the editor.
    pack->viewManager = &viewMan;
    pack->names = viewMan.getArchiveProduct().names;
    pack->verifyOnly = 0;
    context = pack;
    const auto progress = AM_FileArchive::makeSharedProgress();
    announce(progress);
    AM_FileArchive::startPackThread(*folders, progress, pack);
    return true;
}

bool AM_ArchiveReceiver::startInstall(const std::vector<fs::path>& paths) {
    auto install = makeContext<AM_FileArchive::InstallThreadContext>(
        static_cast<int>(AM_FileArchive::ConflictDecision::Ask));
    install->showDialog = [this](const std::string& text, const std::string& second,
                                 const std::vector<std::string>& options) {
        return askInEditor(text, second, options);
    };
    context = install;
    AM_View_Interface* bridge = viewMan.getViewInterface();
    ModulePresetList* list = bridge != nullptr ? bridge->getModulePresetList("Presets") : nullptr;
    // Without a preset list or an install target there is no database, and the library learns of
    // the new files through the refresh in completeInstall.
    auto database = list != nullptr ? PresetLibraryDoor(*list).installTarget() : nullptr;
    installDatabase = database ? std::make_shared<AM_SoundSetDatabase>(std::move(database)) : nullptr;
    // Has to be matched by one endInstall, which comes from completeInstall or, if the editor
    // closes first, from the completion the destructor puts in.
    if (installDatabase) installDatabase->beginInstall();
    const AM_FileArchive::ProductNames names = viewMan.getArchiveProduct().names;
    std::optional<fs::path> backups = SFindDirectory(AM_FolderType::kBackups, 1, names.maker, names.product,
                                                     names.subProduct, AM_LookupMode::kCreate);
    // The context stores this function, so it captures the context as a bare pointer; a shared_ptr
    // would make the context own itself and keep it from being freed.
    install->completion = [this, task = install.get(), backups = std::move(backups)] {
        completeInstall(*task, backups);
    };
    const auto progress = AM_FileArchive::makeSharedProgress();
    announce(progress);
    install->names = names;
    AM_FileArchive::startInstallThread(paths, progress, install,
                                       AM_FileArchive::databaseUpdateFunction(installDatabase));
    return true;
}

// Runs as the install's completion while the receiver still exists. The boxes it opens may outlast
// it, so their callbacks capture nothing of the receiver, just a copy of the backups path.
void AM_ArchiveReceiver::completeInstall(const AM_FileArchive::InstallThreadContext& task,
                                         const std::optional<fs::path>& backups) {
    if (task.errorCount > 0)
        AM_Dialog::askMessageBox(
            "ERROR During Installation",
            formatMessage("{} errors during install, first error: {}", task.errorCount, task.firstError), 0,
            0, [](std::optional<int32_t>) {});
    if (task.hadConflicts)
        AM_Dialog::askWithDetails("Installation completed",
                                  "Some modified files were found and have been backed up.", "",
                                  {"OK", "Show..."}, 0, [backups](const std::string& chosen) {
                                      if (chosen == "Show..." && backups) revealNewestBackup(*backups);
                                  });
    // Looked up anew and not kept from startInstall; it may be null by now.
    AM_View_Interface* bridge = viewMan.getViewInterface();
    ModulePresetList* list = bridge != nullptr ? bridge->getModulePresetList("Presets") : nullptr;
    // Without a database the library's refresh below reads the folders again.
    if (const auto database = std::exchange(installDatabase, nullptr)) database->endInstall(list);
    // Comes after endInstall, so the database is closed even when there is no list to refresh.
    if (list == nullptr) return;
    // The library is read again before the folder search below, which could not find a newly
    // installed folder otherwise.
    list->refreshLibrary();
    // The payload is a bare pointer into `task`, valid during the broadcast. The cast is there
    // because the message takes a pointer to non-const data.
    for (const std::string& module : task.changedModules)
        viewMan.broadcast(kPresetViewMask, kMessageModuleContentChanged, 0,
                          const_cast<char*>(module.c_str()));
    // With several sets installed, the last title decides which folder is opened.
    if (task.titles.empty() || task.titles.back().empty() || list->getRootFolder() == nullptr) return;
    PresetFolder* user = list->getRootFolder()->findFolderByName("User", false);
    PresetFolder* set = user != nullptr ? user->findFolderByName(task.titles.back().c_str(), false) : nullptr;
    // A set without a folder of its title under "User" leaves the list's selection alone.
    if (set != nullptr) list->showFolder(set, true);
}

bool AM_ArchiveReceiver::onTimer() {
    if (!context) return true;
    // Answered before the test for the end, since a task waiting for its answer cannot finish.
    context->answerPendingQuestion();
    // For an install this is where completeInstall runs, so the receiver must still be whole at
    // this point.
    if (!context->finishIfEnded()) return true;
    // Released before the receiver is retired: its destructor then finds no context and does not
    // treat the finished task as an orphan.
    context.reset();
    // Destroyed by the view manager once the tick has left the timer clients: nothing of this receiver
    // runs after that.
    viewMan.retireArchiveReceiver(this);
    return false;
}

// ---- The menu's action

void AM_ArchiveReceiver::selectAndInstallSoundset(AM_Linux_ViewMan& viewMan) {
    // The same test as isBlocked, made on the view manager because no receiver exists yet.
    if (viewMan.isArchiveTaskRunning() || viewMan.isPresetScanRunning()) return;
    const std::optional<fs::path> downloads =
        SFindDirectory(AM_FolderType::kDownloads, 1, "", "", "", AM_LookupMode::kCreate);
    // The choice arrives later through the callback, which refers to the view manager; that has to
    // live until the chooser is closed.
    AM_Dialog::askFile("Select ziv Soundset", platform::FileFilter{"ziv Soundset", {".ziv-soundset"}},
                       downloads, [&viewMan](std::optional<fs::path> chosen) {
                           // A drop may have started a task, or a rescan begun, while the chooser was open.
                           if (!chosen || viewMan.isArchiveTaskRunning() || viewMan.isPresetScanRunning())
                               return;
                           // Owned by this callback at first, so a refused archive takes the
                           // receiver with it on return.
                           auto receiver = std::make_unique<AM_ArchiveReceiver>(viewMan);
                           if (!receiver->checkArchiveFiles({*chosen})) {
                               const std::string& failure = receiver->getReadFailure();
                               AM_Dialog::ask(
                                   "Could not Install",
                                   failure.empty()
                                       ? formatMessage("Soundarchive '{}' not compatible", chosen->stem())
                                       : formatMessage("Soundarchive '{}' cannot be read: it {}.",
                                                       chosen->filename(), failure),
                                   {"OK"}, 0, [](const std::string&) {});
                               return;
                           }
                           // Ownership moves to the view manager before the install starts,
                           // because the task needs the receiver long after this callback has
                           // returned.
                           AM_ArchiveReceiver& installing = viewMan.setArchiveReceiver(std::move(receiver));
                           installing.startInstall({*chosen});
                       });
}
