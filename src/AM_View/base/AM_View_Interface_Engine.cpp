// The bridge's answers to what controls and the view manager ask of the engine: records, value texts,
// module names, the product's names, a parameter's range, preset loads and the editor's idle work.
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "AudioModulesFrame/engine/AM_InterCom.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"

// Passes the editor's questions and requests to the engine, which each method fetches anew through
// getAudioMan() and tests for null. Without an engine, the record, text, name and description
// queries return null, the numeric ones return 0 and the setters and idle calls do nothing, so
// callers must cope with a null result. The two preset loads differ: they run inside
// loadIntoEngine, which compares the parameter values from before the load once it is done.
// hasEngineNews gathers the signs of waiting work without consuming them.
void* AM_View_Interface::getParameterRecord(int32_t index) {
    AM_AudioMan* engine = getAudioMan();
    return engine != nullptr ? engine->getParameterValueComplex(index) : nullptr;
}

// Without an engine or a parameter manager the answer is true, so a caller that waits for the
// queue to drain keeps waiting until both exist.
bool AM_View_Interface::complexUpdateQueued() const {
    AM_AudioMan* engine = getAudioMan();
    AM_ParaMan* parameters = engine != nullptr ? engine->getParameterManager() : nullptr;
    return parameters == nullptr || parameters->hasQueuedComplexUpdate();
}

// When there is no engine the result is 0 and *names is left as it was, so set the pointer to null
// before the call, as createModulatorList does.
int32_t AM_View_Interface::getParameterValueTexts(int32_t index, const AM_Name32** names) {
    AM_AudioMan* engine = getAudioMan();
    return engine != nullptr ? engine->getParameterValueStrings(index, names, false) : 0;
}

const char* AM_View_Interface::getModuleName(int32_t moduleIndex) {
    AM_AudioMan* engine = getAudioMan();
    return engine != nullptr ? engine->getModuleName(moduleIndex) : nullptr;
}

const ProcessDescription* AM_View_Interface::getProcessDescription() const {
    AM_AudioMan* engine = getAudioMan();
    return engine != nullptr ? engine->getProcessDescription() : nullptr;
}

void AM_View_Interface::setParameterRange(int32_t index, float minimum, float maximum) {
    if (AM_AudioMan* engine = getAudioMan()) engine->setParameterRange(index, false, minimum, maximum, 0);
}

AM_PreferencesAudio* AM_View_Interface::getAudioPreferences() const {
    AM_AudioMan* engine = getAudioMan();
    return engine != nullptr ? engine->getAudioPreferences() : nullptr;
}

uint32_t AM_View_Interface::getPluginID() {
    AM_AudioMan* engine = getAudioMan();
    return engine != nullptr ? engine->getPluginID() : 0;
}

void AM_View_Interface::createControllerLayout(int32_t kind, int32_t maxControls,
                                               std::vector<AM_ControllerLayoutPage>& pages) {
    if (AM_AudioMan* engine = getAudioMan()) engine->createControllerLayout(kind, maxControls, pages);
}

const char* AM_View_Interface::getParameterValueString(int32_t index) {
    AM_AudioMan* engine = getAudioMan();
    return engine != nullptr ? engine->getParameterValueString(index, false) : nullptr;
}

// Writes straight to the engine, whereas assignMetaTarget and setStringParameter go through
// view_setParameter.
void AM_View_Interface::setEngineParameterValue(int32_t index, float value) {
    if (AM_AudioMan* engine = getAudioMan()) engine->setParameterValue(index, value, false);
}

bool AM_View_Interface::loadPresetFile(const std::filesystem::path& file, std::string* failure) {
    // Without an engine loadIntoEngine returns false before this lambda runs, so the load fails
    // with *failure untouched.
    return loadIntoEngine([&](AM_AudioMan& engine) { return engine.loadPreset(file, failure); });
}

bool AM_View_Interface::loadPresetState(std::string_view state, std::string* failure) {
    return loadIntoEngine([&](AM_AudioMan& engine) { return engine.loadPresetState(state, failure); });
}

void AM_View_Interface::beginEditorIdle() {
    if (AM_AudioMan* engine = getAudioMan()) engine->beginEditorIdle();
}

void AM_View_Interface::endEditorIdle() {
    if (AM_AudioMan* engine = getAudioMan()) engine->endEditorIdle();
}

void AM_View_Interface::idleFromEditor() {
    if (AM_AudioMan* engine = getAudioMan()) engine->idleFromEditor();
}

bool AM_View_Interface::hasEngineNews() const {
    // Tested before the engine is fetched, so pending work counts as news even when there is no
    // engine.
    if (anyPending.load(std::memory_order_acquire)) return true;
    AM_AudioMan* engine = getAudioMan();
    if (engine == nullptr) return false;
    const AM_ParaMan* manager = engine->getParameterManager();
    if (manager != nullptr && (manager->hasChangedParameters() || manager->hasQueuedComplexUpdate()))
        return true;
    // As interComPosted sees it, without keeping the count.
    const AM_InterComObject* interCom = engine->getInterCom();
    // The seen count belongs to interComEngine. After a change of engine the two counts could
    // match by chance, so a different engine counts as news by itself, and so does a missing
    // interCom.
    return interCom == nullptr || interComEngine != engine ||
           interComPostedSeen != interCom->getPostedCount();
}

uint32_t AM_View_Interface::getRenderCount() const {
    const AM_AudioMan* engine = getAudioMan();
    return engine != nullptr ? engine->getRenderCount() : 0;
}
