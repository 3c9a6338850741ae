/*
 * Animates a strip of wave tiles and passes wave edits to a client editor. Mouse and menu handlers
 * change the selection, the tile targets and the stale flags; the timer then glides positions to
 * their targets, walks the highlight and fetches previews one by one. Positions are fractions of
 * the strip that layoutItem turns into the rectangles used for drawing and hit testing, so a
 * changed position needs a new layout. Strip and client point at each other, and attachClient
 * makes or ends that link on both sides.
 */
#include "AM_View/waves/AM_View_MultiOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/waves/AM_View_Multipoint.h"
#include "AudioModulesFrame/base/AM_Debug.h"

using AM_ViewInput::kAlt;
using AM_ViewInput::kControl;
using AM_ViewInput::kSecondary;

namespace {

constexpr int32_t kMultiOrderCurveTypes[] = {0x204};
constexpr int32_t kMultiOrderClusterTypes[] = {0x304};
constexpr int32_t kMultiOrderSelectTypes[] = {1};
constexpr int32_t kMultiOrderModeTypes[] = {0};
const AM_ViewControl_PortDescription kMultiOrderPorts[] = {{0, "Curve", 1, kMultiOrderCurveTypes},
                                                           {1, "Cluster", 1, kMultiOrderClusterTypes},
                                                           {2, "Select", 1, kMultiOrderSelectTypes},
                                                           {3, "Mode", 1, kMultiOrderModeTypes}};
const AM_Name32 kMultiOrderColourNames[] = {"Background", "Border",       "Dot",        "Line",
                                            "Text",       "SelectBorder", "TweenBorder"};
const AM_Name32 kMultiOrderGraphicNames[] = {"Background"};

// Indexes into kMultiOrderColourNames, so each value must match the place of its name there:
// SelectBorder is entry 5 and TweenBorder entry 6.
enum MultiOrderColour : int32_t {
    kMoBackground = 0,
    kMoBorder = 1,
    kMoSelectBorder = 5,
    kMoTweenBorder = 6,
};
// The view manager's "trans black", "grey", "orange" and "yellow", for slots the skin leaves empty.
constexpr uint32_t kMoFallbackFill = 0x00000080u;
constexpr uint32_t kMoFallbackBorder = 0x7F7F7FFFu;
constexpr uint32_t kMoFallbackSelect = 0xFF8800FFu;
constexpr uint32_t kMoFallbackTween = 0xFFFF00FFu;
// Units of itemPos, where neighbouring places are 1/16 or 0.0625 apart. Beyond 0.01 from its
// target a tile covers 0.4 of the remaining way per tick, nearer it moves by 0.005, and within
// 0.005 it lands.
constexpr float kMoFastStep = 0.01f;
constexpr float kMoSlowStep = 0.005f;
constexpr float kMoGlide = 0.4f;

// The index goes to the upper 16 bits and the tag to the lower 16, where performMenuCommand finds
// them: Exchange with kMenuTag is 0x30005. A tag beyond 16 bits would run into the index.
int32_t multiOrderCommand(int32_t index, int32_t tag) {
    return (index << 16) | tag;
}

int32_t multiOrderWave(int32_t i) {
    return std::clamp(i, 0, AM_View_MultiOrder::kTiles - 1);
}

void multiOrderPaint(AM_Context* context, const AM_Colour* colour, uint32_t fallback) {
    if (colour != nullptr)
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(fallback);
}

// Moves element `from` of a row to `to`, those between one place towards `from`.
template <class Row> void multiOrderMove(Row& row, int32_t from, int32_t to) {
    // From 0 to 2, A B C D becomes B C A D; from 2 to 0 it becomes C A B D. Equal places leave the
    // row alone.
    if (from < to)
        std::rotate(row.begin() + from, row.begin() + from + 1, row.begin() + to + 1);
    else if (from > to)
        std::rotate(row.begin() + to, row.begin() + from, row.begin() + from + 1);
}

} // namespace

