#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/Controls/values/View_AbstractButtonActionProvider.h"
#include "AM_View/Controls/values/View_ButtonAction.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AudioModulesFrame/base/AM_DragDrop.h"

namespace AM_FileArchive {
class Progress;
}
class ModulePresetList;

// The editor's status panel (control type "InfoDisplay"). It shows, by priority: the progress of a running
// sound-set task; a short text while something is dragged over it; the parameter or control the user
// touches (an information record of the view manager: module or control, name and value, the value large
// when short); and, when nothing happens, the current preset's name in large type with the version mode.
// Its popup loads a preset of the list "Presets", resets the plug-in to its initial state and picks the
// host channel layout; a preset file dropped on it loads. It offers the button actions "init plugin
// state" and "init plugin state confirm". An idle panel repaints nothing. [GUI thread] for everything.
class AM_View_InfoDisplay : public AM_FontControl,
                            public View_AbstractButtonActionProvider,
                            public AM_DragDrop::Receiver {
public:
    // Ticks: an accepted record shows this long; after a preset name, parameter records wait this long.
    static constexpr int32_t kInfoTicks = 100;
    static constexpr int32_t kHoldTicks = 10;
    static constexpr int32_t kModeRefreshTicks = 50;
    // A finished progress stays this many seconds.
    static constexpr double kProgressLingerSeconds = 6.0;
    // Value texts up to this length show large.
    static constexpr std::size_t kLargeValueLength = 13;
    // Popup commands (low 16 bits 5) by their upper 16 bits.
    static constexpr int32_t kCommandPopup = 5;
    static constexpr int32_t kCommandMode = 23;
    static constexpr int32_t kCommandController = 25;
    static constexpr int32_t kPopupPreset = 2;
    static constexpr int32_t kPopupChannelLayout = 200;
    static constexpr int32_t kPopupSurround = 300;
    static constexpr int32_t kPopupInit = 400;
    // Edit-menu commands (low 16 bits 5).
    static constexpr int32_t kEditParameterInfo = 1;
    static constexpr int32_t kEditEditInfo = 2;
    static constexpr int32_t kEditChannelInfo = 100;
    // The preset entries the popup's menu table holds beside the separator and "init" that follow them; a
    // longer list shows one entry fewer and ends in a disabled "…".
    static constexpr int32_t kMaxPopupPresets = AM_MenuTable::kMaxItems - 1 - 2;
    static constexpr const char* kActionInit = "init plugin state";
    static constexpr const char* kActionInitConfirm = "init plugin state confirm";

    // Seconds on a steady clock; tests drive their own.
    using Clock = std::function<double()>;

    AM_View_InfoDisplay(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_InfoDisplay() override;
    // The registered creator: the control with its two button actions.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "InfoDisplay"; }
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    void timer() override;
    // Quiet while nothing counts down and no progress runs (the look at the mode waits for the next tick).
    bool isTimerQuiet() const override;
    void draw(AM_Context* context) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    bool hoverEnter(AM_Point point, AM_Point previous) override;
    AM_ViewControl* resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                               AM_ViewControl* later) override;
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;

    // "bigFontScale", "topOffset", "bottomOffset", "bigOffset" after the font control's.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // "infodisplaytype" (the info-kind mask, hexadecimal) and "channel" (present: the channel menu is on).
    void setProperty(const char* name, int32_t id, const char* text) override;
    void outputProperties(std::FILE* file) override;

    // ---- View_AbstractButtonActionProvider
    void getButtonActions(std::vector<View_ButtonAction*>& list) override;
    const char* getProviderName() override { return getName(); }
    const char* getProviderTypeName() override { return getTypeName(); }
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }

    // ---- AM_DragDrop::Receiver: one preset file loads ("Load Preset"), or with Ctrl over a file folder is
    // copied into it first ("Load & Copy to %1"); anything else is "Not Allowed".
    AM_DragDrop::DropAction dragOver(AM_DragDrop::Session& session) override;
    bool drop(AM_DragDrop::Session& session) override;

    // Resets the plug-in to its initial state as one undo step: "PFile" "....h2p", "PFold" "/", the init
    // patch (with the instance name as its author), "SET_PLUGIN_INIT_STATE" to the engine; the list
    // "Presets" keeps its folder and selection.
    void initPluginState();
    // The patch text of the initial state; `instanceName` (may be empty) becomes its escaped author.
    static std::string buildInitPatchText(const std::string& instanceName);

    void setClock(Clock newClock) { clock = std::move(newClock); }

    // What the panel shows now, for tests: 0 progress, 1 drag text, 2 idle, 3 an information record.
    enum class View : int32_t { progress, dragText, idle, infoRecord };
    View getView() const;
    uint32_t getInfoKindMask() const { return infoKindMask; }
    int32_t getCurrentInfoKind() const { return currentInfoKind; }
    const std::string& getPresetName() const { return presetName; }
    bool isChannelMenuOn() const { return channelMenu; }
    // Whether the value text is drawn on the big line (the last paint).
    bool isValueLarge() const { return valueLarge; }
    // The texts of the last paint, top line first.
    const std::vector<std::string>& getDrawnTexts() const { return drawnTexts; }
    // The paths behind the preset entries of the last popup.
    const std::vector<std::string>& getPopupPaths() const { return popupPaths; }

