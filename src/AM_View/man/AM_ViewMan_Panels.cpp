// What the tables and the MIDI panels ask of the view manager.
#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_ViewMan.h"

MidiAssignMap* AM_ViewMan::getEditorMidiAssignMap() {
    return preferences.getMidiAssignMap();
}

bool AM_ViewMan::isInstrumentPlugin() const {
    const ProcessDescription* description = bridge != nullptr ? bridge->getProcessDescription() : nullptr;
    return description != nullptr && description->isInstrument != 0;
}
