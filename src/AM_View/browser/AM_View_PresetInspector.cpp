/*
 * Shows the current preset of a preset list as a column of labels and tag sections, and lets its
 * name be edited in place. Changes of layer, list or selection and arriving port values only set
 * flags; layoutPass() later turns a flag into a rebuild, a refresh or a write-back. build() makes
 * the rows with placeholder texts and refresh() then decides where the real ones come from: the
 * core's parameter records or the library's database. Both sources are brought into one
 * PresetMeta, which fillFromMeta() writes into labels and freshly made tag buttons. A rename runs
 * from beginRename() through the host's text input to the closing message and endTextInput().
 */
#include "AM_View/browser/AM_View_PresetInspector.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetLibraryDoor.h"

namespace {

constexpr int32_t kInspectorTextTypes[] = {kParamTypeComplexText};
// Each entry starts with its port index, which has to agree with the Port enum. The constructor
// passes kPortCount as the length, so a new port needs both an enum value and a row here.
const AM_ViewControl_PortDescription kInspectorPorts[] = {
    {0, "Name", 1, kInspectorTextTypes},     {1, "Path", 1, kInspectorTextTypes},
    {2, "Author", 1, kInspectorTextTypes},   {3, "Description", 1, kInspectorTextTypes},
    {4, "Usage", 1, kInspectorTextTypes},    {5, "Category", 1, kInspectorTextTypes},
    {6, "Features", 1, kInspectorTextTypes}, {7, "Character", 1, kInspectorTextTypes},
    {8, "Bank", 1, kInspectorTextTypes}};
// The position of a name is its colour index. Inserting one in the middle shifts those after it,
// so InspectorColour and the numbers in kInspectorSlots must be changed along with it.
const AM_Name32 kInspectorColours[] = {"Background",        "Frame",
                                       "Header Background", "Header Text",
                                       "Header Frame",      "Header Line",
                                       "Tag Background",    "Tag Frame",
                                       "Tag Text",          "Name Background",
                                       "Name Text",         "Path Background",
                                       "Path Text",         "Author Background",
                                       "Author Text",       "Scrollbar Background",
                                       "Scrollbar Frame",   "Scrollbar Handle"};
const AM_Name32 kInspectorGraphics[] = {"Background", "Triangle Open", "Triangle Closed"};
// Positions in kInspectorColours, given directly to getColour(): "Tag Background" is the seventh
// name, hence 6.
enum InspectorColour : int32_t {
    kInspectorHeaderBackground = 2,
    kInspectorTagBackground = 6,
    kInspectorTagFrame = 7,
    kInspectorTagText = 8,
    kInspectorNameBackground = 9,
    kInspectorNameText = 10,
    kInspectorPathBackground = 11,
    kInspectorPathText = 12,
    kInspectorAuthorBackground = 13,
    kInspectorAuthorText = 14,
};
constexpr AM_TagView::Slots kInspectorSlots{0, 2, 3, 5, 15, 16, 17, 0, 1, 2};

// The rename input's room, as the preset list's rename takes it.
constexpr std::size_t kInspectorInputBytes = 256;

// The core's meta text of each group and which catalogue group it lists.
struct InspectorCoreText {
    // Looked up under "PCore" by inspectorCoreText().
    const char* parameter;
    // Compared exactly with the catalogue's group names, and also the key under which
    // getTagSection() finds the section.
    const char* group;
};
// The order here is the order of the sections on screen. build() takes the spacer that follows
// "Categories" from the section added next.
constexpr InspectorCoreText kInspectorCoreTexts[] = {
    {"MetaCat", "Categories"}, {"MetaF", "Features"}, {"MetaCha", "Character"}};

// Gives an empty string when the link, the parameter or its record is absent, so callers treat a
// missing text and an empty one alike.
std::string inspectorCoreText(AM_View_Interface* link, const char* name) {
    const ParamInfo* info = link != nullptr ? link->findParameter("PCore", name) : nullptr;
    const void* data = info != nullptr ? link->getParameterRecord(info->ParamID) : nullptr;
    // A non-null record implies a non-null info, so the second test may read it. Values below 1
    // stop here because the maximum is used as a byte count below, where a negative one could not
    // be converted.
    if (data == nullptr || info->maxValue < 1.0f) return {};
    const auto* text = static_cast<const char*>(data);
    // The parameter's maximum bounds the scan, so a text filling its record without a terminator
    // still ends: with a maximum of 256, at most 256 bytes are read.
    return std::string(text, strnlen(text, static_cast<std::size_t>(info->maxValue)));
}

} // namespace

