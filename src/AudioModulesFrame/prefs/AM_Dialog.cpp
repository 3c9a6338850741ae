#include "AudioModulesFrame/prefs/AM_Dialog.h"

#include "platform/DialogProvider.h"

namespace AM_Dialog {
namespace {

platform::DialogButtons buttonsOf(int32_t code) {
    switch (code) {
    case kButtonsOkCancel:
        return platform::DialogButtons::OkCancel;
    case kButtonsYesNo:
        return platform::DialogButtons::YesNo;
    case kButtonsYesNoCancel:
        return platform::DialogButtons::YesNoCancel;
    default:
        return platform::DialogButtons::Ok;
    }
}

platform::DialogIcon iconOf(int32_t code) {
    switch (code) {
    case kIconWarning:
        return platform::DialogIcon::Warning;
    case kIconError:
        return platform::DialogIcon::Error;
    default:
        return platform::DialogIcon::None;
    }
}

int32_t codeOf(platform::DialogAnswer answer) {
    switch (answer) {
    case platform::DialogAnswer::Ok:
        return kAnswerOk;
    case platform::DialogAnswer::Cancel:
        return kAnswerCancel;
    case platform::DialogAnswer::Yes:
        return kAnswerYes;
    case platform::DialogAnswer::No:
        return kAnswerNo;
    }
    return kAnswerOk;
}

} // namespace

std::optional<int32_t> showMessageBox(const std::string& title, const std::string& text, int32_t buttons,
                                      int32_t icon) {
    const std::optional<platform::DialogAnswer> answer =
        platform::dialogProvider().showMessageBox(title, text, buttonsOf(buttons), iconOf(icon));
    if (!answer) return std::nullopt;
    return codeOf(*answer);
}

std::optional<std::filesystem::path> chooseFolder(const std::string& title,
                                                  const std::optional<std::filesystem::path>& start) {
    return platform::dialogProvider().chooseFolder(title, start);
}

} // namespace AM_Dialog
