#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "AudioModulesFrame/core/AM_Plot.h"
#include "support/ViewManRig.h"

// A test module that can withhold the data of one parameter, as an engine without a record would.
class GraphModule : public RecordingModule {
public:
    using RecordingModule::RecordingModule;
    void* getParameterPointer(int32_t local) override {
        if (local >= 0 && local < numParameters && withheld == infos[static_cast<size_t>(local)].shortName)
            return nullptr;
        return RecordingModule::getParameterPointer(local);
    }
    std::string withheld;
};

// One graph control of type `type` read from a setup script over a real engine whose module "Plot" has
// the parameters the test declares (data records as byte blocks of their size, meters as cells the test
// writes as the signal processing would), in a window's view manager; optionally with the product's
// shared preferences of `identity`.
struct GraphRig {
    struct Declared {
        const char* name;
        int32_t type;
        float minimum;
        float maximum;
        const char* port; // connected to this port of the control; null: declared only
    };

    GraphRig(const char* type, const std::vector<Declared>& declared,
             const AM_Rect& bounds = {20, 20, 128, 128}, const ProcessDescription* identity = nullptr)
        : bridge(engine) {
        module = new GraphModule(&engine, "Plot: Plot");
        std::string script = "CONTROL type='" + std::string(type) + "' name='Graph' bounds='" +
                             std::to_string(static_cast<int>(bounds.x)) + " " +
                             std::to_string(static_cast<int>(bounds.y)) + " " +
                             std::to_string(static_cast<int>(bounds.width)) + " " +
                             std::to_string(static_cast<int>(bounds.height)) + "' parent='editRootControl'\n";
        for (const Declared& d : declared) {
            module->declare(ParamInfo(d.name, d.name, d.type, d.minimum, d.maximum, d.minimum), 0x4);
            if (d.port != nullptr)
                script += "PARAMETER control='Graph' port='" + std::string(d.port) +
                          "' module='Plot' parameter='" + d.name + "'\n";
        }
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        // Presses a second apart: two at one place are never taken for a double click.
        viewMan->setClock([this] { return clockMilliseconds += 1000; });
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        if (identity != nullptr) viewMan->attachPreferences(*identity);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        control = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Graph"));
    }
    ~GraphRig() { viewMan.reset(); }

    template <class T> T* as() const { return dynamic_cast<T*>(control); }
    std::vector<char>& cell(const char* name) {
        for (size_t i = 0; i < module->infos.size(); ++i)
            if (std::strcmp(module->infos[i].shortName, name) == 0) return module->cells[i];
        ADD_FAILURE() << "no parameter " << name;
        return module->cells[0];
    }
    // Writes a record into the parameter's block, as the engine would.
    void write(const char* name, const void* bytes, size_t size) {
        std::vector<char>& block = cell(name);
        std::memcpy(block.data(), bytes, std::min(size, block.size()));
    }
    template <class T> void write(const char* name, const T& record) { write(name, &record, sizeof record); }
    void meter(const char* name, float value) { std::memcpy(cell(name).data(), &value, sizeof value); }
    void tick(int32_t count = 1) {
        for (int32_t i = 0; i < count; ++i)
            viewMan->timerTick();
    }
    // Right-clicks the control: the titles of the menu it opens, in order.
    std::vector<std::string> openMenu() {
        viewMan->endMenu();
        AM_Point p{control->getBounds().x + 5, control->getBounds().y + 5};
        viewMan->handleMouseDown(p, 2);
        std::vector<std::string> titles;
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            titles.push_back(table.getEntry(i)->text != nullptr ? table.getEntry(i)->text : "-");
        return titles;
    }
    bool choose(const std::string& title) {
        openMenu();
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            if (table.getEntry(i)->text == nullptr || title != table.getEntry(i)->text) continue;
            const AM_MenuEntry chosen = *table.getEntry(i);
            return viewMan->handleMenuCommand(control, 0, 0, 1, &chosen);
        }
        return false;
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    GraphModule* module = nullptr;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_ViewControl* control = nullptr;
    uint64_t clockMilliseconds = 0;
};

// The pixel of `image` at device coordinates (x, y), or a transparent one outside it.
inline Pixel32 graphPixel(const AM_Context* image, int32_t x, int32_t y) {
    if (image == nullptr || x < 0 || y < 0 || x >= image->getWidth() || y >= image->getHeight()) return {};
    return image->getPixel32()[static_cast<ptrdiff_t>(y) * image->getStride() + x];
}

// A plot record of one graph of `points` points as the delay lays it out (no valid marks).
inline std::unique_ptr<Plot::ScopeMultiGraph> plotRecord(const std::vector<Plot::Point>& points,
                                                         int32_t colour = 0, int32_t style = 0) {
    auto record = std::make_unique<Plot::ScopeMultiGraph>();
    Plot::StaticGraph<512>& graph = record->graphs[0];
    graph.numPoints = static_cast<int32_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        graph.points[i] = points[i];
    graph.enabled = 1;
    graph.colourIndex = colour;
    graph.drawStyle = style;
    return record;
}
