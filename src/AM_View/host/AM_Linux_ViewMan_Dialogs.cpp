// The editor's forms and text input, drawn inside it: each is a modal session of the view manager (input
// locked, the answer handed over on a later tick), so no dialog ever holds up the host's GUI thread.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/host/AM_FormSession.h"
#include "AM_View/host/AM_InPlaceEditSession.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The text input's buffer and fields hold at most this many bytes.
constexpr int32_t kMaxTextInput = 1024;

// Adapts two callables to the clipboard interface the text sessions take. Both are called without
// a check, and an empty std::function throws when called, so neither may be empty.
class ClipboardAdaptor final : public AM_TextClipboard {
public:
    ClipboardAdaptor(std::function<bool(std::string&)> get, std::function<bool(const std::string&)> set)
        : get(std::move(get)), set(std::move(set)) {}
    bool getText(std::string& text) override { return get(text); }
    bool setText(const std::string& text) override { return set(text); }

private:
    std::function<bool(std::string&)> get;
    std::function<bool(const std::string&)> set;
};

// A null session gives false, since dynamic_cast of a null pointer yields null; callers can pass
// getModalSession() unchecked.
bool isTextInput(const AM_ModalSession* session) {
    return dynamic_cast<const AM_TextDialogSession*>(session) != nullptr ||
           dynamic_cast<const AM_InPlaceEditSession*>(session) != nullptr;
}

} // namespace

// Created on first use and then reused, because sessions are given a reference to it. The lambdas
// capture this, so the adaptor may be used only while the view manager lives.
AM_TextClipboard& AM_Linux_ViewMan::textClipboard() {
    if (!clipboardAdaptor)
        clipboardAdaptor = std::make_unique<ClipboardAdaptor>(
            [this](std::string& text) { return getClipboardText(text); },
            [this](const std::string& text) { return setClipboardText(text.c_str()); });
    return *clipboardAdaptor;
}

// The control is looked up when the input ends: it may have gone meanwhile (controlDestroyed). The
// message's value is 1 when the input was cancelled, as the base's abort sends it.
std::function<void(bool)> AM_Linux_ViewMan::tellTextInputEnded(AM_ViewControl* control) {
    // There is a single slot for the waiting control, filled before the session is open. A caller
    // whose session then fails to open has to clear it again, as beginTextInput does.
    textInputControl = control;
    return [this](bool cancelled) {
        // The slot is emptied before the message goes out. A control that starts a new text input
        // from inside receiveMessage can thus fill it again without losing its entry, and a second
        // call of this function tells nobody.
        AM_ViewControl* told = std::exchange(textInputControl, nullptr);
        if (told != nullptr)
            told->receiveMessage(nullptr, kMessageTextInputClosed, cancelled ? 1 : 0, nullptr);
    };
}

void AM_Linux_ViewMan::controlDestroyed(AM_ViewControl* control) {
    forgetDragControl(control);
    AM_AGG_ViewMan::controlDestroyed(control);
    // The end callback then finds null and sends nothing, instead of calling a control that is
    // gone.
    if (control == textInputControl) textInputControl = nullptr;
}

bool AM_Linux_ViewMan::beginTextInput(AM_ViewControl* control, int32_t length, char* buffer, const char*,
                                      bool severalLines) {
    // A second input would overwrite textInputControl, and the first control would never hear that
    // its input ended.
    if (isTextInput(getModalSession())) {
        AM_STD::debugPrint(
            "not starting new text input, because there seems to be one other open input window");
        return false;
    }
    // A length of 0 or less becomes 1 and 5000 becomes 1024; values between stay as they are.
    const int32_t size = std::clamp(length, 1, kMaxTextInput);
    auto session = std::make_unique<AM_TextDialogSession>(*this, textClipboard(), buffer, size,
                                                          tellTextInputEnded(control));
    // A null control is allowed here: the dialog then gets the default title, is not placed over
    // any area, and no message is sent at its end.
    const char* title = control != nullptr ? control->textInputTitle() : AM_ViewControl::kTextInputTitle;
    if (!session->open(severalLines, title)) {
        textInputControl = nullptr;
        return false;
    }
    if (control != nullptr) session->placeFieldOver(control->textInputArea());
    // Ownership passes to the modal session handling and `session` is empty afterwards, so opening
    // and placing have to come before this.
    beginModalSession(std::move(session));
    return true;
}

