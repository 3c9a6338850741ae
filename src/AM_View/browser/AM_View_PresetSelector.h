#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AudioModulesFrame/base/AM_DragDrop.h"

class AM_Context;
class AM_View_PresetSaver;
class ModulePresetList;
class PresetFileFolder;
class PresetListItem;

// The control of type "PresetSelector": the presets of the folder its module preset list shows, one row
// each, in one or more columns. A click loads a preset (Shift selects a range from the current preset,
// Alt toggles one), the arrow keys step through them, the wheel and the scroll bar scroll, and a preset
// can be renamed in place. Favourite and junk marks show by colour and icon. Everything it changes goes
// through the list; it keeps only its scroll position, its columns and its orientation.
//
// The right button opens the presets' menu (marks, junk, select, rename, duplicate, reveal, convert,
// delete). A press on a selected row offers the selection for a drag: the files themselves, or with Shift
// and Alt one promised "Presets.zip" written when the target asks. Presets and files dropped onto the list
// go to the folder it shows, when that is a file folder. The menu's actions and the drags keep files, not
// rows: the list may list its presets anew before they run.
//
// Layouts: vertical (the rows run down each column, a scroll bar right of the columns scrolls by rows)
// or horizontal (the columns run to the right, a bar at the bottom scrolls by columns); "auto" takes the
// vertical layout for one column and the horizontal one for more. In the horizontal layout the wheel
// turns round while the preference "Scroll Horizontal" of category "All" reads "inverted".
//
// Threads: [GUI thread] for everything.
class AM_View_PresetSelector : public AM_ViewControl,
                               public AM_Layout::ResizeSetable,
                               public AM_Clipboard::Initiator,
                               public AM_DragDrop::Receiver,
                               public AM_Clipboard::Promiser {
public:
    // Every row is this high, and its mark icon sits in a slot this wide at its left.
    static constexpr float kRowHeight = 16.0f;
    static constexpr float kIconSlot = 16.0f;
    // The rename text holds at most this many bytes, the text input at most kRenameInputBytes.
    static constexpr std::size_t kRenameTextBytes = 62;
    static constexpr int32_t kRenameInputBytes = 64;
    // The most columns the "Columns" property takes.
    static constexpr int32_t kMaxColumns = 10;

    enum class ScrollType : int32_t { vertical = 0, horizontal = 1, automatic = 2 };

    // Named "PresetSelector <n>", showing the list "Presets".
    AM_View_PresetSelector(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_PresetSelector() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "PresetSelector"; }

    // ---- The list shown
    const std::string& getListName() const { return listName; }
    // Shows the list named `name`, looked up when next needed.
    void setListName(const std::string& name);
    // The list named by the list name, looked up when it was not found before; null when the editor has
    // none of that name.
    ModulePresetList* getList();
    // The saver that hears the name of every preset the user picks here (null: none).
    AM_View_PresetSaver* getPresetSaver() const { return presetSaver; }
    void setPresetSaver(AM_View_PresetSaver* saver) { presetSaver = saver; }
    // A preset tagger shown or hidden (message 195 of the browser): while on, the list proposes save
    // names without numbering them and saves where it is told rather than into "User".
    void setSaveSuppression(bool on);

    // ---- Columns and orientation
    int32_t getColumns() const { return columns; }
    // At least 1; in "auto" mode the orientation follows, and a change of orientation brings the current
    // preset into view. Redraws.
    void setColumns(int32_t count);
    ScrollType getScrollType() const { return static_cast<ScrollType>(scrollType); }
    void setScrollType(ScrollType type);
    bool isHorizontal() const { return horizontal; }

    // ---- Scrolling (as the last paint left it)
    // The first visible row (vertical) or column (horizontal).
    int32_t getFirst() const { return first; }
    void setFirst(int32_t value);
    int32_t getVisibleRows() const { return visibleRows; }
    int32_t getRowsPerColumn() const { return rowsPerColumn; }
    float getScrollUnit() const { return scrollUnit; }
    const AM_Rect& getScrollBarRect() const { return scrollBarRect; }
    const AM_Rect& getThumbRect() const { return thumbRect; }
    // Scrolls so that the list's current preset is visible; logs when it is not listed.
    void makeCurrentPresetVisible();
    // Scrolls so that the listed preset of `file` is visible; logs when none is listed.
    void makePresetVisible(const std::filesystem::path& file);
    // The index of the listed preset under `point`, -1 for none (also for a selector too small for one
    // row or column).
    int32_t hitTest(AM_Point point) const;

    // ---- Renaming
    // Starts the text input over the selector with the name of `item` (at most kRenameTextBytes bytes);
    // when it ends, the preset is renamed to the text typed. False when no input opened.
    bool beginPresetRename(const PresetListItem& item);
    const char* textInputTitle() const override { return "Rename Preset"; }
    // The row of the preset being renamed while it is in view; the whole selector otherwise.
    AM_Rect textInputArea() const override;
    // The rectangle of the listed preset `index` as painted now; nothing when it is out of view.
    std::optional<AM_Rect> rowRect(int32_t index) const;
    // The preset last clicked (and the one being renamed), found again by its file; null when it is no
    // longer listed.
    PresetListItem* getClickedItem();
    // The modifier bits of the click that last kept a selection for a drag.
    int32_t getDragModifiers() const { return dragModifiers; }

    // ---- The presets' menu (AM_View_PresetSelector_Menu.cpp)
    // Opens the menu for the row last clicked (none: the menu of empty space) at `point`.
    void showContextMenu(AM_Point point);

    // ---- Dragging presets out and dropping onto the list (AM_View_PresetSelector_DragDrop.cpp)
    // The file item's type of a list of `kind`: 3, 5 or 6; none (logged "unsupported type") for another.
    static std::optional<AM_Clipboard::Type> presetItemType(int32_t kind);
    void provideItems(AM_Clipboard::Clipboard& clipboard) override;
    // Any, move, copy and both labels (55).
    int32_t getAllowedOperations() override;
    // After a drag out that was not cancelled: the presets gone from their places leave the list.
    void finished(const AM_Clipboard::PathList& paths, bool cancelled) override;
    // The list's group short name; empty without a list.
    std::string getSourceName() override;
    // Writes the selected presets into a new "Presets.zip" (numbered when taken) in `folder`; its path,
    // or nothing when it could not be made.
    AM_Clipboard::PathList getPromisedPaths(const AM_Clipboard::Item& item,
                                            const std::filesystem::path& folder) override;
    // The answer of the folder shown; "Not Allowed" during an archive task or a preset scan, for drags of
    // another list, without presets of the list's type, or when no file folder is shown.
    AM_DragDrop::DropAction dragOver(AM_DragDrop::Session& session) override;
    void dragLeave(AM_DragDrop::Session& session) override;
    // Hands the drop to the folder shown (refused where dragOver refuses); true when the folder took it.
    bool drop(AM_DragDrop::Session& session) override;

    // ---- Control overrides
    void receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) override;
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t kind, float delta) override;
    bool handlesWheel() const override { return true; }
    bool keyDown(int32_t character, uint32_t modifiers) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    void copyStateTo(AM_ViewControl* copy) override;
    // "Columns", "ScrollType" and the resize properties.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then the row text settings, "Columns" and "ScrollType".
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

