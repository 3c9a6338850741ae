// The sticker's menus: the pictures (a secondary press) and the edit menu of switches and alignments.
#include <algorithm>
#include <filesystem>
#include <string>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/graphics/AM_AGG_Graphic.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/sticker/AM_View_Sticker.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ShellOpen.h"

namespace {

// Menu texts are cut here, whole characters kept.
constexpr std::size_t kStickerMenuTextSize = 95;

// Switched-off items still carry the checkable flag, so the menu can tell them from plain
// commands.
uint32_t stickerCheck(bool on) {
    return kMenuCheckable | (on ? kMenuChecked : 0u);
}

} // namespace

// Each item's command holds the frame's index, so performMenuCommand can find the picture without
// the text: index 2 gives action 11 and the value 11 * 65536 + 5 = 720901. Without a usable set
// the menu opens with no pictures, and perhaps just the folder command.
void AM_View_Sticker::openImageMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    auto* set = static_cast<AM_MultiFrameGraphic*>(backgrounds());
    if (host == nullptr) return;
    host->beginMenu(0, point, kEditMenuTag);
    menuTexts.clear();
    const std::vector<std::string> names = imageNames();
    // The host is given pointers into these strings. Reserving for all names keeps the vector from
    // reallocating while it fills, which would move the strings and leave the earlier items'
    // pointers dangling.
    menuTexts.reserve(names.size());
    for (std::size_t i = 0; set != nullptr && i < names.size(); ++i) {
        // A frame that is not a PNG is left out, but the index still counts it: if frame 1 of
        // three is skipped, the commands carry 9 and 11.
        if (dynamic_cast<AM_PngGraphic*>(set->findFrame(names[i].c_str())) == nullptr) {
            AM_STD::debugPrintf("not a png? how did %s get here?", names[i].c_str());
            continue;
        }
        const auto index = static_cast<int32_t>(i);
        std::string text = menuNameOf(names[i].c_str());
        if (!imageLoads(index)) text += " (Format Error)";
        // Cut after the suffix is added, so the limit applies to the whole menu text.
        text.resize(AM_View_Text::cutLength(text.c_str(), kStickerMenuTextSize));
        menuTexts.push_back(std::move(text));
        host->addMenuItem(0, menuCommand(kMenuFirstImage + index), menuTexts.back().c_str(), this,
                          stickerCheck(index == imageIndex), nullptr);
    }
    if (imageCustomizable) {
        host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
        host->addMenuItem(0, menuCommand(kMenuOpenFolder), "Open custom folder.. ", this, 0, nullptr);
    }
    host->showPopupMenu(0, 0);
}

void AM_View_Sticker::buildEditMenu(AM_Point point, bool open) {
    // Built into another menu, the sticker adds only the base's items.
    if (!open) return AM_FontControl::buildEditMenu(point, false);
    // The scope supplies the host for the items and stays alive until all of them have been added.
    const AM_View_EditMenuScope scope(*this, point, true, AM_View_EditMenuScope::Separator::none);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    host->addMenuItem(0, menuCommand(kMenuMovable), "movable", this, stickerCheck(movable), nullptr);
    host->addMenuItem(0, menuCommand(kMenuTextEditable), "text editable", this, stickerCheck(textEditable),
                      nullptr);
    // This switch does not open the folder; it decides whether openImageMenu offers the folder
    // command.
    host->addMenuItem(0, menuCommand(kMenuImageCustomizable), "show open folder", this,
                      stickerCheck(imageCustomizable), nullptr);
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    // The alignments 0, 1 and 2 stand for left, centre and right, in the order of the three menu
    // actions.
    host->addMenuItem(0, menuCommand(kMenuAlignLeft), "align left", this, stickerCheck(fontAlignment == 0),
                      nullptr);
    host->addMenuItem(0, menuCommand(kMenuAlignCentre), "align center", this,
                      stickerCheck(fontAlignment == 1), nullptr);
    host->addMenuItem(0, menuCommand(kMenuAlignRight), "align right", this, stickerCheck(fontAlignment == 2),
                      nullptr);
}

// Takes only commands built by menuCommand: the edit menu's tag, a low half of 5 and an action
// other than 0. Everything else goes to the base, as does the unused action 8. For "align center"
// the value is 5 * 65536 + 5 = 327685; the action is 5 and fontAlignment becomes 5 - 4 = 1.
bool AM_View_Sticker::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr || tag != kEditMenuTag || (entry->value & 0xFFFF) != 5 || entry->value == 5)
        return AM_FontControl::performMenuCommand(a, tag, c, entry);
    // Shifted as unsigned, so that a set top bit is not spread into the action.
    const int32_t action = static_cast<int32_t>(static_cast<uint32_t>(entry->value) >> 16);
    switch (action) {
    case kMenuMovable:
        movable = !movable;
        break;
    case kMenuTextEditable:
        textEditable = !textEditable;
        break;
    case kMenuImageCustomizable:
        imageCustomizable = !imageCustomizable;
        break;
    case kMenuAlignLeft:
    case kMenuAlignCentre:
    case kMenuAlignRight:
        // Works only while the three alignment actions have consecutive numbers.
        fontAlignment = action - kMenuAlignLeft;
        break;
    case kMenuOpenFolder:
        openImageFolder();
        return true;
    default:
        if (action < kMenuFirstImage) return AM_FontControl::performMenuCommand(a, tag, c, entry);
        // Returns without the redraw below, since sendImage redraws when the picture changes.
        chooseImage(action - kMenuFirstImage);
        return true;
    }
    redraw();
    return true;
}

// The menu also lists pictures marked "(Format Error)"; choosing one is logged here and the
// present picture stays. The index is checked against a fresh list of names, as the command comes
// back later than the menu was built.
void AM_View_Sticker::chooseImage(int32_t index) {
    const std::vector<std::string> names = imageNames();
    if (index < 0 || index >= static_cast<int32_t>(names.size())) return;
    if (!imageLoads(index)) {
        AM_STD::debugPrintf("the image %s has failed to load. we should do something about it.",
                            names[static_cast<std::size_t>(index)].c_str());
        return;
    }
    sendImage(index);
}

// The pictures' folder is the one their files lie in: the skin's image folder, the set's folder kind
// ("Stickers") and the set's name.
void AM_View_Sticker::openImageFolder() {
    auto* set = static_cast<AM_MultiFrameGraphic*>(backgrounds());
    const std::vector<std::string> names = imageNames();
    // The first frame stands for the whole set: its file's parent folder is the one opened. An
    // empty set, or a first frame that is not an AM_AGG_Graphic and so has no file path to ask
    // for, ends in a log line.
    const auto* first = set != nullptr && !names.empty()
                            ? dynamic_cast<const AM_AGG_Graphic*>(set->findFrame(names.front().c_str()))
                            : nullptr;
    if (first == nullptr) {
        AM_STD::debugPrint("the sticker's pictures have no folder to show");
        return;
    }
    // An error code tests true only on failure, so a successful opening logs nothing.
    if (const std::error_code error = platform::openWithDesktop(first->getFilePath().parent_path()))
        AM_STD::debugPrintf("the sticker's picture folder could not be shown: %s", error.message().c_str());
}
