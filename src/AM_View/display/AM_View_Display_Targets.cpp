// The value display on a modulation-matrix target: its menus of parameters and sibling settings, and the
// beam dragged from it onto the control whose parameter becomes the target.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/values/AM_View_ValueTexts.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/display/AM_View_Display.h"
#include "AM_View/display/AM_View_DisplayValues.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

namespace {

// Either of the two bits is enough: isModMatrixTarget tests the mask for non-zero, not for
// equality.
constexpr uint32_t kTargetFlags = 0x30000;
// Keeps a parameter out of the sibling submenus and the target lists. resetTargetSiblings does not
// look at it, so a hidden integer sibling is still reset.
constexpr uint32_t kHiddenFromMenus = 0x10000000;
constexpr int32_t kMaxSiblings = 7;
// Must stay above kCrossOuter: the cross arms end 15 from the beam's end, and whatever lies
// outside the invalidated area would leave traces when the beam moves.
constexpr float kBeamReach = 16;
// Covers the candidate's frame, which drawOverlay puts 1 outside the control and draws 2 wide.
constexpr float kCandidateMargin = 3;
constexpr uint32_t kBeamColour = 0x00CCFFDDu;
constexpr uint32_t kBeamShine = 0xFFFFFFBBu;
constexpr float kCrossInner = 5;
constexpr float kCrossOuter = 15;
constexpr float kCrossRing = 10;

// strnlen stops at the size of the field, so a name that fills it without a terminating zero is
// still read within bounds. A null module gives an empty string, which callers must expect before
// reading the first character.
std::string targetModuleName(const ModuleInfo* module) {
    return module != nullptr
               ? std::string(module->longName, strnlen(module->longName, sizeof module->longName))
               : std::string();
}

// A sibling's title: the text after a mark of '#', a digit and a blank ("Depth #1 Curve": "Curve").
const char* siblingTitle(const char* longName) {
    // The loop ends as soon as one of the three characters ahead is the terminator, so nothing is
    // read past the end. The first mark wins; a name that ends right after its mark gives an empty
    // title.
    for (const char* p = longName; p[0] != '\0' && p[1] != '\0' && p[2] != '\0'; ++p)
        if (p[0] == '#' && p[1] >= '0' && p[1] <= '9' && p[2] == ' ') return p + 3;
    return longName;
}

// Packs the index into the bits from 16 upwards and ORs the command in: index 3 adds 0x30000.
// Indices therefore have to fit above bit 16. The parameter is the sibling the value belongs to,
// or null when the item picks a target.
AM_ControlMenuEntry targetItem(const std::string& title, int32_t index, bool checked, ParamInfo* parameter) {
    return {AM_ControlMenuEntry::Kind::Item, title, (index << 16) | AM_View_Display::kValueCommand,
            kMenuItemCheckable | (checked ? kMenuItemChecked : 0u), parameter};
}

// Moves the origin out by the margin and adds it twice to the size, so a rectangle of no size at
// (10, 10) grown by 16 becomes (-6, -6, 32, 32).
AM_Rect grown(const AM_Rect& r, float by) {
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// The smallest rectangle around both, including the gap between them when they lie apart.
AM_Rect unite(const AM_Rect& a, const AM_Rect& b) {
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width);
    const float bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

} // namespace

// ---- Targets and siblings

bool AM_View_Display::isModMatrixTarget() {
    const ParamInfo* info = parameter();
    AM_View_Interface* link = bridge();
    if (info == nullptr || link == nullptr) return false;
    // The name is empty when there is no module; the test for that below must come before
    // module[0] is read.
    const std::string module = targetModuleName(link->getModuleInfo(info->moduleIndex));
    if ((info->flags & kTargetFlags) != 0 && !module.empty() && (module[0] == 'M' || module[0] == 'X'))
        return true;
    AM_STD::debugPrintf("Not a Modmatrix target %s", info->longName);
    return false;
}

// Siblings are found by position alone: the parameters whose IDs directly follow the display's
// own. With own ID 40, IDs 41 to 43 in the same module and a ParameterReference at 44, the result
// is 41, 42 and 43. The order of the parameter IDs is therefore part of what this relies on.
std::vector<ParamInfo*> AM_View_Display::targetSiblings() {
    std::vector<ParamInfo*> siblings;
    const ParamInfo* info = parameter();
    AM_View_Interface* link = bridge();
    if (info == nullptr || link == nullptr) return siblings;
    const int32_t count = link->getNumParameters(false);
    for (int32_t id = info->ParamID + 1; id < count && static_cast<int32_t>(siblings.size()) < kMaxSiblings;
         ++id) {
        ParamInfo* next = link->getParameterInfo(id, false);
        // Ends the walk instead of skipping: a reference, another module or a gap marks the start
        // of something that no longer belongs to this target, even if later IDs share the module.
        if (next == nullptr || next->moduleIndex != info->moduleIndex ||
            next->kind() == ParamKind::ParameterReference)
            break;
        siblings.push_back(next);
    }
    return siblings;
}

void AM_View_Display::buildTargetSiblingMenus(AM_ControlMenu& menu) {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    for (ParamInfo* sibling : targetSiblings()) {
        // These tests stand before the submenu is opened, so that skipping a sibling can't leave a
        // BeginSubMenu without its EndSubMenu.
        if (sibling->kind() != ParamKind::Integer || (sibling->flags & kHiddenFromMenus) != 0 ||
            AM_DisplayValues::countValues(sibling->minValue, sibling->maxValue) == 0)
            continue;
        menu.push_back(
            {AM_ControlMenuEntry::Kind::BeginSubMenu, siblingTitle(sibling->longName), 0, 0, nullptr});
        const std::vector<AM_Name32> texts = AM_View_ValueTexts::build(getControlHost(), *sibling);
        // The current value is turned into a position in the list of texts, since the loop below
        // compares positions and not parameter values.
        const int32_t current =
            AM_DisplayValues::indexOf(link->getParameterValue(sibling->ParamID, false), sibling->minValue,
                                      static_cast<int32_t>(texts.size()));
        // Each item carries the sibling along with the index, because the index alone does not
        // tell which of the submenus it came from.
        for (std::size_t i = 0; i < texts.size(); ++i)
            menu.push_back(targetItem(texts[i].text, static_cast<int32_t>(i),
                                      static_cast<int32_t>(i) == current, sibling));
        menu.push_back({AM_ControlMenuEntry::Kind::EndSubMenu, {}, 0, 0, nullptr});
    }
}

void AM_View_Display::resetTargetSiblings() {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    for (const ParamInfo* sibling : targetSiblings()) {
        // Siblings of other kinds keep their value; only integer settings go back to their
        // defaults.
        if (sibling->kind() != ParamKind::Integer) continue;
        AM_STD::debugPrintf("InfoDisplay defaults alien parameter value %d for %s",
                            static_cast<int32_t>(sibling->defaultValue), sibling->longName);
        const float v = sibling->defaultValue;
        link->view_setParameter(sibling->ParamID, &v);
    }
}

// Builds the menu from top to bottom: sibling settings if the display is a matrix target, recent
// parameters, the entry for no target, one submenu per module, and MIDI learn. Picking a target
// stores its ParamID as the display's value, so the check marks come from comparing IDs with that
// value.
void AM_View_Display::buildTargetMenu(AM_ControlMenu& menu) {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    const auto separator = [&menu] {
        menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
    };
    const auto nameOf = [link](const ParamInfo* p) {
        return targetModuleName(link->getModuleInfo(p->moduleIndex)) + ": " + p->longName;
    };
    // The ID must stay below kNoTargetIndex because that number, stored as the value, stands for
    // no target at all.
    const auto assignable = [](const ParamInfo* p) {
        return p->kind() == ParamKind::Continuous && (p->flags & kParamFlagAssignable) != 0 &&
               (p->flags & kHiddenFromMenus) == 0 && p->ParamID >= 0 && p->ParamID < kNoTargetIndex;
    };
    if (isModMatrixTarget()) {
        buildTargetSiblingMenus(menu);
        separator();
    }
    // The target's ID is kept as a float; rounding to the nearest integer makes 41.9999 count as
    // 42, where plain truncation would give 41.
    const auto current = static_cast<int32_t>(std::floor(value + 0.5f));
    menu.push_back({AM_ControlMenuEntry::Kind::BeginSubMenu, "Assign Recent", 0, 0, nullptr});
    // Looks at ages 0 to 9 and skips empty or unassignable entries. The submenu is opened and
    // closed outside the loop, so it appears even when nothing qualifies.
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        for (int32_t age = 0; age < 10; ++age)
            if (const ParamInfo* recent = services->getRecentValue(age);
                recent != nullptr && assignable(recent))
                menu.push_back(
                    targetItem(nameOf(recent), recent->ParamID, recent->ParamID == current, nullptr));
    menu.push_back({AM_ControlMenuEntry::Kind::EndSubMenu, {}, 0, 0, nullptr});
    // A value outside the parameter list leaves target null, which is treated like an unassigned
    // slot.
    const ParamInfo* target = current >= 0 && current < link->getNumParameters(false)
                                  ? link->getParameterInfo(current, false)
                                  : nullptr;
    if (target != nullptr)
        menu.push_back(targetItem("unassign " + nameOf(target), kNoTargetIndex, false, nullptr));
    else
        menu.push_back(targetItem("not assigned", kNoTargetIndex, true, nullptr));
    // Modules in the order of their groups, each group after a separator.
    std::map<int32_t, std::vector<ParamInfo*>> byModule;
    // Parameters are collected in ID order under their module's index, and a module with nothing
    // assignable gets no entry and so no submenu.
    for (int32_t id = 0; id < link->getNumParameters(false); ++id)
        if (ParamInfo* p = link->getParameterInfo(id, false); p != nullptr && assignable(p))
            byModule[p->moduleIndex].push_back(p);
    std::vector<const ModuleInfo*> modules;
    for (const auto& [index, listed] : byModule)
        if (const ModuleInfo* module = link->getModuleInfo(index)) modules.push_back(module);
    // The map delivers modules by rising index and the stable sort keeps that order within a
    // group: modules 0, 1, 2 in groups 2, 1, 2 come out as 1, 0, 2.
    std::stable_sort(modules.begin(), modules.end(),
                     [](const ModuleInfo* a, const ModuleInfo* b) { return a->group < b->group; });
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // Testing i == 0 first keeps modules[i - 1] in bounds and also sets the first group off
        // from the unassign entry.
        if (i == 0 || modules[i]->group != modules[i - 1]->group) separator();
        menu.push_back(
            {AM_ControlMenuEntry::Kind::BeginSubMenu, targetModuleName(modules[i]), 0, 0, nullptr});
        // Relies on moduleIndex being the key under which the module was fetched; any other number
        // would list the wrong parameters or none.
        for (const ParamInfo* p : byModule[modules[i]->moduleIndex])
            menu.push_back(targetItem(p->longName, p->ParamID, p->ParamID == current, nullptr));
        menu.push_back({AM_ControlMenuEntry::Kind::EndSubMenu, {}, 0, 0, nullptr});
    }
    separator();
    addMidiLearnItems(menu);
}

