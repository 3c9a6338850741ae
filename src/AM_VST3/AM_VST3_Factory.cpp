/*
 * Describes one audio-module class to a VST3 host and creates its instances. A host gets the
 * shared factory through acquire, reads the class count and a class description in one of three
 * forms, then passes the class id to createInstance. The three forms draw on the same constants,
 * so an edit to a shared one reaches them together. The factory is a function-local static that
 * its reference count does not destroy, whereas instances are separate objects handed over to the
 * host.
 */
#include "AM_VST3/AM_VST3_Factory.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "AM_VST3/AM_VST3_Processor.h"
#include "platform/HostGuard.h"
#include "platform/vst3/Vst3String.h"
#include "product/Wendelgram_AudioMan.h"

using namespace vst3;

namespace {

constexpr char kVendor[] = "zivo";
constexpr char kUrl[] = "https://zivo.example";
constexpr char kEmail[] = "mailto:support@zivo.example";
constexpr char kCategory[] = "Audio Module Class";
constexpr char kName[] = "Wendelgram";
constexpr char kSubCategories[] = "Fx|zivo";
constexpr char kSdkVersion[] = "VST 3.7.0";
constexpr uint32_t kClassFlags = 2; // simple mode supported, not distributable

// strncpy adds no terminator when the text fills its limit, so the last byte is set by hand. N
// comes from the field itself: a 64-byte field takes at most 63 characters and the rest is cut.
template <std::size_t N> void copyText(char (&field)[N], const char* text) {
    std::strncpy(field, text, N - 1);
    field[N - 1] = 0;
}

std::string versionText() {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d", Wendelgram_AudioMan::kVersionMajor,
                  Wendelgram_AudioMan::kVersionMinor, Wendelgram_AudioMan::kVersionRevision);
    return text;
}

} // namespace

constexpr uint32_t kPluginWord = Wendelgram_AudioMan::kPluginID;
// Hosts store this id in their projects to find the plug-in again, so changing a word would make
// saved projects lose it.
const Uid AM_VST3_Factory::kClassId = makeUid(0x5A49564F, 0x57444C47, 0x56535433, kPluginWord);

AM_VST3_Factory* AM_VST3_Factory::acquire() {
    static AM_VST3_Factory factory;
    factory.addRef();
    return &factory;
}

tresult AM_VST3_Factory::queryInterface(const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    if (uidEquals(iid, kFUnknownIid) || uidEquals(iid, kIPluginFactoryIid) ||
        uidEquals(iid, kIPluginFactory2Iid) || uidEquals(iid, kIPluginFactory3Iid)) {
        addRef();
        *object = this;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32_t AM_VST3_Factory::addRef() {
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t AM_VST3_Factory::release() {
    // fetch_sub returns the count before the subtraction, hence the extra 1. By convention 0 tells
    // the caller that the object is gone, which is not so for the static factory, so 1 is reported
    // in its place.
    const uint32_t left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    return left == 0 ? 1 : left;
}

tresult AM_VST3_Factory::getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) return kInvalidArgument;
    *info = PFactoryInfo{};
    copyText(info->vendor, kVendor);
    copyText(info->url, kUrl);
    copyText(info->email, kEmail);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
}

int32_t AM_VST3_Factory::countClasses() {
    return 1;
}

tresult AM_VST3_Factory::getClassInfo(int32_t index, PClassInfo* info) {
    if (info == nullptr || index != 0) return kInvalidArgument;
    *info = PClassInfo{};
    std::memcpy(info->cid, kClassId.bytes, sizeof info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copyText(info->category, kCategory);
    copyText(info->name, kName);
    return kResultOk;
}

tresult AM_VST3_Factory::getClassInfo2(int32_t index, PClassInfo2* info) {
    if (info == nullptr || index != 0) return kInvalidArgument;
    *info = PClassInfo2{};
    std::memcpy(info->cid, kClassId.bytes, sizeof info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copyText(info->category, kCategory);
    copyText(info->name, kName);
    info->classFlags = kClassFlags;
    copyText(info->subCategories, kSubCategories);
    copyText(info->version, versionText().c_str());
    copyText(info->sdkVersion, kSdkVersion);
    return kResultOk;
}

tresult AM_VST3_Factory::getClassInfoUnicode(int32_t index, PClassInfoW* info) {
    if (info == nullptr || index != 0) return kInvalidArgument;
    *info = PClassInfoW{};
    std::memcpy(info->cid, kClassId.bytes, sizeof info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copyText(info->category, kCategory);
    // std::size counts UTF-16 characters; sizeof would count bytes and give twice the field's real
    // capacity.
    toUtf16(kName, info->name, std::size(info->name));
    info->classFlags = kClassFlags;
    copyText(info->subCategories, kSubCategories);
    toUtf16("", info->vendor, std::size(info->vendor));
    toUtf16(versionText().c_str(), info->version, std::size(info->version));
    toUtf16(kSdkVersion, info->sdkVersion, std::size(info->sdkVersion));
    return kResultOk;
}

tresult AM_VST3_Factory::createInstance(FIDString cid, FIDString iid, void** object) {
    return hostGuarded("AM_VST3_Factory::createInstance", kInternalError, [&] {
        if (object == nullptr) return kInvalidArgument;
        *object = nullptr;
        if (!uidEquals(cid, kClassId)) return kNoInterface;
        auto* processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
        const tresult result = processor->queryInterface(iid, object);
        // Drops the reference that came with creation, leaving the host's own from queryInterface.
        // The order matters: releasing first would destroy the processor before it was asked. If
        // the interface is refused, this release is the last one and frees it.
        processor->release();
        return result;
    });
}

// The context is accepted but not kept, so nothing in the factory may rely on it.
tresult AM_VST3_Factory::setHostContext(FUnknown*) {
    return kResultOk;
}
