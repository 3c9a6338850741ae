#pragma once

// What a preset list asks of the editor that shows it. The editor's view manager implements it; the list
// knows nothing else of the editor. [GUI thread]
class AM_PresetListOwner {
public:
    // The whole interface is refreshed on the next tick (the current preset changed).
    virtual void requestInterfaceUpdate() = 0;

protected:
    ~AM_PresetListOwner() = default;
};