// Starts with zero width; makeTagButton() sets the real one after measuring the text. The IDs are
// constant, so a button is replaced and not reassigned when the shown tags change.
AM_View_PresetInspector::TagButton::TagButton(AM_ViewControlHost* host, int64_t tag, int64_t group,
                                              float height)
    : AM_StateButton::Control(host, AM_Rect{0, 0, 0, height}), tagId(tag), groupId(group) {
    setUserData("TagID", tag);
    setUserData("TagGroupID", group);
}

// Makes no rows. The row and section pointers stay null until build() has run with a catalogue,
// which is why the methods that can be called earlier test them.
AM_View_PresetInspector::AM_View_PresetInspector(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_TagView(host, bounds, kInspectorSlots) {
    setNumberedName("PresetInspector");
    setup({.numPorts = kPortCount,
           .ports = kInspectorPorts,
           .numColours = static_cast<int32_t>(std::size(kInspectorColours)),
           .colourNames = kInspectorColours,
           .numGraphics = static_cast<int32_t>(std::size(kInspectorGraphics)),
           .graphicNames = kInspectorGraphics,
           .timerEnabled = true});
}

AM_View_PresetInspector::~AM_View_PresetInspector() {
    *lifetime = nullptr;
}

AM_ViewControl* AM_View_PresetInspector::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_PresetInspector(host, *bounds);
}

// Each step appends behind the records already written and adds its own number, so the caller's
// array must have room for all of them together.
int32_t AM_View_PresetInspector::getPropertyList(AM_View_PropertyInfo* list) {
    int32_t count = AM_ViewControl::getPropertyList(list);
    count += getFrameProperties(list + count);
    // The record points at the field itself. makeLabel() reads the size when a label is made, so
    // labels already built keep theirs until the next build.
    list[count++] = {
        PropertyType::floatValue, "content font size", nullptr, &contentFontSize, 0, 99, 10, 1, 0};
    return count + getResizeProperties(list + count);
}

// The catalogue is asked for at each use and not kept, since both the list and its catalogue can
// be absent; callers must handle null.
const AM_Tags::Description* AM_View_PresetInspector::catalogue() const {
    ModulePresetList* list = presetList();
    return list != nullptr ? PresetLibraryDoor(*list).tagCatalogue() : nullptr;
}

// ---- Messages and passes

void AM_View_PresetInspector::receiveMessage(AM_Object* sender, int32_t message, int32_t argument,
                                             void* data) {
    switch (message) {
    case kMessageLayerChanged:
        // A layer change that leaves the effective visibility as it was costs no rebuild.
        if (isVisible(true) != lastVisible) {
            lastVisible = isVisible(true);
            rebuildPending = true;
        }
        break;
    case kMessageTextInputClosed:
        // Without an input of its own the end is the skin editor's rename of the control.
        if (inputKind == 0) break;
        // The kind is reset before the handler runs, so a further closing message is no longer
        // taken for this input. The buffer becomes a std::string ending at the first zero byte, so
        // the handler works on its own copy. This case returns and does not pass the message on to
        // the base class.
        endTextInput(std::exchange(inputKind, 0), inputBuffer.data());
        return;
    case AM_PresetListMessage::kPresetsChanged:
        rebuildPending = true;
        break;
    case AM_PresetListMessage::kTagInspectorToggled:
        // Done at once and not in the next pass, since it only shows or hides existing controls
        // and creates none.
        updateCategoriesVisibility();
        break;
    case AM_PresetListMessage::kSelectionChanged:
        // The message counts only when it names this inspector's own list. Without the null test,
        // a message without data would match an inspector that has no list.
        if (data != nullptr && data == presetList()) rebuildPending = true;
        break;
    default:
        break;
    }
    AM_TagView::receiveMessage(sender, message, argument, data);
}

