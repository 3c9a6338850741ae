/*
 * Plays the host's half of the VST3 interfaces with in-memory objects, whose public fields a test
 * sets beforehand and reads afterwards. LoadedBundle runs the module's entry functions and creates
 * the component, and query asks an object for a further interface. ParameterChanges, EventList and
 * StereoBlock hold what one process call takes in and gives out. Nothing here starts a thread:
 * timers and descriptor handlers run when the test calls fire, turn or turnTimers. Counting
 * references never frees a fake, so each must outlive the pointers the plug-in holds to it.
 */
#pragma once

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/SharedLibrary.h"
#include "platform/vst3/Vst3Component.h"
#include "platform/vst3/Vst3String.h"
#include "platform/vst3/Vst3View.h"

// A small VST3 host for the tests: the host-side objects a plug-in talks to (application, component handler,
// run loop, streams, parameter changes, event lists) and the loading of a bundle as a host does. These are
// the only fakes: they stand at the host boundary.
namespace vst3test {

// Reference counting shared by the fakes; the tests keep them on the stack or in unique_ptrs, so the count
// only needs to be plausible.
#define VST3TEST_REFCOUNT                                                                                    \
    uint32_t addRef() override {                                                                             \
        return ++references;                                                                                 \
    }                                                                                                        \
    uint32_t release() override {                                                                            \
        return --references;                                                                                 \
    }                                                                                                        \
    std::atomic<uint32_t> references{1};

// The pair is usually the base interface and the one the class implements, since one pointer
// serves both. Classes that offer more compare the further identifiers themselves.
inline bool answers(const vst3::TUID iid, const vst3::Uid& a, const vst3::Uid& b) {
    return vst3::uidEquals(iid, a) || vst3::uidEquals(iid, b);
}

// The attributes a host attaches to a state stream: text attributes only ("StateType", "FilePathString").
class StreamAttributes final : public vst3::IStreamAttributes, public vst3::IAttributeList {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        // The attribute list is not offered here; it is reached through getAttributes. With two
        // interface bases the cast matters: the caller turns the void pointer back into
        // IStreamAttributes without any adjustment, so it must hold the address of exactly that
        // part.
        if (answers(iid, vst3::kFUnknownIid, vst3::kIStreamAttributesIid)) {
            *object = static_cast<vst3::IStreamAttributes*>(this);
            return vst3::kResultOk;
        }
        *object = nullptr;
        return vst3::kNoInterface;
    }
    // The count starts at 1 for the owner's own reference, and release deletes nothing at 0, so
    // the lifetime stays with the test's scope.
    VST3TEST_REFCOUNT

    vst3::tresult getFileName(vst3::String128) override { return vst3::kNotImplemented; }
    // No reference is added: the list is this same object and lives as long as it does.
    vst3::IAttributeList* getAttributes() override { return this; }

    vst3::tresult setInt(AttrID, int64_t) override { return vst3::kNotImplemented; }
    vst3::tresult getInt(AttrID, int64_t&) override { return vst3::kResultFalse; }
    vst3::tresult setFloat(AttrID, double) override { return vst3::kNotImplemented; }
    vst3::tresult getFloat(AttrID, double&) override { return vst3::kResultFalse; }
    // The plug-in cannot change the attributes; a test fills `texts` directly.
    vst3::tresult setString(AttrID, const vst3::TChar*) override { return vst3::kNotImplemented; }
    // An unknown id gives kResultFalse and leaves the caller's buffer as it was. If an id occurs
    // twice in `texts`, the first entry wins.
    vst3::tresult getString(AttrID id, vst3::TChar* string, uint32_t sizeInBytes) override {
        const auto found =
            std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.first == id; });
        if (found == texts.end()) return vst3::kResultFalse;
        // The caller gives the size in bytes, while toUtf16 is given a number of characters: with
        // two-byte characters, a buffer of 256 bytes holds 128.
        vst3::toUtf16(found->second.c_str(), string, sizeInBytes / sizeof(vst3::TChar));
        return vst3::kResultOk;
    }
    vst3::tresult setBinary(AttrID, const void*, uint32_t) override { return vst3::kNotImplemented; }
    vst3::tresult getBinary(AttrID, const void*&, uint32_t&) override { return vst3::kResultFalse; }

    std::vector<std::pair<std::string, std::string>> texts; // id, UTF-8 value
};

