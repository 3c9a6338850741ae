/*
 * Builds the mapping from the parameter numbers the host sees to the engine's own parameters. The
 * constructor makes one row per parameter, with no numbers assigned. createCrossReference then
 * loads the maker's text file if it can and hands the bytes to crossReference, which applies the
 * lines one by one and lets fillGaps number what is left. Both routes end in assign, which keeps
 * the rows and the two lookup arrays in step. The two getters read only these arrays and rows, so
 * they are meaningful only after crossReference has run.
 */
#include "AudioModulesFrame/engine/AM_CustomParamTable.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_LineReader.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_FolderLookup.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "platform/posix/FileAccess.h"

namespace {

// 1 << 20 is 1048576 bytes, the limit passed to the file reader.
constexpr std::uint64_t kMaxFileBytes = 1 << 20;
constexpr std::size_t kNameSearchLength = 8; // where the ':' and the parameter name's end may stand
constexpr int32_t kFields = 3;

// "<module>:<parameter>" split at the first ':' among the first 8 characters; the parameter name ends at
// the first blank or ':' among its first 8. False without such a ':'.
bool splitNames(const char* text, std::string& module, std::string& parameter) {
    // strnlen keeps the search inside the text when it is shorter than 8 characters. "osc1:freq"
    // has its ':' at index 4 and gives "osc1" and "freq"; a ':' at index 8 or later is not found.
    const char* colon = static_cast<const char*>(std::memchr(text, ':', ::strnlen(text, kNameSearchLength)));
    if (colon == nullptr) return false;
    module.assign(text, colon);
    parameter.assign(colon + 1, ::strnlen(colon + 1, kNameSearchLength));
    // Without a blank or ':' find_first_of returns npos, and substr then keeps the whole name,
    // which the line above has already limited to 8 characters.
    parameter = parameter.substr(0, parameter.find_first_of(" :"));
    return true;
}

} // namespace

// A negative parameter count is taken as 0, which leaves an empty table. The -1 in both arrays
// means "not assigned yet"; applyLine and fillGaps rely on it to tell free numbers from taken
// ones.
CustomParamTable::CustomParamTable(AM_AudioMan& engine) : count(std::max(engine.getNumParameters(true), 0)) {
    entries.resize(static_cast<std::size_t>(count));
    publishedToSlot.assign(static_cast<std::size_t>(count), -1);
    publishedToParameter.assign(static_cast<std::size_t>(count), -1);
    for (int32_t i = 0; i < count; ++i) {
        entries[static_cast<std::size_t>(i)].slot = i;
        if (const ParamInfo* info = engine.getParameterInfo(i, true))
            AM_STD::copyCut(entries[static_cast<std::size_t>(i)].displayName, info->longName);
    }
}

// A missing folder, a missing file, a failed read and an empty file all leave `bytes` empty.
// crossReference is still called then, because its gap filling is what gives the parameters their
// default numbers.
void CustomParamTable::createCrossReference(AM_AudioMan& engine) {
    const ProcessDescription& identity = *engine.getProcessDescription();
    const auto folder = AM_FolderLookup::find(AM_FolderLookup::kSupport, 1, &identity);
    std::vector<std::uint8_t> bytes;
    if (!folder) {
        AM_STD::debugPrint("Error(CustomParamTable::createCrossReference): Could not get App Support Dir.");
    } else {
        const std::string name =
            std::string("com.") + identity.makerName + "." + identity.productName + ".publicparams.txt";
        AM_STD::debugPrintf("publicparams path: %s file: %s", folder->c_str(), name.c_str());
        // With the error_code overload a file system error reads as "no regular file" instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(*folder / name, error)) {
            try {
                bytes = platform::readWholeFile(*folder / name, kMaxFileBytes);
            } catch (const std::exception&) {
                bytes.clear();
            }
            if (bytes.empty())
                AM_STD::debugPrint("Error(CustomParamTable::createCrossReference): Can't load Published");
        }
    }
    if (!bytes.empty()) AM_STD::debugPrint("LOADING CUSTOM PARAMS");
    crossReference(reinterpret_cast<const char*>(bytes.data()), bytes.size(), engine);
}

// Resets only the moved count, not the assignments: numbers from an earlier run would stay taken
// and be reported as given twice. A null text is treated as an empty file.
void CustomParamTable::crossReference(const char* text, std::size_t length, AM_AudioMan& engine) {
    moved = 0;
    const std::string terminated =
        text != nullptr ? std::string(text, ::strnlen(text, length)) : std::string();
    AM_STD::LineReader reader(terminated.c_str(), false);
    // One byte more than the line length passed to the reader, for the terminating zero.
    char line[kMaxLineLength + 1];
    int32_t previous = -1;
    while (reader.readLine(line, kMaxLineLength) != 0)
        applyLine(line, previous, engine);
    fillGaps(engine);
    AM_STD::debugPrintf("CustomParamTable::createCrossReference sorted %d automatable parameters", moved);
}

