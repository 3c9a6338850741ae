#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DialogProvider.h"

// The framework's modal dialogs with their integer codes, shown through the installed platform dialog
// provider. The blocking forms are for callers without an editor (they block the thread that asks until the
// user answers); a caller on the editor's GUI thread uses the ask forms, whose answer comes to a function
// on a later tick, and continues from there.
namespace AM_Dialog {

// Button sets; any other code shows OK alone.
constexpr int32_t kButtonsOkCancel = 3;
constexpr int32_t kButtonsYesNo = 12;
constexpr int32_t kButtonsYesNoCancel = 14;
// Icons; any other code shows none.
constexpr int32_t kIconWarning = 3;
constexpr int32_t kIconError = 4;
// Answers.
constexpr int32_t kAnswerOk = 1;
constexpr int32_t kAnswerCancel = 2;
constexpr int32_t kAnswerYes = 4;
constexpr int32_t kAnswerNo = 8;

// A message box; the answer code of the chosen button, or nothing for any other result. Texts are UTF-8.
std::optional<int32_t> showMessageBox(const std::string& title, const std::string& text, int32_t buttons,
                                      int32_t icon);

// A folder chooser opened at `start` when one is given; the chosen folder, or nothing when cancelled or on
// any failure.
std::optional<std::filesystem::path> chooseFolder(const std::string& title,
                                                  const std::optional<std::filesystem::path>& start);

// A question whose buttons read `options` (one to four texts; more are not offered); the chosen text. A box
// closed another way answers the last option (logged); no options answer an empty text. A provider that
// cannot show four buttons (a plain message box) ends such a question as closed: the last option. At most one
// such question is open per process: a second caller waits. [not the audio thread] Blocks until answered.
std::string show(const std::string& title, const std::string& message,
                 const std::vector<std::string>& options, int32_t icon);

// The question of `show` whose message is `first`, a line feed and `details` (the line feed also when
// `details` is empty); the chosen option. [not the audio thread] Blocks until answered.
std::string showWithDetails(const std::string& title, const std::string& first, const std::string& details,
                            const std::vector<std::string>& options, int32_t icon);

// A file chooser opened at `start`, offering `filter`'s extensions under its name when given; the chosen
// file, or nothing when cancelled or on any failure. [not the audio thread] Blocks until answered.
std::optional<std::filesystem::path> chooseFile(const std::string& title,
                                                const std::optional<platform::FileFilter>& filter,
                                                const std::optional<std::filesystem::path>& start);

// ---- The ask forms: as above, the answer handed to `then` when the user gave it. [GUI thread]
void ask(const std::string& title, const std::string& message, const std::vector<std::string>& options,
         int32_t icon, std::function<void(const std::string&)> then);
// The same question as `showWithDetails`, answered as `ask` answers.
void askWithDetails(const std::string& title, const std::string& first, const std::string& details,
                    const std::vector<std::string>& options, int32_t icon,
                    std::function<void(const std::string&)> then);
void askMessageBox(const std::string& title, const std::string& text, int32_t buttons, int32_t icon,
                   std::function<void(std::optional<int32_t>)> then);
void askFolder(const std::string& title, const std::optional<std::filesystem::path>& start,
               platform::PathAnswer then);
void askFile(const std::string& title, const std::optional<platform::FileFilter>& filter,
             const std::optional<std::filesystem::path>& start, platform::PathAnswer then);

} // namespace AM_Dialog
