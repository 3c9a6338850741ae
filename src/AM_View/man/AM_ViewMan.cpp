/*
 * Sets up and tears down what one editor holds: the product's record and preferences, the skin's
 * colour and graphic chains, the paths and the overlay list; controls are made by type name
 * through the process-wide registry. Construction attaches to the engine only when the bridge has
 * one. Controls report their end through controlDestroyed, which makes the manager and its parts
 * forget them, so the tree must go while those parts still exist. Colours and graphics are deleted
 * after the tree, and the registry goes with the last manager.
 */
#include "AM_View/man/AM_ViewMan.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/man/AM_ViewInstanceRecord.h"
#include "AM_View/man/AM_View_BuiltInTypes.h"
#include "AM_View/man/AM_View_ControlsRegistrar.h"
#include "AM_View/man/AM_View_PlainControl.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"

namespace {

// The view managers alive in the process; the last one to go frees the shared registry. [GUI thread]
int32_t& liveViewManagers() {
    static int32_t count = 0;
    return count;
}

// `rgba` is packed as 0xRRGGBBAA: "trans red", 0xFF000080, is full red with an alpha of 0x80, 128
// of 255 or about half.
struct NamedColour {
    const char* name;
    uint32_t rgba;
};

// The colours every skin can name; the first twenty are fixed, the rest may be changed by the skin.
constexpr NamedColour kFixedColours[] = {
    {"black", 0x000000FF},       {"white", 0xFFFFFFFF},      {"grey", 0x7F7F7FFF},
    {"red", 0xFF0000FF},         {"green", 0x00FF00FF},      {"blue", 0x0000FFFF},
    {"yellow", 0xFFFF00FF},      {"orange", 0xFF8800FF},     {"trans white", 0xFFFFFF80},
    {"trans black", 0x00000080}, {"trans red", 0xFF000080},  {"trans green", 0x00FF0080},
    {"trans blue", 0x0000FF80},  {"trans grey", 0x7F7F7F80}, {"invisible", 0x00000000},
    {"grey20", 0x202020FF},      {"grey40", 0x404040FF},     {"grey60", 0x606060FF},
    {"greyA0", 0xA0A0A0FF},      {"greyC0", 0xC0C0C0FF},
};
constexpr NamedColour kMutableColours[] = {
    {"WireC1", 0xFF8800FF},   {"WireC2", 0x8080FFFF}, {"WireC3", 0xFF0000FF},
    {"WireC4", 0xFFFF00FF},   {"WireC5", 0x60FF60FF}, {"WireC6", 0xAFAFAFFF},
    {"CC unset", 0x00FF003F}, {"CC set", 0x00FF005F}, {"CC select", 0x00FF00FF},
};

// The graphic groups: the image sub-folders a graphic can come from.
constexpr const char* kPathNames[AM_ViewMan::kNumPathNames] = {
    "no path", "Shapes", "Controls", "Panes", "Animations", "Icons", "Stickers", "Other", "Stacks"};

} // namespace

AM_ViewMan::AM_ViewMan(AM_View_Interface* link)
    : registrar(AM_View_ControlsRegistrar::instance()), bridge(link) {
    // Counted before the early return below, because the destructor counts down whether or not
    // there is an engine.
    ++liveViewManagers();
    countEditorOpening();
    if (bridge == nullptr || !bridge->hasEngine()) return;
    instanceRecord = AM_ViewInstanceRecord::acquire(*bridge->getProcessDescription());
    attachPreferences(*bridge->getProcessDescription());
}

// Remembers the counter as this editor found it and writes back one more. With 4 in the engine,
// uiOpCount becomes 4 and the engine gets 5. Without an engine or the parameter, uiOpCount stays
// 0.
void AM_ViewMan::countEditorOpening() {
    if (bridge == nullptr || !bridge->hasEngine()) return;
    const ParamInfo* opens = bridge->findParameter("PCore", "UI_op");
    if (opens == nullptr) return;
    uiOpCount = static_cast<int32_t>(bridge->getParameterValue(opens->ParamID, false));
    bridge->setEngineParameterValue(opens->ParamID, static_cast<float>(uiOpCount + 1));
}

