#include "AM_View/midi/AM_View_MidiServices.h"

#include "AM_View/base/AM_ViewControlHost.h"

AM_View_MidiServices* AM_View_MidiServices::of(AM_ViewControlHost* host) {
    return dynamic_cast<AM_View_MidiServices*>(host);
}