AM_View_MultiOrder::AM_View_MultiOrder(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("MultiOrder");
    setup({.numPorts = static_cast<int32_t>(std::size(kMultiOrderPorts)),
           .ports = kMultiOrderPorts,
           .numColours = static_cast<int32_t>(std::size(kMultiOrderColourNames)),
           .colourNames = kMultiOrderColourNames,
           .numGraphics = static_cast<int32_t>(std::size(kMultiOrderGraphicNames)),
           .graphicNames = kMultiOrderGraphicNames,
           .timerEnabled = true});
    for (auto& values : preview)
        values.fill(0.5f);
    itemRect.fill(getBounds());
    resetTiles();
    // Nothing is stale before a client is attached.
    previewDirty.fill(0);
    pendingPreviews = 0;
}

// setClient(nullptr) makes the editor forget this strip and call clientDetached on it, which still
// works because the members live until this body has ended.
AM_View_MultiOrder::~AM_View_MultiOrder() {
    // The editor must not call a strip that is gone.
    if (client != nullptr) client->setClient(nullptr);
}

AM_ViewControl* AM_View_MultiOrder::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_MultiOrder(host, *bounds);
}

// ---- The client

void AM_View_MultiOrder::attachClient(AM_View_Multipoint* editor) {
    if (client != nullptr) {
        AM_View_Multipoint* old = client;
        // Cleared before the old editor is told, so its call back to clientDetached finds no match
        // and returns at once.
        client = nullptr;
        old->setClient(nullptr);
    }
    client = editor;
    invalidateAll();
    if (editor != nullptr) editor->setClient(this);
    redraw();
}

void AM_View_MultiOrder::clientDetached(AM_View_Multipoint* editor) {
    // An editor that attachClient has already let go of may still report here; it must not clear
    // the link to its successor.
    if (client != editor) return;
    client = nullptr;
    redraw();
}

void AM_View_MultiOrder::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr || std::strcmp(name, "clientmultipoint") != 0) return;
    // The old client goes first, so a name that is not found, or that belongs to another type of
    // control, leaves the strip without a client.
    attachClient(nullptr);
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    auto* editor = dynamic_cast<AM_View_Multipoint*>(root != nullptr ? findByName(root, text) : nullptr);
    if (editor == nullptr) {
        AM_STD::debugPrintf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(), text);
        return;
    }
    attachClient(editor);
}

void AM_View_MultiOrder::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr || client == nullptr) return;
    std::fprintf(file, "\nPROPERTY control='%s' name='clientmultipoint' id='1' value='%s'", getName(),
                 client->getName());
}

void AM_View_MultiOrder::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (client != nullptr && sender == client) {
        // The sender is going away, so the pointer is dropped without calling setClient on it.
        if (message == kMessageControlGoingAway) client = nullptr;
        if (message == kMessageLayerChanged) {
            selectedWave = shownWave = multiOrderWave(argument);
            redraw();
        }
    }
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

// ---- Tiles and previews

void AM_View_MultiOrder::resetTiles() {
    for (int32_t i = 0; i < kTiles; ++i) {
        itemPos[static_cast<std::size_t>(i)] = kFlyOutStart;
        itemTarget[static_cast<std::size_t>(i)] = static_cast<float>(i) / kTiles;
        layoutItem(i);
    }
    invalidateAll();
}

void AM_View_MultiOrder::layoutItem(int32_t i) {
    if (i < 0 || i >= kTiles) return;
    const AM_Rect& b = getBounds();
    const auto k = static_cast<std::size_t>(i);
    // In a strip 676 wide a tile is 40 wide, and position 0.5 puts its left edge at 3.5 + 335 =
    // 338.5. Places are 670 / 16 = 41.875 apart, which leaves a gap of 1.875 between resting
    // tiles.
    itemRect[k] = {b.x + 3.5f + itemPos[k] * (b.width - 6), b.y + 0.5f, (b.width - 36) / kTiles,
                   b.height - 1};
}

