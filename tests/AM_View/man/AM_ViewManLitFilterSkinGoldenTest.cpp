// A skin with a layer stack, its filter graphics, every image filter view and a lit scene reads, writes,
// reads again and writes again to the same text, which is kept as a golden file.
#include <string>

#include <gtest/gtest.h>

#include "support/GoldenFile.h"
#include "support/ViewManRig.h"

namespace {

// Order matters in this text: dot, soft and tint are defined before lamp names them, and the pane
// Lit comes before its children. In lamp the id ties the lines of one layer together and Parent
// names a folder: folder Main (1) holds folder Glow (2) and the image tint (5), while Glow holds
// soft (3) and dot (4).
const char* const kLitFilterSkin = R"(// Filters, lit primitives and a stack.
COLOUR name='amber' rgba='f0b020ff'
GRAPHIC name='dot' path='0' type='circ'
GRAPHIC name='soft' path='0' type='blur'
GR_PROPERTY graphic='soft' name='Blur' id='0' value='40'
GRAPHIC name='tint' path='0' type='hsv'
GR_PROPERTY graphic='tint' name='Hue' id='0' value='30'
GRAPHIC name='lamp' path='0' type='stack'
GR_PROPERTY graphic='lamp' name='width' id='0' value='60.00'
GR_PROPERTY graphic='lamp' name='Folder' id='1' value='Main'
GR_PROPERTY graphic='lamp' name='Folder' id='2' value='Glow'
GR_PROPERTY graphic='lamp' name='Parent' id='2' value='Main'
GR_PROPERTY graphic='lamp' name='Opacity' id='2' value='55'
GR_PROPERTY graphic='lamp' name='Blendmode' id='2' value='screen'
GR_PROPERTY graphic='lamp' name='Image' id='3' value='soft'
GR_PROPERTY graphic='lamp' name='Parent' id='3' value='Glow'
GR_PROPERTY graphic='lamp' name='Image' id='4' value='dot'
GR_PROPERTY graphic='lamp' name='Parent' id='4' value='Glow'
GR_PROPERTY graphic='lamp' name='Bounds' id='4' value='10.00 5.00 20.00 20.00'
GR_PROPERTY graphic='lamp' name='Image' id='5' value='tint'
GR_PROPERTY graphic='lamp' name='Parent' id='5' value='Main'
CONTROL type='Pane' name='Lit' bounds='10 10 300 200' parent='editRootControl'
PROPERTY control='Lit' name='useOffscreen' id='0' value='YES'
CONTROL type='ViewPrimitive' name='Ball' bounds='40 40 80 80' parent='Lit'
PROPERTY control='Ball' name='baseShape' id='0' value='0'
PROPERTY control='Ball' name='bevel' id='0' value='0.25'
PROPERTY control='Ball' name='colours' id='0' value='amber'
CONTROL type='ViewLight' name='Key' bounds='20 20 40 40' parent='Lit'
PROPERTY control='Key' name='z' id='0' value='9.00'
PROPERTY control='Key' name='size' id='0' value='3.00'
CONTROL type='StandardFilter' name='Grade' bounds='10 10 300 200' parent='Lit'
PROPERTY control='Grade' name='contrast' id='0' value='0.30'
PROPERTY control='Grade' name='Colour BlendMode' id='0' value='multiply'
CONTROL type='BumpFilter' name='Relief' bounds='10 10 300 200' parent='Lit'
PROPERTY control='Relief' name='shade' id='0' value='2.00'
CONTROL type='Shadow' name='Drop' bounds='10 10 300 200' parent='Lit'
PROPERTY control='Drop' name='angle' id='0' value='135.00'
PROPERTY control='Drop' name='inside' id='0' value='YES'
CONTROL type='PNoise' name='Grain' bounds='10 10 300 200' parent='Lit'
PROPERTY control='Grain' name='Octaves' id='0' value='4'
CONTROL type='GraphicsScene' name='Scene' bounds='10 220 300 60' parent='editRootControl'
PROPERTY control='Scene' name='graphics' id='0' value='dot'
)";

} // namespace

// The input is not compared with the output, since the writer may order and format it in its own
// way. The first written text is the reference, and reading and writing it again must reproduce it
// character for character.
TEST(ViewManLitFilterSkin, ReadWriteReadWriteGivesIdenticalText) {
    const std::string firstText = writtenAfterReading(kLitFilterSkin);
    // This comparison alone would miss something dropped by the very first read, as both texts
    // would then lack it equally. The golden file and the list of fragments below cover that case.
    EXPECT_EQ(writtenAfterReading(firstText), firstText);
    expectMatchesGolden("LitFilterSkinRoundTrip.txt", firstText);
    // The Blur fragment leaves out its closing quote on purpose of matching, so 40 and 40.00 both
    // count. The other fragments pick one line each from the stack, the primitive, the filters and
    // the light.
    for (const char* kept :
         {"type='ViewPrimitive'", "name='Blur' id='0' value='40", "name='Folder' id='2' value='Glow'",
          "name='Parent' id='4' value='Glow'", "control='Drop' name='angle'",
          "control='Grain' name='Octaves'", "control='Key' name='size'"})
        EXPECT_NE(firstText.find(kept), std::string::npos) << kept;
}
