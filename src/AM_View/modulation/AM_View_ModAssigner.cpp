#include "AM_View/modulation/AM_View_ModAssigner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

namespace {

const AM_Name32 kAssignerColourNames[] = {AM_Name32("ModAssignerBackground"), AM_Name32("Text"),
                                          AM_Name32("Text Hilite"), AM_Name32("ModColour"),
                                          AM_Name32("BeamHighlight")};
const AM_Name32 kAssignerGraphicNames[] = {AM_Name32("Background"), AM_Name32("Foreground"),
                                           AM_Name32("Highlight")};
const AM_Name32 kAssignerAlignNames[] = {AM_Name32("left"), AM_Name32("center"), AM_Name32("right"),
                                         AM_Name32("")};

constexpr uint32_t kAssignerTextGrey = 0x808080FFu;
constexpr uint32_t kAssignerOrange = 0xFFA500FFu;
constexpr uint32_t kAssignerWhite = 0xFFFFFFFFu;
// The command of a "remove modulation" item (the slot's place in the menu in the high bits).
constexpr int32_t kAssignerCommandRemove = 30;
// The beam's margin, and the square around the pointer that the repaint covers: the large crosshair's
// reach (its ring of 5 and arms of 10 pixels, stroked 3 wide with square ends) and a pixel of edge
// smoothing. A square of 32 left the arms' ends on the screen after the pointer moved on.
constexpr float kBeamMargin = 3;
constexpr float kCrosshairRadius = 5;
constexpr float kCrosshairArm = 10;
constexpr float kCrosshairWidth = 3;
constexpr float kPointerSquare = 2 * (kCrosshairRadius + kCrosshairArm + kCrosshairWidth / 2 + 1);
// Multipliers of the destination hash.
constexpr uint32_t kHashDest1 = 1012051u;
constexpr uint32_t kHashPrevious = 2045010153u;
// A removed slot's parameters, in the order they go back to their defaults.
constexpr ModMatrixSlotKind kAssignerRemovedKinds[] = {
    ModMatrixSlotKind::Dest, ModMatrixSlotKind::Depth, ModMatrixSlotKind::Qntze, ModMatrixSlotKind::Curve,
    ModMatrixSlotKind::Rect, ModMatrixSlotKind::SH,    ModMatrixSlotKind::Slew};

// A matrix value as the module reads it: whole numbers toward zero, 0 for one that is none.
int32_t wholeValue(float value) {
    if (!std::isfinite(value) || std::fabs(value) > 1.0e9f) return 0;
    return static_cast<int32_t>(value);
}

AM_Rect boxAround(AM_Point a, AM_Point b, float margin) {
    return {std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin, std::fabs(a.x - b.x) + 2 * margin,
            std::fabs(a.y - b.y) + 2 * margin};
}

void setColourOr(AM_Context* context, const AM_Colour* colour, uint32_t fallback) {
    if (colour != nullptr)
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(fallback);
}

} // namespace

class AM_View_ModAssigner::SlotEdit {
public:
    explicit SlotEdit(AM_View_ModAssigner& owner) : owner(owner) {}
    ~SlotEdit() {
        AM_ViewControlHost* host = owner.getControlHost();
        if (!recorded.empty() && host != nullptr) host->endUndo();
    }
    SlotEdit(const SlotEdit&) = delete;
    SlotEdit& operator=(const SlotEdit&) = delete;

    void set(ParamInfo* parameter, float value, const char* undoName = "Change Parameter") {
        AM_View_Interface* link = owner.link();
        if (parameter == nullptr || link == nullptr) return;
        if (std::find(recorded.begin(), recorded.end(), parameter) == recorded.end()) {
            if (AM_View_ControlServices* services = AM_View_ControlServices::of(owner.getControlHost()))
                services->beginParameterUndo(&owner, undoName, parameter);
            recorded.push_back(parameter);
        }
        link->view_setParameter(parameter->ParamID, &value);
    }

private:
    AM_View_ModAssigner& owner;
    std::vector<const ParamInfo*> recorded;
};

AM_View_ModAssigner::AM_View_ModAssigner(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName(getTypeName());
    setup({.numColours = 5,
           .colourNames = kAssignerColourNames,
           .numGraphics = 3,
           .graphicNames = kAssignerGraphicNames,
           .timerEnabled = true});
    if (getColour(kTextColour) == nullptr && host != nullptr)
        setColour(host->getColour("black"), kTextColour);
}

