#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "presets/nks/MsgPackChunk.h"

class AM_ControllerLayoutPage;

// The three message-pack chunks of an NKS sound file and NKS_Data, which holds them with the plug-in state
// while one file is read or written: the sound information ("NISI": name, author, vendor, bank chain,
// types, modes), the controller assignments ("NICA": pages of eight controller slots) and the plug-in
// identification ("PLID"). The controller assignments are also packed on their own for NKS hosts.
// Threads: as MsgPackChunk, one thread per object; not for the audio thread.

// The keys of the sound information, in the order they are written.
class SoundInfoChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    static SoundInfoChunkProperty author, name, comment, vendor, deviceType, UUID, uuid, bankchain, types,
        modes;

protected:
    void fillValues(std::vector<SmartEnum*>& values) override;
};

// The keys of one controller slot: "id" (the parameter's published index), "name" (required), "section",
// "autoname", "vflag".
class ParameterAssignmetChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    static ParameterAssignmetChunkProperty id, name, section, autoname, vflag;

protected:
    void fillValues(std::vector<SmartEnum*>& values) override;
};

// The key of the controller assignments: "ni8", the array of pages.
class ControllerAssignmetChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    static ControllerAssignmetChunkProperty ni8;

protected:
    void fillValues(std::vector<SmartEnum*>& values) override;
};

// The key of the plug-in identification: "VST.magic", the plug-in's 32-bit four-character id.
class PluginInfoChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    static PluginInfoChunkProperty vstMagic;

protected:
    void fillValues(std::vector<SmartEnum*>& values) override;
};

// "NISI". Valid with "name", "vendor", "deviceType" and a bank chain whose first entry is not empty.
class SoundInfoChunk : public MsgPackChunk {
public:
    SoundInfoChunk() : MsgPackChunk(&SoundInfoChunkProperty::modes) {}

    // Validates (throws on invalid data), then writes the scalar values and the non-empty containers.
    int32_t pack(MsgPackStream& stream) override;
    bool validate() override;
    std::unique_ptr<MsgPackChunk> createSubChunk(const std::string&) override { return nullptr; }
    // "bankchain" and "modes" take arrays of strings, "types" an array of arrays of one or two strings
    // (further strings are dropped); other element types throw msgpack::type_error.
    bool parseArray(const std::string& key, const msgpack::object& array) override;

    std::vector<std::string> bankChain;
    std::vector<std::vector<std::string>> types; // each [type] or [type, sub-type]
    std::vector<std::string> modes;
};

// One controller slot of a page.
class ParameterAssignmetChunk : public MsgPackChunk {
public:
    ParameterAssignmetChunk() : MsgPackChunk(&ParameterAssignmetChunkProperty::id) {}

    int32_t pack(MsgPackStream& stream) override { return packGeneric(stream); }
    bool validate() override { return true; }
    std::unique_ptr<MsgPackChunk> createSubChunk(const std::string&) override { return nullptr; }
    bool parseArray(const std::string&, const msgpack::object&) override { return true; }
};

// "NICA": pages of controller slots; every page the program builds holds 8.
class ControllerAssignmentChunk : public MsgPackChunk {
public:
    static constexpr int32_t kSlotsPerPage = 8;

    ControllerAssignmentChunk() : MsgPackChunk(&ControllerAssignmetChunkProperty::ni8) {}
    // One page of 8 slots per layout page: a control with a parameter gets "id" (the parameter's published
    // index), "name", "section" when it is the first of its section with a parameter, "autoname" and
    // "vflag" false; an empty control "name" "unset"; the rest of the page "name" "unassigned". Throws
    // IndexOutOfBoundsException when a page has more than 8 controls.
    explicit ControllerAssignmentChunk(const std::vector<AM_ControllerLayoutPage>& layoutPages);

    // Validates (throws on invalid data), then writes {"ni8": [[slot maps of page 1], ...]}.
    int32_t pack(MsgPackStream& stream) override;
    // Throws ValueNotSetException "no pages!" without pages, the slots' own exceptions, and
    // NotStandardConformException for two neighbouring slots of a page with the same section name.
    bool validate() override;
    std::unique_ptr<MsgPackChunk> createSubChunk(const std::string&) override { return nullptr; }
    // "ni8": each element is a page (an array) of which the first 8 slot maps are kept; a slot without
    // "name" is named "unassigned". Other keys are ignored.
    bool parseArray(const std::string& key, const msgpack::object& array) override;

    // The slot of a page; throws IndexOutOfBoundsException for a page or slot that does not exist.
    ParameterAssignmetChunk* getParameterAssignment(unsigned page, int32_t slot);

    std::vector<std::vector<ParameterAssignmetChunk>> pages;

private:
    void appendPage(const AM_ControllerLayoutPage& layoutPage);
};

// "PLID": valid when "VST.magic" has a value.
class PluginInfoChunk : public MsgPackChunk {
public:
    PluginInfoChunk() : MsgPackChunk(&PluginInfoChunkProperty::vstMagic) {}

    int32_t pack(MsgPackStream& stream) override { return packGeneric(stream); }
    bool validate() override { return findValue(&PluginInfoChunkProperty::vstMagic) != nullptr; }
    std::unique_ptr<MsgPackChunk> createSubChunk(const std::string&) override { return nullptr; }
    bool parseArray(const std::string&, const msgpack::object&) override { return false; }
};

// The sound data of one NKS file: the three chunks and the plug-in state. Made empty, filled from a file
// or by the preset writer, used once and dropped. The plug-in identification and the controller
// assignments are filled through the chunks' own setters.
class NKS_Data {
public:
    static constexpr std::size_t kMaxBankChain = 3;

    NKS_Data() = default;
    virtual ~NKS_Data() = default;

    virtual void setSoundInfoString(const MsgPackKeyValuePairDefinition* key, const std::string& text);
    // Appends while the chain holds fewer than 3 entries; otherwise does nothing.
    virtual void addBankChainEntry(const std::string& entry);
    // Replaces entry `index` when it exists, else appends. Throws IndexOutOfBoundsException for an index
    // above 2 ("max index is 2") or below 0.
    virtual void setBankChainEntry(const std::string& entry, int32_t index);
    virtual void addMode(const std::string& mode);
    virtual void addType(const std::string& type);
    virtual void addType(const std::string& type, const std::string& subType);
    // Keeps a copy of `size` bytes.
    virtual void setPluginState(const uint8_t* bytes, std::size_t size);
    // Makes room for `size` bytes of state and returns it for the caller to fill.
    virtual uint8_t* allocatePluginState(std::size_t size);

    const uint8_t* getPluginState() const { return pluginState.data(); }
    std::size_t getPluginStateSize() const { return pluginState.size(); }

    SoundInfoChunk soundInfo;
    ControllerAssignmentChunk controllerAssignments;
    PluginInfoChunk pluginInfo;

private:
    std::vector<uint8_t> pluginState;
};