// A byte stream in memory; `failWrites` makes every write fail, `chunk` limits the bytes of one read;
// with `attributes` it answers IStreamAttributes as a host's preset and project streams do.
class MemoryStream final : public vst3::IBStream {
public:
    MemoryStream() = default;
    // Reading starts at the first byte of the given content, as `position` stays 0.
    explicit MemoryStream(std::vector<char> content) : bytes(std::move(content)) {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        if (answers(iid, vst3::kFUnknownIid, vst3::kIBStreamIid)) {
            *object = this;
            return vst3::kResultOk;
        }
        // Without `attributes` the request falls through to kNoInterface, so one class can stand
        // for a plain stream and for one that carries its context.
        if (attributes != nullptr && vst3::uidEquals(iid, vst3::kIStreamAttributesIid)) {
            // The reference is counted on the attributes object, because the caller releases it
            // through the pointer it receives here.
            attributes->addRef();
            *object = static_cast<vst3::IStreamAttributes*>(attributes);
            return vst3::kResultOk;
        }
        *object = nullptr;
        return vst3::kNoInterface;
    }
    VST3TEST_REFCOUNT

    vst3::tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override {
        // Must come before the conversion to size_t, which would turn a negative number into a
        // huge one.
        if (numBytes < 0) return vst3::kInvalidArgument;
        // The end of the stream shows in the count, not in the result. With 10 bytes and
        // `position` 8, a request for 4 gives 2; the next gives 0, still with kResultOk.
        auto count = std::min<std::size_t>(static_cast<std::size_t>(numBytes), bytes.size() - position);
        // Makes short reads happen before the end, so a reader has to loop: with `chunk` 3, a
        // request for 8 bytes delivers 3.
        if (chunk > 0) count = std::min<std::size_t>(count, static_cast<std::size_t>(chunk));
        if (count > 0) std::memcpy(buffer, bytes.data() + position, count); // an empty stream has no data
        position += count;
        if (numBytesRead != nullptr) *numBytesRead = static_cast<int32_t>(count);
        return vst3::kResultOk;
    }
    vst3::tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override {
        // Fails before anything is stored, and leaves the caller's count unset.
        if (failWrites) return vst3::kInternalError;
        const auto* data = static_cast<const char*>(buffer);
        // Writing appends at the end whatever `position` is, so content just written can be read
        // back from the start through the same object.
        bytes.insert(bytes.end(), data, data + numBytes);
        if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
        return vst3::kResultOk;
    }
    // A reader has to take the content in sequence; a test that wants to read again sets
    // `position` itself.
    vst3::tresult seek(int64_t, int32_t, int64_t*) override { return vst3::kNotImplemented; }
    vst3::tresult tell(int64_t* at) override {
        if (at != nullptr) *at = static_cast<int64_t>(position);
        return vst3::kResultOk;
    }

    std::vector<char> bytes;
    // The read position; write does not move it, and tell reports it.
    std::size_t position = 0;
    bool failWrites = false;
    // 0 means no limit.
    int32_t chunk = 0;
    // Not owned; it must outlive the stream's use.
    StreamAttributes* attributes = nullptr;
};

