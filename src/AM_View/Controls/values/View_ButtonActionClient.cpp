/*
 * Keeps the list of actions a button runs, and writes it to and restores it from setup lines. Two
 * parallel vectors hold each action and the control behind its provider, so they must change
 * together, index for index. The actions are held as plain pointers, so a control's entries have
 * to be dropped before its actions are destroyed. Restoring finds the provider by name under the
 * host's root control, which must therefore already contain it.
 */
#include "AM_View/Controls/values/View_ButtonActionClient.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "AM_View/Controls/values/View_AbstractButtonActionProvider.h"
#include "AM_View/Controls/values/View_ButtonAction.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr const char* kDelimiter = "->";
// The most characters taken from a setup line for each of the two names; the rest is cut off.
constexpr std::size_t kNameLimit = 30;

} // namespace

void View_ButtonActionClient::addButtonAction(View_ButtonAction* action) {
    actions.push_back(action);
    // Resolved while the action is alive, so that dropActionsOf can later compare pointers without
    // touching the action. A provider that is not an AM_ViewControl is stored as null.
    owners.push_back(dynamic_cast<const AM_ViewControl*>(action->getProvider()));
}

void View_ButtonActionClient::toggleButtonAction(View_ButtonAction* action) {
    const auto found = std::find(actions.begin(), actions.end(), action);
    if (found == actions.end()) {
        addButtonAction(action);
        return;
    }
    // The owner goes first because its index is computed from the iterator, which erasing from
    // actions would invalidate.
    owners.erase(owners.begin() + (found - actions.begin()));
    actions.erase(found);
}

void View_ButtonActionClient::dropActionsOf(const AM_ViewControl* control) {
    // Runs from the back, so an erase shifts only entries that were already checked.
    for (std::size_t i = actions.size(); i-- > 0;) {
        if (owners[i] != control) continue;
        actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(i));
        owners.erase(owners.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool View_ButtonActionClient::hasButtonAction(const View_ButtonAction* action) const {
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

void View_ButtonActionClient::performButtonActions() {
    // A copy: an action may change the list of the button it runs for.
    const std::vector<View_ButtonAction*> running = actions;
    for (View_ButtonAction* action : running)
        action->perform(this);
}

void View_ButtonActionClient::writeButtonActionProperties(std::FILE* file) {
    if (file == nullptr) return;
    for (View_ButtonAction* action : actions) {
        View_AbstractButtonActionProvider* provider = action->getProvider();
        const std::string providerName =
            provider != nullptr && provider->getProviderName() != nullptr ? provider->getProviderName() : "";
        // Reading splits at the first "->", so provider "a->b" with action "c" would come back as
        // "a" and "b->c"; such an entry is reported and left out.
        if (providerName.find(kDelimiter) != std::string::npos ||
            action->getActionName().find(kDelimiter) != std::string::npos) {
            AM_STD::debugPrint(
                "ERROR! And the lord said: You shall not use \"->\" in your action or control names "
                "for that will be see as a separator in the script file! Now go forth and multiply..");
            AM_STD::debugPrintf("provider: %s", providerName.c_str());
            AM_STD::debugPrintf("provider: %s", action->getActionName().c_str());
            continue;
        }
        std::fprintf(file, "\nPROPERTY control='%s' name='buttonAction' id='0' value='%s->%s'",
                     getClientName(), providerName.c_str(), action->getActionName().c_str());
    }
}

void View_ButtonActionClient::setButtonActionProperty(const char* name, const char* value,
                                                      AM_ViewControlHost* host) {
    if (name == nullptr || value == nullptr || std::strcmp(name, "buttonAction") != 0) return;
    const char* delimiter = std::strstr(value, kDelimiter);
    if (delimiter == nullptr) {
        AM_STD::debugPrintf(
            "View_ButtonActionClient::setButtonActionProperty no delimiter '->' found, will ignore: %s",
            value);
        return;
    }
    // For "Table->next Page" the delimiter is at offset 5, giving "Table" here and "next Page"
    // from two characters further on.
    const std::string providerName(
        value, std::min<std::size_t>(static_cast<std::size_t>(delimiter - value), kNameLimit));
    const std::string actionName = std::string(delimiter + 2).substr(0, kNameLimit);
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    auto* control = dynamic_cast<AM_ViewControl*>(
        root != nullptr ? AM_GuiObject::findByName(root, providerName.c_str()) : nullptr);
    if (control == nullptr) {
        AM_STD::debugPrintf("Okay.. provider control with name %s totally not found..", providerName.c_str());
        return;
    }
    View_AbstractButtonActionProvider* provider = control->getButtonActionProvider();
    if (provider == nullptr) return;
    std::vector<View_ButtonAction*> offered;
    provider->getButtonActions(offered);
    for (View_ButtonAction* action : offered) {
        // The comparison is exact and the loop does not stop at a match, so several offered
        // actions with the same name are all added.
        if (action->getActionName() != actionName) continue;
        addButtonAction(action);
        AM_STD::debugPrint("yo, action found");
    }
}
