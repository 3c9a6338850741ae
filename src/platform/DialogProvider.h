#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Modal dialogs outside the editor: message boxes and the folder chooser. The framework asks the installed
// provider; without an editor or a desktop to show them, the headless provider logs each request and
// answers as a user accepting the default would. Tests install a scripted provider.
namespace platform {

enum class DialogButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class DialogIcon { None, Warning, Error };
enum class DialogAnswer { Ok, Cancel, Yes, No };

class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    // Shows `text` under `title` with the given buttons; the button the user chose, or nothing when the box
    // could not be shown or was closed without a choice. [the thread that asks; blocks until answered]
    virtual std::optional<DialogAnswer> showMessageBox(const std::string& title, const std::string& text,
                                                       DialogButtons buttons, DialogIcon icon) = 0;
    // Lets the user pick a folder, starting at `start` when given; nothing when cancelled or on failure.
    virtual std::optional<std::filesystem::path>
    chooseFolder(const std::string& title, const std::optional<std::filesystem::path>& start) = 0;
};

// Logs every request; a message box answers its first button (OK or Yes), the folder chooser nothing.
class HeadlessDialogProvider : public DialogProvider {
public:
    std::optional<DialogAnswer> showMessageBox(const std::string& title, const std::string& text,
                                               DialogButtons buttons, DialogIcon icon) override;
    std::optional<std::filesystem::path>
    chooseFolder(const std::string& title, const std::optional<std::filesystem::path>& start) override;
};

// Installs the provider every later dialog goes through; null restores the headless one. The provider
// must outlive its installation. [any thread]
void setDialogProvider(DialogProvider* provider);
// The installed provider. [any thread]
DialogProvider& dialogProvider();

} // namespace platform