// The host's run loop: timers the test fires by hand on its own thread, as a host's user-interface thread.
class RunLoop final : public vst3::IRunLoop {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        *object = answers(iid, vst3::kFUnknownIid, vst3::kIRunLoopIid) ? this : nullptr;
        return *object != nullptr ? vst3::kResultOk : vst3::kNoInterface;
    }
    VST3TEST_REFCOUNT
    vst3::tresult registerEventHandler(vst3::IEventHandler*, int) override { return vst3::kNotImplemented; }
    // This loop has timers only; PlugFrame is the one that also takes descriptor handlers.
    vst3::tresult unregisterEventHandler(vst3::IEventHandler*) override { return vst3::kNotImplemented; }
    // The interval is dropped: a timer is due whenever the test calls fire, however much time has
    // passed.
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval) override {
        timers.push_back(handler);
        return vst3::kResultOk;
    }
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override {
        // Removes all registrations of the handler; an unknown one changes nothing and still gives
        // kResultOk.
        std::erase(timers, handler);
        return vst3::kResultOk;
    }
    // Calls the timers in order of registration. It walks the list itself, so a timer must not
    // register or unregister from inside onTimer; PlugFrame walks a copy for that case.
    void fire() {
        for (vst3::ITimerHandler* timer : timers)
            timer->onTimer();
    }

    std::vector<vst3::ITimerHandler*> timers;
};

// The host application with its name; offers the run loop when one is given.
class HostApplication final : public vst3::IHostApplication {
public:
    // The loop is borrowed and must outlive the application object.
    explicit HostApplication(std::string hostName = "Wendelgram Test Host", RunLoop* loop = nullptr)
        : name(std::move(hostName)), runLoop(loop) {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        if (answers(iid, vst3::kFUnknownIid, vst3::kIHostApplicationIid)) {
            *object = static_cast<vst3::IHostApplication*>(this);
            return vst3::kResultOk;
        }
        // The run loop is a separate object, so its own count is raised and the pointer handed out
        // is not this one.
        if (runLoop != nullptr && vst3::uidEquals(iid, vst3::kIRunLoopIid)) {
            runLoop->addRef();
            *object = runLoop;
            return vst3::kResultOk;
        }
        *object = nullptr;
        return vst3::kNoInterface;
    }
    VST3TEST_REFCOUNT
    vst3::tresult getName(vst3::String128 out) override {
        // The limit is in characters, the length of a String128, not in bytes.
        vst3::toUtf16(name.c_str(), out, 128);
        return vst3::kResultOk;
    }
    vst3::tresult createInstance(vst3::TUID, vst3::TUID, void** object) override {
        *object = nullptr;
        return vst3::kNotImplemented;
    }

    std::string name;
    // When null, a request for the run loop gets kNoInterface, as from a host that has none.
    RunLoop* runLoop;
};

// Records every restartComponent with the thread it came from.
class ComponentHandler final : public vst3::IComponentHandler {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        *object = answers(iid, vst3::kFUnknownIid, vst3::kIComponentHandlerIid) ? this : nullptr;
        return *object != nullptr ? vst3::kResultOk : vst3::kNoInterface;
    }
    VST3TEST_REFCOUNT
    vst3::tresult beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
    // Edits are accepted but not recorded; only restartComponent leaves a trace.
    vst3::tresult performEdit(vst3::ParamID, vst3::ParamValue) override { return vst3::kResultOk; }
    vst3::tresult endEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult restartComponent(int32_t flags) override {
        // The plug-in may call from a thread other than the test's. Both lists grow under one
        // lock, so entry i of `restarts` and entry i of `threads` belong to the same call.
        const std::lock_guard lock(mutex);
        restarts.push_back(flags);
        threads.push_back(std::this_thread::get_id());
        return vst3::kResultOk;
    }
    // Joins the flags of all calls so far, so a test need not care whether they came together or
    // apart: calls with 2 and 8 give 10.
    int32_t allFlags() {
        const std::lock_guard lock(mutex);
        int32_t all = 0;
        for (int32_t flags : restarts)
            all |= flags;
        return all;
    }

    // Guards `restarts` and `threads`; a test that reads them directly while the plug-in may still
    // call must take it too.
    std::mutex mutex;
    std::vector<int32_t> restarts;
    std::vector<std::thread::id> threads;
};

