#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "platform/posix/TimerService.h"
#include "support/SilentBlock.h"

// A module of the engine tests: declared parameters with their own value cells (stepped ones as int32,
// others as float, complex ones as byte blocks of their size), optional modulation sources with given
// names, and journals of the MIDI events, InterCom messages and object messages it receives.
class RecordingModule : public AM_AudioObject {
public:
    struct Event {
        int32_t type;
        int32_t id;
        float field1;
        float field2;
        int32_t offset;
    };

    RecordingModule(AM_IAudioEngine* owner, const char* objectName, bool takesMidi = false)
        : AM_AudioObject(owner, objectName) {
        if (takesMidi) flags |= kFlagTakesMidi;
    }

    int32_t getVoiceStateSize() override { return 16; }
    int32_t getDataSize() override { return 16; }

    // Declares a parameter; returns its local index.
    int32_t declare(const ParamInfo& info, uint32_t flagBits = 0) {
        ParamInfo record = info;
        record.flags |= flagBits;
        infos.push_back(record);
        cells.emplace_back(info.kind() == ParamKind::Complex ? static_cast<std::size_t>(info.maxValue) : 4,
                           '\0');
        numParameters = static_cast<int32_t>(infos.size());
        return numParameters - 1;
    }
    // Declares a stepped parameter with a value list.
    int32_t declareList(const ParamInfo& info, std::vector<AM_Name32> texts, uint32_t flagBits = 0) {
        const int32_t local = declare(info, flagBits);
        lists.resize(infos.size());
        lists[local] = std::move(texts);
        return local;
    }
    // Sources with these names, reserved at engage.
    void provideSources(std::vector<std::string> names) {
        sourceNames = std::move(names);
        numModSources = static_cast<int32_t>(sourceNames.size());
        numModRows = numModSources;
    }

    ParamInfo* getParameterInfo(int32_t local) override {
        return local >= 0 && local < numParameters ? &infos[local] : nullptr;
    }
    void* getParameterPointer(int32_t local) override {
        return local >= 0 && local < numParameters ? cells[local].data() : nullptr;
    }
    int32_t getValueStrings(int32_t local, const AM_Name32** list) override {
        if (local < 0 || local >= static_cast<int32_t>(lists.size()) || lists[local].empty()) return 0;
        *list = lists[local].data();
        return static_cast<int32_t>(lists[local].size());
    }
    void getModSourceName(int32_t index, ModSourceName* out) override {
        std::snprintf(out->name, sizeof out->name, "%s", sourceNames[index].c_str());
        out->descriptor = 0x2;
        out->size = 1;
    }
    void handleEvent(int32_t type, int32_t id, float field1, float field2, int32_t offset) override {
        events.push_back({type, id, field1, field2, offset});
    }
    void setParameter(int32_t local, float& value, float) override { sets.emplace_back(local, value); }
    void receiveCom(const char* message, const char* data) override {
        coms.push_back(std::string(name) + ":" + message + "+" + data);
        if (onCom) onCom(message, data);
    }
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* payload) override {
        messages.emplace_back(message, argument);
        AM_AudioObject::receiveMessage(sender, message, argument, payload);
    }

    float floatCell(int32_t local) const { return *reinterpret_cast<const float*>(cells[local].data()); }
    int32_t intCell(int32_t local) const { return *reinterpret_cast<const int32_t*>(cells[local].data()); }

    std::vector<ParamInfo> infos;
    std::vector<std::vector<char>> cells;
    std::vector<std::vector<AM_Name32>> lists;
    std::vector<std::string> sourceNames;
    std::vector<Event> events;
    std::vector<std::string> coms;
    std::vector<std::pair<int32_t, int32_t>> messages;
    std::vector<std::pair<int32_t, float>> sets; // what the parameter manager told the module
    std::function<void(const char*, const char*)> onCom;
};

// The plain engine of the engine tests. The idle timers of the process are driven by hand (tests tick
// them), its modules come from `modules` at engage, and it journals the host callbacks, the InterCom
// messages for the engine and for the preferences, the idle ticks and the product hooks.
class TestAudioMan : public AM_AudioMan {
public:
    using AM_AudioMan::description;
    using AM_AudioMan::numMatrixSlots;
    using AM_AudioMan::patchVersion;

    TestAudioMan() {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        setHostCallback(&TestAudioMan::record, this);
    }
    ~TestAudioMan() override { shutdown(); }

    // Engages with these modules added in createModules, in order.
    void engageWith(std::vector<AM_AudioObject*> added) {
        modules = std::move(added);
        engage();
    }

    void createModules() override {
        AM_AudioMan::createModules();
        for (AM_AudioObject* module : modules)
            addModule(module);
        modules.clear();
    }
    void setupParameterExtras() override {
        if (extras) extras(*this);
    }
    void onIdle(double milliseconds) override { idleTicks.push_back(milliseconds); }
    bool setMidiProgram(int32_t program) override {
        programs.push_back(program);
        return programLoads;
    }
    void receivePreferencesCom(const char* message, const char* data) override {
        coms.push_back(std::string("Preferences:") + message + "+" + data);
    }

    std::vector<std::pair<int32_t, int32_t>> callbacks;
    std::vector<std::string> coms;
    std::vector<double> idleTicks;
    std::vector<int32_t> programs;
    bool programLoads = false;
    std::function<void(TestAudioMan&)> extras;

protected:
    void receiveCom(const char* message, const char* data) override {
        coms.push_back(std::string("AudioMan:") + message + "+" + data);
    }

private:
    static int32_t record(int32_t opcode, int32_t value, void* user) {
        static_cast<TestAudioMan*>(user)->callbacks.emplace_back(opcode, value);
        return 0;
    }

    std::vector<AM_AudioObject*> modules;
};

// Ticks every registered idle timer once, as the timer service's thread would every 50 ms.
inline void tickIdleTimers() {
    platform::TimerService::instance().tickAll();
}
