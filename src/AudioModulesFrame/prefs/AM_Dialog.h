#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The framework's modal dialogs with their integer codes, shown through the installed platform dialog
// provider. [the thread that asks; blocks until answered]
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

} // namespace AM_Dialog