bool AM_Linux_ViewMan::createTextInputWindow(AM_ViewControl* control, int32_t length, char* buffer,
                                             const char*) {
    // Unlike beginTextInput, this needs a control, because the in-place session takes it by
    // reference.
    if (control == nullptr) return false;
    if (isTextInput(getModalSession())) {
        AM_STD::debugPrint(
            "not starting new text input, because there seems to be one other open input window");
        return false;
    }
    const int32_t size = std::clamp(length, 1, kMaxTextInput);
    beginModalSession(std::make_unique<AM_InPlaceEditSession>(*this, textClipboard(), *control, buffer, size,
                                                              tellTextInputEnded(control)));
    setModalInputState(1);
    return true;
}

// Ends the open text input, if there is one, as cancelled or accepted; any other modal session is
// left alone. The session must survive its own cancel() or accept(), as the pointer is cast again
// and finishModalSession() runs only after them.
void AM_Linux_ViewMan::abortTextInput(bool cancelled) {
    AM_ModalSession* session = getModalSession();
    if (!isTextInput(session)) return;
    AM_STD::debugPrint("AM_Linux_ViewMan::abortTextInput");
    if (auto* edit = dynamic_cast<AM_InPlaceEditSession*>(session))
        cancelled ? edit->cancel() : edit->accept();
    if (auto* dialog = dynamic_cast<AM_TextDialogSession*>(session))
        cancelled ? dialog->cancel() : dialog->accept();
    finishModalSession();
}

// Applies to the in-place field only: an open text dialog stays open and keeps its text.
void AM_Linux_ViewMan::acceptModalInput() {
    if (dynamic_cast<AM_InPlaceEditSession*>(getModalSession()) != nullptr) abortTextInput(false);
}

void AM_Linux_ViewMan::cancelModalInput() {
    if (dynamic_cast<AM_InPlaceEditSession*>(getModalSession()) != nullptr) abortTextInput(true);
}

void AM_Linux_ViewMan::showSavePresetDialog(const char* module, const char* proposedName,
                                            int32_t maxNameSize) {
    AM_View_Interface* bridge = getViewInterface();
    // The module is selected before its name is read back for the session's list. Without a bridge
    // the dialog still opens, with an empty list name.
    if (bridge != nullptr) bridge->selectModule(module, maxNameSize);
    const std::string listName = bridge != nullptr ? bridge->getSelectedModuleName() : std::string();
    auto session = std::make_unique<AM_SavePresetSession>(*this, textClipboard(), listName, maxNameSize);
    // If the dialog cannot open, the session is destroyed on return and no modal session begins.
    if (!session->open(proposedName)) return;
    beginModalSession(std::move(session));
}

void AM_Linux_ViewMan::askPresetExists(std::function<void(int32_t)> then) {
    // The buttons from left to right: "Backup + Save", "Overwrite", "Cancel".
    dialogs.askOptions("Preset exists",
                       "A preset with that filename already exists!\nWhat do you want me to do?",
                       {"Backup + Save", "Overwrite", "Cancel"}, platform::DialogIcon::None,
                       [then = std::move(then)](std::optional<std::size_t> index) {
                           // Maps the button index to the answer: 0 gives 1, 1 gives 2 and 2 gives
                           // 0. A dialog that ends without a button has no index and also answers
                           // 0, so `then` treats it like "Cancel".
                           constexpr int32_t kAnswers[] = {1, 2, 0};
                           then(index && *index < 3 ? kAnswers[*index] : 0);
                       });
}
