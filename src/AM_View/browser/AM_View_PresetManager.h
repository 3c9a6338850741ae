#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AudioModulesFrame/base/AM_DragDrop.h"
#include "presets/library/PresetFolder.h"

class AM_Context;
class ModulePresetList;
struct PresetFolderMenuEntry;

// The control of type "PresetManager": the folder tree of one module preset list as indented rows with
// expander triangles, icons and names with their preset counts. A click shows a folder, a click on the
// triangle expands or collapses it, the wheel and the scroll bar scroll, the right button opens the folder
// menu (refresh, new folder, rename, reveal, delete, expansion level, icons and the folder's own actions),
// and folders can be dragged out and presets dropped onto them.
//
// The tree is rebuilt, never patched, at any notice of the database: the view keeps no folder across ticks.
// The drop target, the dragged folder, the menu's folder and the folder a text input is for are kept as
// tree paths (or a directory) and looked up when they are used, so a rebuild in between leaves nothing
// dangling. It asks the list for its rows afresh on every paint and hit test. Its timer counts the folders
// a little at a time and tells the user of an update of the index that failed.
//
// Threads: [GUI thread] for everything.
class AM_View_PresetManager : public AM_ViewControl,
                              public AM_Layout::ResizeSetable,
                              public AM_Clipboard::Initiator,
                              public AM_DragDrop::Receiver,
                              public AM_Clipboard::Promiser,
                              public AM_PresetFolderDragSource {
public:
    static constexpr float kRowHeight = 16.0f;
    // The scroll bar's column at the right; its track is kTrackWidth wide.
    static constexpr float kScrollColumn = 16.0f;
    static constexpr float kTrackWidth = 11.0f;
    static constexpr float kTriangle = 8.0f;
    static constexpr float kIconSize = 14.0f;
    // A drag this close to the top or bottom edge scrolls, one row per kAutoScrollStep at most.
    static constexpr float kAutoScrollBand = 5.28f;
    static constexpr std::chrono::milliseconds kAutoScrollStep{100};
    static constexpr int32_t kInputBytes = 64;
    static constexpr std::size_t kLabelBytes = 62;
    // The message box of an update of the index that failed, once per failure.
    static constexpr const char* kRefreshFailedTitle = "Refresh failed";
    static constexpr const char* kRefreshFailedText = "Preset database was not updated.";
    static constexpr const char* kTagsTakenOffTitle = "Tags taken off";

    // The text inputs the view opens, told apart when they end.
    enum InputTag : int32_t { kInputNone = 0, kInputCreate = 2, kInputRename = 5, kInputNewValue = 1000 };
    // The context menu's commands.
    enum Command : int32_t {
        kCommandRefresh = 1,
        kCommandCreate = 2,
        kCommandOpen = 3,
        kCommandDelete = 4,
        kCommandRename = 5,
        kCommandFolderAction = 6,
        kCommandIcons = 8,
        kCommandReveal = 9,
        kCommandConsolidate = 10,
        kCommandExpansionFirst = 50,
        kCommandExpansionLast = 55,
    };

    // Named "PresetManager <n>"; shows no list until a port connects one or it becomes visible.
    AM_View_PresetManager(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_PresetManager() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "PresetManager"; }

    // ---- The list shown
    const std::string& getListName() const { return listName; }
    // Shows the list named `name` (connects it now).
    void setListName(const std::string& name);
    ModulePresetList* getList() const { return list; }
    bool isReconnectPending() const { return reconnectPending; }
    // The preset browser switches this on for its own folder view: a double click then makes the folder
    // the display folder.
    void setDoubleClickSelects(bool on) { doubleClickSelects = on; }

    // ---- Rows (as the last paint left them)
    int32_t getFirstRow() const { return firstRow; }
    int32_t getRowCount() const { return rowCount; }
    int32_t getVisibleRows() const { return visibleRows; }
    const AM_Rect& getTrackRect() const { return trackRect; }
    const AM_Rect& getThumbRect() const { return thumbRect; }
    float getPixelsPerRow() const { return pixelsPerRow; }
    // The row under `point`: its level (from 1) and folder; level -1 and null for none.
    PresetFolderMenuEntry rowAtPoint(AM_Point point);
    PresetFolder* folderAtPoint(AM_Point point);
    // Scrolls so that the list's current folder is on screen.
    void keepCurrentFolderVisible();

    // ---- Folders kept by path, looked up now (null when gone)
    PresetFolder* getDropTarget() { return lookUp(dropTargetPath); }
    PresetFolder* getMenuTarget() { return lookUp(menuTargetPath); }
    const std::optional<std::string>& getDropTargetPath() const { return dropTargetPath; }
    int32_t getPendingInput() const { return pendingTag; }
    // The row of the folder the open text input is about (renamed, or given a new folder) while it is in
    // view; the whole view otherwise.
    AM_Rect textInputArea() const override;

    // ---- Label
    // At most kLabelBytes bytes are kept, cut between whole characters.
    void setLabelText(const char* text) override;
    const char* getLabelText() const override { return labelText; }
    void setLabelTextSize(float size);
    void setLabelTextAlignment(int32_t alignment);
    void setLabelTextVAlignment(int32_t alignment);
    void setLabelTextVOffset(float offset);

    // ---- The context menu
    // Opens the menu of `folder` (null: the menu without a folder) at `point`; the row is framed meanwhile.
    void showContextMenu(AM_Point point, uint32_t modifiers, PresetFolder* folder);

    // ---- Control overrides
    void receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) override;
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t kind, float delta) override;
    bool handlesWheel() const override { return true; }
    void timer() override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    void copyStateTo(AM_ViewControl* copy) override;
    // "row intend per level", "text distance to icon" and the resize properties.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then the five label lines.
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // ---- Dragging folders out
    void provideItems(AM_Clipboard::Clipboard& clipboard) override;
    int32_t getAllowedOperations() override;
    void finished(const AM_Clipboard::PathList& paths, bool cancelled) override;
    // The list's group short name; empty without a list.
    std::string getSourceName() override;
    AM_Clipboard::PathList getPromisedPaths(const AM_Clipboard::Item& item,
                                            const std::filesystem::path& folder) override;
    ModulePresetList* getDraggedFolderList() override { return list; }
    PresetFolder* getDraggedFolder() override { return lookUp(draggedFolderPath); }

    // ---- Drops onto folders
    AM_DragDrop::DropAction dragOver(AM_DragDrop::Session& session) override;
    void dragLeave(AM_DragDrop::Session& session) override;
    bool drop(AM_DragDrop::Session& session) override;

