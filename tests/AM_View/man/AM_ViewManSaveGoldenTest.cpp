// A skin read in skin-editing mode and saved: the saved script with its section headers, kept as a golden
// file, reads back to the same script.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/GoldenFile.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"

namespace {

const char* const kSavedSkin = R"(COLOUR name='panel' rgba='203040ff'
COLOUR name='glow' rgba='ff880080' location='0.250000'
COL_ELEMENT name='glowEnd' parent='glow' rgba='ffffffff' location='1.000000'
GRAPHIC name='dial' path='2' type='circ'
GR_PROPERTY graphic='dial' name='width' id='0' value='40.00'
GR_PROPERTY graphic='dial' name='colour' id='0' value='glow'
CONTROL type='Pane' name='Main' bounds='10 10 400 300' parent='root' layerMask='ffffffff'
PROPERTY control='Main' name='colours' id='0' value='panel'
CONTROL type='ScriptKnob' name='Time' bounds='20 20 40 40' parent='Main' layerMask='3'
PROPERTY control='Time' name='colours' id='0' value='glow'
PROPERTY control='Time' name='graphics' id='0' value='dial'
PROPERTY control='Time' name='caption' id='0' value='Delay time'
PARAMETER control='Time' port='Value' module='Knobs' parameter='Cont' valuestring='msec'
CONTROL type='ScriptKnob' name='Feedback' bounds='80 20 40 40' parent='Main'
PARAMETER control='Feedback' port='Other' module='Knobs' parameter='Other'
LISTENER control='Feedback' port='Follow' listento='Time' extport='Value'
CONTROL type='Label' name='Title' bounds='0 0 64 12' parent='Main'
PROPERTY control='Title' name='labeltext' id='0' value='Wendelgram'
)";

// Reads `script` as the editable skin in a new editor and saves it over itself; the saved text.
std::string openAndSave(const std::filesystem::path& script) {
    ViewManRig rig;
    rig.viewMan->createRootView();
    rig.viewMan->loadSetup(script, 1, nullptr);
    EXPECT_TRUE(rig.viewMan->saveSetup());
    return readFileBytes(script);
}

} // namespace

TEST(ViewManSaveGolden, ASavedSkinHasItsSectionsAndReadsBackUnchanged) {
    TempFolder folder("skinsave");
    const std::filesystem::path script = folder.path / "Skin.txt";
    std::ofstream(script, std::ios::binary) << kSavedSkin;
    const std::string saved = openAndSave(script);
    EXPECT_EQ(openAndSave(script), saved);
    expectMatchesGolden("ViewSkinSaved.txt", saved);
}
