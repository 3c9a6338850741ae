// The bridge's side of the modulation-matrix helpers: the source names, the instance's value lists, undo
// records for slot resets and the kept matrix set.
#include <cstring>
#include <string>

#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/core/AM_NamedValueList.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "AudioModulesFrame/params/AM_ModMatrix.h"

// Supplies the modulation-matrix code with source names, value lists, undo records and the matrix
// set. The source names point into modulatorList, so the pointer is good only until
// createModulatorList rebuilds that list.
const AM_Name32* AM_View_Interface::getModSourceNames(int32_t* count) {
    if (count != nullptr) *count = static_cast<int32_t>(modulatorList.size());
    return modulatorList.data();
}

const AM_NamedValueList* AM_View_Interface::findValueList(const char* listName) {
    AM_AudioMan* engine = getAudioMan();
    const ProcessDescription* description = engine != nullptr ? engine->getProcessDescription() : nullptr;
    // The read stops at kNameSize, so a name that fills its field without a terminator is not
    // overrun. No engine or no description gives an empty product name.
    const std::string product =
        description != nullptr ? std::string(description->productName,
                                             strnlen(description->productName, ProcessDescription::kNameSize))
                               : std::string();
    return findNamedValueList(listName, product.c_str());
}

void AM_View_Interface::beginParameterUndo(const char* name, ParamInfo* info) {
    // Tested before the record is allocated, since without a view manager there is nobody to hand
    // it to.
    if (viewMan == nullptr || info == nullptr) return;
    viewMan->beginUndo(new AM_ViewControl_ParameterUndo(viewMan, name, info, nullptr));
}

ModMatrixSet& AM_View_Interface::getModMatrixSet() {
    // Built on first use, then kept, so later calls return the same set.
    if (modMatrixSet == nullptr) modMatrixSet = std::make_unique<ModMatrixSet>(*this);
    return *modMatrixSet;
}