// One parameter's points of a block.
class ParamValueQueue final : public vst3::IParamValueQueue {
public:
    explicit ParamValueQueue(vst3::ParamID parameter) : id(parameter) {}
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        *object = answers(iid, vst3::kFUnknownIid, vst3::kIParamValueQueueIid) ? this : nullptr;
        return *object != nullptr ? vst3::kResultOk : vst3::kNoInterface;
    }
    VST3TEST_REFCOUNT
    vst3::ParamID getParameterId() override { return id; }
    int32_t getPointCount() override { return static_cast<int32_t>(points.size()); }
    vst3::tresult getPoint(int32_t index, int32_t& offset, vst3::ParamValue& value) override {
        // A bad index leaves `offset` and `value` untouched.
        if (index < 0 || index >= getPointCount()) return vst3::kInvalidArgument;
        offset = points[static_cast<std::size_t>(index)].first;
        value = points[static_cast<std::size_t>(index)].second;
        return vst3::kResultOk;
    }
    vst3::tresult addPoint(int32_t offset, vst3::ParamValue value, int32_t& index) override {
        // The new point's index is the count before it is added. Points stay in the order of
        // adding and are not sorted by offset, so the caller adds them in the order the plug-in
        // should see.
        index = getPointCount();
        points.emplace_back(offset, value);
        return vst3::kResultOk;
    }

    vst3::ParamID id;
    std::vector<std::pair<int32_t, vst3::ParamValue>> points;
};

// The parameter changes of one block, with one queue per parameter id in the order in which the
// ids first appeared.
class ParameterChanges final : public vst3::IParameterChanges {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        *object = answers(iid, vst3::kFUnknownIid, vst3::kIParameterChangesIid) ? this : nullptr;
        return *object != nullptr ? vst3::kResultOk : vst3::kNoInterface;
    }
    VST3TEST_REFCOUNT
    int32_t getParameterCount() override { return static_cast<int32_t>(queues.size()); }
    vst3::IParamValueQueue* getParameterData(int32_t index) override {
        return index >= 0 && index < getParameterCount() ? queues[static_cast<std::size_t>(index)].get()
                                                         : nullptr;
    }
    // Reuses the queue of a known id, so ids stay unique: adding 7, 9 and 7 again gives the
    // indices 0, 1 and 0, and two queues.
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, int32_t& index) override {
        for (std::size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id) {
                index = static_cast<int32_t>(i);
                return queues[i].get();
            }
        index = getParameterCount();
        queues.push_back(std::make_unique<ParamValueQueue>(id));
        return queues.back().get();
    }
    // Adds one point for `id`.
    void add(vst3::ParamID id, int32_t offset, double value) {
        // The interface insists on reporting both indices; they are not needed here.
        int32_t index = 0;
        int32_t point = 0;
        addParameterData(id, index)->addPoint(offset, value, point);
    }
    // Null means that nothing was added for this parameter, which differs from a queue without
    // points.
    const ParamValueQueue* find(vst3::ParamID id) const {
        for (const auto& queue : queues)
            if (queue->id == id) return queue.get();
        return nullptr;
    }

    // Held by pointer so that a queue already handed out keeps its address when the vector grows.
    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

// The events of one block, stored as copies in the order of adding; nothing sorts them by sample
// offset.
class EventList final : public vst3::IEventList {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        *object = answers(iid, vst3::kFUnknownIid, vst3::kIEventListIid) ? this : nullptr;
        return *object != nullptr ? vst3::kResultOk : vst3::kNoInterface;
    }
    VST3TEST_REFCOUNT
    int32_t getEventCount() override { return static_cast<int32_t>(events.size()); }
    vst3::tresult getEvent(int32_t index, vst3::Event& event) override {
        if (index < 0 || index >= getEventCount()) return vst3::kInvalidArgument;
        event = events[static_cast<std::size_t>(index)];
        return vst3::kResultOk;
    }
    vst3::tresult addEvent(vst3::Event& event) override {
        events.push_back(event);
        return vst3::kResultOk;
    }

    std::vector<vst3::Event> events;
};

