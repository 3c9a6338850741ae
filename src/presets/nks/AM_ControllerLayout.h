#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ParamInfo;

// The pages of hardware controls an NKS host shows for a plug-in: a page holds named sections, a section
// holds controls, and a control names one parameter or stands for an empty place. The product fills them
// in its engine's createControllerLayout; the NKS code turns them into the controller-assignment chunk.
// Plain values: built and read on one thread.

// One control: the label the host shows and the parameter it moves, or none for an empty place.
class AM_ControllerLayoutParameter {
public:
    AM_ControllerLayoutParameter(std::string displayName, const ParamInfo* parameter)
        : name(std::move(displayName)), info(parameter) {}
    virtual ~AM_ControllerLayoutParameter() = default;
    AM_ControllerLayoutParameter(const AM_ControllerLayoutParameter&) = default;
    AM_ControllerLayoutParameter& operator=(const AM_ControllerLayoutParameter&) = default;

    std::string name;
    const ParamInfo* info; // the engine's record of the parameter; null for an empty place
};

// A named group of neighbouring controls; whoever builds the page appends to `parameters` directly.
class AM_ControllerLayoutPageSection {
public:
    explicit AM_ControllerLayoutPageSection(std::string sectionName) : name(std::move(sectionName)) {}
    virtual ~AM_ControllerLayoutPageSection() = default;
    AM_ControllerLayoutPageSection(const AM_ControllerLayoutPageSection&) = default;
    AM_ControllerLayoutPageSection& operator=(const AM_ControllerLayoutPageSection&) = default;

    std::string name;
    std::vector<AM_ControllerLayoutParameter> parameters; // in control order
};

// One page: its sections in order fill the page's control places from left to right.
class AM_ControllerLayoutPage {
public:
    AM_ControllerLayoutPage(std::string pageName, int32_t maximumControls)
        : name(std::move(pageName)), maximum(maximumControls) {}
    virtual ~AM_ControllerLayoutPage() = default;
    AM_ControllerLayoutPage(const AM_ControllerLayoutPage&) = default;
    AM_ControllerLayoutPage& operator=(const AM_ControllerLayoutPage&) = default;

    // Appends a copy of `section` and counts its controls. More controls than the page's maximum are only
    // logged ("Warning!!! ..."); the section stays added.
    void addSection(const AM_ControllerLayoutPageSection& section);

    std::string name;
    std::vector<AM_ControllerLayoutPageSection> sections;
    int32_t count = 0; // controls of the sections added so far
    int32_t maximum;   // controls the page should hold (8 for NKS pages)
};
