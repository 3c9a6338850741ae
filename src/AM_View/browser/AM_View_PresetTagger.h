#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"

class ModulePresetList;
namespace AM_Tags {
class Description;
struct TagGroup;
} // namespace AM_Tags

// The control of type "PresetTagger": a grid of tag cells for one group of the tag catalogue of the list
// "Presets", in which the user switches the current preset's tags on and off. Its port shows one of the
// core's meta texts ("MetaCat", "MetaF", "MetaCha"), which chooses the group ("Categories", "Features",
// "Character") and whose tag names are the cells that are on. A click changes the tag in the database
// through the list, whose notification then brings the port's text back in step.
//
// Layouts: a group whose tags lie in sub-groups shows two columns when the catalogue displays groups (the
// sub-groups on the left, standing for themselves by their first tag; the chosen one's other tags on the
// right, with an arrow between); otherwise its sub-groups' tags one after the other in as many columns as
// they need (flat). The pair group ("Character", whose even and odd tags exclude each other) shows two
// columns; any other group one column per "Rows" cells.
//
// The group is kept by its ID and looked up in the list's catalogue on every use, so a catalogue that went
// away with its database is never touched: without the list or its database the tagger draws nothing and a
// click only redraws.
//
// Threads: [GUI thread] for everything.
class AM_View_PresetTagger : public AM_FontControl {
public:
    static constexpr const char* kListName = "Presets";
    static constexpr const char* kRefusedTitle = "Tag could not be set.";
    static constexpr const char* kRefusedText = "Preset exceeded maximum number of category tags.";

    // Shows "Categories" when the list and its database exist by now.
    AM_View_PresetTagger(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_PresetTagger() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "PresetTagger"; }

    // Chooses the shown group by its exact name; an empty name (or one the catalogue lacks) shows none.
    // Nothing changes without the list or its database. Two-level mode may raise "Rows" to fit.
    virtual void setTagGroup(const std::string& name);

    // "MetaCat", "MetaF" or "MetaCha" on port 0 chooses the group; then the base connects, and the
    // parameter's current text sets the cells.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Port 0: the tags the text names (unknown names skipped) are the cells that are on.
    void setParameterValue(int32_t port, const float* value) override;
    // Switches the tag under the point (see the .cpp for the rules of each layout); redraws, never tracks.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // The second press of a double click switches again, as a press does.
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void draw(AM_Context* context) override;
    // Shown, the cells follow the parameter's current text; a two-level tagger tells the editor
    // (kMessageTaggerShown).
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    // The list "Presets" naming its current preset (after a load, or a preset the host chose): a shown
    // tagger's cells follow the parameter's text, which the engine changed without telling the editor.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // The font control's properties, then "ArrowWidth" and "Rows".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // ---- What the grid shows, for the editor's tests and benchmarks
    // The shown group in the current catalogue, null without one.
    const AM_Tags::TagGroup* shownGroup() const;
    const std::vector<int64_t>& getSelectedTags() const { return selectedTags; }
    bool isTwoLevel() const { return twoLevel; }
    int32_t getExpandedSubGroup() const { return expandedSubGroup; }
    int32_t getRows() const { return rows; }
    // The left column's items (flat: all sub-groups' tags), and the right column's (two-level, with a
    // sub-group expanded): their tag IDs (-1 for a sub-group without tags) and texts.
    struct Item {
        int64_t tag = -1;
        std::string text;
    };
    std::vector<Item> leftItems() const;
    std::vector<Item> rightItems() const;
    // The cell of item `index` of column `column` (0 left, 1 right; only two-level mode has a right one),
    // in the control's coordinates, on a 1/20-pixel grid.
    AM_Rect cellRect(int32_t column, int32_t index) const;

private:
    ModulePresetList* presetList() const;
    // Sets the cells from the connected parameter's text as the engine holds it now.
    void readEngineText();
    // The catalogue of the list's database; null without either.
    const AM_Tags::Description* catalogue() const;
    // The item of the left column whose cell holds the point, -1 for none; likewise the right column.
    int32_t leftItemAt(AM_Point point, const std::vector<Item>& items) const;
    int32_t rightItemAt(AM_Point point, const std::vector<Item>& items) const;
    int32_t columnCount(const AM_Tags::Description& tags, const AM_Tags::TagGroup& group) const;
    // Whether any tag of the left item's sub-group is on (the item itself counts).
    bool subGroupIsOn(const AM_Tags::Description& tags, const AM_Tags::TagGroup& group, int32_t item) const;
    // With no sub-group expanded, the first one that is on becomes the expanded one.
    void expandFirstOn();
    void clickLeft(ModulePresetList& list, const AM_Tags::Description& tags, const AM_Tags::TagGroup& group,
                   int32_t item, int64_t tag);
    void switchOn(ModulePresetList& list, const AM_Tags::Description& tags, const AM_Tags::TagGroup& group,
                  int32_t item, int64_t tag);
    void switchOff(ModulePresetList& list, const AM_Tags::Description& tags, const AM_Tags::TagGroup& group,
                   int32_t item, int64_t tag);
    void clickRight(ModulePresetList& list, const AM_Tags::TagGroup& subGroup, int64_t tag);
    // The tags of the left item's sub-group after its first (its own) that are on, taken out of the cells.
    std::vector<int64_t> takeOutSpecificTags(const AM_Tags::Description& tags, const AM_Tags::TagGroup& group,
                                             int32_t item);

    bool isOn(int64_t tag) const;
    void putIn(int64_t tag);
    void takeOut(int64_t tag);
    // Adds the tag to the current preset (cells only without one); a refusal switches the cell back off
    // and tells the user.
    void addToPreset(ModulePresetList& list, int64_t tag);
    void removeFromPreset(ModulePresetList& list, int64_t tag, bool update);
    void drawCell(AM_Context* context, const AM_Rect& cell, const std::string& text, bool on) const;
    void drawArrow(AM_Context* context) const;
    AM_Colour* colourOr(int32_t slot, AM_Colour* fallback) const;

    float arrowWidth = 20;
    int32_t rows = 10;
    std::vector<int64_t> selectedTags;
    std::vector<int64_t> flatTags;
    std::optional<int64_t> groupId;
    bool twoLevel = false;
    int32_t expandedSubGroup = -1;
};
