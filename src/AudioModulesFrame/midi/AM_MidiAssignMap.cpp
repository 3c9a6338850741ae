/*
 * Keeps a table of MIDI assignments and a table of pages, and converts both to and from the lines
 * of a text file. Reading goes from the file's bytes through parseText, which splits them into
 * lines, to one parser for page lines and one for assignment lines; names are resolved to
 * parameter ids through the provider. Writing builds the whole text first and then replaces the
 * file. The file functions take the file lock and then, inside parseText or printText, the map's
 * lock, so their caller must not already hold the map's lock.
 */
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_LineReader.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_FolderLookup.h"
#include "AudioModulesFrame/core/AM_IParameterProvider.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/FileReplacement.h"

namespace {

// The position of a name is the value stored in stepMode, so the order here must match
// AM_MidiStepMode, with the modes a file may hold in front.
constexpr const char* kStepModeNames[kNumStepModes] = {
    "none", "normal",     "integer",       "fine",     "octaves",   "semitone", "selected", "fineSelected",
    "page", "pageUpDown", "pageLeftRight", "pageLeft", "pageRight", "pageUp",   "pageDown"};
constexpr const char* kControllerTypeNames[kNumControllerTypes] = {"Encoder127", "Encoder64",
                                                                   "Continuous7bit", "Continuous14bit"};
constexpr const char* kHeader = "// Global MidiCC Map\n\n\n";
constexpr std::uint64_t kMaxFileBytes = 4 << 20; // far beyond 1023 lines of 127 characters
constexpr int32_t kNameSearchLength = 8;         // where the ':' between module and parameter may stand
constexpr int32_t kAssignFields = 7;
constexpr int32_t kPageFields = 6;

std::mutex& fileLock() {
    // A local static is constructed on first use, under the language's guarded initialisation, so
    // the lock also exists for callers that run during static start-up.
    static std::mutex lock;
    return lock;
}

std::mutex counterLock;
int32_t counter = 0;

// Text that matches no name yields 0, the same as the first name, so an unknown step mode becomes
// "none" and an unknown type "Encoder127".
int32_t indexIn(const char* const* names, int32_t count, const char* text) {
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], text) == 0) return i;
    return 0;
}

std::string trimmed(const char* text) {
    std::string line(text);
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

// The ParamID named "<module>:<parameter>", -1 for no parameter, -2 for a name that names nothing.
int32_t resolveParameter(const char* text, int32_t controller, AM_IParameterProvider* provider) {
    const auto first = static_cast<unsigned char>(text[0]);
    if (first == '\0' || first <= ' ' || first >= 128) {
        AM_STD::debugPrintf("Param starts non-ascii '%s'", text);
        return -1;
    }
    // The colon must be among the first 8 characters, so a module name has at most 7. "none" has
    // no colon and therefore ends as -1, a valid record without a parameter.
    const char* colon = static_cast<const char*>(std::memchr(text, ':', strnlen(text, kNameSearchLength)));
    // A controller outside 0-127 (a negative one too, which the record's byte would turn into 128 or more)
    // takes no parameter, so that the record reads back from the file as it was written.
    if (controller < 0 || controller > 127 || colon == nullptr) return -1;
    // Checked only after the cases that give -1, so lines without a parameter can still be parsed
    // when there is no provider.
    if (provider == nullptr) return -2;
    const std::string moduleName(text, colon);
    std::string parameterName(colon + 1, strnlen(colon + 1, kNameSearchLength));
    // At most 8 characters after the colon count, cut at the first blank; without a blank, find
    // returns npos and substr keeps them all.
    parameterName = parameterName.substr(0, parameterName.find(' '));
    const ModuleInfo* module = provider->findModuleInfo(moduleName.c_str());
    if (module == nullptr) return -2;
    for (int32_t i = 0; i < provider->getNumInternalParameters(); ++i) {
        const ParamInfo* info = provider->getParameterInfo(i, false);
        if (info != nullptr && info->moduleIndex == module->moduleIndex &&
            info->matchesName(parameterName.c_str()))
            return info->ParamID;
    }
    return -2;
}

} // namespace

const char* MidiAssignMap::stepModeName(int32_t mode) {
    return mode >= 0 && mode < kNumStepModes ? kStepModeNames[mode] : kStepModeNames[0];
}

const char* MidiAssignMap::controllerTypeName(int32_t type) {
    return type >= 0 && type < kNumControllerTypes ? kControllerTypeNames[type] : kControllerTypeNames[0];
}

bool MidiAssignMap::append(const AM_MidiAssign& assign) {
    // Slots 0 to count - 1 are the live records. At a count of 1022 one more fits; at 1023 nothing
    // is written.
    if (count >= kMaxAssigns) {
        AM_STD::debugPrint(
            "error: MidiAssignMap::setNumberOfMIDIassigns, number of assigns is limited to 1024");
        return false;
    }
    assigns[static_cast<std::size_t>(count++)] = assign;
    return true;
}

bool MidiAssignMap::appendPage(const AM_MidiAssignPage& page) {
    if (pageCount >= kMaxPages) return false;
    pages[static_cast<std::size_t>(pageCount++)] = page;
    return true;
}

