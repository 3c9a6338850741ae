#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vst2/VstAbi.h"

// A VST 2.4 host as far as the plug-in asks it things: it answers the version, its name, the process
// level, the transport and "can do" questions from its settings, and records every vendor-specific message
// and every other call. One host at a time (the callback finds it through a static pointer, since the
// plug-in asks before the host could store anything in its record). [test thread; the plug-in's calls
// from its engine's threads only in tests that drive those threads by hand]
class Vst2FakeHost {
public:
    struct VendorMessage {
        int32_t index;
        intptr_t value;
        std::string bytes;
    };

    Vst2FakeHost() { current() = this; }
    ~Vst2FakeHost() { current() = nullptr; }
    Vst2FakeHost(const Vst2FakeHost&) = delete;
    Vst2FakeHost& operator=(const Vst2FakeHost&) = delete;

    static VstHostCallback callback() { return &answer; }

    intptr_t version = vst2::kVstVersion;
    std::string productName = "Fake Host";
    intptr_t processLevel = 2;
    bool hasTimeInfo = true;
    VstTimeInfo timeInfo{};
    bool canDoNks = false;
    std::vector<VendorMessage> vendorMessages;
    std::vector<int32_t> calls; // every opcode asked, in order
    int32_t lastTimeFilter = 0;

private:
    static Vst2FakeHost*& current() {
        static Vst2FakeHost* host = nullptr;
        return host;
    }

    static intptr_t answer(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
        Vst2FakeHost* host = current();
        if (host == nullptr) return 0;
        host->calls.push_back(opcode);
        switch (opcode) {
        case vst2::audioMasterVersion:
            return host->version;
        case vst2::audioMasterGetProductString:
            std::strncpy(static_cast<char*>(ptr), host->productName.c_str(),
                         vst2::kMaxProductStringLength - 1);
            return 1;
        case vst2::audioMasterGetCurrentProcessLevel:
            return host->processLevel;
        case vst2::audioMasterGetTime:
            host->lastTimeFilter = static_cast<int32_t>(value);
            return host->hasTimeInfo ? reinterpret_cast<intptr_t>(&host->timeInfo) : 0;
        case vst2::audioMasterCanDo:
            return host->canDoNks &&
                           std::strcmp(static_cast<const char*>(ptr), "NIMKPIVendorSpecificCallbacks") == 0
                       ? 1
                       : 0;
        case vst2::audioMasterVendorSpecific:
            host->vendorMessages.push_back(
                {index, value, std::string(static_cast<const char*>(ptr), static_cast<std::size_t>(value))});
            return 1;
        default:
            return 0;
        }
    }
};