// The value itself is not read here: the refresh fetches the texts again through the bridge.
// Dropping the pending tag ID lets the arriving value win over a write-back that has not run yet.
void AM_View_PresetInspector::setParameterValue(int32_t port, const float* value) {
    if (port >= 0 && port < kPortCount) {
        pendingTagID = -1;
        refreshPending = true;
    }
    AM_TagView::setParameterValue(port, value);
}

void AM_View_PresetInspector::layoutPass() {
    // Without a valid context the flag stays set and the rebuild waits for a later pass, while a
    // pending refresh below can still run.
    if (rebuildPending && hasValidContext()) {
        // Cleared before the work, so a request raised during the rebuild is kept for the next
        // pass.
        rebuildPending = false;
        rebuild();
        markContentForLayout();
        // A pending refresh or write-back is left for a following pass. The write-back survives
        // the rebuild because it holds a tag ID and no button.
        return;
    }
    if (!refreshPending) return;
    refreshPending = false;
    // -1 means that no tag awaits a write-back, so this is a plain refresh.
    if (pendingTagID == -1) {
        refresh();
    } else {
        writeGroupText(std::exchange(pendingTagID, -1));
    }
    markContentForLayout();
}

// ---- Building

void AM_View_PresetInspector::rebuild() {
    build();
    refresh();
}

// The label is returned without a parent; the caller puts it into the stack or into a section.
// Colour slot 0 takes the background and slot 1 the text.
AM_View_Label* AM_View_PresetInspector::makeLabel(const char* name, const char* text, int32_t background,
                                                  int32_t textColour) {
    const AM_Rect& content = getContentRect();
    auto* label =
        new AM_View_Label(getControlHost(), AM_Rect{content.x, content.y, content.width, layoutLineHeight});
    label->setName(name);
    label->setText(text);
    label->setColour(getColour(background), 0);
    label->setColour(getColour(textColour), 1);
    label->setFontAlignment(0);
    label->setFontVAlignment(1);
    label->setFontSize(contentFontSize);
    return label;
}

AM_Layout::Spacer* AM_View_PresetInspector::makeSpacer() {
    const AM_Rect& content = getContentRect();
    auto* spacer = new AM_Layout::Spacer(getControlHost(),
                                         AM_Rect{content.x, content.y, content.width, layoutLineHeight});
    spacer->setColour(nullptr, 1);
    spacer->setResizeTypeH(static_cast<int32_t>(AM_Layout::ResizeType::flexible));
    return spacer;
}

// The label becomes the section's content, and getDescriptionLabel() and getUsageLabel() later
// look for it as the header's first child. Placing another control before it would make them
// return null.
AM_View_Header* AM_View_PresetInspector::addTextSection(const char* title, const char* name) {
    AM_View_Label* label = makeLabel(name, name, kInspectorAuthorBackground, kInspectorAuthorText);
    label->setWordWrap(true, layoutLineHeight);
    return addSection(title, label);
}

AM_View_Header* AM_View_PresetInspector::addTagSection(const AM_Tags::TagGroup& group) {
    const AM_Rect& b = getBounds();
    // The row starts empty and with no height; fillTagSection() adds the buttons and asks for a
    // new layout.
    auto* row = new AM_Layout::LineFlow(getControlHost(), AM_Rect{b.x, b.y, getContentRect().width, 0});
    row->setName((group.name + "-LineFlow").c_str());
    row->itemSpacing = tagItemSpacing;
    row->alignLine = tagSeparatorLineAlign;
    row->lineHeight = layoutLineHeight;
    row->setColour(nullptr, 0);
    row->setColour(nullptr, 1);
    row->setResizeTypeH(static_cast<int32_t>(AM_Layout::ResizeType::flexible));
    // The display name serves only as the title. The section is recorded under the plain group
    // name, so that a changed title does not break look-ups.
    AM_View_Header* header = addSection(group.displayName.empty() ? group.name : group.displayName, row);
    header->setUserData("TagGroupID", group.tagGroupID);
    header->setMenuDelegate(this);
    tagSections.push_back({group.name, header});
    return header;
}