AM_ViewMan::~AM_ViewMan() {
    if (tick.isRunning()) AM_STD::debugPrint("ALERT: UI deconstruction druing timer");
    // The editor's preset lists tick with it and listen to its preferences: they close with it, also when
    // the bridge that keeps them outlives it.
    if (bridge != nullptr) bridge->clearPresetLists();
    // Controls that delete records hold are out of the tree: they go with the history, before the tree.
    // The controls leave the shared preferences as they go (controlDestroyed); this listener last.
    undoHistory.flush();
    commands.dropKeptMenu();
    // Each control going away would otherwise tell every other one, which costs the square of the number of
    // controls for a tree that goes as a whole.
    closing = true;
    // controlDestroyed works on the overlays, the reader's positions, the undo history, the tick
    // and the input during this delete. They are members, so they live until after the
    // destructor's body.
    delete rootView;
    if (AM_PreferencesView* shared = preferences.getView()) shared->unregisterListenerEverywhere(this);
    // The last editor of the product writes its preferences and lets them go.
    if (instanceRecord != nullptr && AM_ViewInstanceRecord::release(instanceRecord) &&
        preferences.getView() != nullptr) {
        // The condition calls release before it looks at the preferences, so the record's count
        // drops even when there are none. The file has to be written before destroy takes the
        // shared view away.
        storePreferencesFile();
        AM_PreferencesView::destroy(preferences.getIdentity().productName);
    }
    delete colours;
    delete graphics;
    // Comes last because `registrar` is a reference to the registry. With two managers alive, the
    // first to go leaves the count at 1 and the registry stays for the other.
    if (--liveViewManagers() == 0) AM_View_ControlsRegistrar::destroy();
}

void AM_ViewMan::setPath(int32_t id, const std::filesystem::path& path) {
    if (id >= 0 && id < kNumPaths) paths[id] = path;
}

void AM_ViewMan::clearPath(int32_t id) {
    if (id >= 0 && id < kNumPaths) paths[id].clear();
}

std::optional<std::filesystem::path> AM_ViewMan::getPath(int32_t id) const {
    if (id < 0 || id >= kNumPaths || paths[id].empty()) return std::nullopt;
    return paths[id];
}

// The caller owns the returned stream and has to close it. Opening with `write` empties an
// existing file at once, before anything is written.
std::FILE* AM_ViewMan::openFile(int32_t id, bool write) const {
    const std::optional<std::filesystem::path> path = getPath(id);
    if (!path) {
        AM_STD::debugPrintf("ERROR(AM_ViewMan::openFile): path(%d) not defined.", id);
        return nullptr;
    }
    AM_STD::debugPrintf("(AM_ViewMan::openFile) path is '%s'.", path->c_str());
    std::FILE* file = std::fopen(path->c_str(), write ? "wb+" : "rb");
    if (file == nullptr) AM_STD::debugPrintf("ERROR(AM_ViewMan::openFile): can't open '%s'.", path->c_str());
    return file;
}

void AM_ViewMan::createFolder(const std::filesystem::path& folder, const char* label, int32_t id) {
    // The overloads that take an error code report failures through it, so an unreadable or
    // forbidden folder ends in the log instead of an exception.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        setPath(id, folder);
        return;
    }
    // create_directories also answers false when the folder already exists. The is_directory check
    // above therefore has to come first, or an existing folder would count as a failure and lose
    // its path.
    if (!std::filesystem::create_directories(folder, error) || error) {
        AM_STD::debugPrintf("ERROR: could not create %s folder at %s\n", label, folder.c_str());
        clearPath(id);
        return;
    }
    AM_STD::debugPrintf("created %s folder at %s\n", label, folder.c_str());
    setPath(id, folder);
}

int32_t AM_ViewMan::getPathIndex(const char* name) {
    if (name == nullptr) return 0;
    // Starts at 1 because entry 0, "no path", is what the fallback returns anyway. "Shapes" gives
    // 1, "Stacks" gives 8 and an unknown name 0. The comparison is case-sensitive.
    for (int32_t i = 1; i < kNumPathNames; ++i)
        if (std::strcmp(kPathNames[i], name) == 0) return i;
    return 0;
}

const char* AM_ViewMan::getPathName(int32_t index) {
    return index >= 0 && index < kNumPathNames ? kPathNames[index] : kPathNames[0];
}

int32_t AM_ViewMan::getNumViewManagers() {
    return liveViewManagers();
}

void AM_ViewMan::registerBuiltInTypes() {
    for (const NamedColour& colour : kFixedColours)
        addColour(new AM_Colour(this, colour.name, colour.rgba));
    // Called on the chain's head while the changeable colours are not linked yet. Keep it between
    // the two loops: the order is what separates the fixed colours from those the skin may change.
    colours->setAttributes(true, true, true);
    for (const NamedColour& colour : kMutableColours)
        addColour(new AM_Colour(this, colour.name, colour.rgba));
    registerBuiltInControlTypes(registrar);
    for (auto& formatter : createBuiltInValueToStringObjects())
        registerValueToStringObject(std::move(formatter));
}

const AM_View_ControlTypeInfo* AM_ViewMan::getControlTypeList() const {
    return registrar.getTypeList();
}

