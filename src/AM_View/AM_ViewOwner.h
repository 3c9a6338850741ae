#pragma once

#include <cstdint>

class AM_Colour;

// What GUI objects ask of the view manager that owns them: an instance number for each new object and
// the skin's colours by name, and the settings bitmap graphics load with. The view manager implements it;
// tests give a small one of their own. [GUI thread]
class AM_ViewOwner {
public:
    // The next instance number; every call gives a new one.
    virtual int32_t nextUniqueId() = 0;
    // The owner's colour named `name` exactly, or null.
    virtual AM_Colour* getColour(const char* name) = 0;
    // The graphics-gamma setting (0..4, 2 by default) that picks the screen gamma of bitmap images.
    virtual int32_t getGraphicsGamma() const { return 2; }
    // Whether the edit pane is shown: bitmaps then count as transparent so that they can be edited.
    virtual bool isEditPaneVisible() const { return false; }
    // Shows `text` under `title` on the information line about `source` (a shape editor's nudged
    // parameter); an owner without that line ignores it.
    virtual void publishInfo(const void*, const char*, const char*) {}

protected:
    ~AM_ViewOwner() = default;
};