void AM_View_PresetInspector::build() {
    const AM_Tags::Description* tags = catalogue();
    // Returns before anything is touched, so without a catalogue the existing rows and their
    // pointers stay valid.
    if (tags == nullptr) return;
    // The pointers into the previous content are dropped before newContentStack() is called, so a
    // look-up in between finds null and not an old row.
    nameRow = pathRow = authorRow = bankRow = nullptr;
    descriptionSection = usageSection = nullptr;
    categoriesSpacer = nullptr;
    tagSections.clear();
    AM_Layout::Stack* stack = newContentStack(0);
    nameRow = makeLabel("Name", "name", kInspectorNameBackground, kInspectorNameText);
    pathRow = makeLabel("Path", "path", kInspectorPathBackground, kInspectorPathText);
    bankRow = makeLabel("Bank", "bank", kInspectorAuthorBackground, kInspectorAuthorText);
    authorRow = makeLabel("Author", "by", kInspectorAuthorBackground, kInspectorAuthorText);
    for (AM_ViewControl* row :
         {static_cast<AM_ViewControl*>(nameRow), static_cast<AM_ViewControl*>(pathRow),
          static_cast<AM_ViewControl*>(bankRow), static_cast<AM_ViewControl*>(authorRow),
          static_cast<AM_ViewControl*>(makeSpacer())})
        stack->addChildControl(row, kAllLayers, false);
    descriptionSection = addTextSection("Description", "Description");
    stack->addChildControl(makeSpacer(), kAllLayers, false);
    usageSection = addTextSection("Usage", "Usage");
    stack->addChildControl(makeSpacer(), kAllLayers, false);
    for (const InspectorCoreText& text : kInspectorCoreTexts) {
        const AM_Tags::TagGroup* group = tags->findGroupByName(text.group, AM_Tags::compareExactly);
        // A group the catalogue lacks gets neither section nor spacer. With "Features" missing,
        // the column is Categories, spacer, Character, and that spacer is the one remembered as
        // categoriesSpacer.
        if (group == nullptr) continue;
        // A spacer between sections, none after the last.
        if (!tagSections.empty()) {
            AM_Layout::Spacer* spacer = makeSpacer();
            stack->addChildControl(spacer, kAllLayers, false);
            if (tagSections.back().group == "Categories") categoriesSpacer = spacer;
        }
        addTagSection(*group);
    }
    // Comes after the loop because it needs both the section and its spacer to exist.
    updateCategoriesVisibility();
    layoutContent();
}

AM_View_Header* AM_View_PresetInspector::getTagSection(const std::string& group) const {
    for (const Section& section : tagSections)
        if (section.group == group) return section.header;
    return nullptr;
}

AM_View_Label* AM_View_PresetInspector::getDescriptionLabel() const {
    return descriptionSection != nullptr
               ? dynamic_cast<AM_View_Label*>(descriptionSection->getFirstChildControl())
               : nullptr;
}

AM_View_Label* AM_View_PresetInspector::getUsageLabel() const {
    return usageSection != nullptr ? dynamic_cast<AM_View_Label*>(usageSection->getFirstChildControl())
                                   : nullptr;
}

std::vector<AM_View_PresetInspector::TagButton*>
AM_View_PresetInspector::getTagButtons(const AM_View_Header* section) const {
    std::vector<TagButton*> buttons;
    AM_ViewControl* row = section != nullptr ? section->getFirstChildControl() : nullptr;
    for (AM_ViewControl* c = row != nullptr ? row->getFirstChildControl() : nullptr; c != nullptr;
         c = c->getNextSiblingControl())
        if (auto* button = dynamic_cast<TagButton*>(c)) buttons.push_back(button);
    return buttons;
}

