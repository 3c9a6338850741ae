#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/range/AM_View_PaletteClient.h"
#include "AM_View/range/AM_View_RangeSliderClient.h"

// A control that is a client of range sliders and palettes: a fixed extent, the ranges it was told, the
// palette items it offers and the selections it was asked for. Made in the editor's tree by `add`.
class RangeTestClient : public AM_ViewControl, public iRangeSliderClient, public iPaletteClient {
public:
    RangeTestClient(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
        setup({});
    }
    // A client named `name` as the last child of `parent`.
    static RangeTestClient* add(AM_ViewControl* parent, const char* name, float maximum = 100,
                                float minimum = 0) {
        auto* client = new RangeTestClient(parent->getControlHost(), AM_Rect{300, 300, 20, 20});
        client->setName(name);
        client->maximum = maximum;
        client->minimum = minimum;
        parent->addChildControl(client, kAllLayers, false);
        return client;
    }
    const char* getTypeName() const override { return "RangeTestClient"; }

    float getRangeMaximum() override { return maximum; }
    float getRangeMinimum() override { return minimum; }
    void setVisibleRange(float low, float high) override { shown.emplace_back(low, high); }
    void report(float low, float high) { reportVisibleRange(low, high); }

    std::span<const AM_PaletteItem> getPaletteItems() override { return items; }
    void paletteItemSelected(int32_t id, bool on) override { selected.emplace_back(id, on); }

    float maximum = 100;
    float minimum = 0;
    std::vector<std::pair<float, float>> shown;
    std::vector<AM_PaletteItem> items;
    std::vector<std::pair<int32_t, bool>> selected;
};