AM_View_ModAssigner::~AM_View_ModAssigner() {
    AM_ViewControlHost* host = getControlHost();
    // With the whole editor going the clients go too, some of them already.
    if (host != nullptr && host->isClosing()) return;
    for (const Client& listed : clients)
        listed.client->detachModulationSlot(this);
    if (beamShown && host != nullptr) host->removeOverlay(this);
}

AM_ViewControl* AM_View_ModAssigner::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_ModAssigner(host, *bounds);
}

AM_View_Interface* AM_View_ModAssigner::link() const {
    AM_ViewControlHost* host = getControlHost();
    return host != nullptr ? host->getViewInterface() : nullptr;
}

float AM_View_ModAssigner::valueOf(const ParamInfo* parameter) const {
    AM_View_Interface* bridge = link();
    return parameter != nullptr && bridge != nullptr ? bridge->getParameterValue(parameter->ParamID, false)
                                                     : 0;
}

// ---- The source and the matrix

int32_t AM_View_ModAssigner::getSourceIndex() {
    if (sourceIndex > 0) return sourceIndex;
    sourceIndex = 0;
    AM_View_Interface* bridge = link();
    if (bridge == nullptr || modSource[0] == '\0') return 0;
    const std::vector<AM_Name32>& names = bridge->getModulatorList();
    for (std::size_t i = 0; i < names.size() && names[i].text[0] != '\0'; ++i)
        if (std::strncmp(names[i].text, modSource, sizeof modSource) == 0) {
            sourceIndex = static_cast<int32_t>(i);
            break;
        }
    return sourceIndex;
}

// The modules and their parameters stay as they are for the bridge's life: found once.
const std::vector<AM_View_ModAssigner::MatrixModule>& AM_View_ModAssigner::matrixModules() {
    AM_View_Interface* bridge = link();
    if (modulesRead || bridge == nullptr) return modules;
    modulesRead = true;
    const int32_t count = bridge->getNumModules();
    for (int32_t i = 0; i < count; ++i) {
        const ModuleInfo* info = bridge->getModuleInfo(i);
        if (info == nullptr || std::strncmp(info->shortName, "MM", 2) != 0) continue;
        MatrixModule m;
        m.module = info;
        m.source = bridge->findParameter(info->shortName, "Source");
        if (m.source == nullptr) continue;
        m.via = bridge->findParameter(info->shortName, "Via");
        m.dest[0] = bridge->findParameter(info->shortName, "Dest1");
        m.dest[1] = bridge->findParameter(info->shortName, "Dest2");
        m.depth[0] = bridge->findParameter(info->shortName, "Depth1");
        m.depth[1] = bridge->findParameter(info->shortName, "Depth2");
        modules.push_back(m);
    }
    return modules;
}

uint32_t AM_View_ModAssigner::hashDestinations() {
    const int32_t index = getSourceIndex();
    uint32_t hash = 0;
    for (const MatrixModule& m : matrixModules()) {
        const int32_t d1 = wholeValue(valueOf(m.dest[0]));
        const int32_t d2 = wholeValue(valueOf(m.dest[1]));
        if ((d1 > 0 || d2 > 0) && wholeValue(valueOf(m.source)) == index)
            hash = static_cast<uint32_t>(d2) + static_cast<uint32_t>(d1) * kHashDest1 + hash * kHashPrevious;
    }
    return hash;
}

void AM_View_ModAssigner::detachAll() {
    sendMessage(kGuiControlBit, kMessageModulationSlot, -1, nullptr);
    // A client the broadcast missed still lets go before its record goes.
    for (const Client& listed : clients)
        listed.client->detachModulationSlot(this);
    clients.clear();
    records.clear();
}

void AM_View_ModAssigner::setInactive() {
    active = false;
    for (const Client& listed : clients)
        listed.client->detachModulationSlot(this);
    clients.clear();
    records.clear();
    redraw();
}

void AM_View_ModAssigner::announceDestinations() {
    detachAll();
    active = true;
    const int32_t index = getSourceIndex();
    destinationHash = hashDestinations();
    if (index <= 0) return;
    for (const MatrixModule& m : matrixModules()) {
        const int32_t d[2] = {wholeValue(valueOf(m.dest[0])), wholeValue(valueOf(m.dest[1]))};
        if ((d[0] <= 0 && d[1] <= 0) || wholeValue(valueOf(m.source)) != index) continue;
        for (int32_t k = 0; k < 2; ++k) {
            if (d[k] <= 0 || m.depth[k] == nullptr) continue;
            AM_STD::debugPrintf("sending %s to %s", modSource, m.depth[k]->longName);
            records.push_back(std::make_unique<AM_View_ModulationSlot>(
                AM_View_ModulationSlot{m.depth[k], getInnerColour(), getOuterColour(), this}));
            sendMessage(kGuiControlBit, kMessageModulationSlot, d[k], records.back().get());
        }
    }
}

