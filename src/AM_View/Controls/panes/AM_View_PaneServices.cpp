/*
 * Finds the services by a cross-cast, so a null host gives null.
 */
#include "AM_View/Controls/panes/AM_View_PaneServices.h"

#include "AM_View/base/AM_ViewControlHost.h"

AM_View_PaneServices* AM_View_PaneServices::of(AM_ViewControlHost* host) {
    return dynamic_cast<AM_View_PaneServices*>(host);
}
