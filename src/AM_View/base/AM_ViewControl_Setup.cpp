// A control's lines of a setup script: what it writes and how it takes the lines read back.
#include <cstring>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"

namespace {

// Formats one piece of a line into a bounded buffer and appends it to `file`: a name can never overrun it.
template <class... Args> void writePiece(std::FILE* file, const char* format, const Args&... args) {
    char piece[1024];
    AM_STD::sprintf(piece, format, args...);
    std::fputs(piece, file);
}

// "none" is the word outputControl writes for an empty colour or graphic slot. A null text does
// not count as none.
bool namesNone(const char* text) {
    return text != nullptr && std::strcmp(text, "none") == 0;
}

// Whether a property record holds something other than its default (texts always count).
bool differsFromDefault(const AM_View_PropertyInfo& record) {
    switch (record.type) {
    case PropertyType::floatValue:
        // Defaults are stored as floats for every type. They are compared exactly here, cut to an
        // integer for integer records, and read as true for booleans only when they equal 1.0.
        return *static_cast<const float*>(record.value) != record.defaultValue;
    case PropertyType::integer:
        return *static_cast<const int32_t*>(record.value) != static_cast<int32_t>(record.defaultValue);
    case PropertyType::text:
        return true;
    case PropertyType::boolean:
        return *static_cast<const bool*>(record.value) != (record.defaultValue == 1.0f);
    }
    return false;
}

// The name list ends with an empty text. Walking to the index instead of jumping there means a
// negative or too large index gives null and never reads past the end.
const char* choiceName(const AM_View_PropertyInfo& record, int32_t index) {
    for (int32_t i = 0; record.itemNames[i].text[0] != '\0'; ++i)
        if (i == index) return record.itemNames[i].text;
    return nullptr;
}

void outputProperty(std::FILE* file, const char* control, const AM_View_PropertyInfo& record) {
    const char* name = record.name.text;
    switch (record.type) {
    case PropertyType::floatValue: {
        const auto value = static_cast<double>(*static_cast<const float*>(record.value));
        // The step decides the precision. With a step of 0.1, 0.5 is written as 0.50; with a step
        // of 0.001, 0.1234 is written as 0.12340, where two decimals would have lost the last
        // digits.
        writePiece(file,
                   record.step >= 0.01f ? "\nPROPERTY control='%s' name='%s' id='0' value='%.2f'"
                                        : "\nPROPERTY control='%s' name='%s' id='0' value='%.5f'",
                   control, name, value);
        return;
    }
    case PropertyType::integer: {
        const int32_t value = *static_cast<const int32_t*>(record.value);
        // Integers with a list of choices are written by name, which keeps the script independent
        // of the order of the list. A value that has no name is written as a number.
        const char* choice = record.itemNames != nullptr ? choiceName(record, value) : nullptr;
        if (choice != nullptr)
            writePiece(file, "\nPROPERTY control='%s' name='%s' id='0' value='%s'", control, name, choice);
        else
            writePiece(file, "\nPROPERTY control='%s' name='%s' id='0' value='%d'", control, name, value);
        return;
    }
    case PropertyType::text:
        writePiece(file, "\nPROPERTY control='%s' name='%s' id='0' value='%s'", control, name,
                   static_cast<const char*>(record.value));
        return;
    case PropertyType::boolean:
        // setRecord compares with exactly these words, so both places must use the same spelling.
        writePiece(file, "\nPROPERTY control='%s' name='%s' id='0' value='%s'", control, name,
                   *static_cast<const bool*>(record.value) ? "YES" : "NO");
        return;
    }
}

// Sets one record from `text`; true when the search ends with it.
bool setRecord(const AM_View_PropertyInfo& record, const char* text) {
    switch (record.type) {
    case PropertyType::floatValue:
        AM_View_Property::setNumber(record, text);
        // False lets setProperty go on past this record and, if no later one ends the search,
        // reach propertyChanged with the new value already stored.
        return false;
    case PropertyType::text: {
        auto* buffer = static_cast<char*>(record.value);
        // A size of 0 would make the terminator below land in front of the buffer. With a size of
        // 16, up to 15 characters are copied and index 15 is set to zero, because strncpy adds no
        // terminator when it cuts a text.
        if (record.valueSize <= 0) return false;
        std::strncpy(buffer, text, static_cast<std::size_t>(record.valueSize) - 1);
        buffer[record.valueSize - 1] = '\0';
        return false;
    }
    case PropertyType::integer: {
        auto* value = static_cast<int32_t*>(record.value);
        if (record.itemNames == nullptr) return AM_View_Property::setNumber(record, text);
        // The text is looked up among the choices, and an index outside min to max is replaced by
        // the default: with a range of 0 to 2, an index of 5 is not stored.
        const int32_t index = AM_View_Property::findItemIndex(record.itemNames, text);
        *value = index < record.min || index > record.max ? static_cast<int32_t>(record.defaultValue) : index;
        return true;
    }
    // Only the exact text "YES" gives true; "yes" or "1" count as false.
    case PropertyType::boolean:
        *static_cast<bool*>(record.value) = std::strcmp(text, "YES") == 0;
        return true;
    }
    return true;
}

} // namespace

