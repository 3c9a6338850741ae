#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "support/ControlRig.h"
#include "support/ProductHost.h"
#include "support/TempHome.h"

// The product's editor opened headless over the product's engine with the skin of the source tree, as the
// dialog tests need it: clicks at editor pixels, ticks, and controls found by name. `ViewMan` is the view
// manager's class, constructed from the bridge.
template <class ViewMan> struct DialogEditorOf {
    DialogEditorOf()
        : data(TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data")), host(48000),
          bridge(host.engine) {
        const std::filesystem::path source(WENDELGRAM_SOURCE_DATA_FOLDER);
        std::filesystem::copy(source / "Scripts", data / "Scripts", std::filesystem::copy_options::recursive);
        std::filesystem::copy(source / "Images", data / "Images", std::filesystem::copy_options::recursive);
        viewMan = std::make_unique<ViewMan>(&bridge);
        // Each click is a second after the last, never half of a double click.
        viewMan->setClock([this] { return clockMs += 1000; });
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        AM_Rect window{0, 0, 1200, 600};
        viewMan->initialize(window);
        viewMan->redrawAll();
    }
    ~DialogEditorOf() { viewMan.reset(); }

    AM_ViewControl* control(const char* name) const {
        return dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    std::string textOf(const char* name) const {
        AM_ViewControl* found = control(name);
        return found != nullptr && found->getText() != nullptr ? found->getText() : "<missing>";
    }
    bool isShown(const char* name) const {
        AM_ViewControl* found = control(name);
        return found != nullptr && found->isVisible(false);
    }
    // A press and release at the centre of the named control.
    void click(const char* name) const {
        AM_ViewControl* found = control(name);
        if (found == nullptr) return;
        const AM_Rect& b = found->getBounds();
        AM_Point point{b.x + b.width / 2, b.y + b.height / 2};
        viewMan->handleMouseDown(point, 0);
        AM_Point up{b.x + b.width / 2, b.y + b.height / 2};
        viewMan->handleMouseUp(up);
    }
    void tick(int count = 1) const {
        for (int i = 0; i < count; ++i)
            viewMan->timerTick();
    }

    uint64_t clockMs = 0;
    TempHome home;
    std::filesystem::path data;
    ProductHost host;
    RecordingBridge bridge;
    std::unique_ptr<ViewMan> viewMan;
};

using DialogEditor = DialogEditorOf<AM_AGG_ViewMan>;
