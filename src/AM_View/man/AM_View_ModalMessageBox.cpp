/*
 * Builds a modal box from a layout's setup script, fits it to its text and turns a button click
 * into a finished flag, or for a question into one call of the caller's answer. init has to run
 * first: it finds or makes the blocker, reads the script below it and caches the controls by name,
 * and show then works on those cached pointers. The click handlers set the flag without hiding
 * anything, while hide and close take the blocker down. Notices hand their texts to the
 * constructor; the options box overrides getters that init calls.
 */
#include "AM_View/man/AM_View_ModalMessageBox.h"

#include <algorithm>
#include <utility>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// Both init and removeEarlierBox look for the box under this name, so a layout script has to give
// its box pane exactly this name.
constexpr const char* kBoxName = "ModalMessageBoxPane";

// Null is skipped because init can leave single controls missing, and show insists only on the
// blocker and the box.
void showControl(AM_ViewControl* control) {
    if (control != nullptr) control->setVisible(true, kAllLayers, false);
}

} // namespace

// The layout is held by reference, so it has to outlive the box. The control pointers stay null
// until init.
AM_View_BaseModalMessageBox::AM_View_BaseModalMessageBox(std::string headline, std::string message,
                                                         std::string confirmText,
                                                         const MessageBoxLayout& layout, AM_ViewMan& viewMan)
    : layout(layout), headline(std::move(headline)), message(std::move(message)),
      confirmText(std::move(confirmText)), viewMan(viewMan) {}

// A pane that is found is returned as it stands, so `zOrder` and the look set below apply only to
// a new one. The pane stays in the main pane after a box is done, and the next box finds it again
// by name.
AM_ViewControl* AM_View_BaseModalMessageBox::blockerPane(AM_ViewMan& viewMan, const char* name,
                                                         int32_t zOrder) {
    AM_ViewControl* root = viewMan.getRootControl();
    if (auto* found = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, name))) return found;
    AM_RootView* main = viewMan.getMainPane();
    if (main == nullptr) return nullptr;
    const AM_Rect bounds = main->getBounds();
    AM_ViewControl* blocker = viewMan.createControl("Pane", &bounds);
    if (blocker == nullptr) return nullptr;
    blocker->setAttributes(false, true, false);
    // Takes away the edit-mode bit alone and leaves the other edit flags as they were.
    blocker->setEditFlags(blocker->getEditFlags() & ~kEditMode);
    blocker->setName(name);
    blocker->setColour(viewMan.getColour("trans black"), 0);
    blocker->setProperty("hideOnInit", 0, "YES");
    blocker->setZOrder(zOrder);
    main->addChildControl(blocker, kAllLayers, false);
    blocker->setVisible(false, kAllLayers, false);
    return blocker;
}

// A box pane left from an earlier box is replaced by this box's own: it goes with its controls.
void AM_View_BaseModalMessageBox::removeEarlierBox() const {
    auto* earlier = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(blocker, kBoxName));
    if (earlier == nullptr) return;
    // Detached first, so that the blocker no longer lists the pane when it is deleted.
    earlier->detach();
    delete earlier;
}

// Sets `complete` to false on a miss and never back to true, so init can pass one flag through all
// its lookups and still log every missing control. The search starts at the root, not at the box.
AM_ViewControl* AM_View_BaseModalMessageBox::find(const char* name, bool& complete) const {
    auto* control = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan.getRootControl(), name));
    if (control == nullptr) {
        AM_STD::debugPrintf("Error! AM_View_BaseModalMessageBox::init can't find %s", name);
        complete = false;
    }
    return control;
}

void AM_View_BaseModalMessageBox::setLabelText(AM_ViewControl* label, const std::string& text) const {
    if (label != nullptr) label->setText(text.c_str());
}

bool AM_View_BaseModalMessageBox::init() {
    bool complete = true;
    blocker = blockerPane(viewMan);
    if (blocker != nullptr) {
        // Has to come before the script is read: the old controls can bear the same names as the
        // new ones, and find could then return a control of the old box.
        removeEarlierBox();
        viewMan.readSetupWithPlaceholder(layout.script.c_str(), false, kBlockerName);
    } else {
        AM_STD::debugPrintf("Error! AM_View_BaseModalMessageBox::init can't find %s", kBlockerName);
        complete = false;
    }
    box = find(kBoxName, complete);
    if (layout.withAbortButton) {
        abortButton = find("ModalMessageAbortButton", complete);
        abortLabel = find("ModalMessageAbortLabel", complete);
        // The text getters are virtual and are called here rather than in the constructor, where a
        // derived class's override would not yet be in effect.
        setLabelText(abortLabel, getAbortText());
    }
    confirmButton = find("ModalMessageConfirmButton", complete);
    if (layout.withDisagreeButton) {
        disagreeButton = find("ModalMessageDisagreeButton", complete);
        disagreeLabel = find("ModalMessageDisagreeLabel", complete);
        setLabelText(disagreeLabel, getDisagreeText());
    }
    if (layout.withAlternativeButton) {
        alternativeButton = find("ModalMessageAlternativeButton", complete);
        alternativeLabel = find("ModalMessageAlternativeLabel", complete);
        setLabelText(alternativeLabel, getAlternativeText());
    }
    confirmLabel = find("ModalMessageConfirmLabel", complete);
    setLabelText(confirmLabel, getConfirmText());
    headlineLabel = find("ModalMessageHeadlineLabel", complete);
    setLabelText(headlineLabel, getHeadline());
    messageLabel = find("ModalMessageMessageLabel", complete);
    if (messageLabel == nullptr) return false;
    // A label takes the message through setWholeText, which goes with the wholeTextHeight
    // measuring in fitToMessage. Any other control gets plain text, and fitToMessage then leaves
    // the box at its layout size.
    if (auto* label = dynamic_cast<AM_View_Label*>(messageLabel))
        label->setWholeText(getMessage());
    else
        setLabelText(messageLabel, getMessage());
    return complete;
}

