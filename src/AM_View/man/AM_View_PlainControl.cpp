/*
 * Stands in for a control type by remembering its PROPERTY and PARAMETER lines and writing them
 * out again. Setters fill two lists, one for properties and one for parameter connections, and the
 * two output methods let the base write its part first and then append the lists. Both outputs do
 * nothing more when the file is null.
 */
#include "AM_View/man/AM_View_PlainControl.h"

#include <cstring>
#include <utility>

#include "AudioModulesFrame/base/AM_STD.h"

AM_View_PlainControl::AM_View_PlainControl(AM_ViewControlHost* host, const AM_Rect& bounds, const char* type,
                                           bool isContainer)
    : AM_ViewControl(host, bounds), typeName(type) {
    setup({});
    setContainer(isContainer);
}

void AM_View_PlainControl::setProperty(const char* name, int32_t id, const char* text) {
    if (name == nullptr || text == nullptr) return;
    // This one goes to the base alone and is not put in the kept list, so the loop in
    // outputProperties does not write it.
    if (std::strcmp(name, "prototype") == 0) {
        AM_ViewControl::setProperty(name, id, text);
        return;
    }
    kept.set(name, id, text);
}

void AM_View_PlainControl::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    for (const AM_View_KeptLines::Line& line : kept.lines) {
        char piece[1024];
        AM_STD::sprintf(piece, "\nPROPERTY control='%s' name='%s' id='%d' value='%s'", getName(),
                        line.name.c_str(), line.id, line.value.c_str());
        std::fputs(piece, file);
    }
}

void AM_View_PlainControl::connectParameter(const char* portName, const char* moduleName,
                                            const char* parameterName, const char* formatterName) {
    if (portName == nullptr || moduleName == nullptr || parameterName == nullptr) return;
    KeptParameter line{portName, moduleName, parameterName, formatterName != nullptr ? formatterName : ""};
    // A known port is overwritten in place, so a line connected again keeps its position in the
    // output.
    for (KeptParameter& known : keptParameters)
        if (known.port == line.port) {
            known = std::move(line);
            return;
        }
    keptParameters.push_back(std::move(line));
}

void AM_View_PlainControl::outputControl(std::FILE* file) {
    AM_ViewControl::outputControl(file);
    if (file == nullptr) return;
    for (const KeptParameter& line : keptParameters) {
        char piece[1024];
        AM_STD::sprintf(piece, "\nPARAMETER control='%s' port='%s' module='%s' parameter='%s'", getName(),
                        line.port.c_str(), line.module.c_str(), line.parameter.c_str());
        std::fputs(piece, file);
        // A null formatter was stored as an empty string and is left out here. The text below has
        // no leading line break, because it continues the same PARAMETER line.
        if (line.formatter.empty()) continue;
        AM_STD::sprintf(piece, " valuestring='%s'", line.formatter.c_str());
        std::fputs(piece, file);
    }
}