void AM_View_ModAssigner::clientAttached(AM_View_ModClient* client) {
    AM_Object* object = client;
    const bool listed =
        std::any_of(clients.begin(), clients.end(), [object](const Client& c) { return c.object == object; });
    if (!listed) clients.push_back({object, client});
}

ParamInfo* AM_View_ModAssigner::findMatrixSlot() {
    SlotEdit edit(*this);
    return findMatrixSlot(edit);
}

ParamInfo* AM_View_ModAssigner::findMatrixSlot(SlotEdit& edit) {
    const int32_t index = getSourceIndex();
    if (index <= 0) return nullptr;
    const MatrixModule* candidate = nullptr;
    for (const MatrixModule& m : matrixModules()) {
        if (m.via == nullptr) continue;
        const int32_t d1 = wholeValue(valueOf(m.dest[0]));
        const bool free = d1 < 1 && (m.dest[1] == nullptr || wholeValue(valueOf(m.dest[1])) < 1);
        const int32_t source = wholeValue(valueOf(m.source));
        if (source == 0 || free) {
            if (candidate == nullptr) candidate = &m;
        } else if (candidate == nullptr) {
            AM_STD::debugPrint("not free");
        }
        if (source != index || wholeValue(valueOf(m.via)) != 0) continue;
        if (m.dest[0] != nullptr && d1 <= 0) {
            edit.set(m.depth[0], 0);
            return m.dest[0];
        }
        if (m.dest[1] != nullptr && wholeValue(valueOf(m.dest[1])) <= 0) {
            edit.set(m.depth[1], 0);
            return m.dest[1];
        }
    }
    if (candidate == nullptr || candidate->dest[0] == nullptr) return nullptr;
    edit.set(candidate->via, 0);
    edit.set(candidate->dest[0], -1, "Change Modulation Dest");
    edit.set(candidate->dest[1], -1);
    edit.set(candidate->depth[0], 0);
    edit.set(candidate->depth[1], 0);
    edit.set(candidate->source, static_cast<float>(index));
    return candidate->dest[0];
}

void AM_View_ModAssigner::assignToTarget(ParamInfo* target) {
    AM_View_Interface* bridge = link();
    if (target == nullptr || bridge == nullptr) return;
    const ModuleInfo* module = bridge->getModuleInfo(target->moduleIndex);
    AM_STD::debugPrintf("setting up Matrix for %s on %s:%s", modSource,
                        module != nullptr ? module->longName : "", target->longName);
    ParamInfo* dest = nullptr;
    {
        // Up to seven values of the slot change: one undo step, closed when the edit goes.
        SlotEdit edit(*this);
        dest = findMatrixSlot(edit);
        if (dest == nullptr) {
            AM_STD::debugPrint("MatrixTarget is nullptr :-(");
            return;
        }
        edit.set(dest, static_cast<float>(target->ParamID), "Change Modulation Dest");
    }
    AM_ViewControlHost* host = getControlHost();
    if (showMatrix && host != nullptr)
        AM_View_ModClient::notifyControlsBoundTo(host->getRootControl(), dest->ParamID);
}

AM_ControlMenu AM_View_ModAssigner::buildRemoveMenu() {
    AM_ControlMenu menu;
    AM_View_Interface* bridge = link();
    offeredSlots.clear();
    if (bridge == nullptr || getSourceIndex() <= 0) return menu;
    offeredSlots = bridge->getModMatrixSet().getTargetsForSource(getSourceIndex());
    // An item's command carries its place in 16 bits.
    offeredSlots.resize(std::min<std::size_t>(offeredSlots.size(), 0x10000));
    if (offeredSlots.empty()) return menu;
    menu.push_back({AM_ControlMenuEntry::Kind::BeginSubMenu, "remove modulation", 0, 0, nullptr});
    for (std::size_t i = 0; i < offeredSlots.size(); ++i) {
        const ModMatrixMatch& match = offeredSlots[i];
        const ModuleInfo* module = bridge->getModuleInfo(match.target->moduleIndex);
        const std::string text = std::string(module != nullptr ? module->longName : "") + " " +
                                 match.target->longName + " (" + match.moduleName + ":" +
                                 std::to_string(match.slot + 1) + ")";
        menu.push_back({AM_ControlMenuEntry::Kind::Item, text,
                        static_cast<int32_t>(i << 16) | kAssignerCommandRemove, 0, nullptr});
    }
    menu.push_back({AM_ControlMenuEntry::Kind::EndSubMenu, {}, 0, 0, nullptr});
    return menu;
}

