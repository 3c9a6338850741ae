// The parameter manager's preset text reader: applies a text as AM_ParaMan_PresetText.cpp writes it, and
// the older and foreign texts that still reach an instance. Every byte read is untrusted: the text is
// copied once into a zero-terminated buffer bounded by the caller's length, and every count and chunk
// size is checked against what remains before it is used.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/params/AM_ParaMan_PresetReaderInternal.h"
#include "AudioModulesFrame/script/AM_PScript.h"

using paraman::cutBelow;
using paraman::kModeModule;
using paraman::windows1252ToUtf8;

namespace {

constexpr int32_t kMaxLineLength = 251;

} // namespace

AM_ParaMan::SettingReader::SettingReader(AM_ParaMan& manager, const char* data, int32_t length, int32_t mode)
    : m(manager), mode(mode),
      skipMask(mode == kModeModule ? kParamFlagNotInState : kParamFlagNotInState | kParamFlagNotInPreset) {
    const std::size_t limit = data != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0;
    text.assign(data != nullptr ? data : "", strnlen(data != nullptr ? data : "", limit));
    if (m.selectedModule != 0 || mode == kModeModule) defaults = Defaults::Keep;
}

void AM_ParaMan::SettingReader::run() {
    std::size_t body = 0;
    if (mode != kModeModule) body = readMeta();
    findChunks(body);
    at = body;
    while (at < text.size() && !ended)
        handleLine(readLine());
    finish();
}

// The value of `key` in the meta block: offset and length, length 0 when absent.
std::pair<std::size_t, std::size_t> AM_ParaMan::SettingReader::findMetaValue(const char* key) const {
    std::size_t meta = text.find("@Meta");
    if (meta == std::string::npos) meta = text.find("@meta");
    if (meta == std::string::npos) return {0, 0};
    std::size_t at = text.find(key, meta);
    if (at == std::string::npos) return {0, 0};
    at += std::strlen(key);
    while (at < text.size() && static_cast<unsigned char>(text[at]) < '!')
        ++at;
    if (at >= text.size() || text[at] != '\'') return {0, 0};
    const std::size_t start = ++at;
    while (at < text.size() && text[at] != '\'')
        at += text[at] == '\\' ? 2 : 1;
    if (at >= text.size()) return {0, 0};
    return {start, at - start};
}

// Reads the meta texts of a whole-instance text; returns where the body starts.
std::size_t AM_ParaMan::SettingReader::readMeta() {
    const bool windows1252 = text.rfind("/*@meta", 0) == 0;
    std::size_t lastValueEnd = 0;
    bool anyKey = false;
    std::string values[kNumMetaTexts];
    for (const MetaKey& key : kMetaKeys) {
        const auto [offset, length] = findMetaValue(key.key);
        if (length == 0) continue;
        anyKey = true;
        keyFound[static_cast<int32_t>(key.which)] = true;
        lastValueEnd = std::max(lastValueEnd, offset + length);
        std::string value = AM_STD::unescapeToString(text.data() + offset, length);
        if (key.maximum > 0) {
            if (windows1252) value = windows1252ToUtf8(value);
            cutBelow(value, key.maximum);
        }
        values[static_cast<int32_t>(key.which)] = std::move(value);
    }
    if (m.selectedModule == 0) storeMeta(values);
    if (!anyKey) return 0;
    const std::size_t close = text.find("*/", lastValueEnd);
    return close == std::string::npos ? text.size() : close + 2;
}

void AM_ParaMan::SettingReader::storeMeta(const std::string (&values)[kNumMetaTexts]) {
    auto need = [&](MetaText which) {
        return static_cast<uint32_t>(values[static_cast<int32_t>(which)].size() + 1);
    };
    m.allocateWorkBuffers(need(MetaText::Author), need(MetaText::Description), need(MetaText::Usage),
                          need(MetaText::Categories), need(MetaText::Features), need(MetaText::Character),
                          need(MetaText::Bank));
    for (int32_t slot = 0; slot < kNumMetaTexts; ++slot) {
        char* buffer = m.metaTexts[slot];
        const uint32_t capacity = m.metaCapacities[slot];
        if (buffer == nullptr || capacity == 0) continue;
        std::memset(buffer, 0, capacity);
        const std::size_t copied = std::min<std::size_t>(values[slot].size(), capacity - 1);
        std::memcpy(buffer, values[slot].data(), copied);
    }
}

