#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DialogProvider.h"
#include "platform/posix/ChildProcess.h"

namespace platform {

// The desktop's file and folder choosers: "zenity" or else "kdialog", whichever is installed, run as a
// program of its own with an argument list. Message boxes stay headless (the editor shows its own).
enum class ChooserTool { None, Zenity, Kdialog };

// The chooser found on PATH, zenity first. [any thread]
ChooserTool findChooserTool();
// The argument list that starts `tool` as a folder (`folders`) or file chooser. [any thread]
std::vector<std::string> chooserArguments(ChooserTool tool, bool folders, const std::string& title,
                                          const std::optional<FileFilter>& filter,
                                          const std::optional<std::filesystem::path>& start);
// The path a finished chooser printed: its first line when it ended with status 0, else nothing.
// [any thread]
std::optional<std::filesystem::path> chooserAnswer(const ChildProcess::Result& result);

// One chooser running on its own: started, polled from the editor's tick, ended when its owner goes.
// [one thread]
class ChooserSession {
public:
    explicit ChooserSession(PathAnswer then) : answer(std::move(then)) {}
    // False (and the answer given: none) when the tool could not be started.
    bool start(const std::vector<std::string>& arguments);
    // True once the chooser has finished and its answer was given.
    bool poll();
    // Ends a chooser still open (the answer is never given).
    void end() { process.end(); }

private:
    ChildProcess process;
    PathAnswer answer;
};

// Choosers through the tool found at construction (none: every choice answers nothing, as headless);
// message boxes as the headless provider. The blocking forms wait for the chooser.
class DesktopDialogProvider : public HeadlessDialogProvider {
public:
    DesktopDialogProvider() : tool(findChooserTool()) {}
    explicit DesktopDialogProvider(ChooserTool chooser) : tool(chooser) {}

    std::optional<std::filesystem::path>
    chooseFolder(const std::string& title, const std::optional<std::filesystem::path>& start) override;
    std::optional<std::filesystem::path>
    chooseFile(const std::string& title, const std::optional<FileFilter>& filter,
               const std::optional<std::filesystem::path>& start) override;
    ChooserTool getTool() const { return tool; }

private:
    std::optional<std::filesystem::path> run(const std::vector<std::string>& arguments);

    ChooserTool tool;
};

} // namespace platform
