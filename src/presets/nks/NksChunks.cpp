/*
 * Turns the contents of the sound-information, controller-assignment and plug-in chunks into
 * message-pack bytes and back, and fills them from a controller layout or through NKS_Data. Scalar
 * values live in the MsgPackChunk base, under the key definitions below. Arrays live in plain
 * members (`bankChain`, `types`, `modes`, `pages`) that `parseArray` fills and the `pack` methods
 * write themselves. Both `pack` methods here run `doValidateState` first, which ends in the
 * chunk's own `validate`, so contents must be complete before packing.
 */
#include "presets/nks/NksChunks.h"

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "presets/nks/AM_ControllerLayout.h"

// ---------------------------------------------------------------------------------------------------------
// Keys, one row per key: name, value type, required

using Type = MsgPackValueType;

SoundInfoChunkProperty SoundInfoChunkProperty::author("author", Type::String, false);
SoundInfoChunkProperty SoundInfoChunkProperty::name("name", Type::String, true);
SoundInfoChunkProperty SoundInfoChunkProperty::comment("comment", Type::String, false);
SoundInfoChunkProperty SoundInfoChunkProperty::vendor("vendor", Type::String, true);
SoundInfoChunkProperty SoundInfoChunkProperty::deviceType("deviceType", Type::String, true);
// `UUID` and `uuid` are two separate keys: names differ by case, and each holds its own value.
SoundInfoChunkProperty SoundInfoChunkProperty::UUID("UUID", Type::String, false);
SoundInfoChunkProperty SoundInfoChunkProperty::uuid("uuid", Type::String, false);
// The required-key check of `doValidateState` covers scalar keys only; for this array key the rule
// is enforced by `SoundInfoChunk::validate`.
SoundInfoChunkProperty SoundInfoChunkProperty::bankchain("bankchain", Type::Array, true);
SoundInfoChunkProperty SoundInfoChunkProperty::types("types", Type::Array, false);
SoundInfoChunkProperty SoundInfoChunkProperty::modes("modes", Type::Array, false);

// A key must be listed here as well as defined above: the setters refuse one that is not in the
// list, and `packValues` writes in this order.
void SoundInfoChunkProperty::fillValues(std::vector<SmartEnum*>& values) {
    values = {&author, &name, &comment, &vendor, &deviceType, &UUID, &uuid, &bankchain, &types, &modes};
}

ParameterAssignmetChunkProperty ParameterAssignmetChunkProperty::id("id", Type::Int, false);
// The one required key of a slot, which is why code that makes slots gives them a placeholder name
// before anything else.
ParameterAssignmetChunkProperty ParameterAssignmetChunkProperty::name("name", Type::String, true);
ParameterAssignmetChunkProperty ParameterAssignmetChunkProperty::section("section", Type::String, false);
ParameterAssignmetChunkProperty ParameterAssignmetChunkProperty::autoname("autoname", Type::Bool, false);
ParameterAssignmetChunkProperty ParameterAssignmetChunkProperty::vflag("vflag", Type::Bool, false);

void ParameterAssignmetChunkProperty::fillValues(std::vector<SmartEnum*>& values) {
    values = {&id, &name, &section, &autoname, &vflag};
}

ControllerAssignmetChunkProperty ControllerAssignmetChunkProperty::ni8("ni8", Type::Array, true);

void ControllerAssignmetChunkProperty::fillValues(std::vector<SmartEnum*>& values) {
    values = {&ni8};
}

PluginInfoChunkProperty PluginInfoChunkProperty::vstMagic("VST.magic", Type::Int, false);

void PluginInfoChunkProperty::fillValues(std::vector<SmartEnum*>& values) {
    values = {&vstMagic};
}

