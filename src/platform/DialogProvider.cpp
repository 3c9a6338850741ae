#include "platform/DialogProvider.h"

#include <atomic>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace platform {
namespace {

std::atomic<DialogProvider*> installed{nullptr};

const char* buttonsName(DialogButtons buttons) {
    switch (buttons) {
    case DialogButtons::OkCancel:
        return "OK/Cancel";
    case DialogButtons::YesNo:
        return "Yes/No";
    case DialogButtons::YesNoCancel:
        return "Yes/No/Cancel";
    default:
        return "OK";
    }
}

} // namespace

std::optional<DialogAnswer> HeadlessDialogProvider::showMessageBox(const std::string& title,
                                                                   const std::string& text,
                                                                   DialogButtons buttons, DialogIcon) {
    const bool yesFirst = buttons == DialogButtons::YesNo || buttons == DialogButtons::YesNoCancel;
    AM_STD::debugPrintf("Headless message box \"%s\": \"%s\" (%s) answered %s", title.c_str(), text.c_str(),
                        buttonsName(buttons), yesFirst ? "Yes" : "OK");
    return yesFirst ? DialogAnswer::Yes : DialogAnswer::Ok;
}

std::optional<std::filesystem::path>
HeadlessDialogProvider::chooseFolder(const std::string& title, const std::optional<std::filesystem::path>&) {
    AM_STD::debugPrintf("Headless folder chooser \"%s\": no folder chosen", title.c_str());
    return std::nullopt;
}

void setDialogProvider(DialogProvider* provider) {
    installed.store(provider);
}

DialogProvider& dialogProvider() {
    static HeadlessDialogProvider headless;
    DialogProvider* provider = installed.load();
    return provider != nullptr ? *provider : headless;
}

} // namespace platform