void AM_View_Display::showTargetPopup(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    // Built anew for every popup, so the check marks show the values of this moment.
    AM_ControlMenu menu;
    buildTargetMenu(menu);
    services->showControlMenu(this, point, menu);
}

// ---- The beam

AM_View_BeamState* AM_View_Display::beamState() const {
    // The state belongs to the host's services and not to the display. It is null without them, so
    // the beam methods check it before touching the host.
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    return services != nullptr ? services->getBeamState() : nullptr;
}

AM_ViewControl* AM_View_Display::findBeamCandidate(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    AM_ViewControl* over = root != nullptr ? root->getControlInPoint(point, false, nullptr) : nullptr;
    // The display itself is no candidate, so letting go over the place where the drag began
    // assigns nothing.
    if (over == nullptr || over == this) return nullptr;
    return over->getDropTarget(kDragKindSource, nullptr) != nullptr ? over : nullptr;
}

void AM_View_Display::startBeam(AM_Point point) {
    AM_View_BeamState* state = beamState();
    if (state == nullptr) return;
    const AM_Rect& b = getBounds();
    // The beam starts from the middle of the display, wherever inside it the mouse went down.
    beamOrigin = {b.x + b.width / 2, b.y + b.height / 2};
    beamEnd = point;
    beamActive = true;
    // Must be cleared before updateBeamBounds, which would otherwise include the bounds of a
    // control left from before.
    state->candidate = nullptr;
    getControlHost()->addOverlay(this, true);
    updateBeamBounds();
}