void AM_View_MultiOrder::boundsChanged() {
    for (int32_t i = 0; i < kTiles; ++i)
        layoutItem(i);
}

void AM_View_MultiOrder::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    resetTiles();
    AM_ViewControl::setVisible(on, layerMask, withSiblings);
}

void AM_View_MultiOrder::invalidateWave(int32_t i) {
    // A wave that is already stale is not counted again, which keeps pendingPreviews equal to the
    // number of raised flags. Numbers outside the strip are ignored.
    if (i < 0 || i >= kTiles || previewDirty[static_cast<std::size_t>(i)] != 0) return;
    previewDirty[static_cast<std::size_t>(i)] = 1;
    ++pendingPreviews;
}

void AM_View_MultiOrder::invalidateAll() {
    for (int32_t i = 0; i < kTiles; ++i)
        invalidateWave(i);
}

void AM_View_MultiOrder::invalidateBetween(int32_t a, int32_t b) {
    // Both ends are left out and may come in either order: 7 and 3 mark waves 4, 5 and 6.
    for (int32_t i = std::min(a, b) + 1; i < std::max(a, b); ++i)
        invalidateWave(i);
}

void AM_View_MultiOrder::selectWave(int32_t i) {
    selectedWave = shownWave = multiOrderWave(i);
    redraw();
}

int32_t AM_View_MultiOrder::tileAt(AM_Point point, bool dragging) const {
    // Gliding or dragged tiles can overlap, and then the lowest index wins. A point in a gap gives
    // -1, which mouseDrag replaces by the selected tile.
    for (int32_t i = 0; i < kTiles; ++i) {
        const AM_Rect& r = itemRect[static_cast<std::size_t>(i)];
        const bool inX =
            dragging ? point.x > r.x && point.x < r.x + r.width : point.x >= r.x && point.x <= r.x + r.width;
        if (inX && (dragging || (point.y >= r.y && point.y <= r.y + r.height))) return i;
    }
    return -1;
}

// ---- The tick

void AM_View_MultiOrder::timer() {
    const bool moved = moveTiles();
    walkHighlight();
    // fetchPreview has asked for a redraw itself when it returns true, so moved tiles need none of
    // their own.
    if (fetchPreview()) return;
    if (moved) redraw();
}

bool AM_View_MultiOrder::moveTiles() {
    bool moved = false;
    for (int32_t i = 0; i < kTiles; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (itemPos[k] == itemTarget[k]) continue;
        // The way left shrinks with each tick: from 0.47 towards 0 a tile goes to 0.28, then to
        // 0.17, then to 0.10.
        const float d = itemTarget[k] - itemPos[k];
        // The last step lands on the target exactly: a sum that rounds beside it would glide for ever.
        if (std::fabs(d) <= kMoSlowStep)
            itemPos[k] = itemTarget[k];
        else
            itemPos[k] += std::fabs(d) > kMoFastStep ? kMoGlide * d : std::copysign(kMoSlowStep, d);
        layoutItem(i);
        moved = true;
    }
    return moved;
}

// The highlight steps one tile towards the selection, sooner the further it has to go.
void AM_View_MultiOrder::walkHighlight() {
    // During a morph drag shownWave is the fixed start of the range, so it must not walk.
    if (dragMode != kDragNone || shownWave == selectedWave) return;
    if (--countdown >= 1) return;
    const int32_t distance = std::abs(selectedWave - shownWave);
    shownWave += selectedWave > shownWave ? 1 : -1;
    // The distance before this step sets the wait: 1 gives (1 + 3) / 2 = 2, 2 and 3 give 1, and 4
    // or more give 0. As the next call counts down first, 2 lets one tick pass while 1 and 0 step
    // at the next. The distance cannot be 0 here, because equal waves returned above.
    countdown = (1 - static_cast<int32_t>(-3.0f / static_cast<float>(distance))) / 2;
    redraw();
}

