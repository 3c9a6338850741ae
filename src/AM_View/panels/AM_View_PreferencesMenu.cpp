/*
 * Turns the stored preference records into a grouped settings panel and writes the chosen values
 * back. setProperty collects rules for grouping, renaming and hiding, buildGroups applies them to
 * the setup and user records when the panel is shown, and chooseValue stores a pick or passes it
 * to the pane services. Lines hold a group, key and id instead of a pointer, and find looks the
 * record up again when it is needed. While the panel is visible it hides the preset browser's
 * overlays and afterwards brings back those it hid itself.
 */
#include "AM_View/panels/AM_View_PreferencesMenu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "AM_View/AM_GuiObject.h"
#include "AM_View/Controls/panes/AM_View_PaneServices.h"
#include "AM_View/base/AM_PreferencesView.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"
#include "presets/library/PresetBrowserPreferences.h"

// These three are static, so setting them through one panel's properties changes them for every
// panel of this class.
float AM_View_PreferencesMenu::headerHeight = 15;
float AM_View_PreferencesMenu::gapYRow = 5;
float AM_View_PreferencesMenu::gapXColumn = 10;

namespace {

const AM_Name32 kPreferencesMenuColours[] = {"Background",           "Border",           "Text",
                                             "BackgroundScrollPane", "BorderScrollPane", "ScrollbarBG",
                                             "ScrollbarHandle",      "HeaderTextColour", "HeaderColour",
                                             "PropertyNameColour"};
const AM_Name32 kPreferencesMenuGraphics[] = {"ScrollUp", "ScrollDown", "Expand"};
// Compared with a record's key (subName), not its group, and the spelling must match exactly.
const char* const kPreferencesMenuAlwaysIgnored[] = {"LayerSelector", "KeyControl", "NKS Colour Fit",
                                                     "NKS Auto Map", "Auto Tag Features"};
const char* const kPreferencesMenuBrowserOverlays[] = {"PresetBrowserOVL", "TagPane", "GeneralLinkOVL"};
constexpr int32_t kPreferencesMenuBroadcastMask = 2048;

// Caps texts that come from properties at kTextLimit; shorter ones pass unchanged.
std::string cutText(const std::string& text) {
    return text.substr(0, AM_View_PreferencesMenu::kTextLimit);
}

bool listed(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Keeps the order of first appearance, so a repeated property line neither moves nor doubles an
// entry.
void addOnce(std::vector<std::string>& list, const std::string& text) {
    if (!listed(list, text)) list.push_back(text);
}

// "left->right" split at the delimiter; false (logged) without it.
bool splitAt(const std::string& text, const char* delimiter, std::string& left, std::string& right) {
    // The first delimiter counts: "A->B->C" gives "A" and "B->C". Either side may come out empty,
    // and on failure both outputs keep their old content.
    const std::size_t at = text.find(delimiter);
    if (at == std::string::npos) {
        AM_STD::debugPrintf("AM_View_PreferencesMenu::setProperty no delimiter '%s' found, will ignore: %s",
                            delimiter, text.c_str());
        return false;
    }
    left = cutText(text.substr(0, at));
    right = cutText(text.substr(at + std::strlen(delimiter)));
    return true;
}

} // namespace

AM_View_PreferencesMenu::AM_View_PreferencesMenu(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName("PreferencesMenu");
    // The counts are taken from the tables, so a name added there is included without another
    // change.
    setup({.numColours = static_cast<int32_t>(std::size(kPreferencesMenuColours)),
           .colourNames = kPreferencesMenuColours,
           .numGraphics = static_cast<int32_t>(std::size(kPreferencesMenuGraphics)),
           .graphicNames = kPreferencesMenuGraphics});
}

AM_View_PreferencesMenu::~AM_View_PreferencesMenu() = default;

AM_ViewControl* AM_View_PreferencesMenu::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_PreferencesMenu(host, *bounds);
}

// ---- The records and their groups

AM_PreferencesView* AM_View_PreferencesMenu::preferences() const {
    // Null without a host or a view; find and buildGroups both handle that.
    AM_ViewControlHost* host = getControlHost();
    return host != nullptr ? host->getPreferencesView() : nullptr;
}

// Call this anew whenever a record is needed and expect null: the record may have disappeared
// since the groups were built.
AM_PreferenceEntry* AM_View_PreferencesMenu::find(const RecordKey& record) const {
    AM_PreferencesView* view = preferences();
    return view != nullptr ? view->getSetupPreferences(record.group.c_str(), record.key.c_str(), record.id)
                           : nullptr;
}

