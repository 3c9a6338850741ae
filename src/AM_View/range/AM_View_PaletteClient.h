#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class AM_View_Palette;

// One cell a palette client offers. The records are handed to the palette in memory and never stored,
// but their layout is the one clients and palettes exchange, hence the checks below.
struct AM_PaletteItem {
    int32_t id = 0;      // 0 ends the list
    char text[64] = {};  // the cell's label, UTF-8; the palette reads at most these 64 bytes
    uint8_t visible = 0; // only visible items get a cell
    uint8_t on = 0;      // the client's "ticked": the cell is highlighted
    uint8_t reserved[2] = {};
    int32_t itemKind = 0; // 1 on/off, 2 one of a group: only these react to clicks
};
static_assert(sizeof(AM_PaletteItem) == 76);
static_assert(offsetof(AM_PaletteItem, text) == 4);
static_assert(offsetof(AM_PaletteItem, visible) == 68);
static_assert(offsetof(AM_PaletteItem, on) == 69);
static_assert(offsetof(AM_PaletteItem, itemKind) == 72);

// The client side of a palette (AM_View_Palette): a control that offers a row of cells carries this
// interface; a palette connected to it shows the items and reports clicks back. A destroyed client
// disconnects itself, and a palette that goes clears its clients' pointers. Threads: [GUI thread].
class iPaletteClient {
public:
    iPaletteClient() = default;
    iPaletteClient(const iPaletteClient&) = delete;
    iPaletteClient& operator=(const iPaletteClient&) = delete;
    // Disconnects from the palette; calls nothing of the client.
    virtual ~iPaletteClient();

    // The items, in order; an item with id 0 ends them early. The span stays valid until the client's
    // next change of its items.
    virtual std::span<const AM_PaletteItem> getPaletteItems() = 0;
    // The cell of item `id` was clicked: the client should set the item's `on` to `on`.
    virtual void paletteItemSelected(int32_t id, bool on) = 0;

    // The palette this client is connected to, or null.
    AM_View_Palette* getPalette() const { return connectedTo; }

protected:
    // Asks the palette to show the items again after they changed; nothing without a palette.
    void refreshPalette();

private:
    template <class, class> friend class AM_View_ClientSlots;
    AM_View_Palette* connectedTo = nullptr;
};
