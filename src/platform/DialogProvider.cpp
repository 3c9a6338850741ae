/*
 * Decides which provider handles a dialog and supplies the fallbacks. An atomic pointer holds the
 * installed provider, and dialogProvider() turns null into the shared desktop one. The headless
 * methods log a request and answer at once without showing anything. Questions with custom options
 * are reduced to a message box, whose answer is translated back into an option index.
 */
#include "platform/DialogProvider.h"

#include <atomic>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/DesktopDialogProvider.h"

namespace platform {
namespace {

// Not owned: replacing the pointer destroys nothing, and null stands for the default provider.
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
    // Must agree with the first button of each set, as the reply stands for pressing that one.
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

std::optional<std::filesystem::path>
HeadlessDialogProvider::chooseFile(const std::string& title, const std::optional<FileFilter>& filter,
                                   const std::optional<std::filesystem::path>&) {
    AM_STD::debugPrintf("Headless file chooser \"%s\" (%s): no file chosen", title.c_str(),
                        filter ? filterPattern(*filter).c_str() : "all files");
    return std::nullopt;
}

std::string filterPattern(const FileFilter& filter) {
    std::string pattern;
    for (const std::string& extension : filter.extensions)
        pattern += (pattern.empty() ? "*" : "; *") + extension;
    return pattern;
}

// The box of as many buttons as options: the answer of each button is the option at its place.
std::optional<std::size_t> DialogProvider::showOptions(const std::string& title, const std::string& text,
                                                       const std::vector<std::string>& options,
                                                       DialogIcon icon) {
    struct Row {
        DialogButtons buttons;
        DialogAnswer answers[3];
    };
    // Row n serves n + 1 options. Answers left out of a row are zero-initialized, which makes them
    // DialogAnswer::Ok, so the search below must stop at the number of options.
    static constexpr Row kRows[] = {
        {DialogButtons::Ok, {DialogAnswer::Ok}},
        {DialogButtons::OkCancel, {DialogAnswer::Ok, DialogAnswer::Cancel}},
        {DialogButtons::YesNoCancel, {DialogAnswer::Yes, DialogAnswer::No, DialogAnswer::Cancel}},
    };
    // Guards the index below: with no options, size() - 1 would wrap around, and four options
    // would read past the last row.
    if (options.empty() || options.size() > 3) return std::nullopt;
    const Row& row = kRows[options.size() - 1];
    const std::optional<DialogAnswer> answer = showMessageBox(title, text, row.buttons, icon);
    // With three options, an answer of No gives index 1. An empty answer skips the loop, and an
    // answer that is not in the row ends as nothing too.
    for (std::size_t i = 0; answer && i < options.size(); ++i)
        if (row.answers[i] == *answer) return i;
    return std::nullopt;
}

std::optional<std::filesystem::path> DialogProvider::chooseFile(const std::string&,
                                                                const std::optional<FileFilter>&,
                                                                const std::optional<std::filesystem::path>&) {
    return std::nullopt;
}

DialogProvider* setDialogProvider(DialogProvider* provider) {
    return installed.exchange(provider);
}

void restoreDialogProvider(DialogProvider* current, DialogProvider* provider) {
    // On a mismatch the exchange writes the pointer it found into current, which is a by-value
    // copy here, so the caller sees no change. The strong form does not fail spuriously, so no
    // retry loop is needed.
    installed.compare_exchange_strong(current, provider);
}

DialogProvider& defaultDialogProvider() {
    // Built on the first call, so the search for a chooser on PATH happens once; a tool installed
    // later goes unnoticed until the program restarts.
    static DesktopDialogProvider desktop;
    return desktop;
}

DialogProvider& dialogProvider() {
    // Loaded once into a local, so the null test and the dereference use the same pointer even if
    // another thread swaps providers in between.
    DialogProvider* provider = installed.load();
    return provider != nullptr ? *provider : defaultDialogProvider();
}

} // namespace platform
