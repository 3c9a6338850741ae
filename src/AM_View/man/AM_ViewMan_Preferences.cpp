// The view manager's part in the product's preferences (the skin choice, graphics gamma, key control and
// the engine's audio preferences, kept in step with the engine over InterCom), the InterCom commands and
// object messages addressed to it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/man/AM_ParameterBlock.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_View_ModalMessageBox.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

// Ties the stored preferences to what the view manager does with them. setPreferenceUIInfo gathers
// the descriptions, fills in missing defaults, registers this object as listener and asks the
// engine for its audio values. A later change arrives in notifyPreferenceChanged, which switches
// the skin, reloads the graphics or sends the value to the engine; in the other direction
// receiveCom takes in what the engine reports. The skin choice is shared by the whole process, and
// collectPreferences must have filled it before selectSkinByName can find a name. Steps that need
// the engine are left out while bridge is null.
constexpr const char* kAllViewsSection = "AllViews";
constexpr const char* kAudioSection = "AudioPrefs";
constexpr const char* kSkinKey = "DefaultSkin";
constexpr const char* kGammaKey = "Graphics Gamma";
constexpr const char* kKeyControlKey = "KeyControl";
constexpr const char* kEngineAddressee = "AudioMan";

// The position in this table is the gamma index, but the preference stores the name. A stored name
// that no longer occurs here makes getGraphicsGamma fall back to kNeutralGamma, so renaming an
// entry loses the choice of whoever had it.
constexpr AM_Name32 kGammaNames[AM_ViewMan::kNumGammaSettings] = {"brighter", "bright", "neutral", "dark",
                                                                  "darker"};

// The known preferences this listener uses, after the skin choice, in this order.
constexpr struct {
    // Section and key together find the description. isListeningTo accepts the rows of
    // kAudioSection by their section, so a new audio row is passed on to the engine without
    // further code, while a new row of another section is not.
    const char* section;
    const char* key;
} kCollected[] = {
    {kAudioSection, "BaseLatencyBuffer16"},  {kAudioSection, "SmoothMidiCtrls"},
    {kAudioSection, "Control A Default"},    {kAudioSection, "Control B Default"},
    {kAllViewsSection, kGammaKey},           {"All", "MouseWheel Raster"},
    {kAllViewsSection, "DefaultUISize"},     {kAllViewsSection, kKeyControlKey},
    {kAllViewsSection, "Text Antialiasing"}, {kAudioSection, "NKS Auto Map"},
    {kAudioSection, "NKS Colour Fit"},
};

// The skin choice: made once per process, again when the skins change.
struct SkinChoice {
    static constexpr int32_t kMaxSkins = 20;
    // The record is built with a pointer to this array, so the two must live and change together.
    std::array<AM_Name32, kMaxSkins> names{};
    int32_t count = 0;
    std::optional<PreferenceGUIInfo> record;
};

SkinChoice& skinChoice() {
    // One object for all view managers of the process. Its static lifetime keeps the record's
    // address valid after collectPreferences has handed it out.
    static SkinChoice shared;
    return shared;
}

// Counted in bytes, without a terminating zero.
constexpr std::size_t kMaxClipboardText = 959;

bool isAudioPreference(const PreferenceGUIInfo& description) {
    return description.type == kPreferenceAudio;
}

} // namespace

// ---- The listener

void AM_ViewMan::collectPreferences(std::vector<const PreferenceGUIInfo*>& list) {
    SkinChoice& skins = skinChoice();
    int32_t count = 0;
    // Counting stops at the first index without a name or at kMaxSkins; skins beyond that are not
    // offered. Fewer than two leave nothing to choose, so no skin description goes into the list
    // then.
    while (count < SkinChoice::kMaxSkins && getSkinEntryName(count) != nullptr)
        ++count;
    if (count >= 2) {
        // Made again when the skins differ from the ones it was made for (in number or in a name).
        bool same = skins.record.has_value() && skins.count == count;
        // The current name passes through AM_Name32 so that both sides are compared in the form
        // they are stored in. With three unchanged skins the loop runs to its end and the record
        // is reused; a new second name ends it after i = 1 and the record is made again.
        for (int32_t i = 0; same && i < count; ++i)
            same = std::strcmp(skins.names[static_cast<std::size_t>(i)].text,
                               AM_Name32(getSkinEntryName(i)).text) == 0;
        if (!same) {
            for (int32_t i = 0; i < count; ++i)
                skins.names[static_cast<std::size_t>(i)] = AM_Name32(getSkinEntryName(i));
            skins.count = count;
            // The names must be in place before this, because the record takes its default, the
            // first name, from them.
            skins.record.emplace(kAllViewsSection, kSkinKey, skins.names[0].text, 0, kPreferenceEditor,
                                 skins.names.data(), count, true);
        }
        list.push_back(&*skins.record);
    }
    for (const auto& known : kCollected)
        if (const PreferenceGUIInfo* description = AM_Preferences::findKnownEntry(known.section, known.key))
            list.push_back(description);
}

