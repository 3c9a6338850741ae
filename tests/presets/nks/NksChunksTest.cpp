/*
 * Exercises the NKS chunks in both directions, as MessagePack bytes and as objects, together with
 * the checks that stop a bad chunk. Packing tests fill a chunk, pack it, unpack the bytes again
 * and turn them into one line of text, so that key order, nesting and omitted keys are compared at
 * once. Parsing tests write the bytes by hand through parseInto, which lets them produce input
 * that the chunks would not write themselves. Controller pages come from such bytes or from layout
 * pages, and slot limits, default names and section rules are checked on both paths.
 */
#include "presets/nks/NksChunks.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_Types.h"
#include "presets/nks/AM_ControllerLayout.h"
#include "support/LogCapture.h"

namespace {

using Slot = ParameterAssignmetChunkProperty;
using Sound = SoundInfoChunkProperty;

// The keys of a packed or parsed map in their order, with the values as text ("[a,b]" for arrays).
std::string describe(const msgpack::object& object) {
    // Recursion handles the nesting: a map with the key types holding [["Delay","Tape"],["EQ"]]
    // becomes {types=[[Delay,Tape],[EQ]]}. Strings carry no quotes, so the text cannot tell the
    // string "1" from the number 1.
    switch (object.type) {
    case msgpack::type::MAP: {
        std::string text = "{";
        for (uint32_t i = 0; i < object.via.map.size; ++i)
            text += (i ? " " : "") + describe(object.via.map.ptr[i].key) + "=" +
                    describe(object.via.map.ptr[i].val);
        return text + "}";
    }
    case msgpack::type::ARRAY: {
        std::string text = "[";
        for (uint32_t i = 0; i < object.via.array.size; ++i)
            text += (i ? "," : "") + describe(object.via.array.ptr[i]);
        return text + "]";
    }
    case msgpack::type::STR:
        return object.as<std::string>();
    case msgpack::type::BOOLEAN:
        return object.as<bool>() ? "true" : "false";
    default:
        // Whatever is left is read as an integer. For a float or nil, as<int64_t>() throws
        // msgpack::type_error, so an unexpected kind of value ends the test instead of being
        // printed wrongly.
        return std::to_string(object.as<int64_t>());
    }
}

std::string packed(MsgPackChunk& chunk) {
    MsgPackStream stream;
    // The stream starts empty, so the size that pack returns has to equal the number of bytes in
    // it.
    const int32_t size = chunk.pack(stream);
    EXPECT_EQ(size, static_cast<int32_t>(stream.size()));
    // The handle returned by unpack owns the memory behind the object and lives until the end of
    // this statement. describe therefore has to finish inside it and hand back a string of its
    // own.
    return describe(msgpack::unpack(stream.bytes.data(), stream.size()).get());
}

// Parses the message-pack form of `json`-like content built by the caller's packer.
template <class Chunk> bool parseInto(Chunk& chunk, const std::function<void(MsgPackStream&)>& write) {
    // The result is parse's own verdict, and exceptions from parse pass straight through; the
    // tests for refused input depend on that.
    MsgPackStream stream;
    write(stream);
    return chunk.parse(stream, stream.size());
}

// The published index given here is what a controller slot later shows as its id: parameter(11)
// turns up as id=11 in the packed page.
ParamInfo parameter(int32_t published) {
    ParamInfo info("Knob", "Knob", ParamKind::Continuous, 0, 1, 0);
    info.publishedIndex = published;
    return info;
}

// A controller slot map: {"name": name} with a section when given.
void slotMap(MsgPackStream& s, const std::string& name, const std::string& section = "") {
    // A MessagePack map states its number of pairs before the first one, so the section has to be
    // decided on here. A header of 2 followed by one pair would make the reader take the next item
    // in the stream as a key.
    packMapHeader(s, section.empty() ? 1 : 2);
    packString(s, "name");
    packString(s, name);
    if (section.empty()) return;
    packString(s, "section");
    packString(s, section);
}

} // namespace