// setProperty keeps one name per key, so the first match is the only one. A key without a name
// shows as itself.
std::string AM_View_PreferencesMenu::preferenceDisplayName(const std::string& key) const {
    for (const DisplayName& name : displayNames)
        if (name.key == key) return name.label;
    return key;
}

std::string AM_View_PreferencesMenu::valueDisplayName(const std::string& key,
                                                      const std::string& value) const {
    // A name for this very key wins over one for "All" wherever the two stand, so the loop goes on
    // after an "All" match. With "All:0->Off" and "Depth:0->None", value 0 reads "None" for Depth
    // and "Off" for other keys, while an unnamed 5 stays "5".
    const ValueName* all = nullptr;
    for (const ValueName& name : valueNames) {
        if (name.value != value) continue;
        if (name.key == key) return name.label;
        if (name.key == "All") all = &name;
    }
    return all != nullptr ? all->label : value;
}

// Rebuilds the groups from nothing: configured groups first, in their configured order, then one
// for each remaining group name in the order the records bring them up. A configured group is kept
// even if no record joins it.
void AM_View_PreferencesMenu::buildGroups() {
    groups.clear();
    for (const ConfiguredGroup& group : configured)
        groups.push_back({group.title, group.groupNames, {}, true, {}});
    // The keys hidden always (and those the preset browser offers in its own menu) are no setup lines.
    std::vector<std::string> ignoredKeys = preferenceIgnoreList;
    // The additions go into a local copy. In preferenceIgnoreList itself they would be written out
    // by outputProperties as if they had been configured.
    for (const char* key : kPreferencesMenuAlwaysIgnored)
        addOnce(ignoredKeys, key);
    for (const PreferenceGUIInfo* entry : presetBrowserMenuPreferenceEntries())
        addOnce(ignoredKeys, entry->name);
    AM_PreferencesView* view = preferences();
    if (view == nullptr) return;
    // Setup records come before user records, and the stable sort below keeps that order among
    // lines with the same display name.
    for (const auto* list : {&view->getSetupList(), &view->getUserList()})
        for (const auto& record : *list) {
            const std::string group = record->name;
            const std::string key = record->subName;
            if (listed(groupIgnoreList, group) || listed(ignoredKeys, key)) continue;
            // With no values defined there would be nothing to choose from, so the record gets no
            // line.
            if (record->valueNames.empty()) {
                AM_STD::debugPrintf(
                    "preference %s for control %s will not be shown in menu because there are no "
                    "values defined",
                    key.c_str(), group.c_str());
                continue;
            }
            bool joined = false;
            for (Group& built : groups)
                if (listed(built.groupNames, group)) {
                    // The search does not stop at the first match, so a record whose group name is
                    // listed under two titles appears in both groups.
                    built.records.push_back({group, key, record->id});
                    joined = true;
                }
            // The new group lists its own name among its group names, so the next record of that
            // name joins it in the loop above: two records of "Audio" give one group with two
            // lines.
            if (!joined) groups.push_back({group, {group}, {{group, key, record->id}}, true, {}});
        }
    for (Group& group : groups)
        std::stable_sort(group.records.begin(), group.records.end(),
                         [this](const RecordKey& a, const RecordKey& b) {
                             // Sorts by the shown label, not the key, so a display name can move a
                             // line. The comparison is by character code, which puts capitals
                             // before small letters.
                             return preferenceDisplayName(a.key) < preferenceDisplayName(b.key);
                         });
    relayout();
}

void AM_View_PreferencesMenu::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    // Has to be read before the base class call, which changes the visibility.
    const bool wasVisible = isVisible(false);
    AM_FontControl::setVisible(on, layerMask, withSiblings);
    // Runs on each call with `on`, even if the panel is already visible, so such a call also picks
    // up new records and rules.
    if (on) buildGroups();
    // Runs on a real change of visibility alone, so repeated calls neither hide nor restore the
    // overlays a second time.
    if (on != wasVisible) hideBrowserOverlays(on);
}

