#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <msgpack.hpp>

#include "AudioModulesFrame/base/AM_SmartEnum.h"
#include "presets/nks/NksExceptions.h"

// Message-pack chunks: typed key/value records stored as one message-pack map, the payloads of an NKS
// file. Each chunk kind has a fixed, ordered set of keys, declared once as global key definitions. Values
// are set through typed setters that refuse a value of the wrong type, read from message-pack bytes with a
// validation step, and written back as a map whose keys follow the definition order.
//
// Byte forms written (numbers most significant byte first): map and array headers 0x80+n / 0x90+n up to
// 15, 0xDE / 0xDC with 16 bits, 0xDF / 0xDD with 32 bits; string headers 0xA0+n up to 31, 0xDA with 16
// bits, 0xDB with 32 bits (never 0xD9); integers in their shortest form; bools 0xC3 / 0xC2; floats 0xCA and
// 32 bits. The reader accepts every form but 0xC1, 0xC4-0xC9 and 0xD4-0xD9, which are parse errors.
//
// Threads: a chunk belongs to the thread that builds, parses or packs it (the thread of a preset load or
// save); the key definitions are shared and read-only after their first use. Not for the audio thread.

enum class MsgPackValueType : int32_t { Int = 0, Bool = 1, Float = 2, String = 3, Array = 4 };

// One key of one chunk kind: its name, value type and whether a valid chunk must hold it. Definitions are
// global objects that live until unload; chunks and values point to them and compare them by address.
// Each property class lists its keys in `fillValues`, in the order in which they are written.
class MsgPackKeyValuePairDefinition : public SmartEnum {
public:
    MsgPackKeyValuePairDefinition(std::string name, MsgPackValueType type, bool isRequired)
        : SmartEnum(std::move(name)), valueType(type), required(isRequired) {}

    MsgPackValueType getValueType() const { return valueType; }
    bool isRequired() const { return required; }

private:
    MsgPackValueType valueType;
    bool required;
};

// The in-memory byte stream that chunks pack into and parse from. A pack appends to what the stream holds.
struct MsgPackStream {
    std::string bytes;

    void write(const char* data, std::size_t size) { bytes.append(data, size); }
    std::size_t size() const { return bytes.size(); }
    void clear() { bytes.clear(); }
};

// Writers of single message-pack items in the byte forms above.
void packMapHeader(MsgPackStream& stream, std::size_t count);
void packArrayHeader(MsgPackStream& stream, std::size_t count);
void packString(MsgPackStream& stream, const std::string& text);
void packInt(MsgPackStream& stream, int32_t value);
void packBool(MsgPackStream& stream, bool value);
void packFloat(MsgPackStream& stream, float value);

// One value of one key. Only the field that matches the definition's value type means anything.
class MsgPackKeyValuePair {
public:
    explicit MsgPackKeyValuePair(const MsgPackKeyValuePairDefinition* keyDefinition)
        : definition(keyDefinition) {}

    // Store a value after checking the definition's type; throw ValueTypeException on a mismatch.
    void setIntValue(int32_t value);
    void setFloatValue(float value);
    void setBoolValue(bool value);
    void setStringValue(const std::string& value);

    // Appends the key and the value; a key of array type writes nothing at all.
    void pack(MsgPackStream& stream) const;

    const MsgPackKeyValuePairDefinition* definition;
    float floatValue = 0.0f;
    int32_t intValue = 0;
    bool boolValue = false;
    std::string stringValue; // bytes, stored and written unchanged
};

// The base of every chunk kind. The anchor is one definition of the kind's property class; its value
// list is the chunk's key list. Copyable by value.
class MsgPackChunk {
public:
    explicit MsgPackChunk(MsgPackKeyValuePairDefinition* anchorDefinition) : anchor(anchorDefinition) {}
    virtual ~MsgPackChunk() = default;
    MsgPackChunk(const MsgPackChunk&) = default;
    MsgPackChunk& operator=(const MsgPackChunk&) = default;

    // Appends the chunk as one message-pack map; returns the number of bytes appended.
    virtual int32_t pack(MsgPackStream& stream) = 0;
    // The kind's own check, run by doValidateState after the required-key check.
    virtual bool validate() = 0;
    // A chunk to receive a nested map under `key`, or null when the kind has none.
    virtual std::unique_ptr<MsgPackChunk> createSubChunk(const std::string& key) = 0;
    // Stores an array value of `key`.
    virtual bool parseArray(const std::string& key, const msgpack::object& array) = 0;

    // Set or replace the value of one key. Throw ValueTypeException for a null definition ("def = NULL"),
    // one that is not among the chunk's keys, or one of another value type; nothing changes then.
    void setIntProperty(const MsgPackKeyValuePairDefinition* definition, int32_t value);
    void setFloatProperty(const MsgPackKeyValuePairDefinition* definition, float value);
    void setBoolProperty(const MsgPackKeyValuePairDefinition* definition, bool value);
    void setStringProperty(const MsgPackKeyValuePairDefinition* definition, const std::string& value);

    // Reads one message-pack value from the first `byteCount` bytes of the stream, stores its entries and
    // returns doValidateState. Malformed bytes throw msgpack::unpack_error "parse error"; an empty or
    // incomplete payload, one that is not a map, a key that is not a string or an integer outside 32 bits
    // throw msgpack::type_error; the setters and the validation throw their own exceptions. Values stored
    // before a throw stay.
    bool parse(const MsgPackStream& stream, std::size_t byteCount);
    // Stores the entries of an unpacked map, in ascending byte order of their keys. Unknown keys and nil
    // values are logged and skipped, values of another type than their key skipped silently; a nested map
    // is logged and ends the parse with false.
    bool parseMap(const msgpack::object& object);
    // Throws ValueNotSetException naming the first required scalar key without a value; else validate().
    bool doValidateState();
    // Appends the key/value pairs of all scalar values in definition order (no map header); returns the
    // number of bytes appended.
    int32_t packValues(MsgPackStream& stream);

    // The value of `definition`, or null when it has none.
    const MsgPackKeyValuePair* findValue(const MsgPackKeyValuePairDefinition* definition) const;
    // The values in the order in which their keys were first set.
    const std::vector<MsgPackKeyValuePair>& getValues() const { return values; }

protected:
    // The pack of chunk kinds without containers of their own: a map of the scalar values. It does not
    // validate.
    int32_t packGeneric(MsgPackStream& stream);

private:
    template <class Setter> void setProperty(const MsgPackKeyValuePairDefinition* definition, Setter set);
    // False when the entry is a nested map, which ends the parse.
    bool storeEntry(const std::string& key, const msgpack::object& value);

    MsgPackKeyValuePairDefinition* anchor;
    std::vector<MsgPackKeyValuePair> values;
};
