/*
 * Checks message-pack chunks in both directions: items written by the pack functions are compared
 * with spelled-out bytes and decoded by the msgpack library, and hand-built payloads are fed to
 * the parser. A small chunk kind with five keys supplies the definitions, and its chunk class
 * leaves scalars to the base class while it only records arrays. Payloads are put together with
 * bytes(), then go as a stream into parse(), or already unpacked into parseMap(). What was stored
 * is looked up with findValue(), and what was passed over is looked for in the captured log.
 * Malformed input has to end in one of the library's two exception families.
 */
#include "presets/nks/MsgPackChunk.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

// A chunk kind of its own, with one key of every type, so that every setter and every branch of the
// reader can be reached.
class TestProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    static TestProperty count, gain, on, label, list;

protected:
    void fillValues(std::vector<SmartEnum*>& values) override {
        // Lists the keys in the same order as their definitions below. The packing test expects
        // that order in the bytes, so moving a key in either place can change what that test
        // should expect.
        values = {&count, &gain, &on, &label, &list};
    }
};

// The last argument marks a key as required, here count and list. The validation test depends on
// both: a missing count throws, while a missing list passes.
TestProperty TestProperty::count("count", MsgPackValueType::Int, true);
TestProperty TestProperty::gain("gain", MsgPackValueType::Float, false);
TestProperty TestProperty::on("on", MsgPackValueType::Bool, false);
TestProperty TestProperty::label("label", MsgPackValueType::String, false);
TestProperty TestProperty::list("list", MsgPackValueType::Array, true);

// A key that belongs to no chunk kind of the test.
class ForeignProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;

protected:
    // Lists only itself, so this key shares no definition with the test chunk and a setter has to
    // refuse it as not known, even though its type is right for the call.
    void fillValues(std::vector<SmartEnum*>& values) override { values = {this}; }
};

ForeignProperty foreignKey("foreign", MsgPackValueType::Int, false);

// The smallest chunk the generic code can work with. Scalar keys are handled entirely by the base
// class; the overrides add no rules of their own, so the outcomes seen in the tests come from the
// shared code.
class TestChunk : public MsgPackChunk {
public:
    TestChunk() : MsgPackChunk(&TestProperty::list) {}
    int32_t pack(MsgPackStream& stream) override { return packGeneric(stream); }
    // Accepts everything, so a validation failure in these tests can't have started in this
    // override.
    bool validate() override { return true; }
    // A null result means that no sub-chunk exists for the key. The nested-map test relies on it:
    // the parse logs the key and returns false.
    std::unique_ptr<MsgPackChunk> createSubChunk(const std::string&) override { return nullptr; }
    // Keeps the key and the element count and ignores the elements: a two-element array under list
    // is recorded as "list:2". Reading via.array is valid only for an object of array type, so the
    // caller must have checked the type.
    bool parseArray(const std::string& key, const msgpack::object& array) override {
        arrays.push_back(key + ":" + std::to_string(array.via.array.size));
        return true;
    }
    std::vector<std::string> arrays;
};

// Takes ints because a value such as 0xCC would be a narrowing error in a list of signed chars.
// The cast keeps the low eight bits, and zero bytes are kept too, since the string grows by length
// and not up to a terminator.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values)
        text += static_cast<char>(value);
    return text;
}

// Turns binary data into text so that a failed comparison prints readable bytes: the two bytes CC
// 80 become "CC 80 ", with a space after each.
std::string hex(const std::string& data) {
    std::string text;
    // Room for two hex digits, the space and the terminating zero.
    char digits[4];
    // The unsigned type matters: a signed char holding 0xCC would be widened to a negative int and
    // print as FFFFFFCC, cut short by the buffer.
    for (unsigned char c : data) {
        std::snprintf(digits, sizeof digits, "%02X ", c);
        text += digits;
    }
    return text;
}

// The payload as a stream, the way NKS_File hands it to a chunk.
MsgPackStream streamOf(const std::string& payload) {
    MsgPackStream stream;
    stream.write(payload.data(), payload.size());
    return stream;
}

