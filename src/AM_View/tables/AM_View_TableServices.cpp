/*
 * Looks up a host's table services by a runtime cast; a null host gives null.
 */
#include "AM_View/tables/AM_View_TableServices.h"

#include "AM_View/base/AM_ViewControlHost.h"

AM_View_TableServices* AM_View_TableServices::of(AM_ViewControlHost* host) {
    return dynamic_cast<AM_View_TableServices*>(host);
}