// Searches the sections in their order on screen and returns the first match. The pointer holds
// only until the section is filled again, as that deletes its buttons.
AM_View_PresetInspector::TagButton* AM_View_PresetInspector::findTagButton(int64_t tag) const {
    for (const Section& section : tagSections)
        for (TagButton* button : getTagButtons(section.header))
            if (button->tagId == tag) return button;
    return nullptr;
}

void AM_View_PresetInspector::updateCategoriesVisibility() {
    ModulePresetList* list = presetList();
    AM_View_Header* categories = getTagSection("Categories");
    if (list == nullptr || categories == nullptr) return;
    // The author row's visibility stands for "the core's texts are shown": refresh() hides it for
    // presets described by the database alone. A preset of another kind therefore shows no
    // Categories section even with the list's switch on. refresh() must set the author row before
    // this runs.
    const bool shown = list->isTagInspectorVisible() && authorRow != nullptr && authorRow->isVisible(false);
    if (categories->isVisible(false) != shown) categories->setVisible(shown, kAllLayers, false);
    // Its spacer goes with it: two spacers in a row would leave a gap where the section stood.
    if (categoriesSpacer != nullptr && categoriesSpacer->isVisible(false) != shown)
        categoriesSpacer->setVisible(shown, kAllLayers, false);
    layoutContent();
    redraw();
}

// ---- Refreshing

void AM_View_PresetInspector::refresh() {
    ModulePresetList* list = presetList();
    // Only nameRow is tested, because build() creates the four label rows together.
    if (refreshSuspended || list == nullptr || nameRow == nullptr) return;
    if (list->getSelection().size() >= 2) {
        nameRow->setText(kMultipleSelection);
        pathRow->setText("");
        authorRow->setVisible(false, kAllLayers, false);
        bankRow->setVisible(false, kAllLayers, false);
        markContentForLayout();
        redraw();
        return;
    }
    // Without an ID the preset is not known to the library; its name then comes from the list and
    // the path row shows kLoaded.
    const std::optional<int64_t> id = list->getCurrentPresetId();
    const bool usable = list->isDatabaseUsable();
    // Has to be settled before fillFromMeta(), because makeTagButton() picks the fill colour by
    // it. It becomes true only for an ".h2p" entry of a usable database.
    tagsEditable = false;
    bool showMeta = true;
    if (id && usable) {
        const std::optional<AM_Presets::PresetEntry> entry = PresetLibraryDoor(*list).presetInfo(*id);
        if (!entry) return;
        nameRow->setText(entry->name.c_str());
        pathRow->setText(entry->dbFolder.c_str());
        // Decides the source of the texts. With a usable database and a catalogue, an ".h2p" entry
        // or a preset without an ID is read from the core, and an entry with another extension
        // from the database.
        showMeta = entry->extension == ".h2p";
        tagsEditable = showMeta;
    } else {
        nameRow->setText(list->getCurrentPresetName().c_str());
        pathRow->setText(kLoaded);
    }
    const AM_Tags::Description* tags = catalogue();
    if (!usable || !showMeta || tags == nullptr) {
        authorRow->setVisible(false, kAllLayers, false);
        bankRow->setVisible(false, kAllLayers, false);
        // The core's texts belong to no file of another kind: the database's record is all there is of
        // it, and the sections would otherwise go on showing the preset shown before.
        if (id && usable && tags != nullptr) fillFromMeta(PresetLibraryDoor(*list).presetMeta(*id), *tags);
    } else {
        // The rows are shown before the fill, since updateCategoriesVisibility(), called from
        // there, reads the author row.
        authorRow->setVisible(true, kAllLayers, false);
        bankRow->setVisible(true, kAllLayers, false);
        fillFromMeta(readCoreMeta(*tags), *tags);
    }
    markContentForLayout();
    redraw();
}