private:
    enum Colour : int32_t {
        kColourBackground = 0,
        kColourText,
        kColourHiliteBack,
        kColourHiliteText,
        kColourScrollBorder,
        kColourScrollBar,
    };

    void connect();
    bool databaseAcceptsActions() const;
    bool databaseUsableOrAbsent() const;
    bool dragsBlocked() const;
    PresetFolder* lookUp(const std::optional<std::string>& path) const;
    std::vector<PresetFolderMenuEntry> rows() const;
    float rowTop(int32_t index) const;
    int32_t rowIndexAt(AM_Point point) const;
    int32_t lastFirstRow() const;
    bool rowsOverflow() const { return rowCount > visibleRows; }

    // Painting (AM_View_PresetManager_Paint.cpp).
    void drawRows(AM_Context* context, const std::vector<PresetFolderMenuEntry>& entries);
    void drawRow(AM_Context* context, const PresetFolderMenuEntry& entry, const AM_Rect& box,
                 PresetFolder* current, PresetFolder* menuTarget, PresetFolder* dropTarget);
    void drawScrollBar(AM_Context* context);
    void clearScrollBar();

    // Clicks.
    bool scrollBarDown(AM_Point point, uint32_t modifiers);
    void toggleExpansion(PresetFolder& folder);
    void showClickedFolder(PresetFolder& folder, uint32_t modifiers);
    void moveThumb(float y);

    // The menu and the text inputs (AM_View_PresetManager_Menu.cpp).
    bool runCommand(int32_t command, const AM_MenuEntry& entry);
    bool openInput(InputTag tag, const std::string& path, const std::string& text);
    void finishInput(bool cancelled);
    void finishCreate(const std::string& typed);
    void finishRename(const std::string& typed);
    void finishNewValue(const std::string& typed);
    std::string expansionLevelText() const;

    ModulePresetList* list = nullptr;
    std::string listName;
    bool reconnectPending = false;
    char labelText[kLabelBytes + 1] = {};
    int32_t labelTextAlignment = 0;
    int32_t labelTextVAlignment = 1;
    float labelTextSize = 11.0f;
    float labelTextVOffset = -2.0f;
    int32_t rowCount = 0;
    int32_t firstRow = 0;
    int32_t visibleRows = 0;
    bool thumbDrag = false;
    AM_Point dragAnchor{};
    AM_Rect trackRect{};
    AM_Rect thumbRect{};
    float pixelsPerRow = 0.0f;
    float rowIndent = 16.0f;
    float iconTextGap = 12.0f;
    // Tree paths, looked up when used: the tree may be rebuilt on any tick.
    std::optional<std::string> dropTargetPath;
    std::optional<std::string> draggedFolderPath;
    std::optional<std::string> menuTargetPath;
    // What the open text input is for: a directory (tag 2) or a tree path (tags 5 and 1000).
    std::string pendingPath;
    std::string pendingAction;
    int32_t pendingTag = kInputNone;
    char inputBuffer[kInputBytes + 1] = {};
    bool mouseDragging = false;
    std::chrono::steady_clock::time_point autoScrollTime{};
    int32_t autoScroll = 0;
    AM_Clipboard::PathList promisedPaths;
    int32_t dragMode = 0;
    bool doubleClickSelects = false;
};