// Walks the list from its start, so the cost grows with `index`. An index past the end answers
// null, while a negative one never enters the loop and gives the first type's name.
const char* AM_ViewMan::getControlTypeName(int32_t index) const {
    const AM_View_ControlTypeInfo* type = registrar.getTypeList();
    for (int32_t i = 0; type != nullptr && i < index; ++i)
        type = type->next;
    return type != nullptr ? type->name : nullptr;
}

int32_t AM_ViewMan::getObjectSizeOfType(AM_ViewControlFactory factory) const {
    return registrar.getObjectSizeOfType(factory);
}

AM_ViewControl* AM_ViewMan::createControl(const char* typeName, const AM_Rect* bounds) {
    const AM_View_ControlTypeInfo* type = registrar.findType(typeName);
    if (type == nullptr) {
        AM_STD::debugPrintf("WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: %s",
                            typeName != nullptr ? typeName : "");
        return nullptr;
    }
    // Lives only until this function returns, so the pointer handed to the factory is good for the
    // length of the call.
    const AM_Rect defaultBounds{0, 0, type->defaultWidth, type->defaultHeight};
    return type->factory(this, bounds != nullptr ? bounds : &defaultBounds);
}

// The formatter goes into the registry that all view managers of the process share, so it is not
// private to this editor.
void AM_ViewMan::registerValueToStringObject(std::unique_ptr<AM_ValueToStringObject> object) {
    registrar.registerValueToStringObject(std::move(object));
}

AM_ValueToStringObject* AM_ViewMan::getValueToStringObject(const char* name) {
    return registrar.getValueToStringObject(name);
}

AM_ValueToStringObject* AM_ViewMan::getFirstValueToStringObject() {
    return registrar.getFirstValueToStringObject();
}

// While a script is read, the chain's end comes from the name index: the chain has no parent that knows it.
void AM_ViewMan::addColour(AM_Colour* colour) {
    if (colour == nullptr) return;
    AM_Tree* last = colours != nullptr && names.isActive() ? names.lastColour(nameTrees()) : colours;
    // The stamp describes the trees before the new link, and colourAdded needs it in that state.
    // Take it before setHost or addSibling changes anything.
    const AM_SkinNameIndex::Stamp before = AM_SkinNameIndex::stampOf(nameTrees());
    if (colours == nullptr) {
        colours = colour;
        // Only the head is given the host directly; later colours are linked behind an existing
        // node. For the head `last` is null, so the index is told 0 links.
        colours->setHost(&objects);
    } else {
        last->addSibling(colour);
    }
    // A chain's link is counted by the host of the node it follows, which one past the host's capacity
    // lacks.
    if (names.isActive())
        names.colourAdded(nameTrees(), before, colour, last != nullptr && last->getHost() != nullptr ? 1 : 0);
}

AM_Colour* AM_ViewMan::getColour(const char* name) {
    if (name == nullptr || colours == nullptr) return nullptr;
    // Both lookups return a general tree node. The cast turns a node that is not a colour into
    // null, which callers see as an unknown name.
    if (names.isActive()) return dynamic_cast<AM_Colour*>(names.findColour(nameTrees(), name));
    return dynamic_cast<AM_Colour*>(AM_GuiObject::findByName(colours, name));
}

void AM_ViewMan::addGraphic(AM_Graphic* graphic) {
    if (graphic == nullptr) return;
    // Follows the same order as addColour: find the end, take the stamp, link, then tell the
    // index. Without an active index `last` is simply the head, and addSibling is called on that.
    AM_Tree* last = graphics != nullptr && names.isActive() ? names.lastGraphic(nameTrees()) : graphics;
    const AM_SkinNameIndex::Stamp before = AM_SkinNameIndex::stampOf(nameTrees());
    if (graphics == nullptr) {
        graphics = graphic;
        graphics->setHost(&objects);
    } else {
        last->addSibling(graphic);
    }
    // A chain's link is counted by the host of the node it follows, which one past the host's capacity
    // lacks.
    if (names.isActive())
        names.graphicAdded(nameTrees(), before, graphic,
                           last != nullptr && last->getHost() != nullptr ? 1 : 0);
}

AM_Graphic* AM_ViewMan::getGraphic(const char* name) {
    if (name == nullptr || graphics == nullptr) return nullptr;
    // One lookup within a single image set, through the name index while it is active and
    // otherwise by searching the chain.
    const auto find = [&](int32_t imageSet) {
        return names.isActive() ? names.findGraphic(nameTrees(), name, imageSet)
                                : graphics->find(name, imageSet);
    };
    // With skin 2 active, a name is looked up in image set 2 first and then in set 0, so a skin
    // needs only the graphics it replaces. With skin 0 the first step is skipped, as it would
    // search the same set twice.
    if (const int32_t imageSet = skinLoader.getCurrentSkinIndex(); imageSet != 0)
        if (AM_Graphic* themed = find(imageSet)) return themed;
    return find(0);
}