// Relies on show having checked `blocker` and `box`. Example: a 400 x 200 box with a 60 high
// message in an 800 x 600 blocker may grow to 620 x 568, since 800 - 32 = 768 is above the 620
// limit and 600 - 32 = 568.
void AM_View_BaseModalMessageBox::fitToMessage() {
    auto* label = dynamic_cast<AM_View_Label*>(messageLabel);
    AM_Context* context = viewMan.getContext();
    if (label == nullptr || context == nullptr) return;
    const AM_Rect room = blocker->getBounds();
    const AM_Rect start = box->getBounds();
    const AM_Rect message = label->getBounds();
    // The layout's own size is the lower limit, so a small editor never shrinks the box. It also
    // keeps the upper bound of the clamp below from going negative.
    const float widest = std::max(start.width, std::min(kMaxBoxWidth, room.width - 2 * kBlockerMargin));
    const float highest = std::max(start.height, room.height - 2 * kBlockerMargin);
    float dw = 0;
    // Widens in steps of 40 and stops at the first width where the text fits. The last step is cut
    // to the room left: from 400 towards 620, `dw` runs 40, 80, 120, 160, 200, 220.
    while (label->wholeTextHeight(context, message.width + dw) > message.height && start.width + dw < widest)
        dw = std::min(dw + kWidthStep, widest - start.width);
    // The height the message would have in a box of full height: 60 + 568 - 200 = 428 in the
    // example.
    const float available = message.height + highest - start.height;
    // The font shrinks only when even that height is too small, by 1 at a time and not below 8:
    // 9.5, 8.5, 8.
    while (label->wholeTextHeight(context, message.width + dw) > available &&
           label->getFontSize() > kMinMessageFontSize)
        label->setFontSize(std::max(label->getFontSize() - 1, kMinMessageFontSize));
    // Measured again because the width and the font may have changed. A text 150 high in a place
    // of 60 gives a growth of 90; a text that fits gives 0.
    const float needed = label->wholeTextHeight(context, message.width + dw);
    growBox(dw, std::clamp(needed - message.height, 0.0f, highest - start.height));
}

void AM_View_BaseModalMessageBox::growBox(float dw, float dh) {
    if (dw <= 0 && dh <= 0) return;
    // A copy, because the loop resizes the message label itself while the other children are still
    // compared with its old bottom edge.
    const AM_Rect message = messageLabel->getBounds();
    for (AM_ViewControl* child = box->getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl()) {
        const AM_Rect& b = child->getBounds();
        if (child == messageLabel)
            child->setSize(b.width + dw, b.height + dh);
        else if (b.y >= message.y + message.height)
            child->moveBy(dw / 2, dh, false, false); // a button, with its label
        else
            child->setSize(b.width + dw, b.height); // the band and its headline
    }
    const AM_Rect& b = box->getBounds();
    box->setSize(b.width + dw, b.height + dh);
}

void AM_View_BaseModalMessageBox::show() {
    if (blocker == nullptr || box == nullptr) return;
    // Comes before the centring, which needs the final size: a 620 wide box in an 800 wide blocker
    // at x 0 goes to x = 400 - 310 = 90.
    fitToMessage();
    const AM_Rect& outer = blocker->getBounds();
    const AM_Rect& inner = box->getBounds();
    showControl(box);
    box->moveTo({outer.x + outer.width / 2 - inner.width / 2, outer.y + outer.height / 2 - inner.height / 2},
                false);
    for (AM_ViewControl* control : {confirmButton, confirmLabel, headlineLabel, messageLabel})
        showControl(control);
    if (layout.withAbortButton) {
        showControl(abortButton);
        showControl(abortLabel);
    }
    if (layout.withDisagreeButton) {
        showControl(disagreeLabel);
        showControl(disagreeButton);
    }
    if (layout.withAlternativeButton) {
        showControl(alternativeLabel);
        showControl(alternativeButton);
    }
    showControl(blocker);
    // A blocker found in the skin may have z-order 0 and is then not registered as an overlay.
    // hide makes the same test, so the two have to stay alike.
    if (blocker->getZOrder() != 0) {
        viewMan.addOverlay(blocker, false);
        viewMan.addOverlay(blocker, true);
    }
    viewMan.invalidateRect(outer);
}