AM_ParaMan::SettingReader::Line AM_ParaMan::SettingReader::readLine() {
    std::string line;
    bool quoted = false;
    while (at < text.size()) {
        const char c = text[at];
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (static_cast<int32_t>(line.size()) >= kMaxLineLength) {
            ++at; // the character in the place of the line feed is lost
            break;
        }
        if (c == '\n' || c == '\r') {
            if (c == '\n') ++lineNumber;
            ++at;
            break;
        }
        if (c == '/' && next == '/') {
            skipToLineEnd();
            continue;
        }
        if (c == '/' && next == '*') {
            skipComment();
            continue;
        }
        if (c == '$' && isSectionMark()) {
            at = text.size();
            break;
        }
        if (c == '<' && next == '?') {
            runScript();
            continue;
        }
        ++at;
        if (c == '$' || c == '<') continue;
        if (c == '\'') quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t')) continue;
        line += c;
    }
    Line result;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return result;
    result.hasEquals = true;
    result.name = line.substr(0, equals);
    result.value = line.substr(equals + 1);
    return result;
}

void AM_ParaMan::SettingReader::skipToLineEnd() {
    while (at < text.size() && text[at] != '\n' && text[at] != '\r')
        ++at;
}

void AM_ParaMan::SettingReader::skipComment() {
    const std::size_t close = text.find("*/", at + 2);
    skipTo(close == std::string::npos ? text.size() : close + 2);
}

bool AM_ParaMan::SettingReader::isSectionMark() const {
    return at + 3 < text.size() && text[at + 1] == '$' && text[at + 2] != '$' && text[at + 3] != '$';
}

// A script block runs through the script machine, created on the first block of the read with the
// engine's parameters as its keywords; reading goes on after the characters the block consumed, at
// the machine's line count. Without a full engine to address there is nothing a script could change:
// the block is logged and skipped to its end mark, so its text is never taken for parameter lines.
void AM_ParaMan::SettingReader::runScript() {
    AM_STD::debugPrintf("start Compile in line %d\n", lineNumber);
    const std::size_t start = at + 2;
    if (script == nullptr) {
        keyWords = m.paraEngine.createScriptKeyWords();
        if (keyWords != nullptr) script = std::make_unique<AM_PScript>(keyWords.get());
    }
    if (script == nullptr) {
        AM_STD::debugPrint("ALERT! no engine for the script block; skipped");
        skipScript(start);
        return;
    }
    if (!scriptBudgetLeft()) {
        skipScript(start);
        return;
    }
    const int32_t consumed = script->compileAndRun(text.c_str() + start, lineNumber);
    scriptChains += script->chainsRun();
    scriptInstructions += script->instructionsExecuted();
    at = std::min(text.size(), start + static_cast<std::size_t>(std::max(consumed, 0)));
    lineNumber = script->scriptLine();
}

// The machine's caps bound one block; the blocks of one read share them, so that no number of blocks
// holds the loading thread longer than one block could. Once they are spent, the remaining blocks are
// skipped with one log line.
bool AM_ParaMan::SettingReader::scriptBudgetLeft() {
    if (scriptChains <= AM_PScript::kMaxChains && scriptInstructions <= AM_PScript::kMaxInstructions)
        return true;
    if (!scriptsSkipped)
        AM_STD::debugPrintf("Warning: the scripts of this text ran out of time in line %d; the remaining "
                            "script blocks are skipped\n",
                            lineNumber);
    scriptsSkipped = true;
    return false;
}

void AM_ParaMan::SettingReader::skipScript(std::size_t start) {
    const std::size_t close = text.find("?>", start);
    skipTo(close == std::string::npos ? text.size() : close + 2);
}

void AM_ParaMan::SettingReader::noteScriptSet(int32_t index) {
    if (index < 0 || index >= m.numParams) return;
    if (setByScript.empty()) setByScript.assign(static_cast<std::size_t>(m.numParams), false);
    setByScript[static_cast<std::size_t>(index)] = true;
    m.table[index].flags &= ~kParamFlagPendingMark;
}

void AM_ParaMan::SettingReader::skipTo(std::size_t end) {
    lineNumber += static_cast<int32_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(at),
                                                  text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    at = end;
}