// Applies one line of the file. A rejected line changes no assignment, so its number stays free
// for a later line or for fillGaps. `previous` carries the last number read from line to line,
// starting at -1 so that the first expected number is 0.
void CustomParamTable::applyLine(const char* line, int32_t& previous, AM_AudioMan& engine) {
    int number = 0;
    char names[kMaxLineLength + 1] = {};
    char display[kMaxLineLength + 1] = {};
    if (SScanf(line, "%d:%s\"%s\" ", &number, names, display) != kFields || names[0] == '\0') return;
    // Compared in 64 bits: the previous line may have given 2147483647, the largest number a line reads.
    if (static_cast<int64_t>(number) != static_cast<int64_t>(previous) + 1)
        AM_STD::debugPrintf(
            "WARNING(CustomParamTable::createCrossReference): Out Of order: Param %d after %d", number,
            previous);
    // Updated before the range test, so a number outside the table still counts for the order
    // check. The numbers 0, 1, 5 log a warning at 5, yet 5 is used if the table reaches that far.
    previous = number;
    if (number < 0 || number >= count) return;
    if (publishedToParameter[static_cast<std::size_t>(number)] >= 0) {
        AM_STD::debugPrintf(
            "WARNING(CustomParamTable::createCrossReference): double assignemnt to Param %d - ignored",
            number);
        return;
    }
    std::string module, parameter;
    if (!splitNames(names, module, parameter)) return;
    const ParamInfo* info = engine.findParameter(module.c_str(), parameter.c_str());
    if (info == nullptr) return;
    // publishedIndex becomes the index into `entries` below, so it must lie within the table.
    if ((info->flags & kParamFlagAutomatable) == 0 || info->publishedIndex < 0 ||
        info->publishedIndex >= count) {
        AM_STD::debugPrintf(
            "WARNING(CustomParamTable::createCrossReference): non-automatable parameter %s %s can "
            "not be assigned automation slot",
            module.c_str(), parameter.c_str());
        return;
    }
    Entry& entry = entries[static_cast<std::size_t>(info->publishedIndex)];
    AM_STD::copyCut(entry.displayName, display);
    entry.named = true;
    assign(number, info->publishedIndex, info->ParamID, module.c_str(), parameter.c_str());
}

// `slot` is the parameter's place in the default order, `number` the one the host uses. Both must
// be within the table, and the strings must not be null since std::string is built from them;
// fillGaps passes "" for missing names.
void CustomParamTable::assign(int32_t number, int32_t slot, int32_t paramID, const char* module,
                              const char* parameter) {
    Entry& entry = entries[static_cast<std::size_t>(slot)];
    entry.published = number;
    entry.paramID = paramID;
    AM_STD::copyCut(entry.moduleAndParameter, (std::string(module) + ":" + parameter).c_str());
    publishedToSlot[static_cast<std::size_t>(number)] = slot;
    publishedToParameter[static_cast<std::size_t>(number)] = paramID;
    if (slot != number) ++moved;
}

// Gives free numbers the unnumbered rows in default order; `slot` only moves forward, so one pass
// is enough. With 4 parameters and number 0 given to slot 2, number 1 takes slot 0, number 2 slot
// 1 and number 3 slot 3, which makes `moved` 3.
void CustomParamTable::fillGaps(AM_AudioMan& engine) {
    int32_t slot = 0;
    for (int32_t number = 0; number < count; ++number) {
        if (publishedToParameter[static_cast<std::size_t>(number)] >= 0) continue;
        while (slot < count && entries[static_cast<std::size_t>(slot)].published >= 0)
            ++slot;
        if (slot >= count) return; // a parameter named twice by the file leaves a number without one
        const ParamInfo* info = engine.getParameterInfo(slot, true);
        const ModuleInfo* module = info != nullptr ? engine.getModuleInfo(info->moduleIndex) : nullptr;
        assign(number, slot, info != nullptr ? info->ParamID : 0, module != nullptr ? module->shortName : "",
               info != nullptr ? info->shortName : "");
        ++slot;
    }
}

int32_t CustomParamTable::getInternalIDFromPublished(int32_t published) {
    if (published < 0 || published >= count) {
        AM_STD::debugPrint("CustomParamTable::getInternalIDFromPublished out of bounds!");
        return 0;
    }
    return publishedToParameter[static_cast<std::size_t>(published)];
}

// Rows also hold the long name from the constructor, so `named` decides whether the text came from
// the file.
const char* CustomParamTable::getPublishedName(int32_t published) {
    if (published < 0 || published >= count) return nullptr;
    const int32_t slot = publishedToSlot[static_cast<std::size_t>(published)];
    if (slot < 0) return nullptr;
    const Entry& entry = entries[static_cast<std::size_t>(slot)];
    return entry.named ? entry.displayName : nullptr;
}
