// A skin read, written, read again and written again gives the same text, which is kept as a golden file.
#include <string>

#include <gtest/gtest.h>

#include "support/GoldenFile.h"
#include "support/ViewManRig.h"

namespace {

// Checks that text the skin writer produces is a fixed point: reading it and writing it again
// changes nothing. The skin below is only the starting input and need not match the output
// character for character, so it can carry a comment line and unknown names such as type='no such
// type'. The text from the first pass is then both the input of the second pass and what the
// golden file holds.
const char* const kRoundTripSkin = R"(// A small skin with every kind of line the editor writes back.
COLOUR name='panel' rgba='203040ff'
COLOUR name='glow' rgba='ff880080' location='0.250000'
COL_ELEMENT name='glowEnd' parent='glow' rgba='ffffffff' location='1.000000'
GRAPHIC name='dial' path='2' type='circ'
GR_PROPERTY graphic='dial' name='width' id='0' value='40.00'
GR_PROPERTY graphic='dial' name='scalable' id='0' value='no'
GR_PROPERTY graphic='dial' name='colour' id='0' value='glow'
GR_PROPERTY graphic='dial' name='Exposure' id='0' value='0.25'
GRAPHIC name='layers' path='0' type='stack'
GR_PROPERTY graphic='layers' name='Folder' id='1' value='Main'
GR_PROPERTY graphic='layers' name='Image' id='2' value='dial'
GR_PROPERTY graphic='layers' name='Parent' id='2' value='Main'
GRAPHIC name='photo' path='0' type='png'
GRAPHIC name='odd' path='0' type='no such type'
CONTROL type='Pane' name='Main' bounds='10 10 400 300' parent='editRootControl' layerMask='ffffffff'
PROPERTY control='Main' name='colours' id='0' value='panel'
PROPERTY control='Main' name='Inset' id='0' value='4.00'
CONTROL type='ScriptKnob' name='Time' bounds='20 20 40 40' parent='Main' layerMask='3'
PROPERTY control='Time' name='colours' id='0' value='glow'
PROPERTY control='Time' name='graphics' id='0' value='dial'
PROPERTY control='Time' name='level' id='0' value='0.50'
PROPERTY control='Time' name='caption' id='0' value='Delay time'
PARAMETER control='Time' port='Value' module='Knobs' parameter='Cont' valuestring='msec'
CONTROL type='ScriptKnob' name='Feedback' bounds='80 20 40 40' parent='Main'
PARAMETER control='Feedback' port='Other' module='Knobs' parameter='Other'
LISTENER control='Feedback' port='Follow' listento='Time' extport='Value'
CONTROL type='Label' name='Title' bounds='0 0 64 12' parent='Main'
PROPERTY control='Title' name='labeltext' id='0' value='Wendelgram'
PROPERTY control='Title' name='graphics' id='2' value='none'
)";

} // namespace

TEST(ViewManRoundTrip, ReadWriteReadWriteGivesIdenticalText) {
    // The first pass turns the hand-written skin into the writer's own form, and from here on only
    // that form is compared.
    const std::string firstText = writtenAfterReading(kRoundTripSkin);
    // This comes before the golden comparison and does not depend on the stored file, so a reader
    // and writer that disagree show up here even when the golden file matches the first pass.
    EXPECT_EQ(writtenAfterReading(firstText), firstText);
    expectMatchesGolden("ViewSkinRoundTrip.txt", firstText);
}