TEST(NksChunks, SoundInfoPacksItsRequiredKeysAndTheBankChainInOrder) {
    // The setters run in a different order from the expected keys, which shows that the order
    // belongs to the chunk and not to the calls. Keys without a value are left out altogether.
    NKS_Data data;
    data.addBankChainEntry("A");
    data.setSoundInfoString(&Sound::deviceType, "FX");
    data.setSoundInfoString(&Sound::vendor, "zivo");
    data.setSoundInfoString(&Sound::name, "Pad");
    EXPECT_EQ(packed(data.soundInfo), "{name=Pad vendor=zivo deviceType=FX bankchain=[A]}");

    // A type without a subtype becomes an array of one element, [EQ], not a pair with an empty
    // string. The chunk has been packed once already and must still accept additions.
    data.addType("Delay", "Tape");
    data.addType("EQ");
    data.addMode("Warm");
    data.setSoundInfoString(&Sound::author, "me");
    EXPECT_EQ(packed(data.soundInfo), "{author=me name=Pad vendor=zivo deviceType=FX bankchain=[A] "
                                      "types=[[Delay,Tape],[EQ]] modes=[Warm]}");
}

TEST(NksChunks, SoundInfoRefusesToPackWithoutItsRequiredValues) {
    const struct {
        const char* what;
        std::function<void(NKS_Data&)> spoil;
        std::string message;
    } cases[] = {
        {"no vendor",
         [](NKS_Data& d) {
             // The fresh chunk also lacks the device type and the bank chain. Since the whole
             // message is compared, the vendor must be the one property that is reported.
             d.soundInfo = SoundInfoChunk();
             d.setSoundInfoString(&Sound::name, "n");
         },
         "Error! doValidateState missing required property \"vendor\"\n\n"},
        {"no bank chain", [](NKS_Data& d) { d.soundInfo.bankChain.clear(); },
         "bankChain has to have at least one entry\n"},
        {"an empty first bank",
         [](NKS_Data& d) {
             // The chain has two entries, yet the empty first one makes it count as missing;
             // checking the size alone would let this through.
             d.soundInfo.bankChain = {"", "B"};
         },
         "bankChain has to have at least one entry\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NKS_Data data;
        data.setSoundInfoString(&Sound::name, "n");
        data.setSoundInfoString(&Sound::vendor, "v");
        data.setSoundInfoString(&Sound::deviceType, "FX");
        data.addBankChainEntry("A");
        c.spoil(data);
        MsgPackStream stream;
        try {
            data.soundInfo.pack(stream);
            // The message is compared in the handler, so a pack that returned normally would pass
            // unnoticed without this line.
            ADD_FAILURE() << "no exception";
        } catch (const ValueNotSetException& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(NksChunks, TheBankChainHoldsAtMostThreeEntries) {
    NKS_Data data;
    // The fourth entry is dropped without an exception, in contrast to setBankChainEntry, which
    // throws for an index past the limit.
    for (const char* entry : {"A", "B", "C", "D"})
        data.addBankChainEntry(entry);
    EXPECT_EQ(data.soundInfo.bankChain, (std::vector<std::string>{"A", "B", "C"}));

    NKS_Data other;
    other.setBankChainEntry("A", 0);
    other.setBankChainEntry("x", 1);
    EXPECT_EQ(other.soundInfo.bankChain, (std::vector<std::string>{"A", "x"}))
        << "index 1 of a chain of one appends";
    // Index 0 overwrites "A", while index 2 equals the current length of two and so appends.
    other.setBankChainEntry("y", 0);
    other.setBankChainEntry("z", 2);
    EXPECT_EQ(other.soundInfo.bankChain, (std::vector<std::string>{"y", "x", "z"}));
    // The limit is the fixed maximum index 2, and a negative index is refused as well. The size
    // check at the end makes sure that none of these calls left "bad" behind as an additional
    // entry.
    for (const int32_t index : {3, 100, -1}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(other.setBankChainEntry("bad", index), IndexOutOfBoundsException);
    }
    try {
        other.setBankChainEntry("bad", 3);
    } catch (const IndexOutOfBoundsException& error) {
        EXPECT_STREQ(error.what(), "max index is 2");
    }
    EXPECT_EQ(other.soundInfo.bankChain.size(), 3u);
}

TEST(NksChunks, SoundInfoReadsItsArraysAndRefusesElementsOfOtherTypes) {
    LogCapture log;
    SoundInfoChunk info;
    // Writes the header and the four pairs a valid chunk needs, using each key as its own value.
    // The header already counts extra more pairs, so the caller must write exactly that many
    // afterwards.
    const auto base = [](MsgPackStream& s, std::size_t extra) {
        packMapHeader(s, 4 + extra);
        for (const char* key : {"name", "vendor", "deviceType"}) {
            packString(s, key);
            packString(s, key);
        }
        packString(s, "bankchain");
        packArrayHeader(s, 4);
        for (const char* bank : {"A", "B", "C", "D"})
            packString(s, bank);
    };
    EXPECT_TRUE(parseInto(info, [&](MsgPackStream& s) {
        base(s, 3);
        packString(s, "types");
        packArrayHeader(s, 2);
        // A type holds at most a type and a subtype: of these three strings the first two are
        // kept.
        packArrayHeader(s, 3);
        for (const char* type : {"Delay", "Tape", "dropped"})
            packString(s, type);
        packArrayHeader(s, 1);
        packString(s, "EQ");
        packString(s, "modes");
        packArrayHeader(s, 1);
        packString(s, "Warm");
        // An array under a key that is not meant to hold one is logged and passed over; the parse
        // still returns true, unlike the wrong element types below.
        packString(s, "comment");
        packArrayHeader(s, 0);
    }));
    EXPECT_EQ(info.types, (std::vector<std::vector<std::string>>{{"Delay", "Tape"}, {"EQ"}}));
    EXPECT_EQ(info.modes, std::vector<std::string>{"Warm"});
    EXPECT_EQ(info.bankChain.size(), 4u) << "a file's chain is kept as it stands";
    EXPECT_TRUE(log.contains("Error: unexpected array, key comment"));

    const struct {
        const char* what;
        std::function<void(MsgPackStream&)> write;
    } refused[] = {
        {"a number in the modes",
         [](MsgPackStream& s) {
             packString(s, "modes");
             packArrayHeader(s, 1);
             packInt(s, 1);
         }},
        {"a string among the types",
         [](MsgPackStream& s) {
             packString(s, "types");
             packArrayHeader(s, 1);
             packString(s, "EQ");
         }},
        {"a bool in a type",
         [](MsgPackStream& s) {
             packString(s, "types");
             packArrayHeader(s, 1);
             packArrayHeader(s, 1);
             packBool(s, true);
         }},
    };
    // Here the pair itself has the right key and an array as its value, and the mistake sits one
    // or two levels deeper. It has to surface as an exception from parse, not as a false result.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        SoundInfoChunk chunk;
        EXPECT_THROW(parseInto(chunk,
                               [&](MsgPackStream& s) {
                                   base(s, 1);
                                   c.write(s);
                               }),
                     msgpack::type_error);
    }
}

TEST(NksChunks, ControllerPagesReadFromAFileKeepEightSlotsAndNameTheUnnamed) {
    ControllerAssignmentChunk chunk;
    // GCC 12 at -O3 reports "k" + std::to_string(i) below (std::string's operator+ inlined into the packer)
    // as an overlapping or oversized copy (-Wrestrict, -Wstringop-overflow): known false positives of that
    // compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    EXPECT_TRUE(parseInto(chunk, [](MsgPackStream& s) {
        packMapHeader(s, 1);
        packString(s, "ni8");
        packArrayHeader(s, 2);
        // Ten slots arrive and eight are kept, so k7 is the last survivor and k8 and k9 vanish
        // without failing the parse.
        packArrayHeader(s, 10);
        for (int i = 0; i < 10; ++i)
            slotMap(s, "k" + std::to_string(i));
        // The first slot of this page has an id but no name, and reading fills in "unassigned".
        // The page is not padded to eight slots, so packing gives back two.
        packArrayHeader(s, 2);
        packMapHeader(s, 1);
        packString(s, "id");
        packInt(s, 4);
        slotMap(s, "b", "Main");
    }));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    ASSERT_EQ(chunk.pages.size(), 2u);
    EXPECT_EQ(chunk.pages[0].size(), 8u);
    EXPECT_EQ(chunk.getParameterAssignment(0, 7)->findValue(&Slot::name)->stringValue, "k7");
    EXPECT_EQ(chunk.getParameterAssignment(1, 0)->findValue(&Slot::name)->stringValue, "unassigned");
    EXPECT_EQ(chunk.getParameterAssignment(1, 0)->findValue(&Slot::id)->intValue, 4);
    EXPECT_EQ(packed(chunk), "{ni8=[[{name=k0},{name=k1},{name=k2},{name=k3},{name=k4},{name=k5},{name=k6},"
                             "{name=k7}],[{id=4 name=unassigned},{name=b section=Main}]]}")
        << "a short page is written with its real length";
}

