// The wire boss and the messages between the inputs: registration, the two texts written and re-applied,
// colours, chains, orphans, and the references dropped when a control goes.
#include <cstring>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/cables/AM_View_WireIn.h"
#include "AM_View/cables/AM_View_WireOut.h"
#include "AM_View/cables/AM_WireState.h"
#include "AM_View/cables/AM_WireTexts.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"

// The base class sees the message first. A sender of another type, or none, becomes null in the
// dynamic_cast, which the methods called here check for. data is cast unchecked, so its type must
// fit the message: a counter for kMessageWireCount, a slot for a boss pointer for
// kMessageWireFindBoss, the boss's table for kMessageWireRegister.
void AM_View_WireIn::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    AM_ViewControl::receiveMessage(sender, message, argument, data);
    switch (message) {
    case kMessageControlGoingAway:
        forget(dynamic_cast<AM_ViewControl*>(sender));
        return;
    case kMessageViewInitialised:
        setupWire();
        return;
    case kMessageWireCount:
        countInputs(sender, argument, data);
        return;
    case kMessageWireFindBoss:
        answerBossSearch(data);
        return;
    case kMessageWireRegister:
        registerWith(dynamic_cast<AM_View_WireIn*>(sender), static_cast<std::vector<RegistryEntry>*>(data));
        return;
    case kMessageWireSourceMoved:
        sourceMoved(dynamic_cast<AM_ViewControl*>(sender), static_cast<const char*>(data));
        return;
    case kMessageWireRechain:
        rechain(dynamic_cast<AM_View_WireIn*>(sender), static_cast<AM_View_WireIn*>(data));
        return;
    case kMessageWirePreferences: {
        bool transparencyFound = false;
        readPreferences(transparencyFound);
        if (transparencyFound && AM_Wires::state().wireWeight == AM_Wires::kNatural && registered)
            requestCacheUpdate();
        invalidatePath();
        return;
    }
    case kMessageWireStopWorker:
        AM_WireCache::stopWorker();
        return;
    default:
        return;
    }
}

// One control can be held in several places at once, as proxy, boss and registry entry, so the
// tests do not stop at the first match. Within this method the pointer is compared, not
// dereferenced.
void AM_View_WireIn::forget(const AM_ViewControl* going) {
    if (going == nullptr) return;
    if (going == source) {
        invalidatePath();
        source = nullptr;
        if (AM_ViewControlHost* host = getControlHost()) host->removeOverlay(this);
    }
    if (going == static_cast<const AM_ViewControl*>(proxy)) proxy = nullptr;
    if (going == static_cast<const AM_ViewControl*>(boss)) boss = nullptr;
    // The slot is emptied, not erased: the table keeps its size during the walk, other loops skip
    // a null wire, and registerWith can reuse a slot whose id is empty.
    for (RegistryEntry& entry : registry)
        if (going == static_cast<const AM_ViewControl*>(entry.wire)) entry = {};
    AM_Wires::State& state = AM_Wires::state();
    if (going == static_cast<const AM_ViewControl*>(state.lastMenuWireIn)) state.lastMenuWireIn = nullptr;
}

void AM_View_WireIn::countInputs(AM_Object* sender, int32_t argument, void* data) {
    if (data == nullptr) return;
    // With 99 every input counts itself, which is how the boss sizes its registry. With another
    // argument only inputs plugged into the sender count. The null test keeps a null sender from
    // matching each unconnected input.
    if (argument == 99 || (source != nullptr && sender == static_cast<AM_Object*>(source)))
        ++*static_cast<int32_t*>(data);
}

void AM_View_WireIn::answerBossSearch(void* data) {
    // An input answers if at least one of the two text ports is connected. The first answer fills
    // the slot; a later one leaves it alone and is only logged.
    if (data == nullptr || (getParamInfo(kPortSequence) == nullptr && getParamInfo(kPortColours) == nullptr))
        return;
    auto* slot = static_cast<AM_View_WireIn**>(data);
    if (*slot == nullptr)
        *slot = this;
    else if (*slot != this)
        AM_STD::debugPrint("ALERT: Multiple Wirebosses!");
}