namespace {

using Slot = ParameterAssignmetChunkProperty;

void packStrings(MsgPackStream& stream, const std::vector<std::string>& texts) {
    packArrayHeader(stream, texts.size());
    for (const std::string& text : texts)
        packString(stream, text);
}

// The elements of an array object; anything else throws msgpack::type_error.
const msgpack::object_array& arrayOf(const msgpack::object& object) {
    // The type is checked before the union is read, since `via.array` means something only for an
    // array object.
    if (object.type != msgpack::type::ARRAY) throw msgpack::type_error();
    return object.via.array;
}

// The first `limit` elements of an array of strings.
std::vector<std::string> stringsOf(const msgpack::object& object, std::size_t limit = SIZE_MAX) {
    // Elements past `limit` are not looked at, so their type does not matter; one within it that
    // cannot be read as a string, such as a number, throws msgpack::type_error.
    const msgpack::object_array& array = arrayOf(object);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < array.size && i < limit; ++i)
        texts.push_back(array.ptr[i].as<std::string>());
    return texts;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& texts) {
    to.insert(to.end(), texts.begin(), texts.end());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// SoundInfoChunk

int32_t SoundInfoChunk::pack(MsgPackStream& stream) {
    // Validating before the first write means that a chunk that fails throws with nothing appended
    // to the stream.
    doValidateState();
    const std::size_t before = stream.size();
    // Array keys never hold a value of their own, so every value is a scalar one.
    packMapHeader(stream, getValues().size() + !bankChain.empty() + !types.empty() + !modes.empty());
    packValues(stream);
    // The map header has already counted this block and the two below, so each must write exactly
    // one key and value under the same condition as there. With three scalar values, a bank chain,
    // types and no modes the count is 3 + 1 + 1 = 5, header byte 0x85.
    if (!bankChain.empty()) {
        packString(stream, SoundInfoChunkProperty::bankchain.getName());
        packStrings(stream, bankChain);
    }
    // The value is an array of arrays: two rows of type and sub-type give 0x92, then 0x92 and two
    // strings for each row.
    if (!types.empty()) {
        packString(stream, SoundInfoChunkProperty::types.getName());
        packArrayHeader(stream, types.size());
        for (const std::vector<std::string>& entry : types)
            packStrings(stream, entry);
    }
    if (!modes.empty()) {
        packString(stream, SoundInfoChunkProperty::modes.getName());
        packStrings(stream, modes);
    }
    return static_cast<int32_t>(stream.size() - before);
}

// An empty first entry counts as no bank chain; later entries may be empty. This runs at the end
// of a parse as well as before a pack, so a file without a bank chain is refused on loading too.
bool SoundInfoChunk::validate() {
    if (bankChain.empty() || bankChain.front().empty())
        throw ValueNotSetException("bankChain has to have at least one entry\n");
    return true;
}

bool SoundInfoChunk::parseArray(const std::string& key, const msgpack::object& array) {
    if (key == SoundInfoChunkProperty::bankchain.getName()) {
        // `stringsOf` reads the whole array before anything is appended, so a bad element leaves
        // `bankChain` as it was. Entries are added to those already held, not put in their place.
        append(bankChain, stringsOf(array));
        return true;
    }
    if (key == SoundInfoChunkProperty::modes.getName()) {
        append(modes, stringsOf(array));
        return true;
    }
    if (key == SoundInfoChunkProperty::types.getName()) {
        // Rows are stored one at a time, each cut to its first two strings: a row of three keeps
        // the type and sub-type. When a later row throws, the rows before it stay.
        const msgpack::object_array& entries = arrayOf(array);
        for (uint32_t i = 0; i < entries.size; ++i)
            types.push_back(stringsOf(entries.ptr[i], 2));
        return true;
    }
    AM_STD::debugPrintf("Error: unexpected array, key %s", key.c_str());
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// ControllerAssignmentChunk

ControllerAssignmentChunk::ControllerAssignmentChunk(const std::vector<AM_ControllerLayoutPage>& layoutPages)
    : ControllerAssignmentChunk() {
    // Page order in the layout becomes page order in the chunk.
    for (const AM_ControllerLayoutPage& layoutPage : layoutPages)
        appendPage(layoutPage);
}

void ControllerAssignmentChunk::appendPage(const AM_ControllerLayoutPage& layoutPage) {
    // Taken before the new page is added, so the old page count is the new page's index.
    const auto page = static_cast<unsigned>(pages.size());
    pages.emplace_back(kSlotsPerPage);
    // Every slot gets the required name up front, so slots that the layout does not reach still
    // pass validation.
    for (ParameterAssignmetChunk& slot : pages.back())
        slot.setStringProperty(&Slot::name, "unassigned");
    // `k` runs on across sections and counts empty controls too. Sections of three and two
    // controls fill slots 0 to 2 and 3 to 4, and slots 5 to 7 stay "unassigned". A ninth control
    // makes `getParameterAssignment` throw, with the page already added.
    int32_t k = 0;
    for (const AM_ControllerLayoutPageSection& section : layoutPage.sections) {
        bool firstOfSection = true;
        for (const AM_ControllerLayoutParameter& control : section.parameters) {
            ParameterAssignmetChunk& slot = *getParameterAssignment(page, k++);
            // An empty control uses up its slot but leaves `firstOfSection` set, so the section
            // name goes to the first control that has an `info`. If slot 0 is empty and slot 1 is
            // not, slot 1 carries the name.
            if (control.info == nullptr) {
                slot.setStringProperty(&Slot::name, "unset");
                slot.setBoolProperty(&Slot::autoname, false);
                slot.setBoolProperty(&Slot::vflag, false);
                AM_STD::debugPrintf("added empty controller slot section %s on page %s", section.name.c_str(),
                                    layoutPage.name.c_str());
                continue;
            }
            slot.setIntProperty(&Slot::id, control.info->publishedIndex);
            slot.setStringProperty(&Slot::name, control.name);
            // Naming the section once per run matters: `validate` rejects a page where the same
            // section name follows itself.
            if (firstOfSection) slot.setStringProperty(&Slot::section, section.name);
            firstOfSection = false;
            slot.setBoolProperty(&Slot::autoname, false);
            slot.setBoolProperty(&Slot::vflag, false);
            AM_STD::debugPrintf("added %s to section %s on page %s", control.name.c_str(),
                                section.name.c_str(), layoutPage.name.c_str());
        }
    }
}

// The page is checked first because its real slot count is needed for the last check. For a page
// of five slots read from a file, slot 6 passes the fixed limit and then throws "only 5 params
// exist". The returned pointer goes into the page's vector and must not be used after that vector
// is resized.
ParameterAssignmetChunk* ControllerAssignmentChunk::getParameterAssignment(unsigned page, int32_t slot) {
    if (page >= pages.size())
        throw IndexOutOfBoundsException(formatString("Error: index %d out of bounds, only %d pages exist",
                                                     static_cast<int>(page), static_cast<int>(pages.size())));
    if (slot >= kSlotsPerPage) {
        AM_STD::debugPrintf("Too many param on page %d, param %d", static_cast<int32_t>(page), slot);
        throw IndexOutOfBoundsException(
            formatString("Error: index %d out of bounds, only 8 params exist", slot));
    }
    // Pages read from a file may hold fewer slots.
    std::vector<ParameterAssignmetChunk>& slots = pages[page];
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots.size())
        throw IndexOutOfBoundsException(formatString("Error: index %d out of bounds, only %d params exist",
                                                     slot, static_cast<int>(slots.size())));
    return &slots[static_cast<std::size_t>(slot)];
}

int32_t ControllerAssignmentChunk::pack(MsgPackStream& stream) {
    doValidateState();
    const std::size_t before = stream.size();
    // One key holds everything: two full pages give 0x81, the string "ni8", 0x92, and then 0x98
    // with eight slot maps for each page.
    packMapHeader(stream, 1);
    packString(stream, ControllerAssignmetChunkProperty::ni8.getName());
    packArrayHeader(stream, pages.size());
    for (std::vector<ParameterAssignmetChunk>& page : pages) {
        // A page read from a file may hold fewer than 8 slots; the header gives the real count.
        packArrayHeader(stream, page.size());
        for (ParameterAssignmetChunk& slot : page)
            slot.pack(stream);
    }
    return static_cast<int32_t>(stream.size() - before);
}

bool ControllerAssignmentChunk::validate() {
    if (pages.empty()) throw ValueNotSetException("no pages!");
    for (std::vector<ParameterAssignmetChunk>& page : pages) {
        // Starts empty for each page, so a section may continue under the same name on the next
        // page.
        std::string previousSection;
        for (ParameterAssignmetChunk& slot : page) {
            if (!slot.doValidateState()) return false;
            const MsgPackKeyValuePair* section = slot.findValue(&Slot::section);
            // Slots without a section are passed over and do not reset the comparison: "Filter",
            // none, "Filter" throws, while "Filter", "Amp", "Filter" is accepted. An empty section
            // name does reset it.
            if (section == nullptr) continue;
            if (!previousSection.empty() && previousSection == section->stringValue)
                throw NotStandardConformException(formatString(
                    "Two controllers with same section name \"%s\" next to each other, on the same "
                    "page. NI really doesn't like that.. Death by snu snu!!",
                    section->stringValue.c_str()));
            previousSection = section->stringValue;
        }
    }
    return true;
}

bool ControllerAssignmentChunk::parseArray(const std::string& key, const msgpack::object& array) {
    if (key != ControllerAssignmetChunkProperty::ni8.getName()) return true;
    const msgpack::object_array& filePages = arrayOf(array);
    for (uint32_t i = 0; i < filePages.size; ++i) {
        // Read before the page is added, so an element that is not an array throws without leaving
        // an empty page behind.
        const msgpack::object_array& members = arrayOf(filePages.ptr[i]);
        std::vector<ParameterAssignmetChunk>& page = pages.emplace_back();
        // A page of ten slots keeps the first eight, and a page of five stays at five rather than
        // being filled up.
        for (uint32_t k = 0; k < members.size && k < kSlotsPerPage; ++k) {
            ParameterAssignmetChunk slot;
            // Stands in when the slot's map has no name; `parseMap` replaces it when there is one.
            slot.setStringProperty(&Slot::name, "unassigned");
            slot.parseMap(members.ptr[k]);
            page.push_back(std::move(slot));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// NKS_Data

void NKS_Data::setSoundInfoString(const MsgPackKeyValuePairDefinition* key, const std::string& text) {
    soundInfo.setStringProperty(key, text);
}

void NKS_Data::addBankChainEntry(const std::string& entry) {
    // A full chain drops the entry silently, unlike `setBankChainEntry`, which throws for an index
    // past the limit.
    if (soundInfo.bankChain.size() < kMaxBankChain) soundInfo.bankChain.push_back(entry);
}

void NKS_Data::setBankChainEntry(const std::string& entry, int32_t index) {
    if (index >= static_cast<int32_t>(kMaxBankChain)) throw IndexOutOfBoundsException("max index is 2");
    if (index < 0) throw IndexOutOfBoundsException("min index is 0");
    // An index past the current end appends instead of leaving a gap: with one entry held, index 2
    // stores at position 1. The chain cannot outgrow the limit here, as its size is at most
    // `index` when it appends.
    if (static_cast<std::size_t>(index) < soundInfo.bankChain.size())
        soundInfo.bankChain[static_cast<std::size_t>(index)] = entry;
    else
        soundInfo.bankChain.push_back(entry);
}

void NKS_Data::addMode(const std::string& mode) {
    soundInfo.modes.push_back(mode);
}

void NKS_Data::addType(const std::string& type) {
    // A row of one string, written as an array of one; the overload below writes two strings even
    // when the sub-type is empty.
    soundInfo.types.push_back({type});
}

void NKS_Data::addType(const std::string& type, const std::string& subType) {
    soundInfo.types.push_back({type, subType});
}

void NKS_Data::setPluginState(const uint8_t* bytes, std::size_t size) {
    // Replaces the whole state with a copy, so the caller's buffer may go afterwards; a size of 0
    // leaves it empty.
    pluginState.assign(bytes, bytes + size);
}

// Gives the caller a zero-filled buffer of `size` bytes to write the state into directly. The old
// state is lost, and the pointer holds only until the state is next set or allocated.
uint8_t* NKS_Data::allocatePluginState(std::size_t size) {
    pluginState.assign(size, 0);
    return pluginState.data();
}
