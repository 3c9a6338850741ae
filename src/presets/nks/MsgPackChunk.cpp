/*
 * Reads and writes message-pack maps whose keys come from a fixed set of property definitions.
 * Reading measures the payload first, unpacks only the measured bytes, sends the scalar entries
 * through the same typed setters a caller uses, and then checks that the required properties
 * arrived. Writing walks the definitions in the anchor's order and packs those that have been set.
 * Both directions share the list of stored pairs, in which a definition is matched by pointer, not
 * by name.
 */
#include "presets/nks/MsgPackChunk.h"

#include <algorithm>
#include <bit>
#include <map>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// Containers nest at most this deep; NKS payloads need four levels.
constexpr std::size_t kMaxDepth = 32;

// Takes at most four bytes, since a wider field would push its leading bytes out of the 32-bit
// result. The bytes 01 2C give 300.
uint32_t bigEndian(const uint8_t* data, std::size_t width) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | data[i];
    return value;
}

// How a type byte continues: the width of a length field that follows it, or a fixed number of payload
// bytes, and whether the length counts payload bytes, array elements or map entries.
struct Form {
    enum Kind { Bytes, Array, Map } kind = Bytes;
    std::size_t lengthWidth = 0; // bytes of a big-endian length after the type byte
    std::size_t count = 0;       // payload bytes or elements when there is no length field
};

// An empty Form means that the type byte is the whole value, as for small integers, nil and
// booleans. The short forms carry their count in the low bits: 0x82 is a map of two entries, 0xA3
// a string of three bytes. Binary and extension types reach the default and throw.
Form formOf(uint8_t type) {
    if (type <= 0x7F || type >= 0xE0) return {};
    if (type <= 0x8F) return {Form::Map, 0, static_cast<std::size_t>(type & 0x0F)};
    if (type <= 0x9F) return {Form::Array, 0, static_cast<std::size_t>(type & 0x0F)};
    if (type <= 0xBF) return {Form::Bytes, 0, static_cast<std::size_t>(type & 0x1F)};
    switch (type) {
    case 0xC0:
    case 0xC2:
    case 0xC3:
        return {};
    case 0xCA:
        return {Form::Bytes, 0, 4};
    case 0xCB:
        return {Form::Bytes, 0, 8};
    case 0xCC:
    case 0xD0:
        return {Form::Bytes, 0, 1};
    case 0xCD:
    case 0xD1:
        return {Form::Bytes, 0, 2};
    case 0xCE:
    case 0xD2:
        return {Form::Bytes, 0, 4};
    case 0xCF:
    case 0xD3:
        return {Form::Bytes, 0, 8};
    case 0xD9: // a string of up to 255 bytes, as current writers pack 32 to 255 bytes; read, never written
        return {Form::Bytes, 1, 0};
    case 0xDA:
        return {Form::Bytes, 2, 0};
    case 0xDB:
        return {Form::Bytes, 4, 0};
    case 0xDC:
        return {Form::Array, 2, 0};
    case 0xDD:
        return {Form::Array, 4, 0};
    case 0xDE:
        return {Form::Map, 2, 0};
    case 0xDF:
        return {Form::Map, 4, 0};
    default:
        throw msgpack::unpack_error("parse error");
    }
}

// The length of the first complete message-pack value in `data`, or 0 when the bytes end before it does.
// Checks every type byte on the way, so that the forms this reader refuses fail as they are met, and
// counts every element against the bytes that remain: the unpacker, which reserves room for a container's
// elements from its header, is then never handed a header whose count the payload cannot back.
std::size_t measureValue(const uint8_t* data, std::size_t size) {
    // An explicit stack replaces recursion. For 81 A1 61 05 the map header turns {1} into {0, 2},
    // the key takes A1 61, the integer takes 05, both levels run out and the result is 4.
    std::vector<uint64_t> open{1}; // values still expected at each open level
    std::size_t at = 0;
    while (!open.empty()) {
        // An empty container pushes a 0 and is closed here on the next round.
        if (open.back() == 0) {
            open.pop_back();
            continue;
        }
        // The value is charged to its level before a container opens the next one. A parent that
        // reaches 0 therefore stays on the stack until its last child is complete.
        --open.back();
        if (at >= size) return 0;
        Form form = formOf(data[at++]);
        uint64_t count = form.count;
        if (form.lengthWidth != 0) {
            // The position never passes the size, so this subtraction cannot wrap.
            if (size - at < form.lengthWidth) return 0;
            count = bigEndian(data + at, form.lengthWidth);
            at += form.lengthWidth;
        }
        // An entry is a key and a value. In 64 bits even 0xFFFFFFFF entries double to 8589934590
        // without wrapping, so the check below sees the true number.
        if (form.kind == Form::Map) count *= 2;
        if (count > size - at) return 0; // every element takes at least one byte
        if (form.kind == Form::Bytes) {
            at += static_cast<std::size_t>(count);
            continue;
        }
        // The stack starts with one level for the outermost value, so its size here is the depth
        // of the container about to open: the 32nd nested one passes, the 33rd throws.
        if (open.size() > kMaxDepth) throw msgpack::depth_size_overflow("depth size overflow");
        open.push_back(count);
    }
    return at;
}

