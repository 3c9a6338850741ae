/*
 * Decides for one skin load whether another script, control or counted line may still be read, and
 * logs the reason when not. The stack of open scripts ties the checks together: admitScript looks
 * at it, and an empty stack starts the counts again. A caller asks first and calls enterScript or
 * controlBuilt only after a yes, whereas admitLine counts the line itself.
 */
#include "AM_View/man/AM_SkinLoadLimits.h"

#include <algorithm>

#include "AudioModulesFrame/base/AM_Debug.h"

bool AM_SkinLoadLimits::admitScript(const std::filesystem::path& key, const std::filesystem::path& shown) {
    // Keys are normalised paths, so two spellings of one file match; a script already left may be
    // read again.
    if (std::find(loadingScripts.begin(), loadingScripts.end(), key) != loadingScripts.end()) {
        AM_STD::debugPrintf("ERROR(AM_ViewMan::loadSetup): %s includes itself, not read again",
                            shown.string().c_str());
        return false;
    }
    if (static_cast<int32_t>(loadingScripts.size()) >= kMaxScriptNesting) {
        AM_STD::debugPrintf("ERROR(AM_ViewMan::loadSetup): scripts nested deeper than %d, %s not read",
                            kMaxScriptNesting, shown.string().c_str());
        return false;
    }
    // No open script means a new load; the bounds set by setMaxControls and setMaxLines stay.
    if (loadingScripts.empty()) {
        nestedScriptsRead = 0;
        controlsRead = 0;
        for (LineCount& count : lines)
            count.read = 0;
    }
    // Many INCLUDE lines, each nesting again, would multiply the reading without end.
    if (++nestedScriptsRead > kMaxScriptsPerLoad) {
        AM_STD::debugPrintf("ERROR(AM_ViewMan::loadSetup): more than %d scripts included, %s not read",
                            kMaxScriptsPerLoad, shown.string().c_str());
        return false;
    }
    return true;
}

bool AM_SkinLoadLimits::admitControl(const char* name) {
    if (controlsRead < maxControls) return true;
    // controlBuilt does the counting up to the bound; the step past it here makes the log line
    // appear once.
    if (controlsRead++ == maxControls)
        AM_STD::debugPrintf("ERROR(AM_ViewMan::readControl): the skin lists more than %d controls, the rest "
                            "from %s on not built",
                            maxControls, name != nullptr ? name : "");
    return false;
}

namespace {

// Both tables are in the order of AM_SkinLineKind, whose value is the index.
constexpr int32_t kKindBounds[] = {AM_SkinLoadLimits::kMaxPropertyLinesPerLoad,
                                   AM_SkinLoadLimits::kMaxColourLinesPerLoad,
                                   AM_SkinLoadLimits::kMaxGraphicLinesPerLoad};
constexpr const char* kKindNames[] = {"property (PROPERTY, GR_PROPERTY, PARAMETER, LISTENER)",
                                      "colour (COLOUR, COL_ELEMENT)", "GRAPHIC"};

} // namespace

void AM_SkinLoadLimits::setMaxLines(AM_SkinLineKind kind, int32_t count) {
    const auto index = static_cast<std::size_t>(kind);
    // For colour, 0 becomes 1 and 50000 becomes 20000.
    lines[index].max = std::clamp(count, int32_t{1}, kKindBounds[index]);
}

bool AM_SkinLoadLimits::admitLine(AM_SkinLineKind kind, const char* keyword, const char* name) {
    LineCount& count = lines[static_cast<std::size_t>(kind)];
    if (count.read < count.max) {
        ++count.read;
        return true;
    }
    if (count.read++ == count.max)
        AM_STD::debugPrintf("ERROR(AM_ViewMan::readSetup): the skin has more than %d %s lines, the rest from "
                            "%s %s on not read",
                            count.max, kKindNames[static_cast<std::size_t>(kind)], keyword,
                            name != nullptr ? name : "");
    return false;
}