inline vst3::Event noteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity,
                          float tuning = 0.0f) {
    vst3::Event event{};
    event.sampleOffset = offset;
    event.type = vst3::Event::kNoteOnEvent;
    // The closing -1 is the note identifier, meaning none is given, so the note is known by its
    // channel and pitch. The 0 before it is the length.
    event.noteOn = {channel, pitch, tuning, velocity, 0, -1};
    return event;
}

inline vst3::Event noteOff(int32_t offset, int16_t channel, int16_t pitch) {
    vst3::Event event{};
    event.sampleOffset = offset;
    event.type = vst3::Event::kNoteOffEvent;
    // The fields are in a different order from a note-on: velocity comes third, the identifier
    // (-1, none) fourth and the tuning last.
    event.noteOff = {channel, pitch, 0.0f, -1, 0.0f};
    return event;
}

// A stereo block as a host hands it over: one input and one output bus of two channels.
struct StereoBlock {
    // The channel arrays point into this object's own vectors and `data` points at its own buses.
    // A copy would still point at the original, and resizing a vector would leave its pointer
    // stale, so build a new block for another length. The samples start at zero.
    explicit StereoBlock(int32_t frames)
        : inLeft(static_cast<std::size_t>(frames)), inRight(static_cast<std::size_t>(frames)),
          outLeft(static_cast<std::size_t>(frames)), outRight(static_cast<std::size_t>(frames)) {
        inChannels[0] = inLeft.data();
        inChannels[1] = inRight.data();
        outChannels[0] = outLeft.data();
        outChannels[1] = outRight.data();
        input.numChannels = 2;
        input.channelBuffers32 = inChannels;
        output.numChannels = 2;
        output.channelBuffers32 = outChannels;
        // Must agree with the buffers above, which are set through the 32-bit pointers.
        data.symbolicSampleSize = vst3::kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
    }

    std::vector<float> inLeft, inRight, outLeft, outRight;
    float* inChannels[2] = {};
    float* outChannels[2] = {};
    vst3::AudioBusBuffers input{};
    vst3::AudioBusBuffers output{};
    // What the constructor does not set starts empty; a test attaches its parameter changes and
    // events here.
    vst3::ProcessData data{};
};

// The built bundle, loaded with the loader as a host loads it. [test thread]
class LoadedBundle {
public:
    explicit LoadedBundle(const std::string& bundle)
        : library((bundle + "/Contents/x86_64-linux/Wendelgram.so").c_str()) {
        auto entry = reinterpret_cast<vst3::ModuleEntryProc>(library.symbol("ModuleEntry"));
        auto getFactory = reinterpret_cast<vst3::GetPluginFactoryProc>(library.symbol("GetPluginFactory"));
        // The order matters: the entry function runs only when both symbols were found, and the
        // factory is asked for only after it succeeded. Otherwise `factory` stays null, which is
        // how a test sees that loading failed.
        if (entry == nullptr || getFactory == nullptr || !entry(nullptr)) return;
        factory = getFactory();
    }
    ~LoadedBundle() {
        // The factory goes before the module's exit function runs. `library` is a member and is
        // destroyed after this body, so the code is still loaded for both calls. Components must
        // be released before the bundle goes.
        if (factory != nullptr) factory->release();
        if (auto exit = reinterpret_cast<vst3::ModuleExitProc>(library.symbol("ModuleExit"))) exit();
    }

    // A new instance of the one class as its component; null on failure.
    vst3::IComponent* createComponent() {
        vst3::PClassInfo info{};
        // Index 0 is the first class the factory lists; its identifier is read from there instead
        // of being fixed in the tests.
        if (factory == nullptr || factory->getClassInfo(0, &info) != vst3::kResultOk) return nullptr;
        void* object = nullptr;
        if (factory->createInstance(info.cid, vst3::kIComponentIid.bytes, &object) != vst3::kResultOk)
            return nullptr;
        // The cast is right because the instance was requested under the component's own
        // identifier, so the void pointer already holds that interface.
        return static_cast<vst3::IComponent*>(object);
    }