void AM_View_Display::moveBeam(AM_Point point) {
    AM_View_BeamState* state = beamState();
    if (state == nullptr) return;
    // The old area has to be invalidated before updateBeamBounds replaces it, or the beam's last
    // position would stay on screen.
    getControlHost()->invalidateRect(state->area);
    beamEnd = point;
    state->candidate = findBeamCandidate(point);
    updateBeamBounds();
}

void AM_View_Display::updateBeamBounds() {
    AM_View_BeamState* state = beamState();
    if (state == nullptr) return;
    const AM_Rect origin{beamOrigin.x, beamOrigin.y, 0, 0};
    const AM_Rect end{beamEnd.x, beamEnd.y, 0, 0};
    // With the origin at (100, 50) and the end at (200, 80) the area is (84, 34, 132, 62): both
    // points with 16 on every side.
    AM_Rect area = unite(grown(origin, kBeamReach), grown(end, kBeamReach));
    if (state->candidate != nullptr)
        area = unite(area, grown(state->candidate->getBounds(), kCandidateMargin));
    // Kept for later: getDrawBounds reports this area, and moveBeam and endBeam invalidate it to
    // erase the beam.
    state->area = area;
    getControlHost()->invalidateRect(area);
}

void AM_View_Display::endBeam(bool drop) {
    AM_View_BeamState* state = beamState();
    // Cleared ahead of the state test, so getDrawBounds goes back to the display's own bounds even
    // if the services are gone.
    beamActive = false;
    if (state == nullptr) return;
    AM_ViewControlHost* host = getControlHost();
    host->removeOverlay(this);
    host->invalidateRect(state->area);
    // Copied out because the state is reset on the next line, before the drop is carried out.
    AM_ViewControl* candidate = state->candidate;
    *state = {};
    const ParamInfo* target =
        drop && candidate != nullptr ? candidate->getDropTarget(kDragKindSource, nullptr) : nullptr;
    // The assignable flag is tested only at the drop. A control may be framed during the drag and
    // still change nothing when released on.
    if (target != nullptr && (target->flags & kParamFlagAssignable) != 0)
        chooseValue(static_cast<float>(target->ParamID));
}