void AM_ParaMan::SettingReader::finish() {
    if (defaults == Defaults::Reset) {
        for (int32_t slot = 0; slot < kNumMetaTexts && m.selectedModule == 0; ++slot)
            if (!keyFound[slot] && m.metaTexts[slot] != nullptr && m.metaCapacities[slot] > 0)
                m.metaTexts[slot][0] = '\0';
        if (patchVersion != 0) m.setPatchVersion(patchVersion, false);
        resetUnnamed();
    }
    markAll(false);
    if (script != nullptr) script->dumpAndFreeVariables();
    script.reset();
    keyWords.reset();
}

// Parameters the text did not name go back to their defaults, except the ones a preset never touches.
void AM_ParaMan::SettingReader::resetUnnamed() {
    constexpr uint32_t kept =
        kParamFlagNotInPreset | kParamFlagNotInState | kParamFlagLocked | kParamFlagInstanceSetting;
    for (int32_t i = 0; i < m.numParams; ++i) {
        ParamInfo& info = m.table[i];
        if ((info.flags & kParamFlagPendingMark) == 0) continue;
        info.flags &= ~kParamFlagPendingMark;
        if ((info.flags & kept) != 0 || info.kind() == ParamKind::Display) continue;
        if (info.kind() == ParamKind::Complex) {
            resetComplex(i, info);
            continue;
        }
        if (info.kind() > ParamKind::ParameterReference) continue;
        m.setParameter(i, info.defaultValue, sampleRate, true);
        m.paraEngine.callHostCallback(kHostCallbackParameterChanged, i);
    }
}

void AM_ParaMan::SettingReader::resetComplex(int32_t index, const ParamInfo& info) {
    AM_AudioObject* owner = m.moduleOwner(info.moduleIndex);
    if (owner != nullptr && owner->resetParameterComplex(info.localIndex)) {
        m.markChangedForView(index);
        return;
    }
    if (info.type == kParamTypeComplexText) {
        m.setParameterValueComplex(index, "", 1);
        return;
    }
    AM_STD::debugPrintf("couldn't set %s:%s to default value", owner != nullptr ? owner->name : "",
                        info.longName);
}

void AM_ParaMan::setParameterFromScript(int32_t index, float value, float extra) {
    setParameter(index, value, extra, true);
    if (activeReader != nullptr) activeReader->noteScriptSet(index);
}

void AM_ParaMan::setStateInfo(const char* text, int32_t length, int32_t mode) {
    const int32_t savedModule = currentModule;
    loading = true;
    if (mode != kModeModule) storeOutDated(0.0f);
    readingLevel.store(std::clamp(readingLevel.load(std::memory_order_relaxed) + 1, 0, 7),
                       std::memory_order_relaxed);
    if (mode != kModeModule) {
        midiAuthor[0] = '\0';
        midiPreset[0] = '\0';
        rampList.requestStopAll();
    }
    sendMessage(0, kMessageReadingState, 0, nullptr);
    int32_t revision = kParaManRevision;
    if (table != nullptr) {
        SettingReader reader(*this, text, length, mode);
        if (context != nullptr)
            reader.setSampleRate(sampleRateForIdle(*context)); // the host may set it meanwhile
        currentModule = -1;
        patchNamed = 1;
        SettingReader* const outer = std::exchange(activeReader, &reader);
        reader.run();
        activeReader = outer;
        if (reader.revision() > 100) revision = reader.revision();
    }
    sendMessage(0, kMessageReadingState, revision, &mode);
    if (mode != kModeModule) rampList.holdImmediateUntilNextChunk();
    currentModule = savedModule;
    readingLevel.store(std::max(readingLevel.load(std::memory_order_relaxed) - 1, -1),
                       std::memory_order_relaxed);
    loading = false;
}

// The render reports "outDated" as a meter (getParam) while a load sets it.
void AM_ParaMan::storeOutDated(float value) {
    std::atomic_ref<float>(outDated).store(value, std::memory_order_relaxed);
}

void AM_ParaMan::readModulePreset(int32_t module, const char* text) {
    if (text == nullptr) return;
    const int32_t saved = selectedModule;
    selectedModule = module;
    setStateInfo(text, static_cast<int32_t>(std::strlen(text)), kModeModule);
    selectedModule = saved;
}
