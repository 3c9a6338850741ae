#pragma once

#include <cstdint>

class AM_Colour;

// What GUI objects ask of the view manager that owns them: an instance number for each new object and
// the skin's colours by name. The view manager implements it; tests give a small one of their own.
// [GUI thread]
class AM_ViewOwner {
public:
    // The next instance number; every call gives a new one.
    virtual int32_t nextUniqueId() = 0;
    // The owner's colour named `name` exactly, or null.
    virtual AM_Colour* getColour(const char* name) = 0;

protected:
    ~AM_ViewOwner() = default;
};
