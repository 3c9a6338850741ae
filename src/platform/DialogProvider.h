#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Modal dialogs: message boxes, questions with the caller's own answers, the folder and the file chooser.
// The framework asks the installed provider; without one, the desktop's choosers run when installed, and
// message boxes (and choosers without a desktop tool) go to the headless provider, which logs each request
// and answers as a user accepting the default would. Tests install a scripted
// provider; an open editor installs one that shows questions inside its window.
//
// Each request has a blocking form, for callers that run before any editor exists (the data folder's
// search at start-up), and an asking form whose answer goes to a function: now, or on a later tick of the
// editor, so that the host's GUI thread never waits for the user. Callers on the GUI thread use the asking
// forms and continue from the answer.
namespace platform {

enum class DialogButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class DialogIcon { None, Warning, Error };
enum class DialogAnswer { Ok, Cancel, Yes, No };

// A file chooser's filter: its name and the extensions it offers (".png").
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};
// The filter's pattern: "*" + each extension, "; " between them ("*.png; *.jpg"). [any thread]
std::string filterPattern(const FileFilter& filter);

using BoxAnswer = std::function<void(std::optional<DialogAnswer>)>;
using OptionAnswer = std::function<void(std::optional<std::size_t>)>;
using PathAnswer = std::function<void(std::optional<std::filesystem::path>)>;

class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    // Shows `text` under `title` with the given buttons; the button the user chose, or nothing when the box
    // could not be shown or was closed without a choice. [not the audio thread] Blocks until answered.
    virtual std::optional<DialogAnswer> showMessageBox(const std::string& title, const std::string& text,
                                                       DialogButtons buttons, DialogIcon icon) = 0;
    // Lets the user pick a folder, starting at `start` when given; nothing when cancelled or on failure.
    virtual std::optional<std::filesystem::path>
    chooseFolder(const std::string& title, const std::optional<std::filesystem::path>& start) = 0;

    // A question whose buttons carry `options` (one to four texts); the index of the chosen one, or nothing
    // when the box was closed another way. The default shows a message box with as many buttons (OK; OK and
    // Cancel; Yes, No and Cancel) and maps its answer back; four options it cannot show (nothing).
    // [not the audio thread] Blocks until answered.
    virtual std::optional<std::size_t> showOptions(const std::string& title, const std::string& text,
                                                   const std::vector<std::string>& options, DialogIcon icon);
    // Lets the user pick a file, offering `filter` when given; nothing when cancelled, on failure, or (the
    // default) when the provider has no chooser. [not the audio thread] Blocks until answered.
    virtual std::optional<std::filesystem::path>
    chooseFile(const std::string& title, const std::optional<FileFilter>& filter,
               const std::optional<std::filesystem::path>& start);

    // The asking forms: the answer goes to `then`, at once (the defaults ask the blocking form) or on a later
    // tick of the editor that shows the question. `then` runs on the thread that asked. [GUI thread]
    virtual void askMessageBox(const std::string& title, const std::string& text, DialogButtons buttons,
                               DialogIcon icon, BoxAnswer then) {
        then(showMessageBox(title, text, buttons, icon));
    }
    virtual void askOptions(const std::string& title, const std::string& text,
                            const std::vector<std::string>& options, DialogIcon icon, OptionAnswer then) {
        then(showOptions(title, text, options, icon));
    }
    virtual void askFile(const std::string& title, const std::optional<FileFilter>& filter,
                         const std::optional<std::filesystem::path>& start, PathAnswer then) {
        then(chooseFile(title, filter, start));
    }
    virtual void askFolder(const std::string& title, const std::optional<std::filesystem::path>& start,
                           PathAnswer then) {
        then(chooseFolder(title, start));
    }
};

// Logs every request; a message box answers its first button (OK or Yes), the folder chooser nothing.
class HeadlessDialogProvider : public DialogProvider {
public:
    std::optional<DialogAnswer> showMessageBox(const std::string& title, const std::string& text,
                                               DialogButtons buttons, DialogIcon icon) override;
    std::optional<std::filesystem::path>
    chooseFolder(const std::string& title, const std::optional<std::filesystem::path>& start) override;
    std::optional<std::filesystem::path>
    chooseFile(const std::string& title, const std::optional<FileFilter>& filter,
               const std::optional<std::filesystem::path>& start) override;
};

// The provider without an installed one: the desktop's choosers (zenity or kdialog, when installed) and
// headless message boxes. [any thread]
DialogProvider& defaultDialogProvider();
// Installs the provider every later dialog goes through; null restores the default one. The provider
// must outlive its installation. Returns the provider installed before (null: the default one). [any thread]
DialogProvider* setDialogProvider(DialogProvider* provider);
// Installs `provider` again only when `current` is still the installed one (an editor that closes after a
// newer one opened leaves the newer one's provider alone). [any thread]
void restoreDialogProvider(DialogProvider* current, DialogProvider* provider);
// The installed provider. [any thread]
DialogProvider& dialogProvider();

} // namespace platform
