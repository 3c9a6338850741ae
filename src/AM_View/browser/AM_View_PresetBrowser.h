#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/Controls/panes/AM_View_MenuDelegate.h"
#include "AM_View/Controls/values/buttons/AM_StateButton.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/browser/AM_View_TagFilter.h"
#include "presets/db/AM_SearchItem.h"

class AM_View_Button;
class AM_View_Label;
class AM_View_PresetManager;
class AM_View_PresetSelector;
class ModulePresetList;
class PresetFolder;

// The control of type "PresetBrowser": it turns the skin's named children into the editor's preset browser
// over the list "Presets", which it looks up on every use and never owns. It finds its children by name
// when the skin is loaded (message 74) and wires them: buttons get their commands, the view-menu buttons
// and the database indicator get the browser as their delegate. It lays out the folder column, the preset
// list and the inspector side by side by weight (the list takes what the other two leave of "columns"
// units), shows the display folder's path (a click goes back to it from a search result, a right click
// offers its ancestors), shows the database's state and scan progress, and takes a snapshot of the loaded
// preset whenever it is shown, which "RESTORE" (message 113) goes back to.
//
// The search field ("_SearchTextInput") and a tag filter edit the browser's current search: a new entry of
// the database's search history, shown as its search folder, changed in place by further edits and dropped
// when another folder is shown (AM_View_PresetBrowser_Search.cpp).
//
// A skin may leave children out: the browser works with those it has. The folder view, the inspector and
// the tag filter come with their own controls.
//
// Threads: [GUI thread] for everything.
class AM_View_PresetBrowser : public AM_ViewControl,
                              public AM_TagFilterDelegate,
                              public AM_View_MenuDelegate,
                              public AM_View_ProgressDelegate {
public:
    // The column height is a whole multiple of this many pixels (plus the vertical margins).
    static constexpr float kRowUnit = 16.0f;
    // The list the browser shows.
    static constexpr const char* kListName = "Presets";

    // The children it drives, null while missing.
    struct Children {
        AM_Layout::Stack* managerStack = nullptr;
        AM_Layout::Stack* selectorStack = nullptr;
        AM_Layout::Stack* inspectorStack = nullptr;
        AM_Layout::Stack* managerFrameStack = nullptr;
        AM_Layout::Stack* tagFilterFrameStack = nullptr;
        AM_Layout::Stack* displayRootStack = nullptr;
        AM_View_Button* directoryButton = nullptr;
        AM_View_Button* searchButton = nullptr;
        AM_View_Button* viewMenuButtonPS = nullptr;
        AM_View_Button* viewMenuButtonPI = nullptr;
        AM_View_Button* showJunkButton = nullptr;
        AM_View_Button* showTagInspectorButton = nullptr;
        AM_View_Button* restoreButton = nullptr;
        AM_View_Label* restoreLabel = nullptr;
        AM_View_Label* displayPathLabel = nullptr;
        AM_View_PresetSelector* selector = nullptr;
        AM_View_PresetManager* managerView = nullptr;
        AM_StateButton::Control* indicator = nullptr;
        // The first descendant whose name begins with "_TagFilterView".
        AM_View_TagFilter* tagFilter = nullptr;
        // Any control named "_SearchTextInput": its mouse follows the database's readiness.
        AM_ViewControl* searchField = nullptr;
    };

    AM_View_PresetBrowser(AM_ViewControlHost* host, const AM_Rect& bounds);
    // Takes the browser out of the children that refer to it.
    ~AM_View_PresetBrowser() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "PresetBrowser"; }

    // Finds and wires the children (missing ones are skipped), then sets the buttons, the columns, the
    // path and the "RESTORE" label from the list.
    void bindChildren();
    const Children& getChildren() const { return children; }
    // The weights of the columns from "columns" and "ShowPresetInspector": folder 1, list columns -
    // inspector - 1 (at least 1), inspector 1 or 0; the selector gets the list's weight as its column count.
    // The pane buttons and stacks follow the pane shown; the next paint lays the columns out.
    void arrangePanes();
    // Lays the columns out now, in the bounds with the height snapped to whole row units.
    void layoutColumns();
    bool needsColumnLayout() const { return layoutDirty; }
    void showDirectoryPane();
    void showSearchPane();
    bool isDirectoryShown() const { return directoryShown; }
    bool isSearchShown() const { return searchShown; }
    HorizontalWeightLayout& getLayout() { return layout; }
    const std::vector<HorizontalWeightLayout::Item>& getColumnList() const { return columnList; }
    // The display folder's ancestors, deepest first, then "/" (the root); choosing one makes it the
    // display folder.
    void showPathMenu(AM_Point point);

    // ---- The current search: what the search field (and a tag filter) edit [GUI thread]
    // None at the root, else the display folder path followed by "*" (that folder and below).
    std::optional<std::string> makeSearchPath() const;
    // Adds a search to the database's history and shows its folder; nothing while the database is neither
    // ready nor scanning. A search no folder holds is not shown.
    void startSearch(const std::string& text, const std::vector<int64_t>& tags,
                     const std::vector<int64_t>& groups, const std::optional<std::string>& path);
    // An edit of a text field ended (cancelled: left with Escape); only the search field counts.
    void textInputChanged(const AM_ViewControl* field, const std::string& text, bool cancelled);
    // The tag filter's selection changed.
    void tagFilterChanged(const std::vector<int64_t>& tags, const std::vector<int64_t>& groups) override;
    // A folder was shown by the list whose short name is `listShortName` (message 116); a folder the
    // browser's own search shows is its current search already.
    void onFolderShown(const std::string& listShortName);
    // Drops the current search and empties the search field (not while the browser starts a search).
    void clearSearch();
    // The search field shows the current search.
    void updateSearchDisplay();
    const AM_Presets::SearchItemPtr& getCurrentSearch() const { return currentSearch; }
    bool isSearchFromFolder() const { return searchFromFolder; }

    // ---- Control overrides
    void receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) override;
    // A click on the display path label (the label passes its clicks on): the right button opens the path
    // menu, another goes back from a search result to the display folder. A left click on the search field
    // (a label) opens the editor's text input for the search text, which ends as an edit of the field.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // Redraws the indicator when its bar would grow or shrink by a whole pixel.
    void timer() override;
    // Lays the columns out first when they changed, and always in edit mode.
    void paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                   bool withSiblings) override;
    // The "Background" graphic, the "Background" colour, the "Border" frame (each when set).
    void draw(AM_Context* context) override;
    // Becoming visible takes a snapshot of the loaded preset for "RESTORE"; becoming hidden drops it.
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    // "columns", "spacing", "margin H", "margin V".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void setProperty(const char* name, int32_t id, const char* text) override;

    // The view menu of the view-menu buttons: "Show Preset Info" and, with more than one tag group, "Show
    // Tags In Preset Info". Not handled without the list.
    Answer showMenu(AM_ViewControl& control, AM_Point point, uint32_t modifiers) override;
    // The database's scan progress: 0 without the list, 1 without a database or one neither ready nor
    // scanning.
    float getProgress(const AM_StateButton::Control& button) override;

