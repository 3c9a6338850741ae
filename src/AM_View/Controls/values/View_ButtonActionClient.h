#pragma once

#include <cstdio>
#include <vector>

class AM_ViewControl;
class AM_ViewControlHost;
class View_ButtonAction;

// The button's side of the button actions: the actions it performs on every click (in the order added;
// the providers own them), written to and read from setup lines "buttonAction" as the provider's name and
// the action's name joined by "->". [GUI thread]
class View_ButtonActionClient {
public:
    virtual ~View_ButtonActionClient() = default;
    virtual const char* getClientName() = 0;
    // Also notes the control that offers `action`, so that its actions go with it (dropActionsOf).
    virtual void addButtonAction(View_ButtonAction* action);
    // Adds `action` when it is not in the list, else removes it.
    void toggleButtonAction(View_ButtonAction* action);
    bool hasButtonAction(const View_ButtonAction* action) const;
    const std::vector<View_ButtonAction*>& getButtonActions() const { return actions; }
    // Forgets the actions `control` offered: it is going, and its actions with it.
    void dropActionsOf(const AM_ViewControl* control);
    // Performs every action of the list, in order, for this button.
    void performButtonActions();

    // One "buttonAction" line per action; names holding "->" are left out with a log line.
    void writeButtonActionProperties(std::FILE* file);
    // "buttonAction" with "provider->action": the actions of that name of the control named `provider`
    // under `host`'s root are added. Anything else is ignored with a log line.
    void setButtonActionProperty(const char* name, const char* value, AM_ViewControlHost* host);

private:
    std::vector<View_ButtonAction*> actions;
    // The control that offered each action, by position in `actions`.
    std::vector<const AM_ViewControl*> owners;
};
