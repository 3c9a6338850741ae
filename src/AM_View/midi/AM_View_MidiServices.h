#pragma once

#include <cstdint>

class AM_ViewControl;
class AM_ViewControlHost;
class MidiAssignMap;

// What the MIDI-assign table and the MIDI-learn pane ask of the editor beyond the control host: the
// editor's copy of the MIDI-assign map and its reload from the file, the running learn, the plug-in's kind
// and the end of a wheel gesture. A view manager offers it by deriving from it; without it the panels show
// no assignments and learn nothing. [GUI thread]
class AM_View_MidiServices {
public:
    // The editor's copy of the map (its lock guards the records); null without preferences.
    virtual MidiAssignMap* getEditorMidiAssignMap() = 0;
    // Reads the MIDI-assign file into the editor's copy again; false (logged) when it could not.
    virtual bool reloadMidiAssignMap() = 0;
    // Adds parameter `id` to the learn in progress; ends the learn.
    virtual void addMidiLearnParameter(int32_t id) = 0;
    virtual void cancelMidiLearn() = 0;
    // Whether the plug-in is an instrument (its process description says so).
    virtual bool isInstrumentPlugin() const = 0;
    // Ends `control`'s wheel gesture after the usual quiet ticks.
    virtual void endWheelGestureLater(AM_ViewControl* control) = 0;

    // The services of `host`, or null when it offers none.
    static AM_View_MidiServices* of(AM_ViewControlHost* host);

protected:
    ~AM_View_MidiServices() = default;
};
