/*
 * Draws one graphic over the control's bounds and, on a click, prints to the debug log an HTML
 * image map of the pane around it. The click handler prints the frame of the page and sends the
 * export message through the parent three times, with arguments 0, 1 and 2. A hotspot that
 * receives a pass prints its own style rule, link or tip container, so the order of the passes
 * puts the parts in their places. The control's name ties the three parts together.
 */
#include "AM_View/Controls/panes/AM_View_Hotspot.h"

#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

const AM_Name32 kHotspotGraphicNames[] = {"HotSpotBackground"};

// Drops the fraction toward zero for the %d fields: 12.9 gives 12. A float handed to %d without
// the cast would be undefined.
int whole(float v) {
    return static_cast<int>(v);
}

} // namespace

AM_View_Hotspot::AM_View_Hotspot(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("Hotspot");
    setup({.numGraphics = 1, .graphicNames = kHotspotGraphicNames});
}

AM_ViewControl* AM_View_Hotspot::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Hotspot(host, *bounds);
}

void AM_View_Hotspot::receiveMessage(AM_Object*, int32_t message, int32_t argument, void*) {
    if (message != kMessageExport) return;
    const char* s = getName();
    const AM_Rect& b = getBounds();
    const AM_ViewControl* owner = getParentControl();
    // The page places hotspots absolutely inside the relative image_map DIV, so positions are
    // counted from the owner's corner: an owner at x 100 and a hotspot at x 130 give left: 30px.
    const float x = owner != nullptr ? b.x - owner->getBounds().x : b.x;
    const float y = owner != nullptr ? b.y - owner->getBounds().y : b.y;
    switch (argument) {
    case 0:
        AM_STD::debugPrintf("#hotspot_%s { display:block; left: %dpx; top: %dpx; width: %dpx; height: %dpx; "
                            "padding-top:2px; overflow:hidden; position:absolute;}",
                            s, whole(x), whole(y), whole(b.width), whole(b.height));
        return;
    case 1:
        // The id repeats the selector printed for argument 0, and rel names the container printed
        // for argument 2, so a change to one of these texts has to be made in all three.
        AM_STD::debugPrintf("\t<DIV id=\"hotspot_%s\"><a class=\"HotSpot\" "
                            "rel=\"{content:'tipContainer_%s',position:-1}\"></a></DIV>",
                            s, s);
        return;
    case 2:
        AM_STD::debugPrintf("\t<DIV id=\"tipContainer_%s\" class=\"tipContainer\">", s);
        AM_STD::debugPrintf("\t\t<H3>%s</H3>", s);
        AM_STD::debugPrintf("\t\tsome text about %s", s);
        AM_STD::debugPrint("\t</DIV>");
        return;
    default:
        return;
    }
}

bool AM_View_Hotspot::mouseDown(AM_Point, uint32_t) {
    AM_ViewControl* owner = getParentControl();
    const AM_Rect& page = owner != nullptr ? owner->getBounds() : getBounds();
    // The picture is the owner's background graphic; without one the page names it after the hotspot.
    AM_Graphic* picture = owner != nullptr ? owner->getGraphic(0) : nullptr;
    const char* pictureName = picture != nullptr ? picture->getName() : getName();
    AM_STD::debugPrint("<HTML><HEAD></HEAD><BODY>");
    AM_STD::debugPrint("<style type=\"text/css\">");
    AM_STD::debugPrintf("DIV.image_map {display:block; width:%dpx; height:%dpx; background:url(%s%s.jpg); "
                        "position:relative; margin:2px auto 2px auto;}",
                        whole(page.width), whole(page.height), kPictureFolder, pictureName);
    AM_STD::debugPrintf("a.HotSpot { display:block;width: 24px; height: 24px; background:url(%sHotSpot.png); "
                        "padding-top:2px; overflow:visible; }",
                        kPictureFolder);
    // This pass has to fall between the style tags, and the next one inside the image_map DIV.
    // Without an owner no pass is sent, and the page is a frame with no entries.
    if (owner != nullptr) owner->sendMessage(0, kMessageExport, 0, nullptr);
    AM_STD::debugPrint("</style>");
    AM_STD::debugPrint("<DIV class=\"image_map\">");
    if (owner != nullptr) owner->sendMessage(0, kMessageExport, 1, nullptr);
    AM_STD::debugPrint("</DIV>");
    if (owner != nullptr) owner->sendMessage(0, kMessageExport, 2, nullptr);
    return true;
}

void AM_View_Hotspot::draw(AM_Context* context) {
    if (AM_Graphic* graphic = getGraphic(0)) graphic->drawPlain(*context, getBounds(), 1.0f);
}
