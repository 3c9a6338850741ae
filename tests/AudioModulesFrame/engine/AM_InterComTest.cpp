/*
 * Checks the message bus between the engine and the editor in both directions. Messages for the
 * editor are posted into a queue of limited size and wait until a poll hands them out in order;
 * messages from the editor go through the parameter iMSG and reach the named receivers before the
 * call returns. Both use one text form, with escapes marking addressees, message and data. The
 * engine has its bus object only after engageWith, so nearly all tests call that first.
 */
#include "AudioModulesFrame/engine/AM_InterCom.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "support/LogCapture.h"
#include "support/TestAudioMan.h"

namespace {

// Writes the parts as one string, so that a single comparison covers them all: the addressees A
// and B with message M and data d give "A,B#M+d". A missing part leaves its separator in place, as
// in "#+plain text".
std::string joined(const AM_InterComParts& parts) {
    std::string text;
    for (int32_t i = 0; i < parts.numAddressees; ++i)
        text += std::string(i > 0 ? "," : "") + parts.addressees[i];
    return text + "#" + parts.message + "+" + parts.data;
}

// Turns each message into a string of its own while the receiver runs, so the result does not
// depend on how long the parts stay valid. Polling empties the queue.
std::vector<std::string> pollAll(AM_AudioMan& engine) {
    std::vector<std::string> texts;
    pollInterComMessages(engine, [&](const AM_InterComParts& parts) { texts.push_back(joined(parts)); });
    return texts;
}

// The search resumes one character after the last hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(InterCom, TextsAreFormattedAndSplitIntoTheirParts) {
    char text[AM_InterComObject::kSlotSize];
    formatInterComText(text, sizeof text, "ViewMan,Preferences", "COM_LATENCY_EMERGENCY", "reset");
    EXPECT_STREQ(text, "\\@ViewMan,Preferences\\#COM_LATENCY_EMERGENCY\\+reset");

    const std::string longName(40, 'n');
    // The splitter never fails: names that are too long are cut, addressees beyond the eighth are
    // dropped, and characters outside a marked part end up in the data. Only the three part
    // escapes are consumed; a backslash before another character stays in the data as it is.
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"all parts", text, "ViewMan,Preferences#COM_LATENCY_EMERGENCY+reset"},
        {"no escapes: all data", "plain text", "#+plain text"},
        {"other escapes are kept", "\\@A\\#M\\+x\\ny\\\\", "A#M+x\\ny\\\\"},
        {"names cut to 31", "\\@" + longName + "\\#" + longName + "\\+d",
         std::string(31, 'n') + "#" + std::string(31, 'n') + "+d"},
        {"at most 8 addressees", "\\@1,2,3,4,5,6,7,8,9,10\\#M\\+", "1,2,3,4,5,6,7,8#M+"},
        {"text before the address part is data", "lead\\@A\\#M", "A#M+lead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AM_InterComParts parts;
        splitInterComText(c.text.c_str(), c.text.size(), parts);
        EXPECT_EQ(joined(parts), c.expected);
    }
    AM_InterComParts cut;
    // The first 9 characters are \@A\#Mess, so the message ends in the middle of its word and the
    // data stays empty.
    splitInterComText("\\@A\\#Message\\+data", 9, cut);
    EXPECT_EQ(joined(cut), "A#Mess+") << "only maxLength characters are read";
}

// A full queue gives up its oldest message for the new one, and sendMessage still returns true. Of
// the messages 0 to 69, the last seven each push one out and log it, so 0 to 6 are lost and the
// poll starts at 7.
TEST(InterCom, SeventyMessagesLeaveTheNewestSixtyThreeWaiting) {
    LogCapture log;
    TestAudioMan engine;
    engine.engageWith({});
    AM_InterComObject& interCom = *engine.getInterCom();
    for (int32_t i = 0; i < 70; ++i)
        EXPECT_TRUE(interCom.sendMessage("ViewMan", "MSG", std::to_string(i).c_str()));
    EXPECT_EQ(interCom.getQueuedCount(), 63);
    EXPECT_EQ(occurrences(log.text(), "Too many messages queued"), 7u);
    // The number of waiting messages can also be read as a parameter, which has to agree with
    // getQueuedCount().
    const int32_t queued = engine.getParameterIndex("iCom", "MSGqd");
    EXPECT_EQ(engine.getParameterValue(queued, false), 63.0f);

    const std::vector<std::string> texts = pollAll(engine);
    ASSERT_EQ(texts.size(), 63u);
    EXPECT_EQ(texts.front(), "ViewMan#MSG+7");
    EXPECT_EQ(texts.back(), "ViewMan#MSG+69");
    EXPECT_EQ(interCom.getQueuedCount(), 0);
    EXPECT_TRUE(pollAll(engine).empty());
}