TEST(NksChunks, SlotIndicesOutsideThePagesThrow) {
    LogCapture log;
    ControllerAssignmentChunk chunk;
    chunk.pages.emplace_back(3);
    // Two limits apply. Slot 8 breaks the fixed limit of eight and is reported against it,
    // although this page holds three slots; slots 3 and -1 are reported against the real length of
    // the page. The page index is checked too, with 1 already outside a chunk of one page.
    const struct {
        unsigned page;
        int32_t slot;
        const char* message;
    } cases[] = {
        {1, 0, "Error: index 1 out of bounds, only 1 pages exist"},
        {0, 8, "Error: index 8 out of bounds, only 8 params exist"},
        {0, 3, "Error: index 3 out of bounds, only 3 params exist"},
        {0, -1, "Error: index -1 out of bounds, only 3 params exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            chunk.getParameterAssignment(c.page, c.slot);
            ADD_FAILURE() << "no exception";
        } catch (const IndexOutOfBoundsException& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_TRUE(log.contains("Too many param on page 0, param 8"));
    EXPECT_NE(chunk.getParameterAssignment(0, 2), nullptr);
}

TEST(NksChunks, ControllerValidationWantsPagesNamesAndNoRepeatedNeighbourSections) {
    const struct {
        const char* what;
        std::function<void(MsgPackStream&)> write;
        std::string message; // empty: valid
    } cases[] = {
        {"no ni8", [](MsgPackStream& s) { packMapHeader(s, 0); }, "no pages!"},
        {"ni8 holding a map, which ends the parse",
         [](MsgPackStream& s) {
             // A map in place of the page array does not throw msgpack::type_error. It leaves the
             // chunk without pages, so the result is the same as for a missing ni8 key.
             packMapHeader(s, 1);
             packString(s, "ni8");
             packMapHeader(s, 0);
         },
         "no pages!"},
        {"Main twice, apart by slots without a section",
         [](MsgPackStream& s) {
             // Slots without a section do not separate anything: the comparison remembers the last
             // section named, so "Main", none, none, "Main" counts as two neighbours of one name.
             packMapHeader(s, 1);
             packString(s, "ni8");
             packArrayHeader(s, 1);
             packArrayHeader(s, 4);
             slotMap(s, "a", "Main");
             slotMap(s, "b");
             slotMap(s, "c");
             slotMap(s, "d", "Main");
         },
         "Two controllers with same section name \"Main\" next to each other, on the same page. NI really "
         "doesn't like that.. Death by snu snu!!"},
        {"Main on two pages",
         [](MsgPackStream& s) {
             // The remembered section does not carry over from one page to the next, so "Main" may
             // open both.
             packMapHeader(s, 1);
             packString(s, "ni8");
             packArrayHeader(s, 2);
             packArrayHeader(s, 1);
             slotMap(s, "a", "Main");
             packArrayHeader(s, 2);
             slotMap(s, "b", "Main");
             slotMap(s, "c", "Other");
         },
         ""},
        {"Main, Other, Main",
         [](MsgPackStream& s) {
             packMapHeader(s, 1);
             packString(s, "ni8");
             packArrayHeader(s, 1);
             packArrayHeader(s, 3);
             slotMap(s, "a", "Main");
             slotMap(s, "b", "Other");
             slotMap(s, "c", "Main");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerAssignmentChunk chunk;
        // One body serves valid and invalid rows. Validation runs inside parse, so a bad chunk
        // lands in the handler; a row that expects a message but does not throw fails on the
        // comparison with the empty string.
        try {
            EXPECT_TRUE(parseInto(chunk, c.write));
            EXPECT_EQ(c.message, "");
        } catch (const AM_Exception& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(NksChunks, ControllerPagesReadFromAFileRefuseMembersOfOtherTypes) {
    const struct {
        const char* what;
        std::function<void(MsgPackStream&)> write;
    } cases[] = {
        {"a page that is a string",
         [](MsgPackStream& s) {
             packArrayHeader(s, 1);
             packString(s, "page");
         }},
        {"a slot that is an array",
         [](MsgPackStream& s) {
             packArrayHeader(s, 1);
             packArrayHeader(s, 1);
             packArrayHeader(s, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerAssignmentChunk chunk;
        // The wrong type sits inside the page array here, and that throws, whereas a wrong type
        // directly under ni8 ends in "no pages!" in the test above.
        const auto write = [&](MsgPackStream& s) {
            packMapHeader(s, 1);
            packString(s, "ni8");
            c.write(s);
        };
        EXPECT_THROW(parseInto(chunk, write), msgpack::type_error);
    }
}

TEST(NksChunks, LayoutPagesBecomePagesOfEightSlots) {
    LogCapture log;
    const ParamInfo a = parameter(11), b = parameter(12), c = parameter(13);
    AM_ControllerLayoutPage main("Main", 8);
    AM_ControllerLayoutPageSection delay("Delay");
    delay.parameters = {{"Time", &a}, {"Regen", &b}, {"Mix", &c}};
    main.addSection(delay);
    AM_ControllerLayoutPage second("Second", 8);
    AM_ControllerLayoutPageSection empty("Empty");
    // A control with a null parameter still takes up a slot. It is packed as "unset" without an
    // id, which differs from the "unassigned" of the slots that pad a page.
    empty.parameters = {{"", nullptr}};
    AM_ControllerLayoutPageSection late("Late");
    // The section name moves on to the first slot that has a parameter: slot 0 of this section
    // stays unnamed and "Time" carries "Late". "Empty" has no such slot, so its name does not
    // appear in the packed text.
    late.parameters = {{"", nullptr}, {"Time", &a}, {"Mix", &c}};
    second.addSection(empty);
    second.addSection(late);

    ControllerAssignmentChunk chunk({main, second});
    EXPECT_EQ(packed(chunk),
              "{ni8=[[{id=11 name=Time section=Delay autoname=false vflag=false},"
              "{id=12 name=Regen autoname=false vflag=false},{id=13 name=Mix autoname=false vflag=false},"
              "{name=unassigned},{name=unassigned},{name=unassigned},{name=unassigned},{name=unassigned}],"
              "[{name=unset autoname=false vflag=false},{name=unset autoname=false vflag=false},"
              "{id=11 name=Time section=Late autoname=false vflag=false},{id=13 name=Mix autoname=false "
              "vflag=false},"
              "{name=unassigned},{name=unassigned},{name=unassigned},{name=unassigned}]]}");
    EXPECT_TRUE(log.contains("added Time to section Delay on page Main"));
    EXPECT_TRUE(log.contains("added empty controller slot section Empty on page Second"));

    // Building from an empty list succeeds; the absence of pages is noticed when the chunk is
    // packed.
    ControllerAssignmentChunk none(std::vector<AM_ControllerLayoutPage>{});
    MsgPackStream stream;
    EXPECT_THROW(none.pack(stream), ValueNotSetException);
}

TEST(NksChunks, ANinthControlOnAPageIsRefused) {
    LogCapture log;
    const ParamInfo knob = parameter(1);
    AM_ControllerLayoutPage page("Full", 8);
    AM_ControllerLayoutPageSection six("Six"), three("Three");
    six.parameters.assign(6, {"k", &knob});
    three.parameters.assign(3, {"k", &knob});
    page.addSection(six);
    // Six and three controls make nine. addSection merely logs the excess and keeps the controls,
    // so the refusal comes when the chunk is built and the ninth control asks for slot index 8.
    page.addSection(three);
    EXPECT_TRUE(log.contains("Count=9, Max=8"));
    try {
        ControllerAssignmentChunk chunk({page});
        ADD_FAILURE() << "no exception";
    } catch (const IndexOutOfBoundsException& error) {
        EXPECT_STREQ(error.what(), "Error: index 8 out of bounds, only 8 params exist");
    }
    EXPECT_TRUE(log.contains("Too many param on page 0, param 8"));
}

TEST(NksChunks, TwoNeighbouringSectionsOfOneNameBuildButDoNotPack) {
    const ParamInfo knob = parameter(1);
    AM_ControllerLayoutPage page("Page", 8);
    AM_ControllerLayoutPageSection first("Same"), second("Same");
    first.parameters = {{"a", &knob}};
    second.parameters = {{"b", &knob}};
    page.addSection(first);
    page.addSection(second);
    // The constructor accepts the two sections; the rule about neighbouring names is applied in
    // pack. Code that builds a chunk from a layout therefore learns of the clash no earlier than
    // that.
    ControllerAssignmentChunk chunk({page});
    MsgPackStream stream;
    EXPECT_THROW(chunk.pack(stream), NotStandardConformException);
}

TEST(NksChunks, ThePluginInfoIsValidOnlyWithItsId) {
    PluginInfoChunk info;
    // A default chunk has no id and is invalid, and setting this one property is enough to make it
    // valid. It is packed as a plain integer.
    EXPECT_FALSE(info.doValidateState());
    info.setIntProperty(&PluginInfoChunkProperty::vstMagic, 0x516D766B);
    EXPECT_TRUE(info.doValidateState());
    EXPECT_EQ(packed(info), "{VST.magic=" + std::to_string(0x516D766B) + "}");
}