void AM_ViewMan::invalidateRect(const AM_Rect& area) {
    dirtyRects.add(area);
}

void AM_ViewMan::broadcast(int32_t mask, int32_t message, int32_t argument, void* data) {
    objects.broadcast(nullptr, mask, message, argument, data);
}

void AM_ViewMan::addOverlay(AM_ViewControl* control, bool ordered) {
    listOverlay(control, ordered, false);
}

void AM_ViewMan::reinsertOverlay(AM_ViewControl* control) {
    listOverlay(control, true, true);
}

void AM_ViewMan::listOverlay(AM_ViewControl* control, bool ordered, bool recheck) {
    if (control == nullptr) return;
    // Taken out without ending the round of re-listings this listing may belong to.
    std::erase(overlays, control);
    if (!ordered) {
        if (getNumOverlays() < kMaxOverlays) overlays.push_back(control);
        return;
    }
    // Stops at the first strictly higher z-order, so a control goes behind its equals. Adding a 3
    // to the z-orders 1, 3, 3, 5 puts it at index 3, just before the 5.
    const auto higher =
        std::find_if(overlays.begin(), overlays.end(), [control](const AM_ViewControl* listed) {
            return listed->getZOrder() > control->getZOrder();
        });
    // In a full list a control that would go last is refused, since the trim below would drop it
    // again. One that was already listed has just been taken out, so it finds room.
    if (higher == overlays.end() && getNumOverlays() >= kMaxOverlays) return;
    overlays.insert(higher, control);
    // Reached with 129 entries when a control was put into a full list; the entry with the highest
    // place gives way.
    if (getNumOverlays() > kMaxOverlays) overlays.pop_back();
    // Looks the control up afresh, because the insertion has made the iterator `higher` invalid.
    if (indexOfOverlay(control) >= 0) control->overlayListChanged(overlays, reinsertedOverlays, recheck);
}

bool AM_ViewMan::removeOverlay(AM_ViewControl* control) {
    // Cleared even when the control turns out not to be listed, so every call ends the round. That
    // is why listOverlay erases the control itself instead of calling this.
    reinsertedOverlays.clear();
    const auto at = std::find(overlays.begin(), overlays.end(), control);
    if (at == overlays.end()) return false;
    overlays.erase(at);
    return true;
}

int32_t AM_ViewMan::indexOfOverlay(const AM_ViewControl* control) const {
    const auto at = std::find(overlays.begin(), overlays.end(), control);
    return at == overlays.end() ? -1 : static_cast<int32_t>(at - overlays.begin());
}

void AM_ViewMan::suspendOverlays(bool suspend) {
    const bool wasSuspended = overlaySuspendCount > 0;
    // Suspensions nest: going 0, 1, 2, 1, 0 redraws at the first and last step only. An extra
    // resume at 0 stays at 0 and redraws nothing.
    overlaySuspendCount = std::max(0, overlaySuspendCount + (suspend ? 1 : -1));
    if (wasSuspended != (overlaySuspendCount > 0)) redrawAll();
}

void AM_ViewMan::controlDestroyed(AM_ViewControl* control) {
    removeOverlay(control);
    // The preferences outlive this editor: a control never stays behind as a listener of any scope.
    if (AM_PreferencesView* shared = preferences.getView()) shared->unregisterListenerEverywhere(control);
    // Has to come before the positions are reset below, which fall back to rootView. When the root
    // itself goes, they then become null instead of pointing at the destroyed control.
    if (control == rootView) rootView = nullptr;
    if (control == mainPane) mainPane = nullptr;
    skinLoader.forgetControl(control);
    // A control can go while a script is being read. The reader then carries on from the root, not
    // from a stale pointer.
    if (positions.lastControl == control) positions.lastControl = rootView;
    if (positions.currentContainer == control) positions.currentContainer = rootView;
    undoHistory.forget(control);
    if (beamState.candidate == control) {
        // The area is invalidated before the reset, which wipes the rectangle along with the
        // candidate.
        invalidateRect(beamState.area);
        beamState = {};
    }
    tick.forgetControl(control);
    userInput.forgetControl(control);
}

void AM_ViewMan::setEditPaneVisible(bool visible) {
    AM_ViewControl* pane = getEditedPane();
    AM_ViewControl* content = pane != nullptr ? pane->getFirstChildControl() : nullptr;
    // The edit mode is switched only when it differs, so repeating a call does not run setEditMode
    // again. The flag, the timer chain and the redraw below are handled either way, and the flag
    // is set even when there is no content.
    if (content != nullptr && content->isEditMode() != visible) content->setEditMode(visible, false);
    editPaneVisible = visible;
    rebuildTimerChain();
    if (pane != nullptr) pane->redraw();
}