TEST(InterCom, MessagesPostedBeforeThePollWaitAndComeOutInOrder) {
    TestAudioMan engine;
    engine.engageWith({});
    engine.messageToInterCom("ViewMan", "COM_AUDIO_PREF_STATE_REPORT", "key:value");
    engine.messageToInterCom("ViewMan", "SECOND", "");
    EXPECT_EQ(pollAll(engine),
              (std::vector<std::string>{"ViewMan#COM_AUDIO_PREF_STATE_REPORT+key:value", "ViewMan#SECOND+"}));
}

TEST(InterCom, WithoutInterComObjectAMessageIsLoggedAndDropped) {
    LogCapture log;
    // Without engageWith the engine has no bus object, so the call has to return without using
    // one.
    TestAudioMan engine;
    engine.messageToInterCom("ViewMan", "X", "");
    EXPECT_TRUE(log.contains("AM_AudioMan::messageToInterCom can't send InterCom is NULL"));
}

TEST(InterCom, DeliveryReachesClassesModulesAndPreferences) {
    LogCapture log;
    TestAudioMan engine;
    // The part of the name before the colon is the address, "Delay". The recorder writes the full
    // name, a colon and the message, hence "Delay: Delay:SET+x" below.
    auto* delay = new RecordingModule(&engine, "Delay: Delay");
    auto* other = new RecordingModule(&engine, "Other: Other");
    engine.engageWith({delay, other});

    sendInterComMessage(engine, "AudioMan", "HELLO", "1");
    EXPECT_EQ(engine.coms, std::vector<std::string>{"AudioMan:HELLO+1"});
    EXPECT_TRUE(delay->coms.empty()) << "modules are not of the class AudioMan";

    engine.coms.clear();
    sendInterComMessage(engine, "Delay,Preferences", "SET", "x");
    EXPECT_EQ(delay->coms, std::vector<std::string>{"Delay: Delay:SET+x"});
    EXPECT_EQ(engine.coms, std::vector<std::string>{"Preferences:SET+x"});
    EXPECT_TRUE(other->coms.empty());

    delay->coms.clear();
    engine.coms.clear();
    // The class name AudioObject addresses every engaged module at once, while the engine's own
    // receivers, AudioMan and Preferences, get nothing.
    sendInterComMessage(engine, "AudioObject", "ALL", "");
    EXPECT_EQ(delay->coms, std::vector<std::string>{"Delay: Delay:ALL+"});
    EXPECT_EQ(other->coms, std::vector<std::string>{"Other: Other:ALL+"});
    EXPECT_TRUE(engine.coms.empty());

    delay->coms.clear();
    const int32_t in = engine.getParameterIndex("iCom", "iMSG");
    // The length includes the terminating zero: 10 characters and 1.
    engine.setParameterValueComplex(in, "no escapes", 11);
    EXPECT_TRUE(delay->coms.empty() && engine.coms.empty()) << "no addressee, nobody";

    sendInterComMessage(engine, "Nobody,Delay", "M", "d");
    EXPECT_TRUE(
        log.contains("AM_InterComObject::setParameterComplex addressee not found for name: \"Nobody\""));
    EXPECT_EQ(delay->coms, std::vector<std::string>{"Delay: Delay:M+d"}) << "the others still receive it";
    // The current message is set only during a delivery and must be cleared afterwards, also when
    // an addressee was not found.
    EXPECT_EQ(engine.getInterCom()->getCurrentMessage(), nullptr);
}

// The editor's messages are delivered at once, so they are not bound by the queue's slots: a pasted text
// of 959 characters arrives whole; one longer than the message buffer is refused, never cut unnoticed.
TEST(InterCom, AMessageFromTheEditorArrivesWholeUpToItsBuffer) {
    TestAudioMan engine;
    auto* delay = new RecordingModule(&engine, "Delay: Delay");
    engine.engageWith({delay});
    const std::string pasted(959, 'p');
    sendInterComMessage(engine, "Delay", "STRING_FROM_CLIPBOARD_PASTED", pasted.c_str());
    EXPECT_EQ(delay->coms, std::vector<std::string>{"Delay: Delay:STRING_FROM_CLIPBOARD_PASTED+" + pasted});

    delay->coms.clear();
    LogCapture log;
    // The addressee is valid, so only the length of the text can keep the message from arriving.
    const std::string text = "\\@Delay\\#LONG\\+" + std::string(3000, 'q');
    engine.setParameterValueComplex(engine.getParameterIndex("iCom", "iMSG"), text.c_str(),
                                    static_cast<uint32_t>(text.size() + 1));
    EXPECT_TRUE(delay->coms.empty());
    EXPECT_TRUE(log.contains("text too long for intercom MSG"));
}