// Builds the same structure the database delivers, so fillFromMeta() need not know the source.
// Tags are keyed by group ID; a group with an empty text gets no key.
AM_Presets::PresetMeta AM_View_PresetInspector::readCoreMeta(const AM_Tags::Description& tags) const {
    AM_View_Interface* link = bridge();
    AM_Presets::PresetMeta meta;
    meta.author = inspectorCoreText(link, "MetaA");
    meta.bank = inspectorCoreText(link, "MetaB");
    meta.description = inspectorCoreText(link, "MetaD");
    meta.usage = inspectorCoreText(link, "MetaH");
    for (const InspectorCoreText& source : kInspectorCoreTexts) {
        const std::string text = inspectorCoreText(link, source.parameter);
        const AM_Tags::TagGroup* group = tags.findGroupByName(source.group, AM_Tags::compareExactly);
        if (text.empty() || group == nullptr) continue;
        const std::vector<int64_t> parsed = tags.parseTagList(text, *group);
        if (tags.getSubGroups(*group).empty()) {
            meta.tags[group->tagGroupID] = parsed;
            continue;
        }
        // Categories are listed under their sub-groups, as the database lists them.
        for (const int64_t tag : parsed)
            if (const AM_Tags::TagGroup* sub = tags.findSubGroupForTag(tag))
                meta.tags[sub->tagGroupID].push_back(tag);
    }
    return meta;
}

void AM_View_PresetInspector::fillText(AM_View_Label* label, const std::string& text) {
    if (label == nullptr) return;
    label->setText(text.c_str());
    AM_Context* context = drawingContext();
    // Without a context the text is set, but it cannot be broken into lines and the label keeps
    // its height.
    if (context == nullptr) return;
    label->breakTextIntoLines(context);
    // The lines must have been broken first, as their number gives the height: three lines at a
    // line height of 16 make 48. The width stays as it is.
    label->setSize(label->getBounds().width, static_cast<float>(label->getLines().size()) * layoutLineHeight);
}

void AM_View_PresetInspector::fillFromMeta(const AM_Presets::PresetMeta& meta,
                                           const AM_Tags::Description& tags) {
    // Uses the rows without a test because refresh() has already made sure that build() ran. A
    // preset without an author reads "by [no Author]".
    authorRow->setText(("by " + (meta.author.empty() ? std::string("[no Author]") : meta.author)).c_str());
    bankRow->setText(("in " + (meta.bank.empty() ? std::string("[no Bank]") : meta.bank)).c_str());
    fillText(getDescriptionLabel(), meta.description);
    fillText(getUsageLabel(), meta.usage);
    AM_View_Header* categories = getTagSection("Categories");
    if (categories == nullptr) return;
    updateCategoriesVisibility();
    for (const Section& section : tagSections) {
        const AM_Tags::TagGroup* group = tags.findGroupByName(section.group, AM_Tags::compareExactly);
        if (group == nullptr) continue;
        std::vector<int64_t> shown;
        const std::vector<const AM_Tags::TagGroup*> subGroups = tags.getSubGroups(*group);
        // Joins the tags of the sub-groups in the catalogue's order, so the buttons are grouped by
        // sub-group whatever the order in the source text.
        for (const AM_Tags::TagGroup* sub : subGroups)
            if (const auto found = meta.tags.find(sub->tagGroupID); found != meta.tags.end())
                shown.insert(shown.end(), found->second.begin(), found->second.end());
        if (subGroups.empty())
            if (const auto found = meta.tags.find(group->tagGroupID); found != meta.tags.end())
                shown = found->second;
        // Passed on to getTagName(): 0 for a group without sub-groups; with them, 1 if the
        // catalogue displays groups and 2 if not.
        const int32_t nameStyle = subGroups.empty() ? 0 : tags.displaysGroups ? 1 : 2;
        // The buttons get the section's own group ID, even when their tags were found under a
        // sub-group.
        fillTagSection(section.header, shown, nameStyle, group->tagGroupID);
    }
}

void AM_View_PresetInspector::fillTagSection(AM_View_Header* header, const std::vector<int64_t>& tags,
                                             int32_t nameStyle, int64_t groupId) {
    auto* row = dynamic_cast<AM_Layout::LineFlow*>(header->getFirstChildControl());
    const AM_Tags::Description* catalogueTags = catalogue();
    if (row == nullptr || catalogueTags == nullptr) return;
    // Detaching is what moves the loop on, since it always takes the first child. The old buttons
    // are owned here once detached and are deleted before the new ones are made.
    while (AM_ViewControl* old = row->getFirstChildControl()) {
        old->detach();
        delete old;
    }
    for (const int64_t tag : tags)
        row->addChildControl(makeTagButton(tag, groupId, catalogueTags->getTagName(tag, nameStyle)),
                             kAllLayers, false);
    row->setNeedsLayout();
}

