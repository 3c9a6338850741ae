/*
 * Cross-casts a host to its services; a null host gives null.
 */
#include "AM_View/Controls/panes/AM_View_ControlServices.h"

#include "AM_View/base/AM_ViewControlHost.h"

AM_View_ControlServices* AM_View_ControlServices::of(AM_ViewControlHost* host) {
    return dynamic_cast<AM_View_ControlServices*>(host);
}
