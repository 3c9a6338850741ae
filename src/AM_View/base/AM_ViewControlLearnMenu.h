#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AM_View/base/AM_ControlMenuEntry.h"

class AM_ViewControlHost;
struct ParamInfo;

// The MIDI-learn menu of one control: for the first 20 of the parameters it is given (a control's ports',
// or those a control link offers) the lock item, the learn and unlearn items (one pair, or a submenu of
// each for several learnable parameters) and the wheel-raster item; and the learn, unlearn and
// wheel-raster commands, carried out on the parameters of the menu built last. The control holds one from
// its first menu on and carries out the lock and the assignment commands itself, on its ports.
//
// Threads: the menu on the editor's GUI thread; the two questions about a parameter on any.
class AM_ViewControlLearnMenu {
public:
    // The parameters a menu offers at most.
    static constexpr std::size_t kMaxParams = 20;

    // `controlHost` outlives the menu. [GUI thread]
    explicit AM_ViewControlLearnMenu(AM_ViewControlHost& controlHost) : host(controlHost) {}

    // Whether MIDI can be learnt for `info`: a value kind (not display, complex or reference), none of the
    // flags that keep it out of learning, and a range. [any thread]
    static bool isLearnable(const ParamInfo& info);
    // Whether the lock item can lock `info`: a value kind, neither an instance setting nor kept out of
    // the state or the preset. [any thread]
    static bool isLockable(const ParamInfo& info);

    // Appends the whole menu for `params` (null entries hold a place): the lock item when one of them can
    // be locked (checked when one is locked); unless the editor has a MIDI-learn pane, which learns there,
    // the learn items and the wheel-raster item when one of them is learnable. [GUI thread]
    void fill(AM_ControlMenu& menu, const std::vector<ParamInfo*>& params);
    // Appends only the learn and unlearn items for `params`, without separators. [GUI thread]
    void addItems(AM_ControlMenu& menu, const std::vector<ParamInfo*>& params);
    // Carries out a learn or unlearn command (its parameter's index in the high 16 bits; nothing for an
    // index the menu built last did not offer) or the wheel-raster switch. False for any other command.
    // [GUI thread]
    bool perform(int32_t command);

private:
    void offer(const std::vector<ParamInfo*>& params);
    void appendLearnItems(AM_ControlMenu& menu, bool withSeparators);

    AM_ViewControlHost& host;
    // The parameters of the menu built last, by the index its commands carry.
    std::vector<ParamInfo*> offered;
};