const char* typeName(MsgPackValueType type) {
    switch (type) {
    case MsgPackValueType::Int:
        return "int";
    case MsgPackValueType::Bool:
        return "bool";
    case MsgPackValueType::Float:
        return "float";
    case MsgPackValueType::String:
        return "string";
    case MsgPackValueType::Array:
        break;
    }
    return "array";
}

// The message names the type the setter expects, not the one the definition has.
void requireType(const MsgPackKeyValuePairDefinition* definition, MsgPackValueType type, const char* setter) {
    if (definition->getValueType() == type) return;
    throw ValueTypeException(formatString("Error: %s \"%s\" is not a %s property ", setter,
                                          definition->getName().c_str(), typeName(type)));
}

// A width of 0 writes the type byte alone, and the buffer limits the width to 4. Type 0xDE with
// value 300 and width 2 gives DE 01 2C.
void writeBigEndian(MsgPackStream& stream, uint8_t type, uint32_t value, std::size_t width) {
    char bytes[5] = {static_cast<char>(type)};
    for (std::size_t i = 0; i < width; ++i)
        bytes[1 + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
    stream.write(bytes, 1 + width);
}

// A header of a map, array or string: the short form up to `shortLimit`, then 16 and 32 bits.
void packHeader(MsgPackStream& stream, std::size_t count, uint8_t shortBase, std::size_t shortLimit,
                uint8_t form16) {
    // For maps, 3 entries give 83, 16 give DE 00 10 and 70000 give DF 00 01 11 70. The last case
    // relies on the 32-bit type byte directly following the 16-bit one.
    if (count <= shortLimit) return writeBigEndian(stream, static_cast<uint8_t>(shortBase + count), 0, 0);
    if (count <= 0xFFFF) return writeBigEndian(stream, form16, static_cast<uint32_t>(count), 2);
    writeBigEndian(stream, static_cast<uint8_t>(form16 + 1), static_cast<uint32_t>(count), 4);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Byte forms

void packMapHeader(MsgPackStream& stream, std::size_t count) {
    packHeader(stream, count, 0x80, 15, 0xDE);
}

void packArrayHeader(MsgPackStream& stream, std::size_t count) {
    packHeader(stream, count, 0x90, 15, 0xDC);
}

void packString(MsgPackStream& stream, const std::string& text) {
    // The one-byte-length form 0xD9 is read but never written: older readers of NKS files do not know it.
    packHeader(stream, text.size(), 0xA0, 31, 0xDA);
    stream.write(text.data(), text.size());
}

// The packer picks the shortest form that fits: 5 becomes the single byte 05, 300 becomes CD 01
// 2C.
void packInt(MsgPackStream& stream, int32_t value) {
    msgpack::packer<MsgPackStream>(stream).pack_int32(value);
}

void packBool(MsgPackStream& stream, bool value) {
    const char byte = static_cast<char>(value ? 0xC3 : 0xC2);
    stream.write(&byte, 1);
}

void packFloat(MsgPackStream& stream, float value) {
    // The bits are copied unchanged and written high byte first, so 1.0 gives CA 3F 80 00 00.
    writeBigEndian(stream, 0xCA, std::bit_cast<uint32_t>(value), 4);
}

// ---------------------------------------------------------------------------------------------------------
// MsgPackKeyValuePair

void MsgPackKeyValuePair::setIntValue(int32_t value) {
    // The check comes first, so a refused call leaves the pair as it was. It also ties the field
    // written here to the one pack later picks by the definition's type.
    requireType(definition, MsgPackValueType::Int, "setIntValue");
    intValue = value;
}

void MsgPackKeyValuePair::setFloatValue(float value) {
    requireType(definition, MsgPackValueType::Float, "setFloatValue");
    floatValue = value;
}

void MsgPackKeyValuePair::setBoolValue(bool value) {
    requireType(definition, MsgPackValueType::Bool, "setBoolValue");
    boolValue = value;
}

void MsgPackKeyValuePair::setStringValue(const std::string& value) {
    requireType(definition, MsgPackValueType::String, "setStringValue");
    stringValue = value;
}

void MsgPackKeyValuePair::pack(MsgPackStream& stream) const {
    const MsgPackValueType type = definition->getValueType();
    // An array writes nothing, not even its key. packGeneric leaves arrays out of its count for
    // the same reason, and the two have to agree.
    if (type == MsgPackValueType::Array) return;
    packString(stream, definition->getName());
    switch (type) {
    case MsgPackValueType::Int:
        return packInt(stream, intValue);
    case MsgPackValueType::Bool:
        return packBool(stream, boolValue);
    case MsgPackValueType::Float:
        return packFloat(stream, floatValue);
    case MsgPackValueType::String:
        return packString(stream, stringValue);
    case MsgPackValueType::Array:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// MsgPackChunk: setters

template <class Setter>
void MsgPackChunk::setProperty(const MsgPackKeyValuePairDefinition* definition, Setter set) {
    if (definition == nullptr) throw ValueTypeException("def = NULL");
    // Setting a property again overwrites its pair, so a definition has at most one and its key is
    // packed once.
    for (MsgPackKeyValuePair& value : values)
        if (value.definition == definition) return set(value);
    bool known = false;
    // Only definitions the anchor lists are accepted. packValues walks that list, so a pair from
    // elsewhere would be counted in the map header but never written.
    for (const SmartEnum* key : anchor->getValues())
        known = known || key == definition;
    if (!known)
        throw ValueTypeException(formatString("def key \"%s\" not known", definition->getName().c_str()));
    // The pair is filled before it is stored: when the setter throws on a wrong type, no half-made
    // pair is left behind.
    MsgPackKeyValuePair pair(definition);
    set(pair);
    values.push_back(std::move(pair));
}

void MsgPackChunk::setIntProperty(const MsgPackKeyValuePairDefinition* definition, int32_t value) {
    setProperty(definition, [value](MsgPackKeyValuePair& pair) { pair.setIntValue(value); });
}

void MsgPackChunk::setFloatProperty(const MsgPackKeyValuePairDefinition* definition, float value) {
    setProperty(definition, [value](MsgPackKeyValuePair& pair) { pair.setFloatValue(value); });
}

void MsgPackChunk::setBoolProperty(const MsgPackKeyValuePairDefinition* definition, bool value) {
    setProperty(definition, [value](MsgPackKeyValuePair& pair) { pair.setBoolValue(value); });
}

void MsgPackChunk::setStringProperty(const MsgPackKeyValuePairDefinition* definition,
                                     const std::string& value) {
    setProperty(definition, [&value](MsgPackKeyValuePair& pair) { pair.setStringValue(value); });
}

const MsgPackKeyValuePair* MsgPackChunk::findValue(const MsgPackKeyValuePairDefinition* definition) const {
    for (const MsgPackKeyValuePair& value : values)
        if (value.definition == definition) return &value;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// MsgPackChunk: reading

bool MsgPackChunk::parse(const MsgPackStream& stream, std::size_t byteCount) {
    // The caller's byte count may exceed what the stream holds; the smaller of the two counts.
    const std::size_t size = std::min(byteCount, stream.size());
    const auto* data = reinterpret_cast<const uint8_t*>(stream.bytes.data());
    msgpack::object_handle unpacked;
    // A length of 0 means an empty or truncated payload. The handle then keeps its nil object, and
    // the map conversion in parseMap throws a type error. Bytes after the first complete value are
    // ignored.
    if (const std::size_t length = measureValue(data, size); length != 0)
        unpacked = msgpack::unpack(stream.bytes.data(), length);
    parseMap(unpacked.get());
    return doValidateState();
}

bool MsgPackChunk::parseMap(const msgpack::object& object) {
    // The conversion throws when the object is not a map or a key is not a string. Entries are
    // then visited in sorted key order, not in payload order.
    const auto entries = object.as<std::map<std::string, msgpack::object>>();
    for (const auto& [key, value] : entries)
        if (!storeEntry(key, value)) return false;
    return true;
}

bool MsgPackChunk::storeEntry(const std::string& key, const msgpack::object& value) {
    const auto* definition = dynamic_cast<const MsgPackKeyValuePairDefinition*>(anchor->find(key));
    // An unknown key is logged and skipped, so a payload with additional properties can still be
    // read.
    if (definition == nullptr) {
        AM_STD::debugPrintf("Error! MsgPackChunk::parseMap couldn't find definition for key \"%s\"\n",
                            key.c_str());
        return true;
    }
    const MsgPackValueType type = definition->getValueType();
    // A scalar whose wire type differs from the definition's is dropped without a log line. An
    // integer 5 for a Float property is not stored, for example, and if that property is required,
    // doValidateState throws for it.
    switch (value.type) {
    case msgpack::type::BOOLEAN:
        if (type == MsgPackValueType::Bool) setBoolProperty(definition, value.as<bool>());
        return true;
    case msgpack::type::POSITIVE_INTEGER:
    case msgpack::type::NEGATIVE_INTEGER:
        // Wire integers can be wider than 32 bits; the conversion throws for one that does not
        // fit, such as 3000000000.
        if (type == MsgPackValueType::Int) setIntProperty(definition, value.as<int32_t>());
        return true;
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64:
        // A 64-bit float is narrowed to the 32 bits the pair holds.
        if (type == MsgPackValueType::Float) setFloatProperty(definition, value.as<float>());
        return true;
    case msgpack::type::STR:
        if (type == MsgPackValueType::String) setStringProperty(definition, value.as<std::string>());
        return true;
    case msgpack::type::ARRAY:
        parseArray(key, value);
        return true;
    case msgpack::type::MAP:
        // A null sub-chunk is the one case that returns false, which makes parseMap stop before
        // the remaining entries.
        if (createSubChunk(key) == nullptr) {
            AM_STD::debugPrintf("Error! no subchunk defined for key %s", key.c_str());
            return false;
        }
        return true;
    default:
        AM_STD::debugPrintf("can't find property with matching type for name %s\n", key.c_str());
        return true;
    }
}

// Throws at the first required property without a value. The result of validate counts only once
// all of them are present.
bool MsgPackChunk::doValidateState() {
    for (const SmartEnum* key : anchor->getValues()) {
        const auto* definition = static_cast<const MsgPackKeyValuePairDefinition*>(key);
        // Arrays are passed over because no setter stores a pair for them, so findValue could not
        // find one.
        if (!definition->isRequired() || definition->getValueType() == MsgPackValueType::Array) continue;
        if (findValue(definition) == nullptr)
            throw ValueNotSetException(
                formatString("Error! doValidateState missing required property \"%s\"\n\n",
                             definition->getName().c_str()));
    }
    return validate();
}

// ---------------------------------------------------------------------------------------------------------
// MsgPackChunk: writing

int32_t MsgPackChunk::packValues(MsgPackStream& stream) {
    // Writes pairs without a map header, so the caller must have written one with the matching
    // count. The order is the anchor's, whatever order the setters were called in, and unset
    // properties are left out.
    const std::size_t before = stream.size();
    for (const SmartEnum* key : anchor->getValues())
        if (const MsgPackKeyValuePair* value =
                findValue(static_cast<const MsgPackKeyValuePairDefinition*>(key)))
            value->pack(stream);
    return static_cast<int32_t>(stream.size() - before);
}

int32_t MsgPackChunk::packGeneric(MsgPackStream& stream) {
    const std::size_t before = stream.size();
    // The header precedes the pairs, so they are counted in advance. One Int property "a" set to 5
    // gives 81 A1 61 05, and the result, header included, is 4.
    std::size_t scalars = 0;
    for (const MsgPackKeyValuePair& value : values)
        if (value.definition->getValueType() != MsgPackValueType::Array) ++scalars;
    packMapHeader(stream, scalars);
    packValues(stream);
    return static_cast<int32_t>(stream.size() - before);
}