void AM_View_BaseModalMessageBox::hide() {
    if (blocker == nullptr) return;
    blocker->setVisible(false, kAllLayers, false);
    if (blocker->getZOrder() != 0) viewMan.removeOverlay(blocker);
    // Repaints the whole area that the blocker covered, so the editor shows again in place of the
    // box.
    viewMan.invalidateRect(blocker->getBounds());
}

void AM_View_BaseModalMessageBox::close() {
    hide();
    finished = true;
}

// Only marks the box as finished; the blocker stays visible until hide or close runs.
void AM_View_BaseModalMessageBox::onAbortButtonClicked() {
    finished = true;
}

// ---- The notices

AM_View_SimpleMessageBox::AM_View_SimpleMessageBox(AM_ViewMan& viewMan, std::string headline,
                                                   std::string message)
    : AM_View_BaseModalMessageBox(std::move(headline), std::move(message), "OK", AM_MessageBoxLayouts::ok(),
                                  viewMan) {}

void AM_View_SimpleMessageBox::onConfirmButtonClicked() {
    setFinished();
    AM_STD::debugPrint("onConfirmButtonClicked");
}

void AM_View_SimpleMessageBox::onAbortButtonClicked() {
    setFinished();
    AM_STD::debugPrint("onAbortButtonClicked");
}

// Leaves the box open, unlike the other two handlers. The layout used here has a confirm button
// alone.
void AM_View_SimpleMessageBox::onDisagreeButtonClicked() {
    AM_STD::debugPrint("onDisagreeButtonClicked");
}

AM_View_BaseLatencyEmergencyMessageBox::AM_View_BaseLatencyEmergencyMessageBox(AM_ViewMan& viewMan)
    : AM_View_SimpleMessageBox(viewMan, "Base Latency Reset", kMessage) {}

namespace {

// A null name gives empty quotes. The name stands near the front, so with a very long one the
// advice at the end is lost first.
std::string wavetableMessage(const char* fileName) {
    const std::string full = "Wavetable file '" + std::string(fileName != nullptr ? fileName : "") +
                             "' could not be found in preset or wavetable directory. Maybe it was moved or "
                             "renamed.\nPlease check wavetable settings.";
    char buffer[AM_View_WavetableFileMissingMessageBox::kMessageBytes];
    AM_View_Text::copy(buffer, sizeof buffer, full.c_str());
    return buffer;
}

} // namespace

AM_View_WavetableFileMissingMessageBox::AM_View_WavetableFileMissingMessageBox(AM_ViewMan& viewMan,
                                                                               const char* fileName)
    : AM_View_SimpleMessageBox(viewMan, "File Missing", wavetableMessage(fileName)) {}

// ---- Questions

const MessageBoxLayout& AM_View_OptionsMessageBox::layoutFor(std::size_t count) {
    // No text at all still gives a box with a confirm button, and more than four texts use the
    // four-button layout, in line with the trimming in the constructor.
    if (count >= 4) return AM_MessageBoxLayouts::fourOptions();
    if (count == 3) return AM_MessageBoxLayouts::threeOptions();
    return count == 2 ? AM_MessageBoxLayouts::cancel() : AM_MessageBoxLayouts::ok();
}

// The base is initialised before `options`, so `texts` is read for the confirm text and the count
// before it is moved away.
AM_View_OptionsMessageBox::AM_View_OptionsMessageBox(AM_ViewMan& viewMan, std::string headline,
                                                     std::string message, std::vector<std::string> texts,
                                                     Answer answer)
    : AM_View_BaseModalMessageBox(std::move(headline), std::move(message), texts.empty() ? "OK" : texts[0],
                                  layoutFor(texts.size()), viewMan),
      options(std::move(texts)), answer(std::move(answer)) {
    // The abort text is `options.back()` and its answer is the last index, so the list must not be
    // empty and must not exceed the buttons. With six texts left in, abort would show the sixth
    // and answer 5; trimmed, it shows the fourth and answers 3.
    if (options.empty()) options.push_back("OK");
    if (options.size() > kMaxOptions) options.resize(kMaxOptions);
}

void AM_View_OptionsMessageBox::reply(int32_t index) {
    setFinished();
    if (!answer) return;
    // Answered once: a second click before the box goes finds no one waiting.
    Answer waiting = std::move(answer);
    // A moved-from std::function is not guaranteed to be empty, so it is cleared by hand for the
    // test above to work.
    answer = nullptr;
    // The last step, called through the local copy, so the callback may come back into this box
    // without being called twice.
    waiting(index);
}
