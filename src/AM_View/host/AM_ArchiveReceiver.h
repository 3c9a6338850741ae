#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AM_Files/archive/AM_FileArchiveThreadContext.h"
#include "AudioModulesFrame/base/AM_DragDrop.h"
#include "AudioModulesFrame/base/AM_TimerClient.h"

class AM_Linux_ViewMan;
class AM_SoundSetDatabase;
namespace AM_FileArchive {
class Reader;
}

// The running product as a sound set is checked against it: its names and its packed version
// (major * 65536 + minor * 256 + patch, as manifests give "min_product_version").
struct AM_ArchiveProduct {
    AM_FileArchive::ProductNames names;
    uint32_t version = 0;
};

// The editor's drop target for sound-set archives (and folders holding unpacked ones). On entering it
// reads every dragged archive's directory and manifest, never member data, and checks it against the
// running product; while the drag hovers it says what a drop would do; the drop starts an install (Shift:
// an unpack of archives, a pack of folders) on a task thread. As a timer client of the editor it answers
// the task's questions with boxes inside the editor, whose answers come on later ticks, and finishes the
// task once it has ended: an install's completion brings the preset database and the lists up to date
// and reports errors and backups. The view manager owns the receiver and keeps one whose task runs until
// the task has been finished. [GUI thread] for everything.
class AM_ArchiveReceiver final : public AM_DragDrop::Receiver, public AM_TimerClient {
public:
    explicit AM_ArchiveReceiver(AM_Linux_ViewMan& viewMan);
    // A task still running (the editor closes) is let go: an open question gets the answer of a closed
    // box, and the task is kept to be finished without this editor (finishOrphanedTasks).
    ~AM_ArchiveReceiver() override;
    AM_ArchiveReceiver(const AM_ArchiveReceiver&) = delete;
    AM_ArchiveReceiver& operator=(const AM_ArchiveReceiver&) = delete;

    void dragEnter(AM_DragDrop::Session& session) override;
    AM_DragDrop::DropAction dragOver(AM_DragDrop::Session& session) override;
    bool drop(AM_DragDrop::Session& session) override;
    // Answers an open question once its box has been answered; once the task has ended, finishes it and
    // hands the receiver back to the view manager, which destroys it after the tick.
    bool onTimer() override;

    // Whether every archive (folder holding an unpacked archive) can be read and fits the running product;
    // the first failure is logged. The display name follows the archives examined.
    bool checkArchiveFiles(const std::vector<std::filesystem::path>& paths);
    bool checkArchiveFolders(const std::vector<std::filesystem::path>& paths);
    // What a check logs when a reader cannot be made or opened.
    struct ReaderFailureTexts;
    // Opens one archive or unpacked folder and checks it against the product (its name kept for the boxes).
    bool checkArchive(const std::filesystem::path& path, const ReaderFailureTexts& texts);
    // Whether the opened archive's manifest fits the running product (logged when not).
    bool isCompatible(const AM_FileArchive::Reader& reader) const;
    // Puts the preset database into its external-change state and starts the install task.
    bool startInstall(const std::vector<std::filesystem::path>& paths);

    // Whether this receiver's task has been started and not yet finished.
    bool isTaskRunning() const { return context != nullptr; }
    bool isEvaluated() const { return evaluated; }
    bool isIncompatible() const { return incompatible; }
    const std::string& getDisplayName() const { return displayName; }
    // Why the last archive checked could not be read ("is not a plain file ..."), or empty.
    const std::string& getReadFailure() const { return readFailure; }

    // The editor's "Install Soundset..." action: a file chooser in the download folder, then the chosen
    // set checked and installed; nothing while a task or the preset scan runs, also when the chooser
    // answers.
    static void selectAndInstallSoundset(AM_Linux_ViewMan& viewMan);
    // Finishes the tasks whose editors closed while they ran, once they have ended: the database leaves
    // its external-change state, its folder cache is rebuilt and its lists are told. It never waits for a
    // task that still runs, and an empty list costs one comparison. The database allows these calls on the
    // GUI thread only (the host's user-interface thread), so they are made where that thread comes anyway:
    // every editor's tick, and, with no editor left, the host adapters' delivery of host calls on that
    // thread (the VST3 run-loop timer or the host's next call to the controller, the VST 2.4 dispatcher's
    // calls from the thread that created the effect). A call from inside a completion does nothing.
    // [GUI thread]
    static void finishOrphanedTasks();
    // Whether orphaned tasks wait to be finished. [GUI thread]
    static bool hasOrphanedTasks();
    // Tasks let go by closed editors and not finished yet. [GUI thread]
    static std::size_t orphanedTaskCount();
    // The running product's packed version, which the format adapter knows and sets before an editor
    // opens; 0 until then. [any thread]
    static void setProductVersion(uint32_t version);
    static uint32_t getProductVersion();

private:
    void setDisplayName(const AM_FileArchive::Reader& reader);
    bool startUnpack(AM_DragDrop::Session& session);
    bool startPack(AM_DragDrop::Session& session);
    bool isBlocked() const;
    // The context's dialog: the question shows in the editor; its answer serves the question's next run.
    std::optional<std::string> askInEditor(const std::string& text, const std::string& secondText,
                                           const std::vector<std::string>& options);
    void announce(const std::shared_ptr<AM_FileArchive::Progress>& progress);
    // The install's end on the GUI thread: errors and backups reported, the database and the lists told,
    // the installed set's folder shown.
    void completeInstall(const AM_FileArchive::InstallThreadContext& task,
                         const std::optional<std::filesystem::path>& backups);

    struct Question;

    bool incompatible = false;
    bool evaluated = false;
    AM_Linux_ViewMan& viewMan;
    std::string displayName;
    std::string readFailure;
    bool packMode = false;
    std::shared_ptr<AM_FileArchive::ThreadContext> context;
    std::shared_ptr<Question> question;
    // The database an install has put into its external-change state, until the install is finished.
    std::shared_ptr<AM_SoundSetDatabase> installDatabase;
};
