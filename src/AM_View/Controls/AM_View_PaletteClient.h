#pragma once

#include <cstdint>

// The client side of a palette: a control whose tools a palette offers as items. The palette attaches
// itself (attachPalette, naming the object that announces its going), reads the client's items, reports a
// click on one (paletteItemSelected) and refreshes itself when the client asks. Either side that goes first
// detaches the other: the client's destructor tells the palette; a client that hears the palette's object
// go (message 38 from it, paletteGoes) forgets it without calling it. [GUI thread]

// One palette item. A list ends with an item of code 0; a palette shows at most kMaxShown of them.
struct PaletteItem {
    static constexpr int32_t kMaxShown = 16;
    static constexpr int32_t kOnOff = 1;
    static constexpr int32_t kOneOfGroup = 2;

    // A four-character code, first character in the most significant byte.
    int32_t code = 0;
    char label[32] = {};
    char text[32] = {};
    uint8_t shown = 0;
    uint8_t further = 0;
    uint8_t ticked = 0;
    int32_t kind = 0;
    int32_t reserved = 0;
};
static_assert(sizeof(PaletteItem) == 80, "code, two 32-character texts, three flags, kind and a spare word");

class AM_Object;
class iPaletteClient;

// What a client asks of the palette attached to it.
class iPalette {
public:
    // The client's items changed: read them again and redraw.
    virtual void refreshPalette() = 0;
    // The client goes: the palette must not use it any more.
    virtual void detachPaletteClient(iPaletteClient* client) = 0;

protected:
    ~iPalette() = default;
};

class iPaletteClient {
public:
    virtual ~iPaletteClient() { detachPalette(); }

    // The items, ended by one of code 0; valid until the next call.
    virtual const PaletteItem* getPaletteItems() = 0;
    // A click on item `code`; `on` is the negation of its ticked flag.
    virtual void paletteItemSelected(int32_t code, bool on) = 0;

    // `announcer`: the object whose going (message 38) means the palette goes; its control.
    void attachPalette(iPalette* newPalette, const AM_Object* announcer) {
        palette = newPalette;
        paletteObject = newPalette != nullptr ? announcer : nullptr;
    }
    iPalette* getPalette() const { return palette; }
    // Message 38 from `sender`: when it is the palette's object, the palette is forgotten without being told.
    void paletteGoes(const AM_Object* sender) {
        if (sender == nullptr || sender != paletteObject) return;
        palette = nullptr;
        paletteObject = nullptr;
    }

protected:
    void refreshAttachedPalette() {
        if (palette != nullptr) palette->refreshPalette();
    }
    void detachPalette() {
        if (palette == nullptr) return;
        iPalette* gone = palette;
        palette = nullptr;
        paletteObject = nullptr;
        gone->detachPaletteClient(this);
    }

private:
    iPalette* palette = nullptr;
    const AM_Object* paletteObject = nullptr;
};
