#pragma once

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "support/ControlRig.h"

// A pane that composes offscreen, placed in a control rig's root, with a few shapes inside it for the
// filters and lit primitives to work on; the window context the rig's root paints into.
struct FilterPaneRig {
    static constexpr float kWidth = 120;
    static constexpr float kHeight = 80;

    FilterPaneRig() : window(static_cast<int32_t>(kWidth) + 20, static_cast<int32_t>(kHeight) + 20) {
        const AM_Rect bounds{10, 10, kWidth, kHeight};
        pane = static_cast<AM_View_Pane*>(AM_View_Pane::create(&rig.host, &bounds));
        rig.root->addChildControl(pane, 0xFFFFFFFFu, false);
        AM_View_Property::Property_string(pane, "useOffscreen", "YES");
    }
    // Adds the shapes: an orange block and a blue bar.
    void addShapes() {
        add(new TestControl(rig.host, {30, 25, 40, 30}, nullptr, 0, 0xE08020FFu));
        add(new TestControl(rig.host, {80, 40, 30, 12}, nullptr, 0, 0x3060E0FFu));
    }
    template <typename Control> Control* add(Control* control) {
        pane->addChildControl(control, 0xFFFFFFFFu, false);
        return control;
    }
    // One paint pass of the whole window outside edit mode (the first call leaves edit mode).
    void paint(const AM_Rect& clip = {0, 0, kWidth + 20, kHeight + 20}) {
        rig.root->setVisible(true, 0xFFFFFFFFu, false);
        rig.root->setEditMode(false, false);
        rig.root->paintTree(&window, clip, true, false, false);
    }

    ControlRig rig;
    AM_View_Pane* pane;
    AM_AGG_Context window;
};