void AM_View_ModAssigner::showRemoveMenu(AM_Point point, uint32_t) {
    const AM_ControlMenu menu = buildRemoveMenu();
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->showControlMenu(this, point, menu);
}

void AM_View_ModAssigner::removeOfferedSlot(std::size_t index) {
    AM_View_Interface* bridge = link();
    AM_ViewControlHost* host = getControlHost();
    if (bridge == nullptr || host == nullptr || index >= offeredSlots.size()) return;
    const ModMatrixMatch match = offeredSlots[index];
    const ModMatrixModule module{match.view, match.moduleName, match.numSlots};
    // The slot's seven parameters go back together: one undo step.
    for (const ModMatrixSlotKind kind : kAssignerRemovedKinds)
        bridge->getModMatrixSet().resetSlotParameter(module, static_cast<int32_t>(kind), match.slot);
    host->endUndo();
    offeredSlots.clear();
    const ParamInfo* dest = ModMatrixSet::findSlotParameter(module, 0, match.slot);
    if (showMatrix && dest != nullptr)
        AM_View_ModClient::notifyControlsBoundTo(host->getRootControl(), dest->ParamID);
}

// ---- Painting

AM_Colour* AM_View_ModAssigner::getOuterColour() {
    if (AM_Colour* own = getColour(kModColour)) return own;
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return nullptr;
    if (AM_Colour* beam = host->getColour("ModMatrixBeamOver")) return beam;
    return host->getColour("orange");
}

AM_Colour* AM_View_ModAssigner::getInnerColour() {
    if (AM_Colour* own = getColour(kBeamHighlight)) return own;
    if (AM_Colour* own = getColour(kModColour)) return own;
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return nullptr;
    if (AM_Colour* beam = host->getColour("ModMatrixBeamOver")) return beam;
    return host->getColour("white");
}

void AM_View_ModAssigner::updateBeamRect(bool reset) {
    AM_Rect area = boxAround(beamStart, pointer, kBeamMargin);
    area = area.unitedWith(
        {pointer.x - kPointerSquare / 2, pointer.y - kPointerSquare / 2, kPointerSquare, kPointerSquare});
    if (reset) area = area.unitedWith(getBounds());
    if (target != nullptr) {
        const AM_Rect& t = target->getBounds();
        area = area.unitedWith(
            {t.x - kBeamMargin, t.y - kBeamMargin, t.width + 2 * kBeamMargin, t.height + 2 * kBeamMargin});
    }
    beamRect = reset ? area : beamRect.unitedWith(area);
}

void AM_View_ModAssigner::drawBeam(AM_Context* context, AM_Point from, AM_Point to) {
    setColourOr(context, getOuterColour(), kAssignerOrange);
    context->drawLine(&from, &to, 3);
    setColourOr(context, getInnerColour(), kAssignerWhite);
    context->drawLine(&from, &to, 1);
}

void AM_View_ModAssigner::drawCrosshair(AM_Context* context, float x, float y, bool small) {
    const float r = small ? 3 : kCrosshairRadius;
    const float length = small ? 4 : kCrosshairArm;
    const float width = small ? 1.5f : kCrosshairWidth;
    const AM_Point centre{x, y};
    const auto strokes = [&](float w) {
        for (int32_t quarter = 0; quarter < 4; ++quarter) {
            const float a = static_cast<float>(quarter) * 1.5707963f;
            const float c = std::round(std::cos(a));
            const float s = std::round(std::sin(a));
            const AM_Point from{x + r * c, y - r * s};
            const AM_Point to{x + (r + length) * c, y - (r + length) * s};
            context->drawLine(&from, &to, w);
        }
        context->strokeCircle(&centre, length / 2 + r, w);
    };
    setColourOr(context, getOuterColour(), kAssignerOrange);
    strokes(width);
    setColourOr(context, getInnerColour(), kAssignerWhite);
    strokes(width / 2);
}