// ---- Set-up and registration

void AM_View_WireIn::setupWire() {
    // The count starts at 1 for the boss itself, so three more answers give 4 empty slots. The
    // boss registers by a direct call before the others are asked, so its id is settled first and
    // a clash is resolved on the other input's side.
    if (isBoss()) {
        int32_t count = 1;
        sendMessage(0, kMessageWireCount, 99, &count);
        registry.assign(static_cast<std::size_t>(count), RegistryEntry{});
        receiveMessage(this, kMessageWireRegister, count, &registry);
        sendMessage(0, kMessageWireRegister, count, &registry);
    }
    if (colourMap != nullptr && !colourMap->get(wireId).empty()) {
        setProperty("WireColor", 0, colourMap->get(wireId).c_str());
    } else {
        AM_Wires::State& state = AM_Wires::state();
        ++state.wireColourCounter;
        // The second modulo brings a negative remainder back into range: with 8 colours, a counter
        // of -3 gives -3, then 5, and stays 5; a counter of 10 gives 2.
        colourIndex = ((state.wireColourCounter % AM_Wires::kNumColours) + AM_Wires::kNumColours) %
                      AM_Wires::kNumColours;
        if (AM_Colour* colour = skinColour(colourIndex)) setWireColour(colour);
    }
    bool transparencyFound = false;
    readPreferences(transparencyFound);
    if (AM_Wires::state().wireWeight == AM_Wires::kNatural && registered) {
        requestCacheUpdate();
        invalidatePath();
    }
    // If the lookup fails, sourcePending stays set, so a later kMessageViewInitialised tries
    // again. The chains are re-applied on that path too, before the early return.
    if (sourcePending) {
        source = lookUpSource();
        if (source == nullptr) {
            const int32_t k = value - minValue;
            const char* looked = k >= 0 && k < static_cast<int32_t>(valueNames.size())
                                     ? valueNames[static_cast<std::size_t>(k)].text
                                     : "";
            AM_STD::debugPrintf("oopsie, still no Wiresource: %s - Wire@%s", getName(), looked);
            reSequenceWires();
            return;
        }
        sourcePending = false;
        updatePath(true);
        invalidatePath();
        if (AM_ViewControlHost* host = getControlHost()) {
            if (value != 0)
                host->addOverlay(this, true);
            else
                host->removeOverlay(this);
        }
    }
    reSequenceWires();
}

// Gives this input its boss and its id. The id is hashed from the parameter's long name and the
// module's short name, not from an address, so that ids in a stored text can be matched to inputs
// again later. Without a wire parameter the hash stays 0. If two ids clash, the later input counts
// up until one is free, which makes the order of registration matter.
void AM_View_WireIn::registerWith(AM_View_WireIn* newBoss, std::vector<RegistryEntry>* table) {
    if (newBoss == nullptr || table == nullptr) return;
    boss = newBoss;
    uint32_t hash = 0;
    if (const ParamInfo* info = wireParameter()) {
        hash = AM_WireTexts::continueHash(hash, info->longName);
        AM_View_Interface* link = bridge();
        if (const ModuleInfo* module = link != nullptr ? link->getModuleInfo(info->moduleIndex) : nullptr)
            hash = AM_WireTexts::continueHash(hash, module->shortName);
    }
    // The input's own entry does not count as taken, so registering again does not push it on to
    // the next id.
    const auto taken = [table, this](const std::string& id) {
        for (const RegistryEntry& entry : *table)
            if (entry.wire != this && entry.id == id) return true;
        return false;
    };
    wireId = AM_WireTexts::idOfHash(hash);
    while (taken(wireId))
        wireId = AM_WireTexts::idOfHash(++hash);
    for (RegistryEntry& entry : *table)
        if (entry.wire == this || entry.id.empty()) {
            entry = {wireId, this};
            return;
        }
    // An input made after set-up (a clone in edit mode): the registry grows for it.
    table->push_back({wireId, this});
}

