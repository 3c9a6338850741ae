#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AM_View/man/AM_TimerClient.h"
#include "platform/DesktopDialogProvider.h"
#include "platform/DialogProvider.h"

class AM_ViewMan;

// The dialogs of an open editor. Installed while it lives (when it goes, the provider of the newest editor
// still open comes back, or the one installed before the first editor opened): questions asked with the ask
// forms become message boxes inside the editor, queued and shown one at a time; their answers are handed back
// on the tick after the click. File and folder choosers run as programs of their own (zenity or kdialog) that
// the tick polls; one still open when the editor closes is ended. A question or chooser open when the editor
// closes is never answered. The blocking forms cannot show anything inside the editor without stopping its
// GUI thread, so they go to the provider installed before the first editor opened. [GUI thread] for
// everything; the installation itself is safe from any editor's thread.
class AM_EditorDialogProvider final : public platform::DialogProvider, public AM_TimerClient {
public:
    // `viewMan` outlives the provider; `tool` is the chooser the ask forms start.
    AM_EditorDialogProvider(AM_ViewMan& viewMan, platform::ChooserTool tool);
    explicit AM_EditorDialogProvider(AM_ViewMan& viewMan)
        : AM_EditorDialogProvider(viewMan, platform::findChooserTool()) {}
    ~AM_EditorDialogProvider() override;
    AM_EditorDialogProvider(const AM_EditorDialogProvider&) = delete;
    AM_EditorDialogProvider& operator=(const AM_EditorDialogProvider&) = delete;

    std::optional<platform::DialogAnswer> showMessageBox(const std::string& title, const std::string& text,
                                                         platform::DialogButtons buttons,
                                                         platform::DialogIcon icon) override;
    std::optional<std::filesystem::path>
    chooseFolder(const std::string& title, const std::optional<std::filesystem::path>& start) override;
    std::optional<std::size_t> showOptions(const std::string& title, const std::string& text,
                                           const std::vector<std::string>& options,
                                           platform::DialogIcon icon) override;
    std::optional<std::filesystem::path>
    chooseFile(const std::string& title, const std::optional<platform::FileFilter>& filter,
               const std::optional<std::filesystem::path>& start) override;

    void askMessageBox(const std::string& title, const std::string& text, platform::DialogButtons buttons,
                       platform::DialogIcon icon, platform::BoxAnswer then) override;
    void askOptions(const std::string& title, const std::string& text,
                    const std::vector<std::string>& options, platform::DialogIcon icon,
                    platform::OptionAnswer then) override;
    void askFile(const std::string& title, const std::optional<platform::FileFilter>& filter,
                 const std::optional<std::filesystem::path>& start, platform::PathAnswer then) override;
    void askFolder(const std::string& title, const std::optional<std::filesystem::path>& start,
                   platform::PathAnswer then) override;

    // Hands over the answers given since the last tick and polls the choosers; the provider is the tick's
    // client only while an answer waits or a chooser runs. [GUI thread]
    bool onTimer() override;
    int32_t getNumOpenChoosers() const { return static_cast<int32_t>(choosers.size()); }

private:
    void startChooser(std::vector<std::string> arguments, platform::PathAnswer then);

    AM_ViewMan& viewMan;
    platform::ChooserTool tool;
    std::vector<std::function<void()>> answers;
    std::vector<std::unique_ptr<platform::ChooserSession>> choosers;
};
