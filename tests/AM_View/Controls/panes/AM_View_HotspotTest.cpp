// Hotspots: a click writes the image-map page with every hotspot's position rule, link and tip container,
// positions relative to the pane and truncated.
#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_Hotspot.h"
#include "support/ControlRig.h"
#include "support/LogCapture.h"

TEST(ViewHotspot, AClickWritesTheImageMapOfEveryHotspotOfThePane) {
    ControlRig rig;
    TestControl* pane = rig.add({100, 50, 300, 200});
    const auto addSpot = [&](const AM_Rect& bounds, const char* name) {
        auto* spot = static_cast<AM_View_Hotspot*>(AM_View_Hotspot::create(&rig.host, &bounds));
        spot->setName(name);
        pane->addChildControl(spot, 0xFFFFFFFFu, false);
        spot->setEditMode(false, false);
        return spot;
    };
    AM_View_Hotspot* first = addSpot({110, 60, 24, 24}, "delay");
    addSpot({110.8f, 80, 24, 24}, "mix");
    LogCapture log;
    EXPECT_TRUE(first->handleMouseDown({115, 65}, 0));
    const std::string& text = log.text();
    EXPECT_NE(text.find("DIV.image_map {display:block; width:300px; height:200px;"), std::string::npos);
    EXPECT_NE(text.find("#hotspot_delay { display:block; left: 10px; top: 10px; width: 24px; height: 24px;"),
              std::string::npos);
    EXPECT_NE(text.find("#hotspot_mix { display:block; left: 10px; top: 30px;"), std::string::npos);
    EXPECT_NE(text.find("<a class=\"HotSpot\" rel=\"{content:'tipContainer_mix',position:-1}\"></a>"),
              std::string::npos);
    EXPECT_NE(text.find("\t\t<H3>delay</H3>"), std::string::npos);
    // The position rules lie in the style, the links in the map, the tips after it.
    EXPECT_LT(text.find("#hotspot_mix"), text.find("</style>"));
    EXPECT_LT(text.find("</style>"), text.find("<DIV id=\"hotspot_delay\">"));
    EXPECT_LT(text.find("<DIV id=\"hotspot_delay\">"), text.find("tipContainer_delay\" class"));
}