AM_MidiAssignPage* MidiAssignMap::findPage(int32_t id) {
    for (int32_t i = 0; i < pageCount; ++i)
        if (pages[static_cast<std::size_t>(i)].id == id) return &pages[static_cast<std::size_t>(i)];
    return nullptr;
}

void MidiAssignMap::clear() {
    std::lock_guard<std::mutex> guard(mutex);
    // Only the count drops. The slots keep their old contents until append overwrites them, and
    // the page table is left as it is.
    count = 0;
}

void MidiAssignMap::removeAssignsOfParameter(int32_t parameter) {
    std::lock_guard<std::mutex> guard(mutex);
    // remove_if moves the kept records to the front and returns their new end, from which the
    // count follows. A `parameter` of -1 matches the records that have none.
    const auto end = std::remove_if(assigns.begin(), assigns.begin() + count,
                                    [parameter](const AM_MidiAssign& a) { return a.parameter == parameter; });
    count = static_cast<int32_t>(end - assigns.begin());
}

void MidiAssignMap::removeAssign(int32_t index) {
    std::lock_guard<std::mutex> guard(mutex);
    if (index < 0 || index >= count) return;
    // Closes the gap by moving the later records down one slot: removing index 1 of 4 moves
    // records 2 and 3 to 1 and 2. For the last record the copied range is empty.
    std::copy(assigns.begin() + index + 1, assigns.begin() + count, assigns.begin() + index);
    --count;
}

void MidiAssignMap::parseText(const char* text, std::size_t length, AM_IParameterProvider* provider) {
    if (text == nullptr) return;
    // The input need not end in a zero byte, while the reader is given a plain C string, hence the
    // bounded copy. It is made before the lock is taken, which keeps the locked time shorter.
    const std::string terminated(text, strnlen(text, length));
    std::lock_guard<std::mutex> guard(mutex);
    // The old records go before the first line is parsed, so a text without a usable line leaves
    // the map empty, whereas a null text above leaves it unchanged.
    count = 0;
    pageCount = 0;
    AM_STD::LineReader reader(terminated.c_str(), false);
    char line[kLineLength + 1];
    while (reader.readLine(line, kLineLength) != 0)
        parseLineLocked(line, provider);
}

void MidiAssignMap::parseLineLocked(const char* line, AM_IParameterProvider* provider) {
    // Assignment lines begin with the channel number, so a leading 'P' is enough to tell a page
    // line. A malformed page line is dropped and not tried as an assignment.
    if (line[0] != 'P') {
        AM_MidiAssign assign;
        if (parseLine(line, assign, provider)) append(assign);
        return;
    }
    AM_STD::debugPrint("PAGE!");
    int id = 0, left = 0, right = 0, up = 0, down = 0;
    char name[kLineLength + 1] = {};
    const int fields = SScanf(line, "Page%d:%s, %d, %d, %d, %d", &id, name, &left, &right, &up, &down);
    if (fields != kPageFields) {
        AM_STD::debugPrintf("%d results", fields);
        return;
    }
    AM_STD::debugPrintf("result: Page id %d, %s, %d, %d, %d, %d", id, name, left, right, up, down);
    AM_MidiAssignPage page;
    AM_STD::copyCut(page.name, name);
    page.id = static_cast<uint8_t>(id);
    page.left = static_cast<uint8_t>(left);
    page.right = static_cast<uint8_t>(right);
    page.up = static_cast<uint8_t>(up);
    page.down = static_cast<uint8_t>(down);
    appendPage(page);
}

bool MidiAssignMap::parseLine(const char* line, AM_MidiAssign& assign, AM_IParameterProvider* provider) {
    int channel = 0, controller = 0, page = 0;
    char names[kLineLength + 1] = {}, mode[kLineLength + 1] = {}, type[kLineLength + 1] = {},
                             pageOnly[kLineLength + 1] = {};
    const int fields =
        SScanf(line, "%d:%d=%s, %s, %d, %s, %s ", &channel, &controller, names, mode, &page, type, pageOnly);
    // Blank lines and comments such as the file's header end up here too, as they do not yield
    // seven fields; only other text is logged. rfind with position 0 tests for a prefix.
    if (fields != kAssignFields || names[0] == '\0') {
        const std::string rest = trimmed(line);
        if (!rest.empty() && rest.rfind("//", 0) != 0)
            AM_STD::debugPrintf("Error: was not able to parse line: '%s'", line);
        return false;
    }
    const int32_t parameter = resolveParameter(names, controller, provider);
    // -2 drops the line, while -1 goes on and gives a record without a parameter. `assign` is
    // first touched below this point, so a rejected line leaves the caller's record as it was.
    if (parameter == -2) return false;
    assign = AM_MidiAssign{};
    assign.channel = static_cast<uint8_t>(channel);
    assign.controller = static_cast<uint8_t>(controller);
    assign.parameter = parameter;
    assign.page = static_cast<uint8_t>(page);
    assign.controllerType = static_cast<uint8_t>(indexIn(kControllerTypeNames, kNumControllerTypes, type));
    // Searches only the first eight names: "fine" gives 3, but a page mode such as "pageUp" is not
    // found and gives 0.
    assign.stepMode = static_cast<uint8_t>(indexIn(kStepModeNames, kNumFileStepModes, mode));
    assign.pageOnly = std::strcmp(pageOnly, "Yes") == 0 ? 1 : 0;
    assign.loaded = 1;
    assign.loadedToo = 1;
    return true;
}