// Asks the other inputs first; an answer lands directly in the boss member. If none comes, the two
// texts are searched among the internal parameters by long name, and both must exist. This input
// then connects them to its own ports and replays the set-up message to itself, now with the ports
// that answerBossSearch looks for.
void AM_View_WireIn::searchBoss() {
    AM_STD::debugPrint("no wire boss found!!!");
    sendMessage(0, kMessageWireFindBoss, 0, &boss);
    if (boss != nullptr) {
        AM_STD::debugPrint("ALERT! Wireboss was not propagated!");
        // Registered late: the boss's table grows for it, so its chains and colour are kept.
        boss->registerNewcomer(this);
        return;
    }
    AM_STD::debugPrint("nope, none here");
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    ParamInfo* sequence = nullptr;
    ParamInfo* colours = nullptr;
    const int32_t count = link->getNumInternalParameters();
    for (int32_t i = 0; i < count; ++i) {
        ParamInfo* info = link->getParameterInfo(i, false);
        if (info == nullptr) continue;
        if (std::strcmp(info->longName, "WireSequence") == 0) sequence = info;
        if (std::strcmp(info->longName, "WireColorMap") == 0) colours = info;
    }
    if (sequence == nullptr || colours == nullptr) {
        AM_STD::debugPrint("can't find wire parameters...");
        return;
    }
    connectParameterPort(kPortSequence, sequence);
    connectParameterPort(kPortColours, colours);
    receiveMessage(nullptr, kMessageViewInitialised, 0, nullptr);
    sendMessage(0, kMessageWireFindBoss, 0, &boss);
    if (boss != nullptr)
        AM_STD::debugPrintf("You, %s Wireboss is %s", getName(), boss->getName());
    else
        AM_STD::debugPrint("still no boss :-(");
}

void AM_View_WireIn::registerNewcomer(AM_View_WireIn* wire) {
    if (wire == nullptr || !isBoss()) return;
    wire->registerWith(this, &registry);
    // The set-up's chains and colours were applied long ago: the newcomer's own colour is stored at once.
    wire->registered = true;
}

// Both settings are stored by name. A name that is not in the list gives a negative index and
// leaves the shared value as it was. transparencyFound speaks for the transparency alone.
void AM_View_WireIn::readPreferences(bool& transparencyFound) {
    transparencyFound = false;
    AM_ViewControlHost* host = getControlHost();
    AM_IPreferencesStorage* storage = host != nullptr ? host->getPreferenceStorage() : nullptr;
    if (storage == nullptr) return;
    AM_Wires::State& state = AM_Wires::state();
    const int32_t weight = AM_Wires::findName(
        AM_Wires::weightNames(),
        storage->getPreference(AM_Wires::kGroup, AM_Wires::kWeightName, AM_Wires::kPreferenceId));
    if (weight >= 0) state.wireWeight = weight;
    const int32_t transparency = AM_Wires::findName(
        AM_Wires::transparencyNames(),
        storage->getPreference(AM_Wires::kGroup, AM_Wires::kTransparencyName, AM_Wires::kPreferenceId));
    if (transparency >= 0) {
        state.wireTransparency = transparency;
        transparencyFound = true;
    }
}

AM_View_WireIn* AM_View_WireIn::findWireById(const char* id) const {
    if (id == nullptr) return nullptr;
    for (const RegistryEntry& entry : registry)
        if (entry.wire != nullptr && entry.id == id) return entry.wire;
    return nullptr;
}

// ---- Writing the texts

void AM_View_WireIn::sendText(int32_t port, const std::string& text) {
    // The engine takes the whole block of the parameter's size.
    std::vector<char> block(static_cast<std::size_t>(textLength), '\0');
    // One byte is held back so that a shortened text still ends in zero: with a textLength of 256
    // at most 255 characters are copied. The rest of the block stays zero.
    std::memcpy(block.data(), text.data(), std::min(text.size(), block.size() - 1));
    setValueFromUser(port, reinterpret_cast<const float*>(block.data()));
}

