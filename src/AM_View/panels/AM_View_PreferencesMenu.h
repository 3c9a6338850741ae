#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"

class AM_PreferencesView;
struct AM_PreferenceEntry;

// The editor's preferences page (control type "PreferencesMenu"): a scrolling list of collapsible groups,
// each a header row followed by one row per preference with its name and a value box. A click on a value
// box offers the preference's values; the choice is stored in the product's shared preferences (every
// editor's page shows it) and, for the interface size, the skin, the graphics gamma and the patch cables'
// look, applied at once. How records are grouped, named and hidden comes from the skin's setup lines. The
// groups are built from the records each time the page is shown. [GUI thread] for everything.
class AM_View_PreferencesMenu : public AM_FontControl {
public:
    static constexpr int32_t kCommandChoose = 5 | (1 << 16);
    static constexpr std::size_t kTextLimit = 31;
    static constexpr const char* kInfoLabelName = "PreferencesMenuInfo";
    static constexpr const char* kBaseLatencyNote =
        "* We recommend leaving the 'Base Latency' setting at '16 samples' unless your host supports regular "
        "buffer sizes. Setting 'Base Latency' to 'off' may cause audio distortion.";

    // A record as the page refers to it: records belong to the shared preferences, which the page finds
    // again by these three each time it uses one.
    struct RecordKey {
        std::string group;
        std::string key;
        int32_t id = 0;
        bool operator==(const RecordKey&) const = default;
    };
    struct Group {
        std::string title;
        std::vector<std::string> groupNames;
        std::vector<RecordKey> records;
        bool expanded = true;
        AM_Rect expandButton{};
    };

    AM_View_PreferencesMenu(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_PreferencesMenu() override;
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "PreferencesMenu"; }

    // Shown: the groups are built again from the records and the preset browser's overlays hide; hidden:
    // they come back.
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    void draw(AM_Context* context) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void mouseWheel(int32_t kind, float delta) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;

    // The 22 layout records after the font control's.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The list properties ("AddToGroup", "PreferenceDisplayName", "ValueDisplayName",
    // "AddToGroupIgnoreList", "AddToPreferenceIgnoreList"), the alignments (above 2 taken as 2) and the
    // display-text settings; every other property lays the page out again.
    void setProperty(const char* name, int32_t id, const char* text) override;
    void outputProperties(std::FILE* file) override;

    // Builds the groups from the shared records now (showing the page does).
    void buildGroups();
    // The text shown for `key`'s `value`: the value display name of that key, else of "All", else the value.
    std::string valueDisplayName(const std::string& key, const std::string& value) const;
    // The name shown for `key`: its display name, else the key.
    std::string preferenceDisplayName(const std::string& key) const;
    const std::vector<Group>& getGroups() const { return groups; }
    std::vector<Group>& getGroups() { return groups; }
    // Scroll offset in pixels (never above 0), content and visible heights.
    float getScrollOffset() const { return scrollOffset; }
    float contentHeight() const;
    float visibleHeight() const { return getBounds().height - 2; }
    // The thumb's offset in the track and its height, for the content and the track's height.
    struct Thumb {
        float offset = 0;
        float height = 0;
    };
    Thumb thumbOf(float trackHeight) const;
    int32_t getNameTextAlignment() const { return nameTextAlignment; }
    // The value boxes of the last paint.
    struct ValueBox {
        AM_Rect rect;
        RecordKey record;
    };
    const std::vector<ValueBox>& getValueBoxes() const { return valueBoxes; }
    // Opens the value popup of `record` as a click on its box does (its record is remembered).
    void openValuePopup(const RecordKey& record);
    // Carries out the choice of `value` for the remembered record.
    void chooseValue(const std::string& value);

private:
    struct DisplayName {
        std::string key;
        std::string label;
    };
    struct ValueName {
        std::string key;
        std::string value;
        std::string label;
    };
    struct ConfiguredGroup {
        std::string title;
        std::vector<std::string> groupNames;
    };

    AM_PreferencesView* preferences() const;
    AM_PreferenceEntry* find(const RecordKey& record) const;
    void addToGroup(const std::string& text);
    void relayout();
    float rowPitch() const;
    AM_Rect trackRect() const;
    void clampScroll();
    void scrollBy(float pixels);
    void drawGroups(AM_Context* context, const AM_Rect& list);
    void drawScrollbar(AM_Context* context);
    void storeChoice(const AM_PreferenceEntry& record, const std::string& value);
    void hideBrowserOverlays(bool hide);

    std::vector<ConfiguredGroup> configured;
    std::vector<Group> groups;
    std::vector<DisplayName> displayNames;
    std::vector<ValueName> valueNames;
    std::vector<std::string> groupIgnoreList;
    std::vector<std::string> preferenceIgnoreList;
    std::vector<ValueBox> valueBoxes;
    std::vector<AM_ViewControl*> hiddenOverlays;
    RecordKey edited;
    bool hasEdited = false;
    float scrollOffset = 0;
    bool thumbDrag = false;
    float grabOffset = 0;
    float dragStartOffset = 0;
    float dragTravel = 0;

    float headerWidth = 200;
    float headerFontSize = 10;
    int32_t padding = 1;
    int32_t headerTextVOffset = 0;
    int32_t nameTextAlignment = 0;
    int32_t headerTextAlignment = 0;
    int32_t valueTextAlignment = 0;
    float rowHeightFactor = 1.2f;
    float propertyNameOffsetX = 10;
    float valueWidth = 100;
    float propertyNameWidth = 100;
    float scrollbarOffsetX = 0;
    float scrollbarWidth = 15;
    float expandButtonSizeFactor = 1;
    float scrollSpeed = 10;
    bool showExpandButtons = false;
    float underscoreLength = 0;
    float underscoreOffsetY = 0;
    float underscoreWidth = 2;
    float displayTextSize = 0;
    // One value for every preferences page of the process.
    static float headerHeight;
    static float gapYRow;
    static float gapXColumn;
};
