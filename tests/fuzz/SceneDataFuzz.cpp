/*
 * Draws a plotter's scene, four filters and a lit primitive from one input, all into the same 48
 * by 32 context; no pixel is checked, so only a crash or a sanitizer report counts as a finding.
 * The plotter takes the leading bytes through its sceneData override, and a cursor over the same
 * input supplies the properties after them. The order of reads is the input format: adding,
 * removing or moving one changes what saved inputs mean from there on.
 */
#include "AM_View/Controls/lights/AM_ViewLight.h"
#include "AM_View/Controls/lights/AM_ViewPrimitive.h"
#include "AM_View/Controls/lights/AM_View_BumpFilter.h"
#include "AM_View/Controls/lights/AM_View_GraphicsPlotter.h"
#include "AM_View/Controls/lights/AM_View_PNoise.h"
#include "AM_View/Controls/lights/AM_View_Shadow.h"
#include "AM_View/Controls/lights/AM_View_StandardFilter.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Host : public AM_ViewControlHost {
public:
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char*) override { return nullptr; }
    AM_View_Interface* getViewInterface() override { return nullptr; }
    void invalidateRect(const AM_Rect&) override {}

private:
    int32_t lastId = 0;
};

class Fill : public AM_Graphic {
public:
    explicit Fill(AM_ViewOwner* owner) : AM_Graphic(owner, 0) {
        setWidth(12);
        setHeight(8);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float alpha, const AM_Colour*,
              const AM_Colour*) override {
        context.setPaintColour(1, 0.5f, 0.2f, alpha);
        context.fillRect(&rect);
    }
};

// A scene plotter whose scene data is the fuzzer's input, as a parameter's data block would hand it over.
class Plotter : public AM_View_GraphicsPlotter {
public:
    Plotter(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_View_GraphicsPlotter(host, bounds) {}
    std::vector<uint8_t> data;

protected:
    // Hands out the vector's own storage, so the pointer lasts only until data is reassigned; size
    // may be 0.
    uint8_t* sceneData(std::size_t& size) override {
        size = data.size();
        return data.data();
    }
};

// Reads floats from the input after the scene's bytes, 0 when it runs out.
struct Reader {
    const uint8_t* data;
    std::size_t size;
    std::size_t at;
    float next() {
        float v = 0;
        // Compares the sum because size - at would wrap once at has passed the end. With 6 bytes
        // left, the first call takes 4, the second finds only 2 and gives 0. The bits are copied
        // unchanged, so NaN and infinities reach the properties too.
        if (at + sizeof v <= size) std::memcpy(&v, data + at, sizeof v);
        at += sizeof v;
        return v;
    }
    // Keeps the low two bits, so the result is 0 to 3 (byte 7 gives 3); past the end it still
    // advances and gives 0.
    int32_t small() { return at < size ? data[at++] & 3 : (++at, 0); }
};

} // namespace

// The scene data of a graphics scene comes from a parameter and is not trusted: its first bytes are the
// scene (any length), and the filters and a lit primitive take their properties from the rest, as a
// damaged skin could set them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Host host;
    Fill fill(&host);
    const AM_Rect bounds{0, 0, 48, 32};
    AM_AGG_Context context(48, 32);

    Plotter plotter(&host, bounds);
    plotter.data.assign(data, data + std::min(size, GraphicsScene::kBytes));
    plotter.setGraphic(&fill, 0);
    plotter.setGraphic(&fill, 19);
    plotter.draw(&context);
    plotter.timer();

    // Starts at kBytes even when the input is shorter, so an input no longer than the scene gives
    // 0 for every read below.
    Reader in{data, size, GraphicsScene::kBytes};
    AM_View_StandardFilter standard(&host, bounds);
    standard.brightness = in.next();
    standard.contrast = in.next();
    standard.gammaValue = in.next();
    standard.gauss = in.next();
    standard.noise = in.next();
    standard.saturation = in.next();
    standard.alpha = in.next();
    standard.applyFilter(context, bounds);
    AM_View_BumpFilter bump(&host, bounds);
    bump.highLight = in.next();
    bump.shade = in.next();
    bump.applyFilter(context, bounds);
    AM_View_Shadow shadow(&host, bounds);
    shadow.angle = in.next();
    shadow.distance = in.next();
    shadow.blur = in.next();
    shadow.alpha = in.next();
    shadow.depth = in.next();
    shadow.softness = in.next();
    // A braced list is evaluated left to right, so the rectangle's four values come from the input
    // in a fixed order.
    shadow.applyFilter(context, {in.next(), in.next(), in.next(), in.next()});
    AM_View_PNoise noise(&host, bounds);
    noise.alpha = in.next();
    noise.beta = in.next();
    noise.zoomX = in.next();
    noise.zoomY = in.next();
    noise.applyFilter(context, bounds);

    AM_ViewPrimitive body(&host, bounds);
    body.baseShape = in.small();
    body.capStyle = in.small();
    body.radius = in.next();
    body.bevel = in.next();
    body.extrusion = in.next();
    body.anisotropyDensity = in.next();
    AM_ViewPrimitive other(&host, {10, 5, 20, 20});
    other.baseShape = in.small();
    AM_ViewLight light(&host, bounds);
    light.x = in.next();
    light.z = in.next();
    light.size = in.next();
    light.softness = in.next();
    // Both primitives and the light go into the context before render, so that the body is drawn
    // with a neighbour and a light present.
    context.addPrimitive(&body);
    context.addPrimitive(&other);
    context.addLight(&light);
    body.render(context);
    body.renderLitBall(context, in.next(), in.next(), in.next());
    return 0;
}
