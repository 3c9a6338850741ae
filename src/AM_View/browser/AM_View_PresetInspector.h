#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/panes/AM_View_MenuDelegate.h"
#include "AM_View/Controls/values/buttons/AM_StateButton.h"
#include "AM_View/browser/AM_TagView.h"

namespace AM_Presets {
struct PresetMeta;
}
namespace AM_Tags {
class Description;
struct TagGroup;
} // namespace AM_Tags

// The control of type "PresetInspector": the loaded preset of the list "Presets" as rows of a tag view
// (name, path, bank, author, description and usage) and its tags in three sections ("Categories",
// "Features", "Character"). A right press on a tag or on a tag section's header opens the tag menu, which
// removes and sets tags of the current preset and makes a search of its tags.
//
// Its nine text ports take the core's meta texts; any value arriving marks a refresh, and the work of
// messages and menus is done in the next layout pass. Nothing outside the pass keeps a button: the menu's
// actions and the pending write-back hold tag IDs, so a rebuild in between leaves nothing dangling.
//
// Threads: [GUI thread] for everything.
class AM_View_PresetInspector : public AM_TagView, public AM_View_MouseDelegate, public AM_View_MenuDelegate {
public:
    enum Port : int32_t {
        kPortName = 0,
        kPortPath,
        kPortAuthor,
        kPortDescription,
        kPortUsage,
        kPortCategory,
        kPortFeatures,
        kPortCharacter,
        kPortBank,
        kPortCount
    };
    // The text input whose end renames the current preset.
    static constexpr int32_t kInputRename = 4;
    static constexpr const char* kMultipleSelection = "[Multiple Selection]";
    static constexpr const char* kLoaded = "[Loaded]";

    // A tag of the shown preset: its tag and its section's group, also in its user data ("TagID",
    // "TagGroupID").
    class TagButton : public AM_StateButton::Control {
    public:
        TagButton(AM_ViewControlHost* host, int64_t tag, int64_t group, float height);
        const int64_t tagId;
        const int64_t groupId;
    };

    AM_View_PresetInspector(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_PresetInspector() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "PresetInspector"; }

    // 45 (visibility changed), 70 and 126 of the list: a rebuild in the next pass; 118: the Categories
    // section follows the list's tag inspector switch at once; 67: the end of the rename input.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Any of the nine ports: a refresh in the next pass (and no pending write-back).
    void setParameterValue(int32_t port, const float* value) override;
    // The frame's records, "content font size", then the resize records.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void collectTopmost(std::vector<AM_ViewControl*>&, int32_t) override {}
    // A pending rebuild (with a valid context) first, else a pending refresh or write-back.
    void layoutPass() override;

    // The tag buttons' presses do nothing (the menu comes through showMenu).
    void doubleClick(AM_StateButton::Control&, AM_Point, uint32_t) override {}
    bool mouseDown(AM_StateButton::Control&, AM_Point, uint32_t) override { return false; }
    void mouseDrag(AM_StateButton::Control&, AM_Point) override {}
    void mouseUp(AM_StateButton::Control&, AM_Point) override {}
    // A secondary press on a tag button or a tag section's header shows the tag menu; any other control
    // keeps its own behaviour.
    Answer showMenu(AM_ViewControl& control, AM_Point point, uint32_t modifiers) override;

    using AM_TagView::doubleClick;
    using AM_TagView::mouseDown;
    using AM_TagView::mouseDrag;
    using AM_TagView::mouseUp;

    // ---- The tag menu's operations on the current preset (none without one)
    void removeTag(int64_t tag);
    void setTag(int64_t tag);
    // Writes the tag's group text (its category texts together for a sub-group) to the group's port.
    void writeGroupText(int64_t tag);
    // A search of all the preset's tags in the search history, shown through its folder; the filter opens
    // the preset's first category.
    void createSearchFromTags();

    // Opens the text input that renames the current preset (kind kInputRename); false when none opens.
    bool beginRename();
    // The name row: the new name is typed over the old one.
    AM_Rect textInputArea() const override;
    // The end of a text input of `kind` with `text`: kind kInputRename renames the current preset.
    void endTextInput(int32_t kind, const std::string& text);

    // ---- What the inspector shows, for tests and benchmarks (null before the first build)
    AM_View_Label* getNameRow() const { return nameRow; }
    AM_View_Label* getPathRow() const { return pathRow; }
    AM_View_Label* getAuthorRow() const { return authorRow; }
    AM_View_Label* getBankRow() const { return bankRow; }
    AM_View_Label* getDescriptionLabel() const;
    AM_View_Label* getUsageLabel() const;
    // The section of "Categories", "Features" or "Character"; null when the catalogue lacks the group.
    AM_View_Header* getTagSection(const std::string& group) const;
    // The tag buttons of a section's row, in order.
    std::vector<TagButton*> getTagButtons(const AM_View_Header* section) const;
    TagButton* findTagButton(int64_t tag) const;
    bool areTagsEditable() const { return tagsEditable; }
    bool isRefreshPending() const { return refreshPending; }

    float contentFontSize = 10;

protected:
    // Builds the rows and sections, then refreshes.
    void rebuild() override;

private:
    struct Section {
        std::string group;
        AM_View_Header* header = nullptr;
    };

    const AM_Tags::Description* catalogue() const;
    void build();
    void refresh();
    AM_View_Label* makeLabel(const char* name, const char* text, int32_t background, int32_t textColour);
    AM_Layout::Spacer* makeSpacer();
    AM_View_Header* addTextSection(const char* title, const char* name);
    AM_View_Header* addTagSection(const AM_Tags::TagGroup& group);
    void updateCategoriesVisibility();
    // The meta of the loaded preset as the core's texts hold it.
    AM_Presets::PresetMeta readCoreMeta(const AM_Tags::Description& tags) const;
    void fillFromMeta(const AM_Presets::PresetMeta& meta, const AM_Tags::Description& tags);
    void fillText(AM_View_Label* label, const std::string& text);
    // The buttons of `tags`, each standing for the section's group `groupId` (the menu lists that group).
    void fillTagSection(AM_View_Header* header, const std::vector<int64_t>& tags, int32_t nameStyle,
                        int64_t groupId);
    TagButton* makeTagButton(int64_t tag, int64_t group, const std::string& text);
    void showTagMenu(AM_Point point, const std::string& tagName, int64_t tag, bool isTag, int64_t group);
    void writeToPort(int32_t port, const std::string& text);

    AM_View_Label* nameRow = nullptr;
    AM_View_Label* pathRow = nullptr;
    AM_View_Label* authorRow = nullptr;
    AM_View_Label* bankRow = nullptr;
    AM_View_Header* descriptionSection = nullptr;
    AM_View_Header* usageSection = nullptr;
    std::vector<Section> tagSections;
    // The spacer between the Categories section and the next one, hidden with the section.
    AM_Layout::Spacer* categoriesSpacer = nullptr;
    bool refreshSuspended = false;
    bool refreshPending = false;
    int64_t pendingTagID = -1;
    bool lastVisible = false;
    bool tagsEditable = true;
    int32_t inputKind = 0;
    std::vector<char> inputBuffer;
    // The menu's actions outlive neither the inspector nor its list: they run through this pointer, which
    // the destructor clears.
    std::shared_ptr<AM_View_PresetInspector*> lifetime = std::make_shared<AM_View_PresetInspector*>(this);
};
