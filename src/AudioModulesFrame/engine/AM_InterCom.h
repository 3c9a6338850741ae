#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_Types.h"

class AM_AudioMan;

// The parts of one InterCom message text "\@<addressees>\#<message>\+<data>": at most 8 addressees of 31
// characters, a message name of 31 characters and 1023 characters of data; longer parts are cut.
struct AM_InterComParts {
    static constexpr int32_t kMaxAddressees = 8;
    static constexpr std::size_t kNameSize = 32;
    static constexpr std::size_t kDataSize = 1024;

    char addressees[kMaxAddressees][kNameSize] = {};
    int32_t numAddressees = 0;
    char message[kNameSize] = {};
    char data[kDataSize] = {};
};

// Writes "\@%s\#%s\+%s" with the three texts into `out` (`size` bytes), cut to fit with its terminating
// zero; returns the characters written. [any thread]
int32_t formatInterComText(char* out, std::size_t size, const char* addressees, const char* message,
                           const char* data);

// Splits at most `maxLength` characters of `text`: characters before any escape belong to the data; "\@"
// starts the first addressee and ',' the next one inside the address part; "\#" switches to the message
// name and "\+" to the data; a backslash before any other character is kept. [any thread]
void splitInterComText(const char* text, std::size_t maxLength, AM_InterComParts& parts);

// The engine's InterCom object "iCom": it carries short addressed text messages between the engine's
// objects, the audio preferences and the editor. Messages for the editor wait in a ring of 64 slots of 512
// bytes, which the editor polls through the parameters "MSGqd" (messages queued) and "iMSGt" (the next
// message); a message the editor writes into "iMSG" is delivered at once to its addressees: the objects of
// a class ("AudioMan", "AudioObject", ... "ViewSceneObject", by their class bits), a module by name, or
// "Preferences".
//
// Threads: sendMessage may run on any thread and holds the bus lock, one lock shared by every InterCom
// object of the process, for a few copies. On a thread inside an AudioThreadScope it only tries the lock
// and drops (and counts) a message it cannot post at once. The poll copies the next message out under the
// lock and hands over the copy. A delivery runs on the caller's thread; deliveries of one object are
// serialised and may nest (a receiver may deliver or post in turn).
class AM_InterComObject : public AM_AudioObject, public AM_IInterComDelivery {
public:
    static constexpr int32_t kSlotCount = 64;
    static constexpr int32_t kSlotSize = 512;
    // A message written into "iMSG" is delivered at once, never queued: it may be as long as the editor's
    // message buffer, so that a pasted text of up to 959 characters arrives whole; a longer text is refused.
    static constexpr int32_t kMessageInSize = 1024;

    enum Parameter : int32_t { kMessageIn = 0, kMessageOut = 1, kQueued = 2, kNumParameters = 3 };

    // Marks the calling thread as the audio thread while it lives: sendMessage there never blocks.
    class AudioThreadScope {
    public:
        AudioThreadScope();
        ~AudioThreadScope();
        AudioThreadScope(const AudioThreadScope&) = delete;
        AudioThreadScope& operator=(const AudioThreadScope&) = delete;

    private:
        bool previous;
    };

    // The ring comes from the tracked allocator. [set-up thread]
    explicit AM_InterComObject(AM_AudioMan& owner);
    ~AM_InterComObject() override;

    using AM_AudioObject::sendMessage;

    int32_t getVoiceStateSize() override { return 0; }
    int32_t getDataSize() override { return 0; }
    ParamInfo* getParameterInfo(int32_t local) override;
    // The "MSGqd" cell; null for every other parameter.
    void* getParameterPointer(int32_t local) override;
    // "iMSGt": takes the next waiting message and returns a copy of it, valid until the next poll of this
    // object; null when none waits or for any other parameter. [GUI thread]
    void* getParameterData(int32_t local) override;
    // "iMSG": delivers the message text at once; other parameters are ignored.
    void setParameterComplex(int32_t local, const void* data, int32_t length) override;

    // Queues a message for the editor. When 63 are waiting, the oldest is dropped ("Too many messages
    // queued"). False when the message was dropped because the bus was busy on the audio thread.
    // [any thread]
    virtual bool sendMessage(const char* addressees, const char* message, const char* data);
    // Delivers a message to its addressees on the calling thread (what "iMSG" does).
    void deliver(const AM_InterComParts& parts);

    // The texts of the delivery in progress, for the receivers of kMessageInterCom; null otherwise.
    const char* getCurrentMessage() const override { return currentMessage; }
    const char* getCurrentData() const override { return currentData; }

    // Messages waiting for the editor. [any thread]
    int32_t getQueuedCount() const;
    // Messages the audio thread could not post because the bus was busy.
    uint32_t getDroppedCount() const { return dropped.load(); }
    // Counts every message queued for the editor (wrapping round): an editor that finds it where it was at
    // its last poll has nothing to take. Raised after the message is in the ring. [any thread]
    uint32_t getPostedCount() const { return posted.load(std::memory_order_acquire); }
    // The bus lock shared by every InterCom object of the process; held only for a few copies.
    static std::mutex& busMutex();

private:
    static int32_t classBit(const char* name);
    char* slot(int32_t index) const { return ring + static_cast<std::ptrdiff_t>(index) * kSlotSize; }

    AM_AudioMan& audioMan;
    // The value cell of "MSGqd": changed under the bus's lock, stored as one word, since the parameter
    // manager reads it on the audio thread without the lock.
    float queued = 0.0f;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    int32_t slotCount = kSlotCount;
    int32_t slotSize = kSlotSize;
    char* ring = nullptr;
    const char* currentMessage = nullptr;
    const char* currentData = nullptr;
    char polled[kSlotSize] = {};
    std::atomic<uint32_t> dropped{0};
    std::atomic<uint32_t> posted{0};
    std::recursive_mutex deliveryMutex;
    ParamInfo infos[kNumParameters];
};

// The editor's side of InterCom, through the engine's parameter interface (the editor bridge uses these):
// takes every waiting message for the editor and hands its parts to `receive`; returns how many.
// [GUI thread]
int32_t pollInterComMessages(AM_AudioMan& engine,
                             const std::function<void(const AM_InterComParts&)>& receive);
// The two parameters the editor polls: whether a message waits, and the waiting message's text. An editor
// that polls on every tick finds them once (findInterComPoll) instead of searching the parameter table.
struct AM_InterComPoll {
    int32_t queued = -1;
    int32_t transmit = -1;
    bool found() const { return queued >= 0 && transmit >= 0; }
};
// -1 for both when the engine has no InterCom. [GUI thread]
AM_InterComPoll findInterComPoll(AM_AudioMan& engine);
// As above, with the parameters found before. [GUI thread]
int32_t pollInterComMessages(AM_AudioMan& engine, const AM_InterComPoll& poll,
                             const std::function<void(const AM_InterComParts&)>& receive);
// Writes a message into "iMSG", which delivers it at once; addressees and message name are cut to 31
// characters. [GUI thread]
void sendInterComMessage(AM_AudioMan& engine, const char* addressees, const char* message, const char* data);
