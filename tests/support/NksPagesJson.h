#pragma once

#include <string>
#include <vector>

#include "AudioModulesFrame/core/AM_Types.h"
#include "presets/nks/AM_ControllerLayout.h"

// The JSON that Python's encoder writes for the product's controller pages.
inline std::string pagesJson(const std::vector<AM_ControllerLayoutPage>& pages) {
    std::string json = "{\"ni8\": [";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<std::string> slots;
        for (const AM_ControllerLayoutPageSection& section : pages[p].sections) {
            bool first = true;
            for (const AM_ControllerLayoutParameter& control : section.parameters) {
                if (control.info == nullptr) {
                    // Built in place: GCC 12 at -O3 misreads the move of a temporary string here as a copy
                    // out of bounds (-Warray-bounds).
                    slots.emplace_back("{\"name\": \"unset\", \"autoname\": false, \"vflag\": false}");
                    continue;
                }
                slots.push_back("{\"id\": " + std::to_string(control.info->publishedIndex) +
                                ", \"name\": \"" + control.name + "\", " +
                                (first ? "\"section\": \"" + section.name + "\", " : "") +
                                "\"autoname\": false, \"vflag\": false}");
                first = false;
            }
        }
        slots.resize(8, "{\"name\": \"unassigned\"}");
        json += (p ? ", [" : "[");
        for (std::size_t s = 0; s < slots.size(); ++s)
            json += (s ? ", " : "") + slots[s];
        json += "]";
    }
    return json + "]}";
}