AM_View_PresetInspector::TagButton* AM_View_PresetInspector::makeTagButton(int64_t tag, int64_t group,
                                                                           const std::string& text) {
    auto* button = new TagButton(getControlHost(), tag, group, tagItemHeight);
    button->setMouseDelegate(this);
    button->setMenuDelegate(this);
    button->setTextMargins(tagTextMarginH, tagTextMarginV);
    button->setFontVOffset(tagFontVOffset);
    button->setFontSize(tagFontSize);
    button->setText(text.c_str());
    button->setNumStates(2);
    // With two states only 0 and 1 are valid, so a higher current state falls back to 0, the one
    // styled below.
    if (button->getCurrentState() > 1) button->setCurrentState(0);
    AM_StateButton::State& look = button->getState(0);
    // Tags that cannot be edited take the header's background, so the user can tell them apart.
    look.fill = getColour(tagsEditable ? kInspectorTagBackground : kInspectorHeaderBackground);
    look.frame = getColour(kInspectorTagFrame);
    look.text = getColour(kInspectorTagText);
    // The margin counts on both sides and the text width is rounded up: a margin of 4 and a text
    // of 30.2 give 8 + 31 = 39. Without a context the button is only as wide as its margins.
    float width = 2 * tagTextMarginH;
    if (AM_Context* context = drawingContext()) {
        const float size = context->getFontSize();
        context->setFont(button->getFont());
        context->setFontSize(tagFontSize);
        width += std::ceil(context->getTextWidth(text));
        // Puts back the size found before measuring, so later users of the context do not inherit
        // the tag font size.
        context->setFontSize(size);
    }
    button->setSize(width, tagItemHeight);
    return button;
}

// ---- Renaming

AM_Rect AM_View_PresetInspector::textInputArea() const {
    // Falls back to the whole control while there is no name row.
    return nameRow != nullptr ? nameRow->getBounds() : getBounds();
}

bool AM_View_PresetInspector::beginRename() {
    ModulePresetList* list = presetList();
    AM_ViewControlHost* host = getControlHost();
    // A non-zero kind means an input is already open. Refusing a second one also keeps the buffer
    // below from being refilled while the host may still write to it.
    if (list == nullptr || host == nullptr || inputKind != 0) return false;
    // The buffer gets its full size before its address is handed out, and it must not be resized
    // while the input is open.
    inputBuffer.assign(kInspectorInputBytes, '\0');
    AM_View_Text::copy(inputBuffer.data(), kInspectorInputBytes, list->getCurrentPresetName().c_str());
    // Set before the host is called, so a closing message arriving during the call is recognised
    // as the end of this input. If none opens, the kind returns to 0 and a later attempt is
    // possible.
    inputKind = kInputRename;
    if (host->beginTextInput(this, static_cast<int32_t>(kInspectorInputBytes), inputBuffer.data(),
                             inputBuffer.data(), false))
        return true;
    inputKind = 0;
    return false;
}

void AM_View_PresetInspector::endTextInput(int32_t kind, const std::string& text) {
    if (kind != kInputRename) {
        AM_STD::debugPrintf("unsupported meta data type for text input.");
        return;
    }
    ModulePresetList* list = presetList();
    if (list == nullptr) return;
    // An empty or unchanged name counts as a cancelled rename and never reaches the file
    // operations.
    if (text.empty() || text == list->getCurrentPresetName()) {
        AM_STD::debugPrintf("no new name given - current preset rename discarded");
        return;
    }
    // If the list finds no item for the current preset, nothing is renamed.
    if (const auto [item, index] = list->findCurrentPreset(); item != nullptr)
        list->fileOps().renamePreset(*item, text);
}
