#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "AudioModulesFrame/base/AM_UserDataMixIn.h"

// Items moved by drag and drop, inside the editor and with the desktop: a control that offers items is an
// AM_Clipboard::Initiator (with an AM_Clipboard::Promiser for files made only when dropped), a control that
// takes them is an AM_DragDrop::Receiver. The view manager owns one AM_DragDrop::SessionCore with the items,
// the operations the source allows, the pointer and the modifiers, and the answer of the receiver under the
// pointer. The window system's side (XDND) lives with the window. [GUI thread] for everything.

namespace AM_Clipboard {

using PathList = std::vector<std::filesystem::path>;
// The kind of an item's files: the file kind of the type scan (1 folder, 2 archive, 3 main preset, 4 host
// preset, 5 module preset, 6 tuning, 7 MIDI file, 8 audio file, 9 favourites, 10 sound set).
using Type = int32_t;
constexpr int32_t kItemClassFile = 1;
constexpr Type kTypeFolder = 1;
constexpr Type kTypeArchive = 2;
constexpr Type kTypeSoundSet = 10;

// The keys of an item's user data.
constexpr char kKeyDropSource[] = "DropSource";               // where the items come from
constexpr char kKeyProduct[] = "Product";                     // the product the files belong to (text)
constexpr char kKeyShortModuleType[] = "ShortModuleType";     // the short module type of the files (text)
constexpr char kKeyDropName[] = "DropName";                   // the display name of the dragged object
constexpr char kKeyPromisedPath[] = "PromisedPath";           // where a promised file was produced
constexpr char kKeyPathItemPositions[] = "PathItemPositions"; // the entries' positions in the source list
constexpr char kKeyResultingPaths[] = "ResultingPaths";       // the paths a drop produced (the receiver's)

class Promiser;

// One group of files: a list of paths, or a promiser that makes them on demand.
class Item : public AM_UserDataMixIn {
public:
    Item(Promiser* promiser, Type type);
    Item(Type type, PathList paths);

    int32_t getItemClass() const { return itemClass; }
    Type getType() const { return type; }
    bool isPromised() const { return promised; }
    // The paths of a file item; null for a promise.
    const PathList* getPaths() const { return std::get_if<PathList>(&content); }
    Promiser* getPromiser() const;

private:
    int32_t itemClass = kItemClassFile;
    Type type = 0;
    bool promised = false;
    std::variant<PathList, Promiser*> content;
};

class Clipboard;

// A control that offers items to drag out.
class Initiator {
public:
    virtual ~Initiator() = default;
    // Appends the items to `clipboard`.
    virtual void provideItems(Clipboard& clipboard) = 0;
    virtual int32_t getAllowedOperations() = 0;
    // After a system drag that moved the files away.
    virtual void finished(const PathList&, bool) {}
    virtual std::string getSourceName() { return {}; }
};

// Makes the files of a promised item.
class Promiser {
public:
    virtual ~Promiser() = default;
    // Writes the item's files into `folder`; their paths.
    virtual PathList getPromisedPaths(const Item&, const std::filesystem::path&) { return {}; }
};

// The items of one operation, the source that offered them (null from outside) and its allowed operations.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    void clear();
    // The number of paths of the file items that are not promised.
    int32_t countPaths() const;

    std::vector<std::unique_ptr<Item>> items;
    Initiator* initiator = nullptr;
    int32_t allowedOperations = 0;
};

} // namespace AM_Clipboard

namespace AM_DragDrop {

// Operation bits: the source allows a set, the receiver wants a set, one is chosen.
constexpr int32_t kOperationAny = 1;
constexpr int32_t kOperationMove = 2;
constexpr int32_t kOperationCopy = 4;
constexpr int32_t kOperationLink = 8;
constexpr int32_t kOperationMoveLabel = 16;
constexpr int32_t kOperationCopyLabel = 32;

// Modifier bits of a drag.
constexpr int32_t kModifierShift = 1;
constexpr int32_t kModifierCtrl = 2;
constexpr int32_t kModifierAlt = 4;

// What the window system is told a drop does.
enum class DropEffect { none, move, copy, link };
DropEffect toDropEffect(int32_t operation);
// The operations of a drag from outside whose source offers these effects: move 2, copy 4, link 8, and 1
// when any is offered.
int32_t allowedFromEffects(bool move, bool copy, bool link);

constexpr char kNotAllowed[] = "Not Allowed";

// A receiver's answer.
struct DropAction {
    int32_t itemCount = 0;
    std::string actionText = kNotAllowed;
    std::string insertText; // replaces "%1" in the action text
    int32_t operation = 0;
};

// The state of the current drag: one per view manager.
class SessionCore {
public:
    enum State : int32_t { idle = 0, offered = 1, systemDrag = 2 };

    SessionCore();
    virtual ~SessionCore() = default;
    // Drops the items and the source, back to idle, and forgets the answer.
    virtual void reset();
    // Takes a receiver's answer (marking the description changed when its texts differ).
    void updateDropAction(const DropAction& answer);
    void resetDropAction();
    AM_Clipboard::Clipboard& getClipboard() { return *clipboard; }
    const AM_Clipboard::Clipboard& getClipboard() const { return *clipboard; }

    int32_t state = idle;
    float pointerX = 0, pointerY = 0;
    int32_t modifiers = 0;
    DropAction answer;
    bool descriptionChanged = false;
    bool droppedHere = false;
    bool inSystemDrag = false;

private:
    std::unique_ptr<AM_Clipboard::Clipboard> clipboard;
};

// The handle on the session core that receivers get while a drag runs; deleting it leaves the core alone.
class Session {
public:
    explicit Session(SessionCore& core) : core(core) {}
    virtual ~Session() = default;
    virtual void setDroppedHere(bool flag) { core.droppedHere = flag; }
    virtual bool isDroppedHere() const { return core.droppedHere; }
    SessionCore& getCore() const { return core; }

private:
    SessionCore& core;
};

// A control that takes items.
class Receiver {
public:
    virtual ~Receiver() = default;
    virtual void dragEnter(Session&) {}
    virtual DropAction dragOver(Session& session) = 0;
    virtual void dragLeave(Session&) {}
    virtual bool drop(Session& session) = 0;
};

// Chooses among `wanted` AND the allowed operations: copy first (4, 2, 16, 32, 1) when `moveFirst` is
// false and Ctrl is up, or `moveFirst` is true and Ctrl is held; else move first (2, 4, 32, 16, 1). The
// choice (0 when none) goes into `answer` and the session core's answer; it is returned.
int32_t selectDropOperation(DropAction& answer, Session& session, int32_t wanted, bool moveFirst);

} // namespace AM_DragDrop
