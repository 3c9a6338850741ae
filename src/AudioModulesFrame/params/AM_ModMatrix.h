#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AudioModulesFrame/core/AM_Types.h"

class AM_IViewInterface;

// Modulation-matrix modules for the editor. A matrix module is an audio object whose short name contains
// "MM" and digits ("MM1") and whose parameters follow one naming scheme: "Source" (the modulation source
// of the module), "Via", and per slot n from 1 a target "Dest"n (a parameter reference), a depth "Depth"n
// and the optional shaping "Curve"n, "Qntze"n, "Rect"n, "Slew"n and "SH"n. Everything goes through the
// editor's interface and reads the values current at the time of the call. [GUI thread]

// The kinds of slot parameters, in the order of their numbers.
enum class ModMatrixSlotKind : int32_t { Dest = 0, Depth, Curve, Qntze, Rect, Slew, SH };
constexpr int32_t kNumModMatrixSlotKinds = 7;

// One matrix module; all zero (not valid) for a module that is none.
struct ModMatrixModule {
    AM_IViewInterface* view = nullptr;
    const char* moduleName = nullptr; // the short name in the interface's module record
    int32_t numSlots = 0;

    bool isValid() const { return view != nullptr; }
};

// One matrix slot that drives a parameter.
struct ModMatrixMatch {
    int32_t source = 0; // the module's "Source" value
    AM_IViewInterface* view = nullptr;
    const char* moduleName = nullptr; // the matrix module's short name
    int32_t numSlots = 0;             // of the matrix module
    int32_t slot = 0;                 // from 0
    const char* targetModuleName = nullptr;
    ParamInfo* target = nullptr;
};

// The matrix modules of one instance, found once; the editor's interface builds it when first asked.
class ModMatrixSet {
public:
    // Keeps every module, in index order, that detectMatrixModule accepts.
    explicit ModMatrixSet(AM_IViewInterface& view);

    // The matrix record of the module named `moduleName`: valid when the name contains "MM" followed by
    // digits and the module has "Source", "Via" and "Dest1". Its slots are those from slot 0 on whose
    // "Dest" parameter exists without a gap.
    static ModMatrixModule detectMatrixModule(AM_IViewInterface& view, const char* moduleName);
    // The parameter of `kind` (a ModMatrixSlotKind number) in `slot` (from 0) of `module`, named by the
    // kind's text and slot + 1 ("Dest1"); null for a kind outside 0 to 6 or a parameter that does not exist.
    static ParamInfo* findSlotParameter(const ModMatrixModule& module, int32_t kind, int32_t slot);

    // Every slot of every module whose "Source" is `source` and whose "Dest" names a parameter (a value
    // above 0); the target is that parameter. Module order, then slot order.
    std::vector<ModMatrixMatch> getTargetsForSource(int32_t source) const;
    // Every slot whose "Dest" is the parameter `target`, with its module's "Source".
    std::vector<ModMatrixMatch> getSlotsForTarget(int32_t target) const;
    // The text the instance's "Modulation" value list gives `source`, else the source's own name; empty
    // for a source that has neither.
    std::string getSourceName(int32_t source) const;
    // Puts a slot parameter back to its default as one undo step named "Change Parameter", set as a
    // change made in the editor. Nothing for a slot parameter that does not exist.
    void resetSlotParameter(const ModMatrixModule& module, int32_t kind, int32_t slot);

    const std::vector<ModMatrixModule>& getModules() const { return modules; }

private:
    AM_IViewInterface& view;
    std::vector<ModMatrixModule> modules;
};
