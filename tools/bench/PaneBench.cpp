#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_AGG_ViewMan.h"

// Panes and vector shapes in a full repaint of 1200 x 600: a rounded background pane, eight rounded panes
// of knobs drawn with ring and pointer shapes, half of them composed offscreen (cached) and one composed
// again at every paint, must stay well under 8 ms per repaint. A cached offscreen pane that did not change
// costs one copy per paint, against composing its children again without the cache.
namespace {

std::string panesSkin() {
    std::string script =
        "COLOUR name='face' rgba='304058ff'\n"
        "COLOUR name='rim' rgba='a0a8b0ff'\n"
        "COLOUR name='defaultBackground' rgba='20242cff'\n"
        "COLOUR name='defaultBorder' rgba='606870ff'\n"
        "GRAPHIC name='ring' path='0' type='circ'\n"
        "GR_PROPERTY graphic='ring' name='colour' id='0' value='face'\n"
        "GR_PROPERTY graphic='ring' name='colour' id='1' value='rim'\n"
        "GRAPHIC name='pointer' path='0' type='rotate tri'\n"
        "GR_PROPERTY graphic='pointer' name='colour' id='0' value='rim'\n"
        "CONTROL type='RoundedPane' name='back' parent='editRootControl' bounds='0 0 1200 600'\n";
    for (int p = 0; p < 8; ++p) {
        const std::string pane = "pane" + std::to_string(p);
        script += "CONTROL type='RoundedPane' name='" + pane + "' parent='back' bounds='" +
                  std::to_string(10 + p % 4 * 297) + " " + std::to_string(10 + p / 4 * 295) + " 287 285'\n";
        if (p % 2 == 0) script += "PROPERTY control='" + pane + "' name='useOffscreen' id='0' value='YES'\n";
        if (p == 2) script += "PROPERTY control='" + pane + "' name='OScache' id='0' value='NO'\n";
        for (int k = 0; k < 16; ++k) {
            const std::string knob = pane + "k" + std::to_string(k);
            script += "CONTROL type='Knob' name='" + knob + "' parent='" + pane + "' bounds='" +
                      std::to_string(10 + k % 4 * 68) + " " + std::to_string(10 + k / 4 * 68) + " 56 56'\n" +
                      "PROPERTY control='" + knob + "' name='graphics' id='0' value='" +
                      (k % 2 == 0 ? "ring" : "pointer") + "'\n";
        }
    }
    return script;
}

struct PaneEditor {
    explicit PaneEditor(const std::string& script) : viewMan(&bridge) {
        bridge.connectViewMan(&viewMan);
        const std::filesystem::path empty =
            std::filesystem::temp_directory_path() / "wendelgram-bench-empty-skin.txt";
        std::ofstream(empty) << "# no controls\n";
        viewMan.setPath(AM_ViewMan::kPathMainScript, empty);
        viewMan.initialize({0, 0, 1200, 600});
        viewMan.readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan.getRootControl()->setEditMode(false, true);
        for (int i = 0; i < AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan.timerTick();
    }
    void repaint(const AM_Rect& area) {
        viewMan.invalidateRect(area);
        viewMan.timerTick();
    }

    AM_View_Interface bridge;
    AM_AGG_ViewMan viewMan;
};

void BM_PanesAndShapesFullRepaint1200x600(benchmark::State& state) {
    PaneEditor editor(panesSkin());
    for (auto _ : state)
        editor.repaint({0, 0, 1200, 600});
}
BENCHMARK(BM_PanesAndShapesFullRepaint1200x600)->Unit(benchmark::kMillisecond);

// One offscreen pane of 64 knobs; argument 1 keeps the composition cached, 0 ("OScache" "NO") composes the
// children again at every paint.
void BM_OffscreenPaneRepaint(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    std::string script = "GRAPHIC name='ring' path='0' type='circ'\n"
                         "CONTROL type='Pane' name='pane' parent='editRootControl' bounds='100 50 600 400'\n"
                         "PROPERTY control='pane' name='useOffscreen' id='0' value='YES'\n";
    if (!cached) script += "PROPERTY control='pane' name='OScache' id='0' value='NO'\n";
    for (int k = 0; k < 64; ++k)
        script += "CONTROL type='Knob' name='k" + std::to_string(k) + "' parent='pane' bounds='" +
                  std::to_string(110 + k % 8 * 72) + " " + std::to_string(60 + k / 8 * 48) +
                  " 44 44'\nPROPERTY control='k" + std::to_string(k) +
                  "' name='graphics' id='0' value='ring'\n";
    PaneEditor editor(script);
    for (auto _ : state)
        editor.repaint({100, 50, 600, 400});
}
BENCHMARK(BM_OffscreenPaneRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