bool AM_View_MultiOrder::fetchPreview() {
    // Without a client the flags stay up, so the previews are fetched once one is attached.
    if (pendingPreviews <= 0 || client == nullptr) return false;
    for (int32_t i = 0; i < kTiles; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (previewDirty[k] == 0) continue;
        // The values lie in a buffer that all editors share, so they are copied before another
        // render overwrites them.
        const float* values = client->getWavePreview(i, kPreviewValues);
        // Each value becomes a fraction of the tile's height: 1 gives 0.1, 0 gives 0.5 and -1
        // gives 0.9.
        for (int32_t v = 0; v < kPreviewValues; ++v)
            preview[k][static_cast<std::size_t>(v)] = 0.5f - 0.4f * values[v];
        previewDirty[k] = 0;
        --pendingPreviews;
        redraw();
        return true;
    }
    pendingPreviews = 0;
    return false;
}

// ---- Mouse

bool AM_View_MultiOrder::mouseDown(AM_Point point, uint32_t modifiers) {
    lastPoint = point;
    const int32_t t = tileAt(point, false);
    // The menu's commands need two different waves, so on the selected tile this button acts like
    // a plain press. menuWave keeps the tile for performMenuCommand.
    if ((modifiers & kSecondary) != 0 && t >= 0 && t != selectedWave) {
        menuWave = t;
        if (AM_ViewControlHost* host = getControlHost()) {
            host->beginMenu(0, point, 0);
            host->addMenuItem(0, multiOrderCommand(kMorph, kMenuTag), "Morph", this, 0, nullptr);
            host->addMenuItem(0, multiOrderCommand(kDuplicate, kMenuTag), "Duplicate", this, 0, nullptr);
            host->addMenuItem(0, multiOrderCommand(kExchange, kMenuTag), "Exchange", this, 0, nullptr);
            host->showPopupMenu(0, 0);
        }
        return false;
    }
    const bool alt = (modifiers & kAlt) != 0;
    const bool ctrl = (modifiers & kControl) != 0;
    // Tested before the single modifiers, or Ctrl+Alt would start a morph drag. The copy leaves
    // the selection as it is.
    if (ctrl && alt && t >= 0) {
        if (client != nullptr) client->copyWave(selectedWave, t);
        invalidateWave(t);
        return false;
    }
    dragMode = kDragNone;
    shownWave = selectedWave;
    if (t >= 0) {
        selectedWave = t;
        if (client != nullptr) client->setCurrentWave(t);
        redraw();
    }
    // The morph range starts at the pressed tile; a move holds the tile where it is.
    shownWave = selectedWave;
    if (alt) {
        dragMode = kDragMorph;
    } else if (ctrl) {
        dragMode = kDragMove;
        dropIndex = selectedWave;
        // A tile that is still gliding stops where it was gripped; otherwise the timer would pull
        // it on.
        itemTarget[static_cast<std::size_t>(selectedWave)] = itemPos[static_cast<std::size_t>(selectedWave)];
    }
    return true;
}

void AM_View_MultiOrder::mouseDrag(int32_t, float, float, AM_Point point) {
    int32_t t = tileAt(point, true);
    if (t < 0) t = selectedWave;
    // A move keeps selectedWave as the index of the tile in hand. A morph lets it follow the
    // pointer while shownWave stays at the start, and a plain drag takes both along.
    if (dragMode == kDragMove) {
        dragTile(point);
    } else if (t != selectedWave) {
        selectedWave = t;
        if (dragMode == kDragNone) shownWave = t;
        redraw();
        // The client stores the wave before sending it, so the value coming back is no change to
        // takeMorph. A call to selectWave from there would reset shownWave and lose the start of
        // the morph.
        if (client != nullptr) client->setCurrentWave(t);
    }
    lastPoint = point;
}

