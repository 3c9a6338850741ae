#pragma once

#include <cstdint>
#include <string>

#include "AM_VST/common/AM_VST_base.h"

// The effect that VSTPluginMain creates: the VST 2.4 effect with the NKS protocol of Native Instruments
// hosts, spoken over the vendor-specific calls. It announces that it can do NKS, answers the host's
// property queries, and sends the host the controller assignments of the product's parameter pages, the
// key values and the key states for the host's keyboard display. It sends only to a host that answers
// "NIMKPIVendorSpecificCallbacks" with yes. Threads: as AM_VST_base; the messages go to the host from its
// user-interface thread, collected as the base collects its host calls.
//
// When it sends: the controller assignments and the key values when the host opens the effect, when the
// host tells its NKS version (an NKS host connecting) and after a state load; the key values are 100 while
// "Key Control" is on (the keys steer the delay), else 0, or what the engine reports with callback 4; the
// key states after note events and whenever the engine reports callback 7.
class AM_VST_Edit : public AM_VST_base {
public:
    // Vendor-specific messages sent to the host (the index of audioMasterVendorSpecific).
    static constexpr int32_t kMessageKeyState = 0x4B490013;
    static constexpr int32_t kMessageKeyValue = 0x4B490014;
    static constexpr int32_t kMessageControllerAssignments = 0x4B490022;

    AM_VST_Edit(VstHostCallback host, uint32_t pluginID);

    // "NKSCallbacks" through effCanDo answers 1; everything else is the base's. [GUI thread]
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    // The host's property get (0x4E49....), info (0x4E69....) and set (0x6E69....) queries. [GUI thread]
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;

    // The bytes of the controller assignments last sent.
    const std::string& getControllerAssignments() const { return controllerAssignments; }

private:
    intptr_t propertyGet(int32_t property, void* ptr);
    intptr_t propertyInfo(int32_t property, void* ptr);
    intptr_t propertySet(int32_t property, intptr_t value, void* ptr);
    // The base's calls, then 4 (key values), 5 (controller assignments) and 7 (key states).
    void makeHostCalls(uint32_t bits) override;
    // Asks for the controller assignments and the key values that "Key Control" gives.
    void requestNksAnnouncement();
    void sendKeyValues(int32_t value);
    void sendControllerAssignments();
    void sendKeyStates();
    void sendKeyMessage(int32_t message, int32_t key, int32_t value);

    std::string controllerAssignments; // message-pack bytes
    uint8_t keyShadow[16] = {};        // the key states last sent, one bit per key
    int32_t keyStateIndex = 0;         // internal index of the key-state parameter "KeyP"
};