void AM_View_ModAssigner::draw(AM_Context* context) {
    context->setFont(font);
    context->setFontSize(fontSize);
    const AM_Rect& b = getBounds();
    if (AM_Graphic* graphic = getGraphic(kBackgroundGraphic)) graphic->drawPlain(*context, b, 1.0f);
    if (AM_Colour* background = getColour(kBackgroundColour)) {
        context->setPaintColour(background);
        context->fillRect(&b);
    }
    if (AM_Graphic* graphic = getGraphic(kForegroundGraphic)) graphic->drawPlain(*context, b, 1.0f);
    if (active)
        if (AM_Graphic* graphic = getGraphic(kHighlightGraphic)) graphic->drawPlain(*context, b, 1.0f);
    AM_Colour* text = getColour(kTextColour);
    if (active && getColour(kTextHilite) != nullptr) text = getColour(kTextHilite);
    setColourOr(context, text, kAssignerTextGrey);
    if (displayText[0] != '\0') {
        AM_Rect rect = b;
        rect.y += fontVOffset;
        context->drawText(displayText, &rect, fontAlignment, fontVAlignment == 1);
    }
    if (hovering) {
        float x = b.x + b.width / 2;
        if (mouseOverAlign == 0) x = b.x + b.height / 2;
        if (mouseOverAlign == 2) x = b.x + b.width - b.height / 2;
        drawCrosshair(context, x, b.y + b.height / 2, true);
    }
    if (getSourceIndex() <= 0) {
        context->setPaintColourRGBA(kUnknownSourceTint);
        context->fillRect(&b);
    }
}

void AM_View_ModAssigner::drawOverlay(AM_Context* context, const AM_Rect&) {
    if (!beamShown) return;
    if (target != nullptr) {
        setColourOr(context, getOuterColour(), kAssignerOrange);
        target->drawHighlight(context, false, 0, 0);
    }
    drawBeam(context, pointer, beamStart);
    drawCrosshair(context, pointer.x, pointer.y, false);
}

AM_Rect AM_View_ModAssigner::getDrawBounds() const {
    return beamShown ? beamRect.unitedWith(getBounds()) : getBounds();
}

// ---- The tick and messages

void AM_View_ModAssigner::timer() {
    if (!active) return;
    if (announcePending) {
        announcePending = false;
        announceDestinations();
        redraw();
    }
    const uint32_t hash = hashDestinations();
    if (hash != destinationHash) announceDestinations();
    const std::size_t watched = std::min<std::size_t>(clients.size(), kMaxWatchedClients);
    for (std::size_t i = 0; i < watched; ++i)
        clients[i].client->checkMC_ModValueUpdate();
}

void AM_View_ModAssigner::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageModulationSlot && sender != this) {
        if (argument < 0 || data != nullptr) {
            if (active) setInactive();
        } else if (argument > 0 && argument == getSourceIndex()) {
            // The clients hear the same message after us and detach: announcing waits for the tick.
            active = true;
            announcePending = true;
            redraw();
        }
    } else if (message == kMessageTextInputClosed) {
        redraw();
    } else if (message == kMessageRootPressed) {
        if (active) {
            detachAll();
            active = false;
            redraw();
        }
    } else if (message == kMessageControlGoingAway && sender != nullptr) {
        std::erase_if(clients, [sender](const Client& c) { return c.object == sender; });
        if (target == sender) target = nullptr;
    }
    AM_FontControl::receiveMessage(sender, message, argument, data);
}

bool AM_View_ModAssigner::hoverEnter(AM_Point, AM_Point) {
    hovering = true;
    redraw();
    return true;
}

void AM_View_ModAssigner::hoverLeave() {
    hovering = false;
    redraw();
}

// ---- The beam

bool AM_View_ModAssigner::mouseDown(AM_Point point, uint32_t modifiers) {
    pointer = point;
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        announceDestinations();
        redraw();
        showRemoveMenu(point, modifiers);
        return false;
    }
    AM_ViewControlHost* host = getControlHost();
    const AM_Rect& b = getBounds();
    beamStart = {b.x + b.width / 2, b.y + b.height / 2};
    beamShown = true;
    target = nullptr;
    if (host != nullptr) host->addOverlay(this, true);
    updateBeamRect(true);
    if (host != nullptr) host->invalidateRect(beamRect);
    announceDestinations();
    hovering = false;
    redraw();
    return true;
}

