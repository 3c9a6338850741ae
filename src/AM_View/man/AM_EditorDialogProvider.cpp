#include "AM_View/man/AM_EditorDialogProvider.h"

#include <mutex>
#include <utility>
#include <vector>

#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_View_ModalMessageBox.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ProcessWide.h"

namespace {

using platform::DialogAnswer;
using platform::DialogButtons;

// The texts and answers of a box's buttons, in the order the options box places them.
struct ButtonRow {
    DialogButtons buttons;
    std::vector<std::string> texts;
    std::vector<DialogAnswer> answers;
};

const ButtonRow& rowOf(DialogButtons buttons) {
    static const ButtonRow kRows[] = {
        {DialogButtons::Ok, {"OK"}, {DialogAnswer::Ok}},
        {DialogButtons::OkCancel, {"OK", "Cancel"}, {DialogAnswer::Ok, DialogAnswer::Cancel}},
        {DialogButtons::YesNo, {"Yes", "No"}, {DialogAnswer::Yes, DialogAnswer::No}},
        {DialogButtons::YesNoCancel,
         {"Yes", "No", "Cancel"},
         {DialogAnswer::Yes, DialogAnswer::No, DialogAnswer::Cancel}},
    };
    for (const ButtonRow& row : kRows)
        if (row.buttons == buttons) return row;
    return kRows[0];
}

} // namespace

// The open editors' providers in the order they opened, and the provider installed before the first of
// them: the newest open editor's provider is the installed one, and the one before comes back as it closes,
// whichever editor closes first. Editors of one process may run on different GUI threads.
namespace {
struct OpenEditors {
    std::mutex mutex;
    std::vector<AM_EditorDialogProvider*> providers;
    platform::DialogProvider* outside = nullptr;
};
// Kept past the library's static destructors while an editor is open: a host may close it from an exit
// handler that runs after them.
bool releaseOpenEditors(OpenEditors& editors) {
    return editors.providers.empty();
}
OpenEditors& openEditors() {
    return platform::processWide<OpenEditors, &releaseOpenEditors>();
}
} // namespace

AM_EditorDialogProvider::AM_EditorDialogProvider(AM_ViewMan& viewMan, platform::ChooserTool tool)
    : viewMan(viewMan), tool(tool) {
    OpenEditors& editors = openEditors();
    const std::lock_guard<std::mutex> lock(editors.mutex);
    platform::DialogProvider* installed = platform::setDialogProvider(this);
    if (editors.providers.empty()) editors.outside = installed;
    editors.providers.push_back(this);
}

AM_EditorDialogProvider::~AM_EditorDialogProvider() {
    {
        OpenEditors& editors = openEditors();
        const std::lock_guard<std::mutex> lock(editors.mutex);
        std::erase(editors.providers, this);
        platform::restoreDialogProvider(this, editors.providers.empty() ? editors.outside
                                                                        : editors.providers.back());
    }
    viewMan.removeTimerClient(this);
    for (auto& chooser : choosers)
        chooser->end();
}

// ---- The blocking forms go to the provider installed before the first editor opened.

namespace {
// The provider installed before the first editor opened.
platform::DialogProvider& outsideProvider() {
    OpenEditors& editors = openEditors();
    const std::lock_guard<std::mutex> lock(editors.mutex);
    return editors.outside != nullptr ? *editors.outside : platform::defaultDialogProvider();
}
} // namespace

std::optional<DialogAnswer> AM_EditorDialogProvider::showMessageBox(const std::string& title,
                                                                    const std::string& text,
                                                                    DialogButtons buttons,
                                                                    platform::DialogIcon icon) {
    return outsideProvider().showMessageBox(title, text, buttons, icon);
}

std::optional<std::filesystem::path>
AM_EditorDialogProvider::chooseFolder(const std::string& title,
                                      const std::optional<std::filesystem::path>& start) {
    return outsideProvider().chooseFolder(title, start);
}

std::optional<std::size_t> AM_EditorDialogProvider::showOptions(const std::string& title,
                                                                const std::string& text,
                                                                const std::vector<std::string>& options,
                                                                platform::DialogIcon icon) {
    return outsideProvider().showOptions(title, text, options, icon);
}

std::optional<std::filesystem::path>
AM_EditorDialogProvider::chooseFile(const std::string& title,
                                    const std::optional<platform::FileFilter>& filter,
                                    const std::optional<std::filesystem::path>& start) {
    return outsideProvider().chooseFile(title, filter, start);
}

// ---- The ask forms

void AM_EditorDialogProvider::askOptions(const std::string& title, const std::string& text,
                                         const std::vector<std::string>& options, platform::DialogIcon,
                                         platform::OptionAnswer then) {
    auto reply = [this, then = std::move(then)](int32_t index) {
        answers.push_back([then, index] { then(static_cast<std::size_t>(index)); });
        viewMan.addTimerClient(this);
    };
    viewMan.showModalMessageBox(
        std::make_unique<AM_View_OptionsMessageBox>(viewMan, title, text, options, std::move(reply)));
}

void AM_EditorDialogProvider::askMessageBox(const std::string& title, const std::string& text,
                                            DialogButtons buttons, platform::DialogIcon icon,
                                            platform::BoxAnswer then) {
    const ButtonRow& row = rowOf(buttons);
    askOptions(title, text, row.texts, icon,
               [answers = row.answers, then = std::move(then)](std::optional<std::size_t> index) {
                   then(index && *index < answers.size() ? std::optional<DialogAnswer>(answers[*index])
                                                         : std::nullopt);
               });
}

void AM_EditorDialogProvider::startChooser(std::vector<std::string> arguments, platform::PathAnswer then) {
    if (arguments.empty()) {
        AM_STD::debugPrint("No file chooser installed (zenity or kdialog): nothing chosen");
        then(std::nullopt);
        return;
    }
    auto session = std::make_unique<platform::ChooserSession>(std::move(then));
    if (!session->start(arguments)) return;
    choosers.push_back(std::move(session));
    viewMan.addTimerClient(this);
}

void AM_EditorDialogProvider::askFile(const std::string& title,
                                      const std::optional<platform::FileFilter>& filter,
                                      const std::optional<std::filesystem::path>& start,
                                      platform::PathAnswer then) {
    startChooser(platform::chooserArguments(tool, false, title, filter, start), std::move(then));
}

void AM_EditorDialogProvider::askFolder(const std::string& title,
                                        const std::optional<std::filesystem::path>& start,
                                        platform::PathAnswer then) {
    startChooser(platform::chooserArguments(tool, true, title, std::nullopt, start), std::move(then));
}

bool AM_EditorDialogProvider::onTimer() {
    // An answer may ask the next question: the list is taken before the answers run.
    std::vector<std::function<void()>> given;
    given.swap(answers);
    for (auto& answer : given)
        answer();
    for (std::size_t i = 0; i < choosers.size();) {
        if (choosers[i]->poll())
            choosers.erase(choosers.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // With nothing to hand over or poll the tick leaves the provider alone until the next question.
    return !answers.empty() || !choosers.empty();
}
