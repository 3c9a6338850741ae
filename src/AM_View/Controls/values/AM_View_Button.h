#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AM_View/Controls/panes/AM_View_MenuDelegate.h"
#include "AM_View/Controls/values/View_ButtonActionClient.h"
#include "AM_View/base/AM_ViewControl.h"

class AM_View_Pane;
class View_ButtonAction;

// Four-character command codes a button can run on a click.
constexpr int32_t kCommandOpenLink = 0x5F6C6E6B; // '_lnk': opens the button's on text as a link address
constexpr int32_t kCommandWebsite = 0x5F776562;  // '_web': the links menu (the maker's pages, the documents)

// The control of type "Button On-Off": one stepped parameter shown as an on/off button. A click toggles the
// parameter between its minimum and the button's on value (a "Mirror Value" parameter gets the same value
// first). A momentary ("PushOnly") button returns to the minimum after release, but not before three ticks.
// A button can run one of the view manager's commands on each click and show whether a pane of the editor
// is visible (its client pane). A '_web' button opens the links menu: the maker's pages, the user guide and
// the documentation folder, and "Install Soundset...". A press outside edit mode also shows the menu the
// engine left pending on the "Context Menu" port.
//
// Buttons form exclusive groups: a follower (its "master" names another button) sets the master's
// parameter to its own on value when clicked and shows itself on while the master's value equals it; the
// master tells its followers every value (message 46). A button can also perform the actions other
// controls offer (button actions) on every click.
//
// Threads: [GUI thread] for everything but setParameterValue, which the host's automation may call (it
// only stores the value and asks for redraws).
class AM_View_Button : public AM_ViewControl, public View_ButtonActionClient {
public:
    // Ticks a momentary button stays pressed at least.
    static constexpr int32_t kPushTicks = 3;
    static constexpr int32_t kTextBytes = 128;

    AM_View_Button(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_Button() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Button On-Off"; }
    // A button's parameters are learned and unlearned together.
    bool learnsParametersTogether() const override { return true; }
    // For code that makes buttons itself: both texts, the command and the momentary mode.
    void setAction(int32_t newActionId, const char* text, bool newPushOnly);
    // The size of the button's text (9 unless set).
    void setFontSize(float size) { fontSize = size; }
    // Shows whether `pane` is visible (null: none).
    void setClientPane(AM_ViewControl* pane);
    void redrawClientPane();
    // Writes the parameter's name and value text into the information record 0 and publishes it.
    void postParameterInfo();

    float getButtonValue() const { return value; }
    // Shows the button on (its on value) or off (its minimum) without telling its parameter, as the code
    // that owns a button without a parameter does; redraws on a change.
    void setShownOn(bool on);
    float getOnValue() const { return onValue; }
    bool isOn() const { return value == onValue; }
    bool isPushOnly() const { return pushOnly; }
    bool isGroupMaster() const { return isMaster; }
    AM_View_Button* getMaster() const { return master; }
    // Makes this button a follower of `newMaster` (null: none).
    void setMaster(AM_View_Button* newMaster) { master = newMaster; }
    // The owner's menu delegate, asked first on every press (null: none). The owner removes it before it
    // goes.
    void setMenuDelegate(AM_View_MenuDelegate* delegate) { menuDelegate = delegate; }
    AM_View_MenuDelegate* getMenuDelegate() const { return menuDelegate; }
    const char* getClientName() override { return getName(); }
    int32_t getActionId() const { return actionId; }

    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Port 0 takes the parameter's range, default and value texts.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Port 0 only: the value shown.
    void setParameterValue(int32_t port, const float* value) override;
    // The menu delegate first: a press it handled does nothing else. A secondary click opens the MIDI-learn
    // menu of the button's parameter and changes nothing.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // Shows the parameter's information; false for parameters without hover value (flag 0x100).
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    void timer() override;
    void draw(AM_Context* context) override;
    // The base's items, then "Push Only", "Attach Pane" (every pane of the tree), the view manager's command
    // list (the chosen one becomes the button's command), "Button Actions" and "Value To String".
    void buildEditMenu(AM_Point point, bool open) override;
    // The edit menu's items, and the links menu's (context 0, tag 5, indexes 616 to 623).
    bool performMenuCommand(int32_t a, int32_t b, int32_t c, const AM_MenuEntry* entry) override;

    // The user guide in the documentation folder `folder`: "<product> user guide.pdf" when it exists, else
    // the one entry whose name contains "user guide.pdf" (none when two do). [GUI thread] Reads the disk.
    static std::optional<std::filesystem::path> findUserGuide(const std::filesystem::path& folder,
                                                              const std::string& product);

    // "isMaster" and "onValue".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then "clientpane", "master", "ActionID", "PushOnly" and the "buttonAction" lines.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

private:
    // Drops every reference to a control that goes (message 38): the client pane, the master, its actions.
    void forgetControl(const AM_Object* going);
    bool openMidiLearnMenu(AM_Point point);
    // The links menu of a '_web' button.
    bool openLinksMenu(AM_Point point);
    bool performLinksCommand(int32_t index, const AM_MenuEntry& entry);
    bool performEditCommand(int32_t index, const AM_MenuEntry& entry);
    // The documentation folder of this plug-in, when it exists, and the user guide in it.
    std::optional<std::filesystem::path> documentationFolder();
    std::optional<std::filesystem::path> userGuide();
    // The actions the "Button Actions" submenu offers: those of every other provider of the tree, depth
    // first, each name once per provider (once per type for actions named by their type).
    std::vector<View_ButtonAction*> offeredActions();
    void addButtonActionsMenu(int32_t parent);
    // Shows the menu the engine left pending on port 2, once.
    void showPendingMenu(AM_Point point);
    // `pane` becomes the client pane, which then shows whether the button made it visible.
    void attachClientPane(AM_ViewControl* pane);
    void release();
    void runCommand(int32_t code, const char* argument);
    // Shows or hides the client pane as its button's click asks, and tells the controls its layer.
    void showClientPane(bool on);
    bool clientPaneVisible() const;
    void announceGroupValue(AM_View_Button* sender, float shown);
    AM_ViewControl* findControl(const char* name);

    float minValue = 0;
    float maxValue = 1;
    float defaultValue = 0;
    float value = 0;
    float onValue = 1;
    char offText[kTextBytes] = "Off";
    char onText[kTextBytes] = "On";
    int32_t textAlignment = 1;
    int32_t textVAlignment = 1;
    float fontSize = 9;
    float textVOffset = -2;
    bool pushOnly = false;
    int32_t actionId = 0;
    AM_ViewControl* clientPane = nullptr;
    bool isMaster = false;
    AM_View_Button* master = nullptr;
    int32_t pushCounter = 0;
    bool clientPaneShown = false;
    std::vector<AM_Name32> valueNames;
    AM_View_MenuDelegate* menuDelegate = nullptr;
};