void AM_View_ModAssigner::mouseDrag(int32_t, float, float, AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (!beamShown || host == nullptr) return;
    overlays.setOverlaysHidden(host, true);
    updateBeamRect(true);
    const AM_Rect before = beamRect;
    pointer = point;
    target = nullptr;
    targetTakesDrop = targetTakesAssign = false;
    AM_ViewControl* root = host->getRootControl();
    AM_ViewControl* under = root != nullptr ? root->getControlInPoint(point, false, nullptr) : nullptr;
    if (under != nullptr && under != this) {
        targetTakesDrop = under->canAcceptDrop(modSource, getSourceIndex());
        targetTakesAssign = under->canAcceptAssign(AM_ViewControl::kDragKindSource, modSource);
        if (targetTakesDrop || targetTakesAssign) target = under;
    }
    updateBeamRect(false);
    host->invalidateRect(before.unitedWith(beamRect));
}

void AM_View_ModAssigner::endBeam() {
    AM_ViewControlHost* host = getControlHost();
    if (!beamShown || host == nullptr) return;
    overlays.setOverlaysHidden(host, false);
    updateBeamRect(true);
    beamShown = false;
    host->removeOverlay(this);
    host->invalidateRect(beamRect);
}

void AM_View_ModAssigner::mouseUp(AM_Point) {
    if (!beamShown) return;
    endBeam();
    if (target != nullptr && targetTakesDrop) {
        AM_ViewControl::DropRecord drop;
        target->assignDrop(drop, modSource);
    } else if (target != nullptr && targetTakesAssign) {
        ParamInfo* p = target->getDropTarget(AM_ViewControl::kDragKindSource, modSource);
        if (p != nullptr && (p->flags & kParamFlagAssignable) != 0) assignToTarget(p);
    }
    target = nullptr;
    announceDestinations();
    redraw();
}

void AM_View_ModAssigner::dragInterrupted() {
    endBeam();
    target = nullptr;
}

// ---- Setup and menus

int32_t AM_View_ModAssigner::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_FontControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::text, "Display Text", nullptr, displayText, 0, 0, 0, 0, kTextSize};
    own[1] = {PropertyType::integer, "mouseOverAlign", kAssignerAlignNames, &mouseOverAlign, 0, 2, 1, 1, 0};
    own[2] = {PropertyType::boolean, "showMatrix", nullptr, &showMatrix, 0, 0, 1, 0, 0};
    return count + 3;
}

void AM_View_ModAssigner::outputProperties(std::FILE* file) {
    AM_FontControl::outputProperties(file);
    if (file != nullptr && modSource[0] != '\0')
        std::fprintf(file, "\nPROPERTY control='%s' name='ModSource' id='0' value='%s'", getName(),
                     modSource);
}

void AM_View_ModAssigner::setProperty(const char* name, int32_t id, const char* text) {
    if (name != nullptr && std::strcmp(name, "ModSource") == 0) {
        AM_View_Text::copy(modSource, sizeof modSource, text);
        sourceIndex = -1;
        redraw();
        return;
    }
    if (name != nullptr && std::strcmp(name, "Display Text") == 0) {
        AM_View_Text::copy(displayText, sizeof displayText, text);
        redraw();
        return;
    }
    AM_FontControl::setProperty(name, id, text);
}

void AM_View_ModAssigner::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    host->addMenuItem(0, kCommandDisplayText, "Display Text", this, 0, nullptr);
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    if (AM_View_Interface* bridge = link()) {
        for (const AM_Name32& name : bridge->getModulatorList()) {
            if (name.text[0] == '\0') break;
            const bool checked = std::strncmp(name.text, modSource, sizeof modSource) == 0;
            host->addMenuItem(0, kCommandSource, name.text, this,
                              kMenuCheckable | (checked ? kMenuChecked : 0u), const_cast<char*>(name.text));
        }
    }
}

bool AM_View_ModAssigner::performMenuCommand(int32_t menu, int32_t tag, int32_t checked,
                                             const AM_MenuEntry* entry) {
    if (entry == nullptr) return AM_FontControl::performMenuCommand(menu, tag, checked, entry);
    if (tag == kEditMenuTag && entry->value == kCommandSource && entry->userData != nullptr) {
        setProperty("ModSource", 0, static_cast<const char*>(entry->userData));
        return true;
    }
    if (tag == kEditMenuTag && entry->value == kCommandDisplayText) {
        if (AM_ViewControlHost* host = getControlHost())
            host->beginTextInput(this, kTextSize, displayText, displayText, false);
        return true;
    }
    if (tag != kEditMenuTag && (entry->value & 0xFFFF) == kAssignerCommandRemove) {
        removeOfferedSlot(static_cast<std::size_t>((entry->value >> 16) & 0xFFFF));
        return true;
    }
    return AM_FontControl::performMenuCommand(menu, tag, checked, entry);
}