// Hiding and restoring work as a pair through hiddenOverlays: what the first call notes, the
// second shows again and forgets.
void AM_View_PreferencesMenu::hideBrowserOverlays(bool hide) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    if (!hide) {
        for (AM_ViewControl* overlay : hiddenOverlays)
            overlay->setVisible(true, kAllLayers, false);
        hiddenOverlays.clear();
        return;
    }
    for (const char* name : kPreferencesMenuBrowserOverlays) {
        auto* overlay = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(host->getRootControl(), name));
        // An overlay that is already hidden is not noted, so closing this panel does not open
        // something the user had closed before.
        if (overlay == nullptr || !overlay->isVisible(false)) continue;
        overlay->setVisible(false, kAllLayers, false);
        hiddenOverlays.push_back(overlay);
    }
}

void AM_View_PreferencesMenu::receiveMessage(AM_Object* sender, int32_t message, int32_t argument,
                                             void* data) {
    // hiddenOverlays holds plain pointers, so a control that goes away must be taken out, or
    // restoring would call a deleted object. A sender that is no control casts to null, which is
    // not in the list.
    if (message == kMessageControlGoingAway)
        std::erase(hiddenOverlays, static_cast<AM_ViewControl*>(dynamic_cast<AM_ViewControl*>(sender)));
    if (message == kMessageTextInputClosed) redraw();
    AM_FontControl::receiveMessage(sender, message, argument, data);
}

// ---- Properties

int32_t AM_View_PreferencesMenu::getPropertyList(AM_View_PropertyInfo* list) {
    // The base class fills the front of the array and this class adds 22 entries after it, so the
    // caller's array needs room for both.
    const int32_t count = AM_FontControl::getPropertyList(list);
    using T = PropertyType;
    // The entries hold the addresses of the members themselves, so a write through the list
    // changes this panel directly, and for the three static values the other panels too.
    const AM_View_PropertyInfo own[] = {
        {T::floatValue, "headerWidth", nullptr, &headerWidth, 1, 400, 200, 1, 0},
        {T::floatValue, "headerFontSize", nullptr, &headerFontSize, 10, 50, 10, 1, 0},
        {T::floatValue, "headerHeight", nullptr, &headerHeight, 10, 70, 10, 1, 0},
        {T::integer, "padding", nullptr, &padding, 1, 30, 1, 1, 0},
        {T::integer, "headerTextVOffset", nullptr, &headerTextVOffset, -30, 30, 0, 1, 0},
        {T::integer, "nameTextAlignment", nullptr, &nameTextAlignment, 0, 2, 1, 1, 0},
        {T::integer, "headerTextAlignment", nullptr, &headerTextAlignment, 0, 2, 1, 1, 0},
        {T::integer, "valueTextAlignment", nullptr, &valueTextAlignment, 0, 2, 1, 1, 0},
        {T::floatValue, "gapYRow", nullptr, &gapYRow, 1, 50, 10, 1, 0},
        {T::floatValue, "gapXColumn", nullptr, &gapXColumn, 1, 100, 10, 1, 0},
        {T::floatValue, "rowHeightFactor", nullptr, &rowHeightFactor, 1, 10, 1.2f, 0.1f, 0},
        {T::floatValue, "propertyNameOffsetX", nullptr, &propertyNameOffsetX, 1, 300, 100, 1, 0},
        {T::floatValue, "valueWidth", nullptr, &valueWidth, 1, 300, 100, 1, 0},
        {T::floatValue, "propertyNameWidth", nullptr, &propertyNameWidth, 1, 300, 100, 1, 0},
        {T::floatValue, "scrollbarOffsetX", nullptr, &scrollbarOffsetX, 1, 100, 10, 1, 0},
        {T::floatValue, "scrollbarWidth", nullptr, &scrollbarWidth, 1, 100, 15, 1, 0},
        {T::floatValue, "expandButtonSizeFactor", nullptr, &expandButtonSizeFactor, 0.1f, 1, 0.8f, 0.1f, 0},
        {T::floatValue, "scrollSpeed", nullptr, &scrollSpeed, 1, 100, 1, 1, 0},
        {T::boolean, "showExpandButtons", nullptr, &showExpandButtons, 0, 1, 0, 1, 0},
        {T::floatValue, "HLUnderscoreLength", nullptr, &underscoreLength, 0, 300, 0, 1, 0},
        {T::floatValue, "HLUnderscoreOffsetY", nullptr, &underscoreOffsetY, -50, 50, 0, 1, 0},
        {T::floatValue, "HLUnderscoreWidth", nullptr, &underscoreWidth, 1, 10, 2, 0.1f, 0},
    };
    std::copy(std::begin(own), std::end(own), list + count);
    return count + static_cast<int32_t>(std::size(own));
}