// Receivers may call back into the bus. If its mutex were held while a receiver runs, the nested
// calls would lock it a second time on the same thread and hang.
TEST(InterCom, AReceiverMayPostAndDeliverFromItsDelivery) {
    TestAudioMan engine;
    auto* delay = new RecordingModule(&engine, "Delay: Delay");
    auto* echo = new RecordingModule(&engine, "Echo: Echo");
    engine.engageWith({delay, echo});
    // Each message is answered through the queue, but only PING sends a nested delivery. The name
    // is passed on as the answer's data, so it has to stay intact until it is posted.
    delay->onCom = [&](const char* message, const char*) {
        engine.messageToInterCom("ViewMan", "ANSWER", message);
        if (std::strcmp(message, "PING") == 0) sendInterComMessage(engine, "Echo", "NESTED", "");
    };
    sendInterComMessage(engine, "Delay", "PING", "");
    EXPECT_EQ(echo->coms, std::vector<std::string>{"Echo: Echo:NESTED+"});

    // The editor's receiver posts and delivers while it handles a polled message.
    std::vector<std::string> polled;
    // Handling ANSWER+PING makes the delay post a second answer, which the same poll still hands
    // out. The size check limits this to one round; without it, each answer would cause the next.
    pollInterComMessages(engine, [&](const AM_InterComParts& parts) {
        polled.push_back(joined(parts));
        if (polled.size() == 1) sendInterComMessage(engine, "Delay", "FROM_EDITOR", "");
    });
    EXPECT_EQ(polled, (std::vector<std::string>{"ViewMan#ANSWER+PING", "ViewMan#ANSWER+FROM_EDITOR"}));
}

TEST(InterCom, TheAudioThreadNeverWaitsForTheBus) {
    TestAudioMan engine;
    engine.engageWith({});
    AM_InterComObject& interCom = *engine.getInterCom();
    // Holding the mutex here stands for another thread that is busy with the bus.
    std::unique_lock<std::mutex> busy(AM_InterComObject::busMutex());
    {
        // On a thread marked by this scope, sendMessage gives up at once when the bus is busy,
        // returns false and counts the message as dropped. The scope ends before the editor thread
        // starts.
        const AM_InterComObject::AudioThreadScope onAudioThread;
        EXPECT_FALSE(interCom.sendMessage("ViewMan", "COM_LATENCY_EMERGENCY", "reset"));
        EXPECT_FALSE(interCom.sendMessage("ViewMan", "COM_LATENCY_EMERGENCY", "reset"));
    }
    EXPECT_EQ(interCom.getDroppedCount(), 2u);

    bool posted = false;
    std::thread editor([&] { posted = interCom.sendMessage("ViewMan", "WAITED", ""); });
    // Gives the editor thread time to reach the locked bus. If it starts later, it finds the bus
    // free and the test still passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    busy.unlock();
    editor.join();
    EXPECT_TRUE(posted) << "any other thread waits for the bus";
    EXPECT_EQ(pollAll(engine), std::vector<std::string>{"ViewMan#WAITED+"});

    const AM_InterComObject::AudioThreadScope onAudioThread;
    EXPECT_TRUE(interCom.sendMessage("ViewMan", "FREE", "")) << "a free bus takes the audio thread's message";
}

TEST(InterCom, TheRenderWarnsTheEditorAboutTheLatencyEmergency) {
    TestAudioMan engine;
    engine.engageWith({});
    storeSampleRateSingle(*engine.getRenderContext(), 48000.0f);
    engine.reset();
    // 100 frames are 6 * 16 + 4, no multiple of 16, so this block switches the base latency on and
    // the render posts its warning.
    renderSilentBlock(engine, 100);
    EXPECT_EQ(pollAll(engine), std::vector<std::string>{"ViewMan#COM_LATENCY_EMERGENCY+reset"});
}
