#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AudioModulesFrame/base/AM_Debug.h"

// The log and menu texts of one kind of client link.
struct AM_View_ClientTexts {
    const char* bound;      // "<Owner> %X": a client now points at the owner
    const char* unbound;    // "<Owner> %X -> NULL": a client no longer does
    const char* submenu;    // the edit menu's submenu of clients
    const char* menuMaker;  // "... visitied %d controls, found %d ...": the submenu's counts
    const char* notAClient; // a "client" line named a control of another kind
};

// The eight client slots that a range slider and a palette keep, with the client lines of the setup script
// and the edit menu's submenu of every client control of the editor. `Client` points back at its `Owner`
// (its member connectedTo); `Owner` offers connectClient(client, on), through which a client bound to
// another owner is released there first. Either side going clears the other's pointer: the owner calls
// releaseAll in its destructor, a client's destructor calls its owner's connectClient(client, false).
// Threads: [GUI thread].
template <class Client, class Owner> class AM_View_ClientSlots {
public:
    static constexpr int32_t kSlots = 8;
    // The edit menu's command (low 16 bits) that toggles the connection of the client it carries.
    static constexpr int32_t kMenuCommand = 16;

    explicit AM_View_ClientSlots(const AM_View_ClientTexts& texts) : texts(texts) {}

    // Removes `client` from every slot; with `on` it then takes the first free slot, leaving the owner it
    // was bound to first. False when it is not connected afterwards (all slots taken, or `on` false).
    bool connect(Owner* owner, Client* client, bool on) {
        if (client == nullptr) return false;
        for (Client*& slot : slots) {
            if (slot != client) continue;
            AM_STD::debugPrint("disConnect!");
            slot = nullptr;
        }
        if (client->connectedTo == owner) {
            AM_STD::debugPrintf(texts.unbound, static_cast<const void*>(owner));
            client->connectedTo = nullptr;
        }
        if (!on) return false;
        for (Client*& slot : slots) {
            if (slot != nullptr) continue;
            AM_STD::debugPrintf("inConnect! %X", static_cast<const void*>(client));
            if (client->connectedTo != nullptr) {
                AM_STD::debugPrint("disconnecting");
                client->connectedTo->connectClient(client, false);
            }
            slot = client;
            AM_STD::debugPrintf(texts.bound, static_cast<const void*>(owner));
            client->connectedTo = owner;
            return true;
        }
        return false;
    }

    // Leaves every client without an owner (the owner goes).
    void releaseAll(const Owner* owner) {
        for (Client*& slot : slots) {
            if (slot != nullptr && slot->connectedTo == owner) slot->connectedTo = nullptr;
            slot = nullptr;
        }
    }

    bool isConnected(const Client* client) const {
        if (client == nullptr) return false;
        for (const Client* slot : slots)
            if (slot == client) return true;
        return false;
    }
    Client* at(int32_t slot) const { return slot >= 0 && slot < kSlots ? slots[slot] : nullptr; }

    // Adds the submenu of every client control of the editor that is not disposed (checked when
    // connected, the control as the item's data) to the edit menu being built. [GUI thread]
    void addClientMenu(AM_ViewControl& owner) {
        AM_ViewControlHost* host = owner.getControlHost();
        AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
        if (root == nullptr) return;
        const int32_t submenu = host->addSubMenu(0, texts.submenu, &owner, false);
        int32_t visited = 0;
        int32_t found = 0;
        forEachControl(root, [&](AM_ViewControl* control) {
            ++visited;
            auto* client = dynamic_cast<Client*>(control);
            if (client == nullptr || (control->getEditFlags() & kEditDisposed) != 0) return false;
            ++found;
            const uint32_t checked = isConnected(client) ? kMenuChecked : 0u;
            host->addMenuItem(submenu, (submenu << 16) + kMenuCommand, control->getName(), &owner,
                              kMenuCheckable | checked | kMenuCopyText, control);
            return false;
        });
        AM_STD::debugPrintf(texts.menuMaker, visited, found);
    }

    // The client that the chosen item names, when that control is still in the editor's tree; else null.
    static Client* clientOfMenuEntry(AM_ViewControl& owner, const AM_MenuEntry& entry) {
        AM_ViewControlHost* host = owner.getControlHost();
        AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
        Client* chosen = nullptr;
        if (root == nullptr || entry.userData == nullptr) return nullptr;
        forEachControl(root, [&](AM_ViewControl* control) {
            if (control != entry.userData) return false;
            chosen = dynamic_cast<Client*>(control);
            return true;
        });
        return chosen;
    }

    // The edit menu's entry that toggles a client's connection; false for any other entry, which the
    // owner's base handles.
    bool performClientMenuCommand(Owner& owner, int32_t context, const AM_MenuEntry* entry) {
        if (entry == nullptr || context != AM_ViewControl::kEditMenuTag ||
            (entry->value & 0xFFFF) != kMenuCommand)
            return false;
        if (Client* client = clientOfMenuEntry(owner, *entry))
            owner.connectClient(client, !isConnected(client));
        return true;
    }

    // A "client" line connects the control it names; false for any other property.
    bool readClientLine(Owner& owner, const char* name, const char* text) {
        if (name == nullptr || std::strcmp(name, "client") != 0) return false;
        if (Client* client = clientNamed(owner, text)) owner.connectClient(client, true);
        return true;
    }

    // One "client" line per connected client control, naming it (and "Name %d %s" in the log).
    void outputClientLines(const AM_ViewControl& owner, std::FILE* file) const {
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            const auto* control = dynamic_cast<const AM_ViewControl*>(slots[slot]);
            if (control == nullptr) continue;
            AM_STD::debugPrintf("Name %d %s", slot, control->getName());
            std::fprintf(file, "\nPROPERTY control='%s' name='client' id='%d' value='%s'", owner.getName(),
                         slot, control->getName());
        }
    }

    // A "client" line: the control of that name, when it is a client (else logged); null otherwise.
    Client* clientNamed(const AM_ViewControl& owner, const char* name) const {
        AM_ViewControlHost* host = owner.getControlHost();
        AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
        if (root == nullptr || name == nullptr) return nullptr;
        auto* client = dynamic_cast<Client*>(AM_GuiObject::findByName(root, name));
        if (client == nullptr) AM_STD::debugPrint(texts.notAClient);
        return client;
    }

private:
    // Visits `node`, its subtree and its next siblings depth first until `visit` answers true.
    template <class Visit> static bool forEachControl(AM_ViewControl* node, Visit&& visit) {
        for (AM_ViewControl* c = node; c != nullptr; c = c->getNextSiblingControl()) {
            if (visit(c)) return true;
            if (forEachControl(c->getFirstChildControl(), visit)) return true;
        }
        return false;
    }

    AM_View_ClientTexts texts;
    std::array<Client*, kSlots> slots{};
};
