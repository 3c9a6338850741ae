#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/range/AM_View_ClientSlots.h"
#include "AM_View/range/AM_View_PaletteClient.h"

// The control of type "Palette": a column (or, not "Vertical", a row) of up to 16 square labelled cells
// that the client in its first slot offers (iPaletteClient), highlighted where the item is on. A click on
// a cell of kind 1 or 2 asks the client to switch the item over. Clients connect as to a range slider:
// eight slots, "client" lines in the setup script and a submenu "Palette Clients" in the edit menu.
//
// The palette copies the items it shows, each text within its 64 bytes and terminated, and reads no
// further than the span the client hands it.
//
// Threads: [GUI thread] for everything.
class AM_View_Palette : public AM_ViewControl {
public:
    static constexpr int32_t kMaxCells = 16;
    struct Cell {
        AM_PaletteItem item;
        AM_Rect rect;
    };

    AM_View_Palette(AM_ViewControlHost* host, const AM_Rect& bounds);
    // Leaves every client without a palette.
    ~AM_View_Palette() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "Palette"; }

    // Eight slots; only the first one's items are shown.
    void connectClient(iPaletteClient* client, bool on);
    bool isConnected(const iPaletteClient* client) const { return clients.isConnected(client); }
    iPaletteClient* getClient(int32_t slot) const { return clients.at(slot); }
    // One cell per visible item of the first client, in order, up to 16: squares of the control's width
    // (vertical) or height, from the top left down or to the right.
    void layoutCells();
    const std::vector<Cell>& getCells() const { return cells; }
    bool isVertical() const { return vertical; }

    void draw(AM_Context* context) override;
    // Taken only with a client in the first slot.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // The second click of a quick pair is a click on its cell like the first.
    void doubleClick(AM_Point point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    // The wheel does nothing here.
    void mouseWheel(int32_t, float) override {}
    // The base edit menu and "Palette Clients".
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base lines, then one "client" line per connected client.
    void outputProperties(std::FILE* file) override;
    // "client" connects the named client control; the rest as the base.
    void setProperty(const char* name, int32_t id, const char* text) override;

private:
    bool vertical = true;
    std::vector<Cell> cells;
    AM_View_ClientSlots<iPaletteClient, AM_View_Palette> clients;
};