private:
    ModulePresetList* presetList() const;
    // Finds the children by name and class (kept in boundControls), without wiring them.
    void lookUpChildren();
    template <class Child> Child* lookUp(const char* name);
    void bindIndicator();
    void forgetChild(const AM_ViewControl* gone);
    void releaseDelegates();
    void showPane(bool directory);
    void updateViewMenuButtons();
    void updateTagInspectorButton();
    void updateJunkButton();
    void updateRestoreLabel();
    void updateDisplayPath();
    void setDatabaseDisplay(bool usable, const char* text, int32_t state);
    // The folder at the display folder path: the root for the root's path, null when none is found.
    PresetFolder* displayFolder(ModulePresetList& list) const;
    void returnToDisplayFolder();
    bool isInsidePathLabel(AM_Point point) const;

    // The database's searches are usable (ready or scanning).
    static bool canSearch(ModulePresetList& list);
    // Message 114: the current search left the history.
    void onSearchesChanged(const std::string& listShortName);
    void setSearchFieldText(const std::string& text);
    // The tag filter shows the current search's tags and opens its category.
    void showSearchInTagFilter(const AM_Presets::SearchItem& item);
    std::string searchFieldText() const;
    bool isInside(const AM_ViewControl* child, AM_Point point) const;
    void beginSearchInput();
    const char* textInputTitle() const override { return "Search Presets"; }
    // The search field: the search is typed over it.
    AM_Rect textInputArea() const override;
    void endSearchInput();

    HorizontalWeightLayout layout;
    AM_Presets::SearchItemPtr currentSearch;
    bool searchFromFolder = false;
    // Above 0 while the browser itself starts a search: the folder it shows must not drop it.
    int32_t searchStarting = 0;
    // The text input of the search field: open, and the text it started from (unchanged: cancelled).
    static constexpr int32_t kSearchInputBytes = 64;
    bool searchInputOpen = false;
    std::string searchInputStart;
    char searchBuffer[kSearchInputBytes + 1] = {};
    bool directoryShown = true;
    bool searchShown = false;
    Children children;
    // The children found, as controls: a control going away is compared with these, never with the typed
    // pointers, whose class part is gone by then.
    std::vector<const AM_ViewControl*> boundControls;
    bool layoutDirty = false;
    std::vector<HorizontalWeightLayout::Item> columnList;
    float lastIndicatorWidth = -1.0f;
    bool displayRootShown = false;
    // What a popup menu's entries hold of the browser: null once it is gone (a menu may outlive it).
    std::shared_ptr<AM_View_PresetBrowser*> lifetime = std::make_shared<AM_View_PresetBrowser*>(this);
};