// Writes each control before its children, so the parent named in a child's line comes earlier in
// the script. The walk takes in the later siblings of the control it starts from, and a control
// that is not mutable is left out together with everything below it.
void AM_ViewControl::outputControlTree(std::FILE* file) {
    for (AM_ViewControl* control = this; control != nullptr; control = control->getNextSiblingControl()) {
        if (!control->isMutable()) continue;
        control->outputControl(file);
        if (AM_ViewControl* child = control->getFirstChildControl()) child->outputControlTree(file);
    }
}

// Walks the tree in the same order as outputControlTree, but as a separate pass. Listener and
// prototype lines name other controls, which may stand later in the tree, so they can be written
// after all control lines.
void AM_ViewControl::outputPropertiesTree(std::FILE* file) {
    for (AM_ViewControl* control = this; control != nullptr; control = control->getNextSiblingControl()) {
        if (!control->isMutable()) continue;
        control->outputProperties(file);
        if (AM_ViewControl* child = control->getFirstChildControl()) child->outputPropertiesTree(file);
    }
}

// Writes the control's line, its colour and graphic slots, and its connected parameters. Each new
// script line begins with its line break, so the pieces that follow without one extend the current
// line. A disposed control is logged but still written, while one without a type name gets no
// lines at all.
void AM_ViewControl::outputControl(std::FILE* file) {
    if (file == nullptr) return;
    if ((editFlags & kEditDisposed) != 0)
        AM_STD::debugPrintf("%s OUTPUTTING DESPITE DISPOSEFLAG!!!!\n", getName());
    if (getTypeName() == nullptr || getTypeName()[0] == '\0') {
        AM_STD::debugPrintf("\n# unspecified control %s", getName());
        return;
    }
    writePiece(file, "\n\nCONTROL type='%s' name='%s'", getTypeName(), getName());
    writePiece(file, " bounds='%.2f %.2f %.2f %.2f'", static_cast<double>(getRelativeX()),
               static_cast<double>(getRelativeY()), static_cast<double>(bounds.width),
               static_cast<double>(bounds.height));
    if (AM_ViewControl* parent = getParentControl()) writePiece(file, " parent='%s'", parent->getName());
    writePiece(file, " layerMask='%x'", layerMask);
    // Every slot is written, empty ones as "none", so reading the script back also clears slots
    // that are filled by then. The id is the slot index.
    for (int32_t i = 0; i < getNumColours(); ++i)
        writePiece(file, "\nPROPERTY control='%s' name='colours' id='%d' value='%s'", getName(), i,
                   colours[i] != nullptr ? colours[i]->getName() : "none");
    for (int32_t i = 0; i < getNumGraphics(); ++i)
        writePiece(file, "\nPROPERTY control='%s' name='graphics' id='%d' value='%s'", getName(), i,
                   graphics[i] != nullptr ? graphics[i]->getName() : "none");
    AM_View_Interface* link = bridge();
    for (const AM_ViewControl_Port& port : ports) {
        if (port.parameter == nullptr || link == nullptr) continue;
        // A port re-pointed to another module is saved with the parameter it was first connected to.
        const ParamInfo* first = link->getParameterInfo(port.parameter->ParamID - port.paramOffset, false);
        // A port whose first parameter can no longer be found is left out, since the line needs
        // that parameter's name and module.
        if (first == nullptr) continue;
        const ModuleInfo* module = link->getModuleInfo(first->moduleIndex);
        writePiece(file, "\nPARAMETER control='%s' port='%s' module='%s' parameter='%s'", getName(),
                   port.description->name, module != nullptr ? module->shortName : "", first->shortName);
        if (port.valueToString != nullptr)
            writePiece(file, " valuestring='%s'", port.valueToString->getName());
    }
}

