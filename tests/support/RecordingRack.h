#pragma once

#include <string>
#include <utility>
#include <vector>

#include "AM_View/Controls/AM_View_Rack.h"

// A rack of the tests: it records every module state it is told, in order, and can announce a layer.
class RecordingRack : public AM_View_Rack {
public:
    using AM_View_Rack::AM_View_Rack;
    void setModuleState(const char* moduleName, int32_t state) override {
        states.emplace_back(moduleName != nullptr ? moduleName : "", state);
    }
    void showLayer(int32_t layer) { announceLayer(layer); }
    // Message 78 (a module shown or hidden) as "show <name>" or "hide <name>".
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == 78 && data != nullptr)
            shows.push_back((argument != 0 ? "show " : "hide ") +
                            std::string(static_cast<const char*>(data)));
        AM_View_Rack::receiveMessage(sender, message, argument, data);
    }
    // The last state told for `moduleName`; -1 when none.
    int32_t lastStateOf(const std::string& moduleName) const {
        for (auto it = states.rbegin(); it != states.rend(); ++it)
            if (it->first == moduleName) return it->second;
        return -1;
    }

    std::vector<std::pair<std::string, int32_t>> states;
    std::vector<std::string> shows;
};