std::string MidiAssignMap::printLine(const AM_MidiAssign& assign, AM_IParameterProvider* provider) {
    const ParamInfo* info = assign.parameter >= 0 && provider != nullptr
                                ? provider->getParameterInfo(assign.parameter, false)
                                : nullptr;
    // A module is looked up only when `info` exists, so testing `module` alone below covers a
    // missing parameter, provider or module.
    const ModuleInfo* module = info != nullptr ? provider->getModuleInfo(info->moduleIndex) : nullptr;
    char line[512];
    if (module == nullptr)
        std::snprintf(line, sizeof line, "%d:%d=none, %s, %d, %s, %s //no parameter", assign.channel,
                      assign.controller, stepModeName(assign.stepMode), assign.page,
                      controllerTypeName(assign.controllerType), assign.pageOnly != 0 ? "Yes" : "No");
    else
        std::snprintf(line, sizeof line, "%d:%d=%s:%s, %s, %d, %s, %s //%s:%s", assign.channel,
                      assign.controller, module->shortName, info->shortName, stepModeName(assign.stepMode),
                      assign.page, controllerTypeName(assign.controllerType),
                      assign.pageOnly != 0 ? "Yes" : "No", module->longName, info->longName);
    return line;
}

std::string MidiAssignMap::printText(AM_IParameterProvider* provider) {
    // One lock spans both tables, so the text shows pages and assignments of the same moment.
    std::lock_guard<std::mutex> guard(mutex);
    std::string text = kHeader;
    for (int32_t i = 0; i < pageCount; ++i) {
        const AM_MidiAssignPage& page = pages[static_cast<std::size_t>(i)];
        // Large enough: a name of 23 characters and 255 for every number make 52 characters with
        // the line end.
        char line[128];
        std::snprintf(line, sizeof line, "Page%d:%s, %d, %d, %d, %d\n", page.id, page.name, page.left,
                      page.right, page.up, page.down);
        text += line;
    }
    for (int32_t i = 0; i < count; ++i)
        text += printLine(assigns[static_cast<std::size_t>(i)], provider) + "\n";
    return text;
}

std::optional<std::filesystem::path> MidiAssignMap::getMidiAssignPath(const ProcessDescription& identity) {
    const std::optional<std::filesystem::path> folder =
        AM_FolderLookup::find(AM_FolderLookup::kSupport, 1, &identity);
    if (!folder) return std::nullopt;
    char name[160];
    std::snprintf(name, sizeof name, "com.%s.%s.midiassign.txt", identity.makerName, identity.productName);
    return *folder / name;
}

bool MidiAssignMap::readMidiAssignFile(const std::filesystem::path& path, MidiAssignMap& map,
                                       AM_IParameterProvider* provider) {
    std::lock_guard<std::mutex> guard(fileLock());
    AM_STD::debugPrint("READING midiAssignFile");
    std::vector<std::uint8_t> bytes;
    try {
        // The error code overload reports a failed check as "not there" instead of throwing.
        // Exceptions from the read itself are caught below and leave `bytes` empty.
        std::error_code error;
        if (std::filesystem::exists(path, error)) bytes = platform::readWholeFile(path, kMaxFileBytes);
    } catch (const std::exception& failure) {
        AM_STD::debugPrintf("ERROR: Can't read midiassign-file: %s", failure.what());
    }
    // Missing, unreadable and empty files all meet here, before parseText, so the map keeps its
    // records. Beyond this point the result is true even if no line could be used.
    if (bytes.empty()) {
        AM_STD::debugPrint("No midiassign-file");
        return false;
    }
    map.parseText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), provider);
    return true;
}

bool MidiAssignMap::writeMidiAssignFile(const std::filesystem::path& path, MidiAssignMap& map,
                                        AM_IParameterProvider* provider) {
    std::lock_guard<std::mutex> guard(fileLock());
    try {
        platform::FileReplacement file(path);
        AM_STD::debugPrint("WRITING midiAssignFile");
        file.write(map.printText(provider));
        // Comes last, so an exception while opening or writing skips it, and the function returns
        // false without raising the counter.
        file.commit();
    } catch (const std::exception& failure) {
        AM_STD::debugPrintf("Can't open midiAssignFile for writing: %s", failure.what());
        return false;
    }
    // Counted only after the commit, so whoever sees the new value finds the new file in place.
    std::lock_guard<std::mutex> counted(counterLock);
    ++counter;
    return true;
}

int32_t MidiAssignMap::changeCounter() {
    std::lock_guard<std::mutex> guard(counterLock);
    return counter;
}