// Looks at the key alone, without its section. KeyControl and DefaultUISize are collected too but
// give false here, being neither audio rows nor one of the two keys tested first.
bool AM_ViewMan::isListeningTo(const char* key) {
    if (key == nullptr) return false;
    if (std::strcmp(key, kSkinKey) == 0 || std::strcmp(key, kGammaKey) == 0) return true;
    return std::any_of(std::begin(kCollected), std::end(kCollected), [key](const auto& known) {
        return std::strcmp(known.section, kAudioSection) == 0 && std::strcmp(known.key, key) == 0;
    });
}

void AM_ViewMan::notifyPreferenceChanged(const char* key, const char* value) {
    if (key == nullptr || value == nullptr) return;
    if (std::strcmp(key, kSkinKey) == 0) {
        selectSkinByName(value);
        return;
    }
    if (std::strcmp(key, kGammaKey) == 0) {
        reloadGraphics();
        redrawAll();
        return;
    }
    if (bridge == nullptr || !isListeningTo(key)) return;
    // Key and value travel in one string, as in BaseLatencyBuffer16:YES.
    const std::string data = std::string(key) + ":" + value;
    bridge->sendInterComMessage(kEngineAddressee, "COM_SET_AUDIO_PREF", data.c_str());
}

void AM_ViewMan::selectSkinByName(const char* value) {
    // Searches the names that collectPreferences kept, not the live skin list. Until that has
    // found at least two skins the count is 0 and no name matches; an unknown name changes
    // nothing.
    const SkinChoice& skins = skinChoice();
    for (int32_t i = 0; i < skins.count; ++i) {
        if (std::strcmp(skins.names[static_cast<std::size_t>(i)].text, value) == 0) chooseSkinEntry(i);
    }
}

void AM_ViewMan::chooseSkinEntry(int32_t index) {
    const char* entry = getSkinEntryName(index);
    if (entry == nullptr) return;
    // The engine keeps the chosen skin's name as a text block. An engine without that parameter
    // does not stop the switch below; the choice is then just not stored there.
    const ParamInfo* file = bridge != nullptr ? bridge->findParameter("PCore", "GFile") : nullptr;
    if (file != nullptr && file->maxValue > 0) {
        std::vector<char> text(static_cast<std::size_t>(file->maxValue), '\0');
        // The buffer starts as zeros and its last byte is held back, so even a cut text ends in a
        // zero: a maxValue of 32 leaves room for 31 characters. The whole block is written, not
        // just the text.
        std::strncpy(text.data(), entry, text.size() - 1);
        writeParameterBlock(*bridge, *file, text.data(), text.size());
    } else {
        AM_STD::debugPrintf("skin %s not stored: the engine has no PCore GFile", entry);
    }
    switchToSkin(index);
}