    platform::SharedLibrary library;
    vst3::IPluginFactory* factory = nullptr;
};

// The interface `Interface` of `object` (identifier `iid`), with a reference the caller releases.
template <class Interface> Interface* query(vst3::FUnknown* object, const vst3::Uid& iid) {
    // `Interface` and `iid` must name the same interface, as the cast from the void pointer cannot
    // check it. A null object gives null, so a failed createComponent can be passed straight in.
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(iid.bytes, &found) != vst3::kResultOk) return nullptr;
    return static_cast<Interface*>(found);
}

// The host's plug frame: it offers the run loop (timers and descriptor handlers, either of which may be
// unregistered from inside its own callback) unless `withRunLoop` is false, and records resize requests.
// With `refuseEventHandlers` its run loop has timers only, as some hosts' loops have.
class PlugFrame final : public vst3::IPlugFrame, public vst3::IRunLoop {
public:
    explicit PlugFrame(bool withRunLoop = true) : withRunLoop(withRunLoop) {}
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        // The base identifier is answered with the plug frame part, so repeated requests for it
        // give the same address.
        if (answers(iid, vst3::kFUnknownIid, vst3::kIPlugFrameIid)) {
            *object = static_cast<vst3::IPlugFrame*>(this);
            return vst3::kResultOk;
        }
        if (withRunLoop && vst3::uidEquals(iid, vst3::kIRunLoopIid)) {
            *object = static_cast<vst3::IRunLoop*>(this);
            return vst3::kResultOk;
        }
        *object = nullptr;
        return vst3::kNoInterface;
    }
    VST3TEST_REFCOUNT
    vst3::tresult resizeView(vst3::IPlugView*, vst3::ViewRect* rect) override {
        // Only records the wish; the view is not told of a new size, so a test that wants the
        // resize to happen tells it itself.
        resizes.push_back(*rect);
        return vst3::kResultOk;
    }
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler, int fd) override {
        if (refuseEventHandlers) return vst3::kNotImplemented;
        handlers.emplace_back(handler, fd);
        return vst3::kResultOk;
    }
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override {
        // Drops the handler for all descriptors it was registered with.
        std::erase_if(handlers, [&](const auto& h) { return h.first == handler; });
        return vst3::kResultOk;
    }
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval ms) override {
        // The interval is kept for tests to inspect; turnTimers does not wait for it.
        timers.emplace_back(handler, ms);
        return vst3::kResultOk;
    }
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override {
        std::erase_if(timers, [&](const auto& t) { return t.first == handler; });
        return vst3::kResultOk;
    }
    // One turn of the host's loop: readable descriptors, then the timers (copies: a callback may unregister).
    void turn() {
        // The copy still holds entries removed during this turn, so a handler unregistered by
        // another one's callback is called once more and must still exist.
        for (auto [handler, fd] : std::vector(handlers)) {
            pollfd p{fd, POLLIN, 0};
            // A timeout of 0 makes this a check that never waits. poll also reports errors and
            // hang-ups, which were not asked for, so a handler may be called for a descriptor with
            // nothing to read.
            if (poll(&p, 1, 0) > 0) handler->onFDIsSet(fd);
        }
        // The timers are copied only now, after the descriptor handlers ran: a timer that one of
        // them registered fires in this same turn, and one it unregistered does not.
        turnTimers();
    }
    // The timers alone, as a loop whose descriptors are not readable.
    void turnTimers() {
        for (auto [timer, ms] : std::vector(timers))
            timer->onTimer();
    }

    bool withRunLoop;
    // Lets a test see how the plug-in copes when it gets a run loop but its descriptors are turned
    // down.
    bool refuseEventHandlers = false;
    std::vector<vst3::ViewRect> resizes;
    std::vector<std::pair<vst3::IEventHandler*, int>> handlers;
    std::vector<std::pair<vst3::ITimerHandler*, vst3::TimerInterval>> timers;
};

} // namespace vst3test