// Several group names can share a title: "MIDI->Input" and "Audio->Input" make one group "Input"
// holding both. Titles stay unique, so the search can end at the first match.
void AM_View_PreferencesMenu::addToGroup(const std::string& text) {
    std::string group;
    std::string title;
    if (!splitAt(text, "->", group, title)) return;
    for (ConfiguredGroup& known : configured)
        if (known.title == title) {
            addOnce(known.groupNames, group);
            return;
        }
    configured.push_back({title, {group}});
}

// Handles the texts that need parsing or limits here and leaves other names to the base class. A
// rule with a missing delimiter returns early, without a new layout or repaint.
void AM_View_PreferencesMenu::setProperty(const char* name, int32_t id, const char* text) {
    if (name == nullptr || text == nullptr) return;
    const std::string property = name;
    const std::string value = text;
    std::string left;
    std::string right;
    if (property == "AddToGroup") {
        addToGroup(value);
    } else if (property == "PreferenceDisplayName") {
        if (!splitAt(value, "->", left, right)) return;
        // The old name for the key is removed first, so the last setting wins and the lookup finds
        // one entry.
        std::erase_if(displayNames, [&](const DisplayName& known) { return known.key == left; });
        displayNames.push_back({left, right});
    } else if (property == "ValueDisplayName") {
        std::string key;
        if (!splitAt(value, "->", left, right)) return;
        if (left.find(':') == std::string::npos) {
            AM_STD::debugPrintf(
                "AM_View_PreferencesMenu::setProperty no delimiter ':' found, will ignore: %s", text);
            return;
        }
        // The first colon ends the key, so a value may contain colons but a key may not:
        // "Grid:1:4->Quarter" names the value "1:4" of "Grid".
        key = cutText(left.substr(0, left.find(':')));
        const std::string shown = cutText(left.substr(left.find(':') + 1));
        // Key and value must both match to be replaced, so other named values of the same key are
        // kept.
        std::erase_if(valueNames,
                      [&](const ValueName& known) { return known.key == key && known.value == shown; });
        valueNames.push_back({key, shown, right});
    } else if (property == "AddToGroupIgnoreList") {
        addOnce(groupIgnoreList, cutText(value));
    } else if (property == "AddToPreferenceIgnoreList") {
        addOnce(preferenceIgnoreList, cutText(value));
    } else if (property == "nameTextAlignment" || property == "headerTextAlignment" ||
               property == "valueTextAlignment") {
        // Text that is not a number reads as 0, and the clamp keeps the result in the range
        // getPropertyList declares: 5 becomes 2 and -1 becomes 0.
        const int32_t alignment = std::clamp(std::atoi(text), 0, 2);
        (property == "nameTextAlignment"     ? nameTextAlignment
         : property == "headerTextAlignment" ? headerTextAlignment
                                             : valueTextAlignment) = alignment;
    } else if (property == "showExpandButtons") {
        // Written back as a number after the generic "YES": both forms read.
        showExpandButtons = value == "YES" || std::atoi(text) != 0;
    } else if (property == "displayTextAlignment") {
        setFontAlignment(std::atoi(text));
    } else if (property == "displayTextVAlignment") {
        setFontVAlignment(std::atoi(text));
    } else if (property == "displayTextSize") {
        displayTextSize = static_cast<float>(std::atof(text));
    } else {
        AM_FontControl::setProperty(name, id, text);
    }
    // Lays out the existing groups again but does not rebuild them; changed grouping, ignore or
    // sorting rules take effect at the next buildGroups.
    relayout();
    redraw();
}