// The closing zero is part of the capacity, hence the size + 1 in buildColourText: at 256, a text
// of 255 characters fits and one of 256 does not.
std::size_t AM_View_WireIn::textCapacity() const {
    return std::min(AM_WireTexts::kScratchBytes, static_cast<std::size_t>(textLength));
}

std::string AM_View_WireIn::buildColourText(const KeyValueStringMap& map) const {
    const std::string whole = map.toString();
    if (whole.size() + 1 <= textCapacity()) return whole;
    // Too long for the parameter: whole entries are left out from the end, never cut in the middle.
    KeyValueStringMap fitting(AM_WireTexts::kMaxColourEntries);
    // Each entry is added on trial and taken out again if the text has outgrown the capacity. The
    // loop goes on after a refusal, so a shorter entry further on may still fit.
    for (const std::string& key : map.keys()) {
        fitting.set(key, map.get(key));
        if (fitting.toString().size() + 1 <= textCapacity()) continue;
        AM_STD::debugPrintf("WireColorMap: no room for the colour of %s", key.c_str());
        fitting.remove(key);
    }
    return fitting.toString();
}

// Runs on the boss after an input has changed. Inputs chained to it are told first: with the same
// wire as sender and replacement, rechain makes them copy its present source, or drop their cable
// if it has none. The texts are built afterwards, so they describe the result.
void AM_View_WireIn::writeSequence(AM_View_WireIn* changed) {
    for (const RegistryEntry& entry : registry)
        if (entry.wire != nullptr && entry.wire != changed && entry.wire->proxy == changed &&
            changed != nullptr)
            entry.wire->receiveMessage(changed, kMessageWireRechain, 0, changed);
    if (registry.empty() || sequenceText.empty()) return;
    std::string sequence;
    // Refilled from the live inputs below, so an id whose input has gone or has no source loses
    // its entry.
    if (colourMap != nullptr) colourMap->fromString("");
    char number[16];
    for (const RegistryEntry& entry : registry) {
        const AM_View_WireIn* w = entry.wire;
        // Every cable keeps its colour in the text, chained or not, so that a preset brings all of them back.
        if (w != nullptr && w->source != nullptr && colourMap != nullptr) {
            std::snprintf(number, sizeof number, "%d", w->colourIndex);
            colourMap->set(w->wireId, number);
        }
        if (w == nullptr || w->proxy == nullptr) continue;
        if (!AM_WireTexts::appendWhole(sequence, AM_WireTexts::chainEntry(w->wireId, w->proxy->wireId),
                                       textCapacity()))
            AM_STD::debugPrintf("WireSequence: no room for the chain of %s", w->wireId.c_str());
    }
    AM_STD::debugPrint(sequence.c_str());
    if (colourMap != nullptr) sendText(kPortColours, buildColourText(*colourMap));
    // Sent even when empty, since that is what clears the chains of the previous text.
    sendText(kPortSequence, sequence);
}

// The loop reaches only inputs whose proxy is this very wire, not those chained further down. The
// map is complete before the text goes out, so one write covers all changes.
void AM_View_WireIn::colourChanged(AM_View_WireIn* wire) {
    if (colourMap == nullptr || wire == nullptr) return;
    char number[16];
    std::snprintf(number, sizeof number, "%d", wire->colourIndex);
    for (const RegistryEntry& entry : registry) {
        AM_View_WireIn* u = entry.wire;
        if (u == nullptr || u == wire || u->proxy != wire) continue;
        colourMap->set(u->wireId, number);
        u->applyColourIndex(wire->colourIndex);
    }
    colourMap->set(wire->wireId, number);
    sendText(kPortColours, buildColourText(*colourMap));
}