// Writes the prototype, the listener links and those properties that differ from their default. A
// property left out is simply not touched on reading, so the script relies on the control starting
// from its defaults.
void AM_ViewControl::outputProperties(std::FILE* file) {
    if (file == nullptr) return;
    if (prototype != nullptr)
        writePiece(file, "\nPROPERTY control='%s' name='prototype' id='0' value='%s'", getName(),
                   prototype->getName());
    for (int32_t i = 0; i < getNumListenerPorts(); ++i) {
        const AM_ViewControl_Port* provider = listeners[i];
        // A link is written only if its provider has both an owner and a description, because the
        // line takes a name from each.
        if (provider == nullptr || provider->owner == nullptr || provider->description == nullptr) continue;
        writePiece(file, "\nLISTENER control='%s' port='%s' listento='%s' extport='%s'", getName(),
                   getListenerPortDescription(i)->name, provider->owner->getName(),
                   provider->description->name);
    }
    AM_View_PropertyInfo records[kMaxProperties];
    const int32_t count = getPropertyList(records);
    // The loop is bounded by the array as well as by the count, in case the list reports more than
    // kMaxProperties.
    for (int32_t i = 0; i < count && i < kMaxProperties; ++i)
        if (records[i].value != nullptr && differsFromDefault(records[i]))
            outputProperty(file, getName(), records[i]);
}

// Tries the names in a fixed order: colour and graphic slots, the property records, the prototype,
// and last propertyChanged. "colours" and "graphics" always end here, so a record with either name
// would never be reached, and an id outside the slots is ignored.
void AM_ViewControl::setProperty(const char* name, int32_t id, const char* text) {
    if (name == nullptr || text == nullptr) return;
    if (std::strcmp(name, "colours") == 0) {
        if (id >= 0 && id < getNumColours())
            setColour(namesNone(text) ? nullptr : controlHost->getColour(text), id);
        return;
    }
    if (std::strcmp(name, "graphics") == 0) {
        if (id < 0 || id >= getNumGraphics()) return;
        AM_Graphic* graphic = namesNone(text) ? nullptr : controlHost->getGraphic(text);
        if (graphic != nullptr) graphic->use();
        setGraphic(graphic, id);
        return;
    }
    AM_View_PropertyInfo records[kMaxProperties];
    const int32_t count = getPropertyList(records);
    for (int32_t i = 0; i < count && i < kMaxProperties; ++i) {
        if (records[i].value == nullptr || std::strcmp(records[i].name.text, name) != 0) continue;
        // A record that returns false does not stop the loop, so later records with the same name
        // are set too.
        if (setRecord(records[i], text)) return;
    }
    // The prototype is resolved only in edit mode. If there is no root, no control of that name,
    // or one of another class, `found` is null and the name falls through to propertyChanged.
    if (isEditMode() && std::strcmp(name, "prototype") == 0) {
        AM_ViewControl* root = controlHost->getRootControl();
        auto* found = dynamic_cast<AM_ViewControl*>(root != nullptr ? findByName(root, text) : nullptr);
        if (found != nullptr) {
            prototype = found;
            return;
        }
    }
    // Reached by names that no record matched, but also by float and text properties that were
    // just set. Choices and booleans return earlier and do not arrive here.
    propertyChanged(name);
}

// Connects a port by names as they appear in a script. Port and parameter are both resolved before
// anything is changed, so if either is missing the port keeps its previous connection and
// formatter.
void AM_ViewControl::connectParameter(const char* portName, const char* moduleName, const char* parameterName,
                                      const char* formatterName) {
    AM_ViewControl_Port* port = getPortByName(portName);
    if (port == nullptr) {
        AM_STD::debugPrint("AM_ViewControl::connectParameter wrong port!\n");
        return;
    }
    AM_View_Interface* link = bridge();
    ParamInfo* parameter = link != nullptr && moduleName != nullptr && parameterName != nullptr
                               ? link->findParameter(moduleName, parameterName)
                               : nullptr;
    if (parameter == nullptr) {
        AM_STD::debugPrintf("AM_ViewControl::connectParameter no target -> '%s' '%s'!!!\n",
                            moduleName != nullptr ? moduleName : "",
                            parameterName != nullptr ? parameterName : "");
        return;
    }
    // The formatter is set before the port is connected, so it is already in place when
    // connectParameterPort runs. An unknown name leaves the port's current formatter as it is and
    // does not prevent the connection.
    if (formatterName != nullptr) {
        AM_ValueToStringObject* formatter = controlHost->getValueToStringObject(formatterName);
        if (formatter != nullptr && formatter->isValueToStringObject()) port->valueToString = formatter;
    }
    // The distance from the start of `ports` is the port's index: the third port gives 2. This
    // needs getPortByName to return a pointer into that vector.
    connectParameterPort(static_cast<int32_t>(port - ports.data()), parameter);
}