void AM_View_PreferencesMenu::outputProperties(std::FILE* file) {
    AM_FontControl::outputProperties(file);
    if (file == nullptr) return;
    const char* control = getName();
    // These values are written after the base class's output, so when the lines are read back in
    // order, these come last.
    const struct {
        const char* name;
        int32_t value;
    } numbers[] = {
        {"nameTextAlignment", nameTextAlignment},   {"headerTextAlignment", headerTextAlignment},
        {"valueTextAlignment", valueTextAlignment}, {"padding", padding},
        {"headerTextVOffset", headerTextVOffset},   {"showExpandButtons", showExpandButtons ? 1 : 0}};
    for (const auto& number : numbers)
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%d'", control, number.name,
                     number.value);
    // Writes one line per group name in the form addToGroup splits. A group "Input" made of MIDI
    // and Audio gives two lines, and reading them in order rebuilds the same group at the same
    // place.
    for (const ConfiguredGroup& group : configured)
        for (const std::string& groupName : group.groupNames)
            std::fprintf(file, "\nPROPERTY control='%s' name='AddToGroup' id='0' value='%s->%s'", control,
                         groupName.c_str(), group.title.c_str());
    for (const DisplayName& name : displayNames)
        std::fprintf(file, "\nPROPERTY control='%s' name='PreferenceDisplayName' id='0' value='%s->%s'",
                     control, name.key.c_str(), name.label.c_str());
    // Joins key, value and label with ':' and "->", the two delimiters setProperty looks for.
    for (const ValueName& name : valueNames)
        std::fprintf(file, "\nPROPERTY control='%s' name='ValueDisplayName' id='0' value='%s:%s->%s'",
                     control, name.key.c_str(), name.value.c_str(), name.label.c_str());
    for (const std::string& group : groupIgnoreList)
        std::fprintf(file, "\nPROPERTY control='%s' name='AddToGroupIgnoreList' id='0' value='%s'", control,
                     group.c_str());
    for (const std::string& key : preferenceIgnoreList)
        std::fprintf(file, "\nPROPERTY control='%s' name='AddToPreferenceIgnoreList' id='0' value='%s'",
                     control, key.c_str());
}

// ---- Choosing a value

void AM_View_PreferencesMenu::chooseValue(const std::string& value) {
    // The edited line is known by its key, so the record is looked up at the moment of choice;
    // hasEdited tells "nothing was being edited" from "the record is gone".
    AM_PreferenceEntry* record = hasEdited ? find(edited) : nullptr;
    if (record == nullptr) {
        AM_STD::debugPrint(hasEdited
                               ? "AM_View_PreferencesMenu: the edited preference is gone, choice ignored"
                               : "ERROR!! Well, currentEditPref should not be null at this point..");
        return;
    }
    // An empty value counts as no choice and leaves the stored one untouched.
    if (value.empty()) {
        AM_STD::debugPrintf("AM_View_PreferencesMenu: no value of %s chosen", record->subName);
        return;
    }
    AM_View_PaneServices* services = AM_View_PaneServices::of(getControlHost());
    // A copy, because the key is still needed after storeChoice, which may reorder the shared
    // records.
    const std::string key = record->subName;
    // Gamma is passed on by the position of its value and returns here, so storeChoice is not
    // called for it.
    if (key == "Graphics Gamma") {
        for (std::size_t i = 0; i < record->valueNames.size(); ++i)
            if (value == record->valueNames[i].text && services != nullptr)
                services->choosePaneMenuGamma(static_cast<int32_t>(i));
        return;
    }
    // Unlike gamma, this goes on to storeChoice below. A text that matches no scale name changes
    // no scale but is still stored.
    if (key == "DefaultUISize") {
        for (int32_t i = 0; i < AM_View_PaneServices::kNumGuiScales; ++i)
            if (value == AM_View_PaneServices::kGuiScaleNames[i] && services != nullptr)
                services->choosePaneMenuGuiScale(i);
    }
    if (key == "DefaultSkin" && services != nullptr) {
        // The list of skins has no count; a null name ends it. If no skin matches, control goes on
        // to the plain store below.
        for (int32_t i = 0; const char* skin = services->getPaneMenuSkinName(i); ++i)
            if (value == skin) {
                services->choosePaneMenuSkin(i);
                storeChoice(*record, value);
                return;
            }
    }
    storeChoice(*record, value);
    // Sent after the value is stored, so a receiver that reads the preference on this message gets
    // the new choice.
    if (key == "WireTransparency" || key == "WireWeight")
        if (AM_ViewControlHost* host = getControlHost())
            host->broadcast(kPreferencesMenuBroadcastMask, kMessageWirePreferences, 0, nullptr);
    redraw();
}

// Passes the record's own id and type along with the value, so the choice lands on the same
// record. Without a host or storage it is dropped silently.
void AM_View_PreferencesMenu::storeChoice(const AM_PreferenceEntry& record, const std::string& value) {
    AM_ViewControlHost* host = getControlHost();
    AM_IPreferencesStorage* storage = host != nullptr ? host->getPreferenceStorage() : nullptr;
    if (storage == nullptr) return;
    // Copies: storing may reorder the shared records.
    const std::string group = record.name;
    const std::string key = record.subName;
    storage->setPreference(group.c_str(), key.c_str(), value.c_str(), record.id, record.type, true);
}
