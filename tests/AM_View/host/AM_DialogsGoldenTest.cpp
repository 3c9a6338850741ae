// The editor's own dialogs as the product's skin shows them, painted headless: the save-preset form with
// its four fields, and the base-latency message box over its blocker.
#include <gtest/gtest.h>

#include "AM_View/host/AM_FormSession.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "support/DialogEditor.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

TEST(DialogsGolden, TheSavePresetForm) {
    DialogEditorOf<AM_Linux_ViewMan> editor;
    editor.viewMan->showSavePresetDialog("Presets", "Warm Echoes", 64);
    auto* form = dynamic_cast<AM_SavePresetSession*>(editor.viewMan->getModalSession());
    ASSERT_NE(form, nullptr);
    form->getField(1)->setFieldText("Ann Bee");
    form->getField(2)->setFieldText("A slow tape echo\nwith a soft top end.");
    form->getField(3)->setFieldText("Play sparse chords.");
    form->getField(0)->getBuffer().setCaret(4, false);
    editor.tick();
    expectMatchesGoldenImage("EditorSavePresetForm.png", toPng(*editor.viewMan->getContext()));
}

TEST(DialogsGolden, TheBaseLatencyMessageBox) {
    DialogEditorOf<AM_Linux_ViewMan> editor;
    editor.viewMan->receiveCom("COM_LATENCY_EMERGENCY", "reset");
    editor.tick();
    expectMatchesGoldenImage("EditorMessageBox.png", toPng(*editor.viewMan->getContext()));
}