// Passes the full payload length as the count, so the whole stream is parsed. Tests that need a
// shorter or longer count call parse() themselves.
bool parsePayload(MsgPackChunk& chunk, const std::string& payload) {
    return chunk.parse(streamOf(payload), payload.size());
}

// Enters below parse(), with the map already unpacked by the library. The handle owns the memory
// that the object points into, so it has to stay alive until parseMap() has returned.
bool parseMapOf(MsgPackChunk& chunk, const std::string& payload) {
    const msgpack::object_handle unpacked = msgpack::unpack(payload.data(), payload.size());
    return chunk.parseMap(unpacked.get());
}

// A map of two entries: "count" = 7, then the given key and value bytes.
std::string withCount(const std::string& entry) {
    // 0x82 opens a map of exactly two entries, so the argument must hold one key and one value.
    // 0xA5 starts a five-byte string. Having count present satisfies the required-key check, which
    // leaves the outcome to the added entry.
    return bytes({0x82, 0xA5}) + "count" + bytes({0x07}) + entry;
}

} // namespace

// The cases sit on both sides of each change of form: 127 fits in one byte while 128 needs CC 80,
// 255 is the last value for CC so 256 becomes CD 01 00, and -32 is the last one-byte negative
// before -33 becomes D0 DF. Strings go from the one-byte header at 31 bytes straight to the
// two-byte length at 32.
TEST(MsgPackChunk, ItemsAreWrittenInTheirByteFormsAndReadBackByTheLibrary) {
    const struct {
        const char* what;
        std::function<void(MsgPackStream&)> write;
        // Only the leading bytes are compared, which spares the long strings from being spelled
        // out; the total size covers the rest. For 65536 characters that is one type byte, four
        // length bytes and the text, 65541 in all.
        std::string head; // the first bytes written
        std::size_t size; // all bytes written
        // Null for a header that announces entries which aren't there, because the library can't
        // unpack an incomplete map or array. An array of 0 is complete by itself and is read back.
        std::function<bool(const msgpack::object&)> readsBack;
    } cases[] = {
        {"int 0", [](auto& s) { packInt(s, 0); }, bytes({0x00}), 1,
         [](auto& o) { return o.template as<int>() == 0; }},
        {"int 127", [](auto& s) { packInt(s, 127); }, bytes({0x7F}), 1,
         [](auto& o) { return o.template as<int>() == 127; }},
        {"int -32", [](auto& s) { packInt(s, -32); }, bytes({0xE0}), 1,
         [](auto& o) { return o.template as<int>() == -32; }},
        {"int 128", [](auto& s) { packInt(s, 128); }, bytes({0xCC, 0x80}), 2,
         [](auto& o) { return o.template as<int>() == 128; }},
        {"int 200", [](auto& s) { packInt(s, 200); }, bytes({0xCC, 0xC8}), 2,
         [](auto& o) { return o.template as<int>() == 200; }},
        {"int 256", [](auto& s) { packInt(s, 256); }, bytes({0xCD, 0x01, 0x00}), 3,
         [](auto& o) { return o.template as<int>() == 256; }},
        {"int 65535", [](auto& s) { packInt(s, 65535); }, bytes({0xCD, 0xFF, 0xFF}), 3,
         [](auto& o) { return o.template as<int>() == 65535; }},
        {"int 70000", [](auto& s) { packInt(s, 70000); }, bytes({0xCE, 0x00, 0x01, 0x11, 0x70}), 5,
         [](auto& o) { return o.template as<int>() == 70000; }},
        {"int -33", [](auto& s) { packInt(s, -33); }, bytes({0xD0, 0xDF}), 2,
         [](auto& o) { return o.template as<int>() == -33; }},
        {"int -100", [](auto& s) { packInt(s, -100); }, bytes({0xD0, 0x9C}), 2,
         [](auto& o) { return o.template as<int>() == -100; }},
        {"int -129", [](auto& s) { packInt(s, -129); }, bytes({0xD1, 0xFF, 0x7F}), 3,
         [](auto& o) { return o.template as<int>() == -129; }},
        {"int -32769", [](auto& s) { packInt(s, -32769); }, bytes({0xD2, 0xFF, 0xFF, 0x7F, 0xFF}), 5,
         [](auto& o) { return o.template as<int>() == -32769; }},
        {"true", [](auto& s) { packBool(s, true); }, bytes({0xC3}), 1,
         [](auto& o) { return o.template as<bool>(); }},
        {"false", [](auto& s) { packBool(s, false); }, bytes({0xC2}), 1,
         [](auto& o) { return !o.template as<bool>(); }},
        {"float 1.5", [](auto& s) { packFloat(s, 1.5f); }, bytes({0xCA, 0x3F, 0xC0, 0x00, 0x00}), 5,
         [](auto& o) { return o.template as<float>() == 1.5f; }},
        {"float -0.1", [](auto& s) { packFloat(s, -0.1f); }, bytes({0xCA, 0xBD, 0xCC, 0xCC, 0xCD}), 5,
         [](auto& o) { return o.template as<float>() == -0.1f; }},
        {"string of 31", [](auto& s) { packString(s, std::string(31, 'x')); }, bytes({0xBF}), 32,
         [](auto& o) { return o.template as<std::string>() == std::string(31, 'x'); }},
        {"string of 32", [](auto& s) { packString(s, std::string(32, 'x')); }, bytes({0xDA, 0x00, 0x20}), 35,
         [](auto& o) { return o.template as<std::string>().size() == 32; }},
        {"string of 40", [](auto& s) { packString(s, std::string(40, 'x')); }, bytes({0xDA, 0x00, 0x28}), 43,
         [](auto& o) { return o.template as<std::string>().size() == 40; }},
        {"string of 65536", [](auto& s) { packString(s, std::string(65536, 'x')); },
         bytes({0xDB, 0x00, 0x01, 0x00, 0x00}), 65541,
         [](auto& o) { return o.template as<std::string>().size() == 65536; }},
        {"map of 15", [](auto& s) { packMapHeader(s, 15); }, bytes({0x8F}), 1, nullptr},
        {"map of 16", [](auto& s) { packMapHeader(s, 16); }, bytes({0xDE, 0x00, 0x10}), 3, nullptr},
        {"map of 65536", [](auto& s) { packMapHeader(s, 65536); }, bytes({0xDF, 0x00, 0x01, 0x00, 0x00}), 5,
         nullptr},
        {"array of 0", [](auto& s) { packArrayHeader(s, 0); }, bytes({0x90}), 1,
         [](auto& o) { return o.type == msgpack::type::ARRAY; }},
        {"array of 16", [](auto& s) { packArrayHeader(s, 16); }, bytes({0xDC, 0x00, 0x10}), 3, nullptr},
        {"array of 70000", [](auto& s) { packArrayHeader(s, 70000); }, bytes({0xDD, 0x00, 0x01, 0x11, 0x70}),
         5, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MsgPackStream stream;
        stream.write("x", 1); // a pack appends to what the stream holds
        c.write(stream);
        // The extra 1 is the "x" already in the stream. A pack that overwrote it, or started again
        // from empty, would give a smaller size.
        ASSERT_EQ(stream.size(), 1 + c.size);
        EXPECT_EQ(hex(stream.bytes.substr(1, c.head.size())), hex(c.head));
        if (c.readsBack) {
            const msgpack::object_handle read = msgpack::unpack(stream.bytes.data() + 1, c.size);
            EXPECT_TRUE(c.readsBack(read.get()));
        }
    }
}

// One chunk is used throughout, so the value stored first acts as a witness: after each refused
// call it must still be the only one and still read "second".
TEST(MsgPackChunk, SettingAKeyTwiceKeepsOneValueAndWrongSettersAddNothing) {
    TestChunk chunk;
    chunk.setStringProperty(&TestProperty::label, "first");
    chunk.setStringProperty(&TestProperty::label, "second");
    ASSERT_EQ(chunk.getValues().size(), 1u);
    EXPECT_EQ(chunk.getValues()[0].stringValue, "second");

    // Wrong types, a null key and a foreign key are all reported through the same exception type,
    // and only the text tells them apart.
    const struct {
        const char* what;
        std::function<void(TestChunk&)> set;
        std::string message;
    } refusals[] = {
        {"int on a string key", [](auto& c) { c.setIntProperty(&TestProperty::label, 1); },
         "Error: setIntValue \"label\" is not a int property "},
        {"bool on an int key", [](auto& c) { c.setBoolProperty(&TestProperty::count, true); },
         "Error: setBoolValue \"count\" is not a bool property "},
        {"float on a bool key", [](auto& c) { c.setFloatProperty(&TestProperty::on, 1.0f); },
         "Error: setFloatValue \"on\" is not a float property "},
        {"string on an array key", [](auto& c) { c.setStringProperty(&TestProperty::list, "x"); },
         "Error: setStringValue \"list\" is not a string property "},
        {"int on a set string key", [](auto& c) { c.setIntProperty(&TestProperty::label, 2); },
         "Error: setIntValue \"label\" is not a int property "},
        {"a null key", [](auto& c) { c.setIntProperty(nullptr, 1); }, "def = NULL"},
        {"a foreign key", [](auto& c) { c.setIntProperty(&foreignKey, 1); }, "def key \"foreign\" not known"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        try {
            refusal.set(chunk);
            ADD_FAILURE() << "no exception";
        } catch (const ValueTypeException& error) {
            EXPECT_STREQ(error.what(), refusal.message.c_str());
        }
        // Runs after the handler, so it also catches a setter that added an entry or changed the
        // old one before throwing. It has to stop the test on failure because the next line
        // indexes the first value.
        ASSERT_EQ(chunk.getValues().size(), 1u);
        EXPECT_EQ(chunk.getValues()[0].stringValue, "second");
    }
}

TEST(MsgPackChunk, ScalarValuesArePackedInDefinitionOrderWhateverTheOrderTheyWereSetIn) {
    TestChunk chunk;
    chunk.setStringProperty(&TestProperty::label, "Pad");
    chunk.setBoolProperty(&TestProperty::on, true);
    chunk.setFloatProperty(&TestProperty::gain, 0.5f);
    chunk.setIntProperty(&TestProperty::count, 200);
    MsgPackStream stream;
    const int32_t size = chunk.pack(stream);
    // The returned size must match the bytes added, which equals the whole stream here because it
    // started empty.
    EXPECT_EQ(size, static_cast<int32_t>(stream.size()));
    // 0x84 is a map of four: the required list key isn't set, and packing neither fails nor writes
    // an entry for it. 200 is packed as CC C8 and 0.5 as CA 3F 00 00 00.
    const std::string expected = bytes({0x84, 0xA5}) + "count" + bytes({0xCC, 0xC8, 0xA4}) + "gain" +
                                 bytes({0xCA, 0x3F, 0x00, 0x00, 0x00, 0xA2}) + "on" + bytes({0xC3, 0xA5}) +
                                 "label" + bytes({0xA3}) + "Pad";
    EXPECT_EQ(hex(stream.bytes), hex(expected));

    // Parsing the bytes and packing them again must give the same bytes, which shows that neither
    // values nor order are lost on the way.
    TestChunk back;
    EXPECT_TRUE(parsePayload(back, stream.bytes));
    MsgPackStream again;
    back.pack(again);
    EXPECT_EQ(hex(again.bytes), hex(expected));
}

TEST(MsgPackChunk, EntriesAreStoredByTypeAndOddOnesSkippedOrLogged) {
    LogCapture log;
    TestChunk chunk;
    // Keys in byte order: count, gain (a double), label (an int: skipped), list, nothing (nil), on, zz.
    const std::string payload =
        bytes({0x87, 0xA5}) + "count" + bytes({0xD0, 0x9C}) + bytes({0xA4}) + "gain" +
        bytes({0xCB, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}) + bytes({0xA5}) + "label" +
        bytes({0x05}) + bytes({0xA4}) + "list" + bytes({0x92, 0x01, 0x02}) + bytes({0xA7}) + "nothing" +
        bytes({0xC0}) + bytes({0xA2}) + "on" + bytes({0xC2}) + bytes({0xA2}) + "zz" + bytes({0xA1}) + "z";
    // Unknown keys and values of a wrong type don't fail the parse; it returns true as long as the
    // required scalar arrived.
    EXPECT_TRUE(parsePayload(chunk, payload));
    EXPECT_EQ(chunk.findValue(&TestProperty::count)->intValue, -100);
    // Exact comparison is right here: the double nearest to 0.1, narrowed to float, is the same
    // value as 0.1f.
    EXPECT_EQ(chunk.findValue(&TestProperty::gain)->floatValue, 0.1f) << "the double arrives as a float";
    EXPECT_EQ(chunk.findValue(&TestProperty::label), nullptr) << "a value of another type is skipped";
    ASSERT_NE(chunk.findValue(&TestProperty::on), nullptr);
    EXPECT_FALSE(chunk.findValue(&TestProperty::on)->boolValue);
    EXPECT_EQ(chunk.arrays, std::vector<std::string>{"list:2"});
    EXPECT_TRUE(log.contains("Error! MsgPackChunk::parseMap couldn't find definition for key \"nothing\""));
    EXPECT_TRUE(log.contains("Error! MsgPackChunk::parseMap couldn't find definition for key \"zz\""));
    // A known key with a value of another type is dropped without a log line, unlike an unknown
    // key or a nil value.
    EXPECT_FALSE(log.contains("label"));
}

// Strings of 32 to 255 bytes come from other writers with the one-byte length header 0xD9; this writer
// still packs them with the two-byte header 0xDA, which older readers know.
TEST(MsgPackChunk, OneByteLengthStringsAreReadButNeverWritten) {
    const std::string label(200, 'l');
    TestChunk chunk;
    // In this form the byte after 0xD9 is the whole length, so 200 is written as one byte; the
    // packer below writes the same length as 00 C8.
    EXPECT_TRUE(parsePayload(chunk, withCount(bytes({0xA5}) + "label" + bytes({0xD9, 200}) + label)));
    ASSERT_NE(chunk.findValue(&TestProperty::label), nullptr);
    EXPECT_EQ(chunk.findValue(&TestProperty::label)->stringValue, label);
    MsgPackStream written;
    packString(written, label);
    EXPECT_EQ(hex(written.bytes.substr(0, 3)), hex(bytes({0xDA, 0x00, 0xC8})));
}

TEST(MsgPackChunk, NilValuesAreLoggedAndNestedMapsEndTheParse) {
    LogCapture log;
    TestChunk chunk;
    EXPECT_TRUE(parseMapOf(chunk, withCount(bytes({0xA5}) + "label" + bytes({0xC0}))));
    EXPECT_TRUE(log.contains("can't find property with matching type for name label"));

    TestChunk nested;
    // "count" sorts before "label", which holds a map; "on" after it is never reached.
    const std::string payload = bytes({0x83, 0xA5}) + "count" + bytes({0x07, 0xA5}) + "label" +
                                bytes({0x81, 0xA1}) + "a" + bytes({0x01, 0xA2}) + "on" + bytes({0xC3});
    EXPECT_FALSE(parseMapOf(nested, payload));
    EXPECT_TRUE(log.contains("Error! no subchunk defined for key label"));
    // Entries stored before the parse stopped stay in the chunk. A false result therefore means
    // partly filled, not unchanged.
    EXPECT_NE(nested.findValue(&TestProperty::count), nullptr);
    EXPECT_EQ(nested.findValue(&TestProperty::on), nullptr);
}

TEST(MsgPackChunk, AMissingRequiredScalarFailsValidationByName) {
    LogCapture log;
    TestChunk chunk;
    try {
        // The map itself is well formed, so its unknown key is logged first and the exception
        // comes from the required-key check that follows.
        parsePayload(chunk, bytes({0x81, 0xA5}) + "other" + bytes({0x01}));
        ADD_FAILURE() << "no exception";
    } catch (const ValueNotSetException& error) {
        EXPECT_STREQ(error.what(), "Error! doValidateState missing required property \"count\"\n\n");
    }
    EXPECT_TRUE(log.contains("couldn't find definition for key \"other\""));
    // The chunk stays usable after the exception: supplying the missing value is enough for the
    // same check to pass.
    chunk.setIntProperty(&TestProperty::count, 1);
    EXPECT_TRUE(chunk.doValidateState()) << "the required array key is not checked here";
}

TEST(MsgPackChunk, BrokenPayloadsThrowTheLibrarysExceptions) {
    // Truncated input and values of the wrong type both end in type_error, while type bytes the
    // parser refuses and excessive nesting end in unpack_error. The headers claiming 0xFFFFFFFF
    // entries have a single byte behind them, and the integer above 32 bits is 4294967296, one
    // more than an unsigned 32-bit value holds.
    enum Outcome { TypeError, ParseError };
    const struct {
        const char* what;
        std::string payload;
        Outcome outcome;
    } cases[] = {
        {"no bytes", "", TypeError},
        {"a map cut short", withCount(bytes({0xA2}) + "on"), TypeError},
        {"a string where the map belongs", bytes({0xA1}) + "x", TypeError},
        {"an integer key", bytes({0x81, 0x01, 0x02}), TypeError},
        {"an integer above 32 bits", bytes({0x81, 0xA5}) + "count" + bytes({0xCF, 0, 0, 0, 1, 0, 0, 0, 0}),
         TypeError},
        {"an array header claiming 4 billion entries", bytes({0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
         TypeError},
        {"a map header claiming 4 billion entries", bytes({0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), TypeError},
        {"a string header claiming 4 GiB", bytes({0x81, 0xDB, 0xFF, 0xFF, 0xFF, 0xFF}), TypeError},
        {"type byte 0xC1", withCount(bytes({0xA1, 'x', 0xC1})), ParseError},
        {"a bin value (0xC4)", withCount(bytes({0xA1, 'x', 0xC4, 0x01, 0x00})), ParseError},
        {"an ext value (0xC7)", withCount(bytes({0xA1, 'x', 0xC7, 0x01, 0x01, 0x00})), ParseError},
        {"a fixext value (0xD4)", withCount(bytes({0xA1, 'x', 0xD4, 0x01, 0x00})), ParseError},
        {"a one-byte-length string (0xD9) cut short", withCount(bytes({0xA1, 'x', 0xD9, 0x05, 'y'})),
         TypeError},
        {"arrays nested a thousand deep",
         bytes({0x81, 0xA1, 'x'}) + std::string(1000, '\x91') + bytes({0x01}), ParseError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestChunk chunk;
        if (c.outcome == TypeError) {
            // EXPECT_THROW also accepts classes derived from the named one, so the library may
            // throw a more specific error without failing the case.
            EXPECT_THROW(parsePayload(chunk, c.payload), msgpack::type_error);
        } else {
            EXPECT_THROW(parsePayload(chunk, c.payload), msgpack::unpack_error);
        }
    }
}

TEST(MsgPackChunk, ParseReadsOnlyTheGivenCountOfTheStreamsBytes) {
    const std::string payload = withCount(bytes({0xA2}) + "on" + bytes({0xC3}));
    TestChunk whole;
    EXPECT_TRUE(whole.parse(streamOf(payload + "trailing bytes"), payload.size()));
    EXPECT_NE(whole.findValue(&TestProperty::on), nullptr);
    TestChunk cut;
    // One byte less cuts off the C3, leaving the key "on" without its value, although the stream
    // still holds that byte. The count and not the stream's length decides where reading ends.
    EXPECT_THROW(cut.parse(streamOf(payload), payload.size() - 1), msgpack::type_error);
    TestChunk beyond;
    EXPECT_TRUE(beyond.parse(streamOf(payload), payload.size() + 100))
        << "the count is limited to the stream";
}