private:
    class InitAction;
    struct ProgressState {
        std::shared_ptr<AM_FileArchive::Progress> source;
        std::string message;
        float percent = 0;
        int currentItem = 0;
        int itemCount = 0;
        bool finished = false;
        double finishedAt = 0;
    };

    // ---- Drawing (AM_View_InfoDisplay.cpp)
    void drawProgress(AM_Context* context, const AM_Rect& area);
    void drawIdle(AM_Context* context, const AM_Rect& area);
    void drawInfoRecord(AM_Context* context, const AM_Rect& area);
    void drawPresetName(AM_Context* context, const AM_Rect& area);
    void drawLine(AM_Context* context, const std::string& text, AM_Rect rect, int32_t alignment, bool centre);
    AM_Rect lineRect(const AM_Rect& area, float offset) const;
    void setTextColour(AM_Context* context, float brightness, float alphaFactor) const;
    std::string recordSourceName(int32_t kind, const void* source) const;
    void tickProgress();
    void readMode();
    void acceptInfoRecord(int32_t kind);
    void presetNameArrived(const char* name);

    // ---- Popup, commands, the initial state and drops (AM_View_InfoDisplay_Menu.cpp)
    void openPopup(AM_Point point, uint32_t modifiers);
    void addControllerMenu(uint32_t modifiers);
    void addPresetItems(ModulePresetList& list);
    void addChannelItems();
    void addModeItems();
    bool performPopupCommand(int32_t command);
    void setCoreValue(const char* name, float value);
    void loadRememberedPreset(std::size_t index);
    ModulePresetList* presetList() const;

    std::string presetName;
    bool presetNameChanged = true;
    std::string productText[2];
    int32_t holdCountdown = kHoldTicks;
    uint32_t infoKindMask = 0xffff;
    int32_t currentInfoKind = 1;
    int32_t infoCountdown = kHoldTicks;
    bool channelMenu = false;
    int32_t modeCount = 0;
    int32_t currentMode = 0;
    int32_t modeRefreshCountdown = 0;
    std::vector<std::string> modeTexts;
    std::vector<std::string> controllerTexts[2];
    float bigFontScale = 2.4f;
    float topOffset = 0.05f;
    float bottomOffset = 0.5f;
    float bigOffset = -0.1f;
    float fittedNameSize = 0;
    int32_t nameVAlignment = 0;
    // What the fitted name size was computed for: the name changes, the width or the GUI scale.
    float fittedForWidth = 0;
    float fittedForScale = 0;
    std::string dragText;
    ProgressState progress;
    std::vector<std::string> popupPaths;
    std::vector<std::unique_ptr<View_ButtonAction>> actions;
    Clock clock;
    bool valueLarge = false;
    std::vector<std::string> drawnTexts;
};