void AM_View_WireIn::notifyBossAboutWireColourRemoval(AM_View_WireIn* wire) {
    AM_STD::debugPrint("AM_View_WireIn::notifyBossAboutWireColourRemoval");
    if (colourMap == nullptr || wire == nullptr) return;
    colourMap->remove(wire->wireId);
    sendText(kPortColours, buildColourText(*colourMap));
}

// ---- Re-applying the texts

bool AM_View_WireIn::wouldLoop(AM_View_WireIn* input, AM_View_WireIn* newProxy) const {
    // Bounded by the registry: a loop already present elsewhere cannot keep the walk going.
    std::size_t steps = 0;
    // Follows the proxies from the intended one until it meets the input. With A chained to B and
    // B to C, chaining C to A walks A, B, C and returns true; a null proxy returns false at once.
    // The bound allows one wire more than the registry has entries.
    for (AM_View_WireIn* at = newProxy; at != nullptr && steps <= registry.size(); at = at->proxy, ++steps)
        if (at == input) return true;
    return false;
}

// Unknown ids are ignored, and so is a pair whose values differ, because a chained input must
// carry the same source choice as its proxy. Chains are set one by one, so when A>B, B>C and C>A
// arrive in that order, the third is refused.
void AM_View_WireIn::chainFromText(const std::string& inputId, const std::string& proxyId) {
    AM_View_WireIn* a = findWireById(inputId.c_str());
    AM_View_WireIn* b = findWireById(proxyId.c_str());
    if (a == nullptr || b == nullptr || a->value != b->value) return;
    if (wouldLoop(a, b)) {
        AM_STD::debugPrintf("WireSequence: %s>%s would close a loop, left out", inputId.c_str(),
                            proxyId.c_str());
        return;
    }
    a->proxy = b;
    a->updatePath(true);
    a->invalidatePath();
    if (AM_Wires::state().wireWeight == AM_Wires::kNatural && a->registered) a->requestCacheUpdate();
}

// Works in three passes: each input gets its stored colour and loses its proxy, then the parsed
// chains are set, then inputs without a stored colour have their present one applied. Without the
// clearing, wouldLoop would judge new chains against old ones.
void AM_View_WireIn::reSequenceWires() {
    if (sequenceText.empty()) return;
    char number[16];
    for (const RegistryEntry& entry : registry) {
        AM_View_WireIn* w = entry.wire;
        if (w == nullptr) continue;
        if (colourMap != nullptr && !colourMap->get(w->wireId).empty())
            w->setProperty("WireColor", 0, colourMap->get(w->wireId).c_str());
        w->registered = true;
        if (w->proxy == nullptr) continue;
        w->invalidatePath();
        w->proxy = nullptr;
        w->updatePath(true);
        if (AM_Wires::state().wireWeight == AM_Wires::kNatural && registered) w->requestCacheUpdate();
        w->invalidatePath();
    }
    // strnlen stops at the end of the buffer, so a text that fills it without a closing zero is
    // still measured correctly.
    const std::size_t length = strnlen(sequenceText.data(), sequenceText.size());
    // The old chains are already cleared here, so a text over the limit leaves the inputs
    // unchained.
    if (length > AM_WireTexts::kMaxSequenceLength) {
        AM_STD::debugPrint("AM_View_WireIn::reSequenceWires exceeds max length of 10kB");
        return;
    }
    for (const AM_WireTexts::Chain& chain :
         AM_WireTexts::parseSequence(std::string_view(sequenceText.data(), length)))
        chainFromText(chain.input, chain.proxy);
    if (colourMap == nullptr) return;
    for (const RegistryEntry& entry : registry) {
        AM_View_WireIn* w = entry.wire;
        if (w == nullptr || !colourMap->get(w->wireId).empty()) continue;
        std::snprintf(number, sizeof number, "%d", w->colourIndex);
        w->setProperty("WireColor", 0, number);
    }
}