void AM_ViewMan::setPreferenceUIInfo() {
    if (preferences.getView() == nullptr) return;
    std::vector<const PreferenceGUIInfo*> descriptions;
    collectPreferences(descriptions);
    // Byte order by group and then by name, which puts All before AllViews and AllViews before
    // AudioPrefs. The loop below registers the descriptions in this order.
    std::stable_sort(descriptions.begin(), descriptions.end(), [](const auto* a, const auto* b) {
        const int byGroup = std::strcmp(a->group, b->group);
        return byGroup != 0 ? byGroup < 0 : std::strcmp(a->name, b->name) < 0;
    });
    bool added = false;
    for (const PreferenceGUIInfo* description : descriptions) {
        const bool audio = isAudioPreference(*description);
        // A default goes in just where nothing is stored, so an existing setting survives. For the
        // skin, the proposed default wins over the description's value unless it is empty.
        if (getPreferenceString(description->group, description->name, description->id) == nullptr) {
            std::string value = description->value;
            if (std::strcmp(description->name, kSkinKey) == 0) {
                const std::string proposed = proposeDefaultSkin();
                if (!proposed.empty()) value = proposed;
            }
            // One write of the file for all defaults, after the loop.
            preferences.set(description->group, description->name, value.c_str(), description->id,
                            description->type, false, false);
            added = true;
        }
        preferences.setDescription(description->group, description->name, description->id, *description);
        if (audio || isListeningTo(description->name))
            addPreferenceListener(description->group, description->name, description->id, this);
        // Asks for the engine's own value. What it reports comes in through receiveCom as
        // COM_AUDIO_PREF_STATE_REPORT.
        if (audio && bridge != nullptr)
            bridge->sendInterComMessage(kEngineAddressee, "COM_REQUEST_AUDIO_PREF", description->name);
    }
    // The file is left alone when no default was added, and also while the preferences are being
    // loaded.
    if (added && !AM_Preferences::isLoading()) preferences.storeFile();
}

// ---- InterCom commands and object messages

void AM_ViewMan::receiveCom(const char* command, const char* data) {
    if (command == nullptr) return;
    // Missing data counts as empty text, so the branches below need no null check. A command that
    // none of them names is ignored.
    const char* text = data != nullptr ? data : "";
    if (std::strcmp(command, "COM_AUDIO_PREF_STATE_REPORT") == 0) {
        // The first colon divides the report, so A:B:C gives the key A and the value B:C. A key
        // can therefore hold no colon, but a value can.
        const char* colon = std::strchr(text, ':');
        if (colon == nullptr) {
            AM_STD::debugPrint("error: AM_PreferencesAudio::decodeAudioPreferenceStateIntercomMessage no "
                               "delimiter ':' found");
            AM_STD::debugPrintf("AM_ViewMan::receiveCom failed to parse %s %s", command, text);
            return;
        }
        const std::string key(text, colon);
        addPreferenceGUIInfo(kAudioSection, key.c_str(), colon + 1, 0, kPreferenceAudio, true);
    } else if (std::strcmp(command, "COM_LATENCY_EMERGENCY") == 0) {
        showModalMessageBox(std::make_unique<AM_View_BaseLatencyEmergencyMessageBox>(*this));
        addPreferenceGUIInfo(kAudioSection, "BaseLatencyBuffer16", "YES", 0, kPreferenceAudio, true);
    } else if (std::strcmp(command, "COM_WAVETABLE_MISSING") == 0) {
        showModalMessageBox(std::make_unique<AM_View_WavetableFileMissingMessageBox>(*this, text));
    } else if (std::strcmp(command, "COM_WARNING_DIALOG") == 0) {
        queueMessageBox("Warning", text, "OK");
    } else if (std::strcmp(command, "REQUEST_STRING_FROM_CLIPBOARD") == 0) {
        // The data of this command names who is to receive the text.
        pasteClipboard(text);
    } else if (std::strcmp(command, "COPY_STRING_TO_CLIPBOARD") == 0) {
        if (!setClipboardText(text)) AM_STD::debugPrint("copyTextToClipboard didn't work");
    }
}

void AM_ViewMan::pasteClipboard(const char* addressees) {
    std::string text;
    getClipboardText(text);
    if (text.size() > kMaxClipboardText) {
        AM_STD::debugPrintf(
            "Error: got more text from clipboard than i can handle (%d chars). Will cut after "
            "%d chars.",
            static_cast<int32_t>(text.size()), static_cast<int32_t>(kMaxClipboardText));
        text.resize(kMaxClipboardText);
    }
    // Sent even when the clipboard gave nothing, so the addressee gets an empty string rather than
    // no answer.
    if (bridge != nullptr)
        bridge->sendInterComMessage(addressees, "STRING_FROM_CLIPBOARD_PASTED", text.c_str());
}

void AM_ViewMan::keyFromMessage(int32_t key, uint32_t modifiers) {
    userInput.releasePointer();
    userInput.handleKeyEvent(key, modifiers);
}

