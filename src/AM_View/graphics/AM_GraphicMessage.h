#pragma once

#include <cstdint>

// The editor's messages that graphics hear as well as controls. They are rows of the editor's message
// table (AM_View/base/AM_ViewMessage.h), defined here because the graphics lie below the control base.
constexpr int32_t kMessageWriteSetupLate = 40; // second setup-writing pass; the data is the open file
constexpr int32_t kMessageGraphicChanged = 54; // to the controls: a graphic they may show changed
// The colour view changed a colour (data: the AM_Colour); shapes and controls painted in it follow.
constexpr int32_t kMessageColourChanged = 56;
// The view manager, once the view is built (to every object; to controls only after a skin switch; data:
// the editor-opening count), and the skin editor to a pane after its change (argument: the edit count):
// controls read their preferences again and settle their first state, hideOnInit panes hide, bitmaps drop
// their pre-scaled copies.
constexpr int32_t kMessageViewInitialised = 74;
constexpr int32_t kMessageLoadPending = 127; // load pending images; the data is an int32_t counter