// Removes each entry that leads to key, directly or through others: with B>A, C>B and D>X, pruning
// A takes out B, then C, and leaves D. A loop ends too, as an entry is removed before it is
// followed. Because of the removals inside the loop, keys() has to return a list of its own.
void AM_View_WireIn::pruneProxyChain(const std::string& key, KeyValueStringMap& map) const {
    // Iterative: a chain as long as the map is deep would otherwise be as deep on the stack.
    std::vector<std::string> pending{key};
    while (!pending.empty()) {
        const std::string k = std::move(pending.back());
        pending.pop_back();
        for (const std::string& entry : map.keys())
            if (map.get(entry) == k) {
                map.remove(entry);
                pending.push_back(entry);
            }
    }
}

// The inputs with a source and no proxy are the ends of valid chains. Each prunes from the map
// what hangs on it, and whatever remains is an orphan. With B>A and D>X, where A has a source and
// X has none, D is left over. A closed loop has no such end, so its inputs remain as well.
void AM_View_WireIn::removeOrphanWires() {
    KeyValueStringMap chains(AM_WireTexts::kMaxChainEntries);
    for (const RegistryEntry& entry : registry)
        if (entry.wire != nullptr && entry.wire->proxy != nullptr)
            chains.set(entry.wire->wireId, entry.wire->proxy->wireId);
    for (const RegistryEntry& entry : registry)
        if (entry.wire != nullptr && entry.wire->source != nullptr && entry.wire->proxy == nullptr)
            pruneProxyChain(entry.wire->wireId, chains);
    AM_STD::debugPrint("orphan wires:\n");
    for (const std::string& orphan : chains.keys()) {
        AM_STD::debugPrintf("will remove orphan wire: %s\n", orphan.c_str());
        if (AM_View_WireIn* w = findWireById(orphan.c_str())) {
            w->proxy = nullptr;
            w->removeCable(true);
        }
    }
}

// ---- Chains and sources that change

void AM_View_WireIn::rechain(AM_View_WireIn* from, AM_View_WireIn* replacement) {
    // The sender is this input's proxy, so this input goes along with it: it moves to the
    // replacement and copies its source. With no replacement, or one without a source, the cable
    // is removed.
    if (from != nullptr && from == proxy) {
        if (replacement != nullptr && replacement != this) {
            AM_STD::debugPrintf("from %s", proxy->getName());
            AM_STD::debugPrintf("to %s", replacement->getName());
            proxy = wouldLoop(this, replacement) ? nullptr : replacement;
            if (value != replacement->value)
                AM_STD::debugPrintf("Proxy error!?! %s %d <-> %s %d", getName(), value,
                                    replacement->getName(), replacement->value);
            source = replacement->source;
            if (source != nullptr) {
                setProperty("WireUp!", 0, source->getName());
                return;
            }
        }
        proxy = nullptr;
        source = nullptr;
        removeCable(true);
        return;
    }
    // Here this input has received the sender's cable and takes over the sender's proxy: if the
    // sender was chained to P, this input now is. The sender must therefore still hold its proxy
    // when it sends the message.
    if (replacement == this && from != nullptr) {
        proxy = wouldLoop(this, from->proxy) ? nullptr : from->proxy;
        if (proxy != nullptr && proxy->value != value)
            AM_STD::debugPrintf("Proxy error? %s %d <-> %s %d", getName(), value, proxy->getName(),
                                proxy->value);
        updatePath(true);
        invalidatePath();
    }
}

void AM_View_WireIn::sourceMoved(AM_ViewControl* from, const char* name) {
    // Messages from anything but the present source are ignored. With a name the cable is
    // connected again under that name; without one it is removed.
    if (from == nullptr || from != source) return;
    if (name != nullptr) {
        setProperty("WireUp!", 0, name);
        if (auto* out = dynamic_cast<AM_View_WireOut*>(source))
            out->setWireColour(skinColour(colourIndex % AM_Wires::kNumColours));
        return;
    }
    removeCable(true);
}