void AM_ViewMan::queueMessageBox(const char* headline, const char* text, const char*) {
    AM_STD::debugPrintf("%s: %s", headline, text);
    showModalMessageBox(std::make_unique<AM_View_SimpleMessageBox>(*this, headline, text));
}

void AM_ViewMan::receiveMessage(AM_Object* sender, int32_t message, int32_t word, void* data) {
    switch (message) {
    case kMessageReportTo:
        // The word holds the message number the sender wants back, so it becomes the message of
        // the reply, and kMessageReportTo becomes the reply's word.
        if (sender != nullptr) sender->receiveMessage(nullptr, word, kMessageReportTo, data);
        return;
    case AM_PresetListMessage::kPresetsChanged:
        requestInterfaceUpdate();
        return;
    case kMessageKeyFromMenu: {
        // The text may begin with modifier marks: @ adds 8 and ^ adds 1. Thus @^s gives the
        // modifiers 9 and the key s. Marks alone send no key, and whatever follows the first plain
        // character is ignored.
        const char* key = static_cast<const char*>(data);
        if (key == nullptr) return;
        uint32_t modifiers = 0;
        for (; *key == '@' || *key == '^'; ++key)
            modifiers |= *key == '@' ? 8u : 1u;
        // The cast keeps a byte above 127 from becoming a negative key code where char is signed.
        if (*key != '\0') keyFromMessage(static_cast<unsigned char>(*key), modifiers);
        return;
    }
    case kMessageMissingResourcesQuery:
        if (data != nullptr) *static_cast<int32_t*>(data) = isMissingResourcesPaneShown() ? 1 : 0;
        return;
    default:
        return;
    }
}

// ---- Gamma and key control

void AM_ViewMan::setGraphicsGamma(int32_t index) {
    if (index < 0 || index >= kNumGammaSettings) {
        AM_STD::debugPrintf("inGamma %d", index);
        index = kNeutralGamma;
    }
    const char* name = kGammaNames[index].text;
    const char* stored = getPreferenceString(kAllViewsSection, kGammaKey, 0);
    // A setting that is already stored ends here, which spares a reload of the graphics. With
    // nothing stored yet, even the neutral setting is written.
    if (stored != nullptr && std::strcmp(stored, name) == 0) {
        AM_STD::debugPrintf("inGamma == graphicsGamma - %d", index);
        return;
    }
    addPreferenceGUIInfo(kAllViewsSection, kGammaKey, name, 0, kPreferenceEditor, true);
    AM_STD::debugPrintf("graphics Gamma %s", name);
    // Without graphics the preference is still kept; there is just nothing to reload.
    if (graphics == nullptr) return;
    AM_STD::debugPrint("RELOAD INITIATED");
    reloadGraphics();
}

int32_t AM_ViewMan::getGraphicsGamma() const {
    const char* stored = getPreferenceString(kAllViewsSection, kGammaKey, 0);
    if (stored == nullptr) {
        AM_STD::debugPrint("ALERT! int\tAM_ViewMan::getGraphicsGamma() value undefined");
        return kNeutralGamma;
    }
    for (int32_t i = 0; i < kNumGammaSettings; ++i)
        if (std::strcmp(kGammaNames[i].text, stored) == 0) return i;
    AM_STD::debugPrint("ALERT! int\tAM_ViewMan::getGraphicsGamma() undefined value");
    return kNeutralGamma;
}

const char* AM_ViewMan::getPaneMenuGammaName(int32_t index) const {
    return index >= 0 && index < kNumGammaSettings ? kGammaNames[index].text : nullptr;
}

void AM_ViewMan::reloadGraphics() {
    // A rebuilt list owes nothing to what was copied from the old one.
    copiedGraphic = nullptr;
    if (graphics != nullptr) graphics->reload(true);
}

bool AM_ViewMan::isKeyControlEnabled() const {
    const char* stored = getPreferenceString(kAllViewsSection, kKeyControlKey, 0);
    // Key control counts as off until YES is stored; a missing value and other texts, yes in small
    // letters included, give false.
    return stored != nullptr && std::strcmp(stored, "YES") == 0;
}

void AM_ViewMan::setKeyControlEnabled(bool on) {
    addPreferenceGUIInfo(kAllViewsSection, kKeyControlKey, on ? "YES" : "NO", 0, kPreferenceEditor, true);
}
