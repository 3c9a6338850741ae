#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/man/AM_View_KeptLines.h"

// The control of a registered type whose own class is not built yet: a plain control of its type's size
// that draws nothing and keeps every PROPERTY line it is given, writing them back unchanged, so that a
// skin using the type loads and saves without loss. Pane-like types are containers. [GUI thread]
class AM_View_PlainControl : public AM_ViewControl {
public:
    // `typeName` must outlive the control (the constant type table).
    AM_View_PlainControl(AM_ViewControlHost* host, const AM_Rect& bounds, const char* typeName,
                         bool container);

    const char* getTypeName() const override { return typeName; }
    // Keeps the line (the last value of each name and id wins, in the order first seen); "prototype" goes
    // to the base as well.
    void setProperty(const char* name, int32_t id, const char* text) override;
    void outputProperties(std::FILE* file) override;
    // Without ports of its own, the control keeps each PARAMETER line (the last one per port wins) and
    // writes it back after its CONTROL line.
    void connectParameter(const char* portName, const char* moduleName, const char* parameterName,
                          const char* formatterName) override;
    void outputControl(std::FILE* file) override;

private:
    struct KeptParameter {
        std::string port;
        std::string module;
        std::string parameter;
        std::string formatter;
    };
    const char* typeName;
    AM_View_KeptLines kept;
    std::vector<KeptParameter> keptParameters;
};
