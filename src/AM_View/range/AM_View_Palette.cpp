/*
 * Draws the items of the client in slot 0 as a strip of square cells and turns clicks on them into
 * requests to that client. The client owns the on and off states: the cells are copies, rebuilt by
 * layoutCells at the start of each paint and of each click that finds a client, so a changed item
 * needs only a redraw to show up. Slot keeping, the client menu and the client lines in the script
 * are delegated to the clients member. The link is undone from whichever side is destroyed first.
 */
#include "AM_View/range/AM_View_Palette.h"

#include <cstring>
#include <iterator>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace {

// Same order as PaletteColour, whose values are passed to getColour as indices; change both
// together.
const AM_Name32 kPaletteColourNames[] = {"Background", "Border", "Highlite", "Text"};
const AM_Name32 kPaletteGraphicNames[] = {"PaletteBackground", "PaletteMin", "PaletteMax"};
enum PaletteColour : int32_t { kPaletteBackground, kPaletteBorder, kPaletteHighlite, kPaletteText };
constexpr float kPaletteFontSize = 8;

const AM_View_ClientTexts kPaletteTexts = {
    "Palette %X", "Palette %X -> NULL", "Palette Clients",
    "Palette_MenuMaker visitied %d controls, found %d Palettes",
    "NULL -> iPaletteClient* client = dynamic_cast<iPaletteClient*>( inClient );"};

bool paletteContains(const AM_Rect& r, AM_Point p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

} // namespace

AM_View_Palette::AM_View_Palette(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds), clients(kPaletteTexts) {
    setNumberedName("Palette");
    setup({.numColours = static_cast<int32_t>(std::size(kPaletteColourNames)),
           .colourNames = kPaletteColourNames,
           .numGraphics = static_cast<int32_t>(std::size(kPaletteGraphicNames)),
           .graphicNames = kPaletteGraphicNames});
    cells.reserve(kMaxCells);
}

AM_View_Palette::~AM_View_Palette() {
    // Without this, a client that outlives the palette would call connectClient on a dead object
    // from its own destructor.
    clients.releaseAll(this);
}

AM_ViewControl* AM_View_Palette::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Palette(host, *bounds);
}

int32_t AM_View_Palette::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // Goes after the base entries, so the caller's list needs room for one more than the base
    // count. The entry holds the address of the member itself.
    list[count] = {PropertyType::boolean, "Vertical", nullptr, &vertical, 0, 1, 1, 1, 0};
    return count + 1;
}

void AM_View_Palette::layoutCells() {
    cells.clear();
    iPaletteClient* client = clients.at(0);
    if (client == nullptr) return;
    const AM_Rect& b = getBounds();
    const float size = vertical ? b.width : b.height;
    for (const AM_PaletteItem& offered : client->getPaletteItems()) {
        // The limit counts cells made, not items offered, so hidden items use up none of the 16.
        if (offered.id == 0 || static_cast<int32_t>(cells.size()) == kMaxCells) break;
        if (offered.visible == 0) continue;
        // Hidden items leave no gap, because the position follows the number of cells so far: with
        // y at 20 and a width of 30, vertical cells start at 20, 50 and 80.
        const float at = size * static_cast<float>(cells.size());
        Cell cell{offered,
                  vertical ? AM_Rect{b.x, b.y + at, size, size} : AM_Rect{b.x + at, b.y, size, size}};
        // A label may fill its whole array without a terminator, and drawText gets only a pointer,
        // so the last byte of the copy is given up for one.
        cell.item.text[sizeof cell.item.text - 1] = '\0';
        cells.push_back(cell);
    }
}

void AM_View_Palette::draw(AM_Context* context) {
    layoutCells();
    const AM_Rect& b = getBounds();
    if (AM_Graphic* g = getGraphic(0)) g->drawPlain(*context, b, 0);
    if (AM_Colour* c = getColour(kPaletteBackground)) {
        context->setPaintColour(c);
        context->fillRect(&b);
    }
    if (AM_Colour* c = getColour(kPaletteBorder)) {
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(c);
        context->frameRect(&frame, 1);
    }
    AM_Colour* highlite = getColour(kPaletteHighlite);
    AM_Colour* text = getColour(kPaletteText);
    for (const Cell& cell : cells) {
        // Filled before the label is drawn, as it would otherwise cover the text.
        if (cell.item.on != 0 && highlite != nullptr) {
            context->setPaintColour(highlite);
            context->fillRect(&cell.rect);
        }
        if (text == nullptr) continue;
        context->setPaintColour(text);
        context->setFont(nullptr);
        context->setFontSize(kPaletteFontSize);
        context->drawText(cell.item.text, &cell.rect, 1, true);
    }
}

bool AM_View_Palette::mouseDown(AM_Point point, uint32_t) {
    iPaletteClient* client = clients.at(0);
    if (client == nullptr) return false;
    // The items as they are now: a client may have switched one since the last paint.
    layoutCells();
    // Walks the copies, so a client that rewrites its own item list inside paletteItemSelected
    // does not disturb the loop. The cell's state is not switched here; the next layout reads it
    // from the client.
    for (const Cell& cell : cells) {
        const int32_t kind = cell.item.itemKind;
        if ((kind == 1 || kind == 2) && paletteContains(cell.rect, point))
            client->paletteItemSelected(cell.item.id, cell.item.on == 0);
    }
    return true;
}

// Must not ask the client for its items: a disconnect can come from ~iPaletteClient, when the
// derived class that implements getPaletteItems is already gone.
void AM_View_Palette::connectClient(iPaletteClient* client, bool on) {
    clients.connect(this, client, on);
    redraw();
}

void AM_View_Palette::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    clients.addClientMenu(*this);
}

bool AM_View_Palette::performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) {
    // The client menu gets the first look at a command; what it does not take goes on to the base
    // with its arguments unchanged.
    if (clients.performClientMenuCommand(*this, context, entry)) return true;
    return AM_ViewControl::performMenuCommand(a, context, c, entry);
}

void AM_View_Palette::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file != nullptr) clients.outputClientLines(*this, file);
}

void AM_View_Palette::setProperty(const char* name, int32_t id, const char* text) {
    if (!clients.readClientLine(*this, name, text)) AM_ViewControl::setProperty(name, id, text);
}

// ---- The client side

iPaletteClient::~iPaletteClient() {
    if (connectedTo != nullptr) connectedTo->connectClient(this, false);
}

void iPaletteClient::refreshPalette() {
    if (connectedTo != nullptr) connectedTo->redraw();
}
