/*
 * Offers the framework's dialogs on top of the platform's dialog provider. Integer button and icon
 * codes are translated into the platform's enums on the way in, and answers are translated back on
 * the way out. Option dialogs offer at most four texts and turn the returned index into the chosen
 * text, falling back to the last one offered. The show and choose functions return the answer,
 * while the ask functions pass it to a callback; of them all, only the option dialogs opened
 * through show() hold the mutex.
 */
#include "AudioModulesFrame/prefs/AM_Dialog.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/DialogProvider.h"

namespace AM_Dialog {
namespace {

// A code that isn't listed gives a box with just an OK button.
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

// There is no default case, so a compiler can warn when an answer is added to the enum. The return
// after the switch covers a value outside the listed ones.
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

// The log text in offered() spells out the number 4 itself, so it has to change along with this
// constant.
constexpr std::size_t kMaxOptions = 4;

std::mutex& optionDialogMutex() {
    static std::mutex mutex;
    return mutex;
}

// Of six options the first four are copied. Callers pass this shortened list on to chosenText, so
// the fallback is then the fourth option, not the sixth.
std::vector<std::string> offered(const std::vector<std::string>& options) {
    if (options.size() > kMaxOptions) AM_STD::debugPrintf("AM_Dialog offers the first %d options only", 4);
    return {options.begin(),
            options.begin() + static_cast<std::ptrdiff_t>(std::min(options.size(), kMaxOptions))};
}

// Needs at least one option, because back() on an empty list is undefined; show() and ask() both
// return early in that case. With "Save", "Discard" and "Cancel", a dialog that ends without an
// index yields "Cancel", so the last option should be one that can be taken without an answer.
std::string chosenText(const std::vector<std::string>& options, std::optional<std::size_t> index) {
    if (index && *index < options.size()) return options[*index];
    AM_STD::debugPrintf("AM_Dialog ended unexpectedly, fallback to option \"%s\"", options.back().c_str());
    return options.back();
}

// The details go on the line below the first text.
std::string detailedMessage(const std::string& first, const std::string& details) {
    return first + "\n" + details;
}

} // namespace

std::string show(const std::string& title, const std::string& message,
                 const std::vector<std::string>& options, int32_t icon) {
    if (options.empty()) {
        AM_STD::debugPrint("AM_Dialog::show without options");
        return {};
    }
    const std::vector<std::string> texts = offered(options);
    // Held until the answer is in, so a second thread calling show() waits for the first dialog to
    // end. The mutex isn't recursive: show() must not be called again on the same thread while its
    // dialog is open.
    const std::lock_guard<std::mutex> lock(optionDialogMutex());
    return chosenText(texts, platform::dialogProvider().showOptions(title, message, texts, iconOf(icon)));
}

std::string showWithDetails(const std::string& title, const std::string& first, const std::string& details,
                            const std::vector<std::string>& options, int32_t icon) {
    return show(title, detailedMessage(first, details), options, icon);
}

std::optional<std::filesystem::path> chooseFile(const std::string& title,
                                                const std::optional<platform::FileFilter>& filter,
                                                const std::optional<std::filesystem::path>& start) {
    return platform::dialogProvider().chooseFile(title, filter, start);
}

void ask(const std::string& title, const std::string& message, const std::vector<std::string>& options,
         int32_t icon, std::function<void(const std::string&)> then) {
    if (options.empty()) {
        AM_STD::debugPrint("AM_Dialog::ask without options");
        // The callback runs here, before ask() returns, so the caller still gets its one answer.
        // It has to hold a function, since calling an empty std::function throws.
        then({});
        return;
    }
    std::vector<std::string> texts = offered(options);
    // The callback may run after ask() has returned, so it keeps its own copy of the texts, the
    // same shortened list the index refers to. They are copied, not moved, because the same call
    // also passes them as an argument.
    platform::dialogProvider().askOptions(title, message, texts, iconOf(icon),
                                          [texts, then = std::move(then)](std::optional<std::size_t> index) {
                                              then(chosenText(texts, index));
                                          });
}

void askWithDetails(const std::string& title, const std::string& first, const std::string& details,
                    const std::vector<std::string>& options, int32_t icon,
                    std::function<void(const std::string&)> then) {
    ask(title, detailedMessage(first, details), options, icon, std::move(then));
}

void askMessageBox(const std::string& title, const std::string& text, int32_t buttons, int32_t icon,
                   std::function<void(std::optional<int32_t>)> then) {
    platform::dialogProvider().askMessageBox(
        title, text, buttonsOf(buttons), iconOf(icon),
        [then = std::move(then)](std::optional<platform::DialogAnswer> answer) {
            // A missing answer is passed on as empty, with no fallback as in the option dialogs,
            // so the callback must check before reading a code.
            then(answer ? std::optional<int32_t>(codeOf(*answer)) : std::nullopt);
        });
}

void askFolder(const std::string& title, const std::optional<std::filesystem::path>& start,
               platform::PathAnswer then) {
    platform::dialogProvider().askFolder(title, start, std::move(then));
}

void askFile(const std::string& title, const std::optional<platform::FileFilter>& filter,
             const std::optional<std::filesystem::path>& start, platform::PathAnswer then) {
    platform::dialogProvider().askFile(title, filter, start, std::move(then));
}

std::optional<int32_t> showMessageBox(const std::string& title, const std::string& text, int32_t buttons,
                                      int32_t icon) {
    // Uses the same code translation as askMessageBox but hands the result straight back; an empty
    // result again means that no answer was given.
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