void AM_View_MultiOrder::dragTile(AM_Point point) {
    const AM_Rect& b = getBounds();
    const auto s = static_cast<std::size_t>(selectedWave);
    const AM_Rect& tile = itemRect[s];
    // The tile follows the pointer's step since the last event and stays inside the strip. The
    // inner max keeps the upper limit from falling below the lower one, which std::clamp does not
    // allow.
    const float x =
        std::clamp(tile.x + point.x - lastPoint.x, b.x, std::max(b.x, b.x + b.width - tile.width));
    // Solves layoutItem's formula for the position; a width of 6 would divide by zero.
    if (b.width > 6) itemPos[s] = (x - b.x - 3.5f) / (b.width - 6);
    itemTarget[s] = itemPos[s];
    layoutItem(selectedWave);
    const float centre = itemRect[s].x + itemRect[s].width / 2 - b.x;
    // The tile's centre picks the place: 200 in a strip 676 wide gives floor(200 * 16 / 676) =
    // floor(4.73) = 4.
    const float slot = b.width > 0 ? std::floor(centre * kTiles / b.width) : 0;
    dropIndex = std::isfinite(slot) ? static_cast<int32_t>(std::clamp(slot, 0.0f, kTiles - 1.0f)) : 0;
    int32_t next = 0;
    // The other tiles close up and leave the drop place free: with tile 2 over place 5, tiles 3, 4
    // and 5 head for 2, 3 and 4, while tile 6 stays at 6.
    for (int32_t i = 0; i < kTiles; ++i) {
        if (i == selectedWave) continue;
        if (next == dropIndex) ++next;
        itemTarget[static_cast<std::size_t>(i)] = static_cast<float>(next++) / kTiles;
    }
    redraw();
}

void AM_View_MultiOrder::mouseUp(AM_Point) {
    if (dragMode == kDragMove) dropTile();
    if (dragMode == kDragMorph) {
        // Once dragMode is cleared, the highlight walks from the pressed tile to the last one
        // reached; a countdown of 2 lets one tick pass first.
        countdown = 2;
        if (client != nullptr) client->morphWaves(shownWave, selectedWave);
        invalidateBetween(shownWave, selectedWave);
    }
    dragMode = kDragNone;
}

void AM_View_MultiOrder::dropTile() {
    const AM_Rect& b = getBounds();
    const int32_t from = selectedWave;
    const int32_t to = multiOrderWave(dropIndex);
    const float tileX = itemRect[static_cast<std::size_t>(from)].x;
    if (client != nullptr) {
        client->moveWave(from, to);
        client->setCurrentWave(to);
    }
    // Previews, flags and positions are reordered like the waves, so the new order alone makes no
    // preview stale. The number of raised flags stays the same, so pendingPreviews still fits.
    multiOrderMove(preview, from, to);
    multiOrderMove(previewDirty, from, to);
    multiOrderMove(itemPos, from, to);
    selectedWave = shownWave = to;
    if (b.width > 0) itemPos[static_cast<std::size_t>(to)] = (tileX - b.x) / b.width;
    for (int32_t i = 0; i < kTiles; ++i) {
        itemTarget[static_cast<std::size_t>(i)] = static_cast<float>(i) / kTiles;
        layoutItem(i);
    }
    redraw();
}

// ---- Menus

// Just the two waves change places: a move there and one back, which puts the waves between where they were.
void AM_View_MultiOrder::exchange(int32_t a, int32_t b) {
    if (a == b) return;
    if (client != nullptr) {
        // With a = 2 and b = 5, the first move shifts wave 5 to place 4, so the second takes 4 to
        // 2. With a = 5 and b = 2, the old wave 2 is at 3 and goes to 5.
        client->moveWave(a, b);
        client->moveWave(b + (a < b ? -1 : 1), a);
    }
    invalidateWave(a);
    invalidateWave(b);
}

