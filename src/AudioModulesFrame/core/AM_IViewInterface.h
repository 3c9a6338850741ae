#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_Types.h"

struct AM_NamedValueList;
struct ModuleInfo;

// The editor's bridge to its engine (the view's AM_View_Interface) as the framework's editor helpers use
// it: parameters and modules by index and by name, changes made in the editor, the instance's
// modulation-source names and value lists, and undo. The view implements it; the helpers never reach
// the view itself. [GUI thread]
class AM_IViewInterface {
public:
    virtual int32_t getNumModules() = 0;
    // The module record of `index` (its short name first); null when there is none.
    virtual ModuleInfo* getModuleInfo(int32_t index) = 0;
    // The record of a parameter (`published` false: `index` is the ParamID); null when there is none.
    virtual ParamInfo* getParameterInfo(int32_t index, bool published) = 0;
    virtual float getParameterValue(int32_t index, bool published) = 0;
    // The parameter `parameterName` of the module with the short name `moduleName`; null when either is
    // unknown.
    virtual ParamInfo* findParameter(const char* moduleName, const char* parameterName) = 0;
    // Sets a parameter as a change made in the editor: the engine and every connected control are told.
    virtual void view_setParameter(int32_t index, const float* value) = 0;
    // The names of the instance's modulation sources, indexed by source number; their number in `count`.
    virtual const AM_Name32* getModSourceNames(int32_t* count) = 0;
    // The named value list `listName` of the editor's instance (the product's list, else the shared one);
    // null when there is none.
    virtual const AM_NamedValueList* findValueList(const char* listName) = 0;
    // Opens an undo step named `name` for a change of `info`, before the change is made.
    virtual void beginParameterUndo(const char* name, ParamInfo* info) = 0;

protected:
    ~AM_IViewInterface() = default;
};