private:
    // The colour slots, in their order.
    enum Colour : int32_t {
        kColourBackground = 0,
        kColourText,
        kColourHiliteBack,
        kColourHiliteText,
        kColourScrollBorder,
        kColourScrollBar,
        kColourFavText,
        kColourFavHiliteText,
        kColourFavBack,
        kColourFavHiliteBack,
        kColourJunkText,
        kColourJunkHiliteText,
        kColourJunkBack,
        kColourJunkHiliteBack,
    };
    // Whether `point` lies in the non-empty `rect`, edges included.
    static bool contains(const AM_Rect& rect, AM_Point point);
    // count / by rounded up; 0 for no divisor.
    static int32_t ceilDivide(int32_t count, int32_t by);
    static int32_t countOf(const ModulePresetList& shown);
    void updateOrientation();
    void updateVisibleRows();
    int32_t rowsThatFit() const;
    void pullFirstIntoRange();
    bool listAcceptsInput();
    void drawVertical(AM_Context* context, ModulePresetList& shown);
    void drawHorizontal(AM_Context* context, ModulePresetList& shown);
    void drawRow(AM_Context* context, const PresetListItem& item, const AM_Rect& box, bool selected);
    void drawScrollBar(AM_Context* context, const AM_Rect& frame, const AM_Rect& thumb);
    void clearScrollBar();
    bool scrollBarClick(AM_Point point);
    // Carries out a click on row `index`; true when it loaded the preset.
    bool clickRow(ModulePresetList& shown, int32_t index, uint32_t modifiers);
    void selectRange(ModulePresetList& shown, int32_t index);
    void loadAndTell(ModulePresetList& shown, const PresetListItem& item);
    bool stepColumn(ModulePresetList& shown, int32_t direction);
    void finishRename();
    void tellSaver(const std::string& name);
    void scrollToIndex(int32_t index, int32_t count);
    // The row (vertical) of listed preset `index` of `count`, and whether the preset is on screen.
    int32_t rowOfIndex(int32_t index, int32_t count) const;
    bool isIndexVisible(int32_t index, int32_t count);
    // After a drop: scrolls to the first of the presets the folder wrote, unless one of them shows already.
    void showResultingPaths(const AM_Clipboard::Clipboard& clipboard);
    bool dragsBlocked() const;
    // The file folder a drag onto the list goes to; null where drags are refused.
    PresetFileFolder* dropFolder(AM_DragDrop::Session& session);
    std::vector<AM_Point> dragPositions(ModulePresetList& shown);

    ModulePresetList* list = nullptr;
    char labelText[64] = {};
    int32_t labelTextAlignment = 0;
    int32_t labelTextVAlignment = 1;
    float labelTextSize = 11.0f;
    float labelTextVOffset = -2.0f;
    int32_t thumbDrag = -1;
    AM_Point thumbAnchor{};
    AM_Rect scrollBarRect{};
    AM_Rect thumbRect{};
    float scrollUnit = 0.0f;
    int32_t scrollType = 0; // a ScrollType
    bool horizontal = false;
    int32_t first = 0;
    int32_t columns = 1;
    int32_t rowsPerColumn = 0;
    int32_t visibleRows = 0;
    std::string listName = "Presets";
    AM_View_PresetSaver* presetSaver = nullptr;
    // The row last clicked, kept by its file: the list may list its presets anew at any time.
    std::optional<std::filesystem::path> clickedFile;
    // The preset being renamed, by its file, while the text input is open.
    std::optional<std::filesystem::path> renameFile;
    bool renameOpen = false;
    char renameBuffer[kRenameInputBytes] = {};
    int32_t lastLayer = -1;
    float rowHeight = kRowHeight;
    int32_t dragModifiers = 0;
    // What the menu's actions hold instead of the selector: null once it is gone.
    std::shared_ptr<AM_View_PresetSelector*> lifetime = std::make_shared<AM_View_PresetSelector*>(this);
};