bool AM_View_MultiOrder::performMenuCommand(int32_t a, int32_t context, int32_t c,
                                            const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t tag = entry->value & 0xFFFF;
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    if (context == kEditMenuTag && tag == kAttachTag) {
        // The item's data is taken only while it is still a multi-point editor of the tree.
        AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
        // The stored pointer is only compared with the editors found now, so one that has gone
        // since the menu was built is not touched, and the client stays.
        std::vector<AM_ViewControl*> editors;
        if (root != nullptr) root->findControlsOfType("MultiPoint", editors);
        for (AM_ViewControl* editor : editors)
            if (editor == entry->userData) attachClient(dynamic_cast<AM_View_Multipoint*>(editor));
        return true;
    }
    if (context != 0 || tag != kMenuTag) return AM_ViewControl::performMenuCommand(a, context, c, entry);
    if (menuWave < 0 || menuWave >= kTiles) return true;
    if (index == kMorph) {
        countdown = 2;
        // The highlight starts at the menu's tile and walks to the selection, along the range of
        // the morph.
        shownWave = menuWave;
        if (client != nullptr) client->morphWaves(menuWave, selectedWave);
        invalidateBetween(menuWave, selectedWave);
    } else if (index == kDuplicate) {
        if (client != nullptr) client->copyWave(selectedWave, menuWave);
        invalidateWave(menuWave);
    } else if (index == kExchange) {
        exchange(selectedWave, menuWave);
    }
    // The client's edits begin an undo step in beginEditUndo; for a menu command it ends here.
    if (AM_ViewControlHost* host = getControlHost()) host->endUndo();
    redraw();
    return true;
}

void AM_View_MultiOrder::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    const int32_t menu = host->addSubMenu(0, "Attach MultiPoint", this, false);
    std::vector<AM_ViewControl*> editors;
    if (AM_ViewControl* root = host->getRootControl()) root->findControlsOfType("MultiPoint", editors);
    // For this tag performMenuCommand ignores the index and goes by the editor pointer in the last
    // argument.
    for (std::size_t i = 0; i < editors.size(); ++i)
        host->addMenuItem(menu, multiOrderCommand(static_cast<int32_t>(i), kAttachTag), editors[i]->getName(),
                          this, kMenuCheckable | (editors[i] == client ? kMenuChecked : 0), editors[i]);
}

// ---- Drawing

void AM_View_MultiOrder::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    const AM_Colour* fill = getColour(kMoBackground);
    // The selected tile is drawn last, so it lies on top when a drag takes it across the others.
    for (int32_t i = 0; i < kTiles; ++i)
        if (i != selectedWave) drawTile(context, i, fill);
    drawTile(context, selectedWave, fill);
}

void AM_View_MultiOrder::drawTile(AM_Context* context, int32_t i, const AM_Colour* fill) {
    const AM_Rect& r = itemRect[static_cast<std::size_t>(i)];
    multiOrderPaint(context, fill, kMoFallbackFill);
    context->fillRect(&r);
    // With wave 3 shown and 7 selected, tiles 3 to 6 get the tween border and tile 7 the select
    // border.
    const bool tween = i >= std::min(shownWave, selectedWave) && i <= std::max(shownWave, selectedWave);
    if (i == selectedWave)
        multiOrderPaint(context, getColour(kMoSelectBorder), kMoFallbackSelect);
    else if (tween)
        multiOrderPaint(context, getColour(kMoTweenBorder), kMoFallbackTween);
    else
        multiOrderPaint(context, getColour(kMoBorder), kMoFallbackBorder);
    context->frameRect(&r, 1.0f);
    // The preview's 19 pieces stroked as one line.
    const auto& values = preview[static_cast<std::size_t>(i)];
    AM_Point line[kPreviewValues];
    // In a tile 40 wide the points are 38 / 19 = 2 apart and run from 1 to 39, inside the frame.
    for (int32_t k = 0; k < kPreviewValues; ++k)
        line[k] = {r.x + 1 + static_cast<float>(k) * (r.width - 2) / (kPreviewValues - 1),
                   r.y + 1 + values[static_cast<std::size_t>(k)] * (r.height - 2)};
    context->strokePolyline(line, kPreviewValues, 0.5f, false);
}