AM_Rect AM_View_Display::getDrawBounds() const {
    const AM_View_BeamState* state = beamActive ? beamState() : nullptr;
    return state != nullptr ? state->area : getBounds();
}

void AM_View_Display::drawOverlay(AM_Context* context, const AM_Rect&) {
    const AM_View_BeamState* state = beamState();
    if (!beamActive || state == nullptr) return;
    AM_ViewControlHost* host = getControlHost();
    if (state->candidate != nullptr) {
        // The first colour found is used: the one for hovering, the beam's own, the display's
        // colour 2, and last the built-in constant.
        AM_Colour* over = host->getColour("ModMatrixBeamOver");
        if (over == nullptr) over = host->getColour("ModMatrixBeamOut");
        if (over == nullptr) over = getColour(2);
        if (over != nullptr)
            context->setPaintColour(over);
        else
            context->setPaintColourRGBA(kBeamColour);
        const AM_Rect frame = grown(state->candidate->getBounds(), 1);
        context->frameRect(&frame, 2);
    }
    drawBeamLine(context);
    drawBeamCross(context);
}

namespace {

void beamPaint(AM_Context* context, AM_Colour* colour, bool shine) {
    if (shine)
        context->setPaintColourRGBA(kBeamShine);
    else if (colour != nullptr)
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(kBeamColour);
}

} // namespace

void AM_View_Display::drawBeamLine(AM_Context* context) {
    AM_Colour* colour = getControlHost()->getColour("ModMatrixBeamOut");
    // The order matters: the wide body goes first and the thin shine on top of it; the other way
    // round the body would cover the shine.
    for (const bool shine : {false, true}) {
        beamPaint(context, colour, shine);
        context->drawLine(&beamOrigin, &beamEnd, shine ? 1.0f : 3.0f);
    }
}

void AM_View_Display::drawBeamCross(AM_Context* context) {
    AM_Colour* colour = getControlHost()->getColour("ModMatrixBeamOut");
    constexpr float kDirections[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (const bool shine : {false, true}) {
        beamPaint(context, colour, shine);
        const float width = shine ? 1.0f : 3.0f;
        for (const auto& d : kDirections) {
            // For an end at (200, 80) the first arm runs from (205, 80) to (215, 80). The ring of
            // radius 10 crosses each arm halfway.
            const AM_Point from{beamEnd.x + d[0] * kCrossInner, beamEnd.y + d[1] * kCrossInner};
            const AM_Point to{beamEnd.x + d[0] * kCrossOuter, beamEnd.y + d[1] * kCrossOuter};
            context->drawLine(&from, &to, width);
        }
        context->strokeCircle(&beamEnd, kCrossRing, width);
    }
}
