#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AM_View/man/AM_SkinCatalogue.h"
#include "AM_View/man/AM_SkinLoadLimits.h"

struct AM_SetupLine;
class AM_RootView;
class AM_View_Interface;
class AM_ViewControl;

// Reads one view manager's skin from disk: the script files with the INCLUDE, ALTERNATIVE and THEME lines
// they hold, the user's theme folders, the default-skin file and the built-in message pane shown when the
// skin is missing. It keeps the skins the user can choose, the bounds of one load, the scripts read last
// and which skin is active; its Editor reads each script's lines into the tree. [GUI thread]
class AM_SkinLoader {
public:
    // What the message pane says when the skin's main script is missing or empty.
    static constexpr const char* kNoResources = "Installation Issue: No GUI resources";

    // What the loader asks of the editor that holds it: the skin's folders and scripts by path id, the
    // reader that builds the tree from a script's text, the tree, the user's default-skin preference, the
    // product's name and the scan of a theme's images. The view manager implements it.
    class Editor {
    public:
        // The path of `id` (AM_ViewMan::PathId); absent when not set.
        virtual std::optional<std::filesystem::path> getPath(int32_t id) const = 0;
        // The next script read starts at the root: its first control and container are the root's.
        virtual void startReadingAtRoot() = 0;
        // Reads every line of `text` (`length` bytes) into the tree; `editable` marks what it builds as the
        // editable skin.
        virtual int32_t readSetup(const char* text, int32_t length, bool editable) = 0;
        // The control named `name` below `start`, as the script's lines find it; null when none.
        virtual AM_ViewControl* findControl(AM_ViewControl* start, const char* name) const = 0;
        virtual AM_RootView* getMainPane() const = 0;
        virtual AM_ViewControl* getRootControl() const = 0;
        // The stored preference, or null.
        virtual const char* getPreferenceString(const char* section, const char* key, int32_t id) const = 0;
        // Empty without an engine.
        virtual std::string getProductName() const = 0;
        // Loads the images of `folder` as graphics of image set `imagePathIndex`.
        virtual void scanImageFolder(const std::filesystem::path& folder, int32_t imagePathIndex) = 0;

    protected:
        ~Editor() = default;
    };

    // `editor` outlives this; `bridge` (may be null) is the editor's link to the engine, which stores the
    // chosen skin and describes the product.
    AM_SkinLoader(Editor& editor, AM_View_Interface* bridge) : editor(editor), bridge(bridge) {}
    AM_SkinLoader(const AM_SkinLoader&) = delete;
    AM_SkinLoader& operator=(const AM_SkinLoader&) = delete;

    // Reads one script file into the view: `editable` as readSetup takes it (-1 with an empty path: the
    // main script, editable); with `placeholder`, every "*placeholder*" is replaced by it first and a
    // script without one is not read. A missing or empty main script shows the message pane. Scripts
    // nested deeper than kMaxScriptNesting, or including one that is being read, are refused.
    void loadSetup(const std::filesystem::path& path, int32_t editable, const char* placeholder);
    // The action of INCLUDE: "default" loads the user's chosen skin, any other name a script of the scripts
    // folder.
    void loadSetupFile(const char* name);
    // The image set of the user's chosen skin with its script ("PCore"/"GFile", else the preference
    // "AllViews"/"DefaultSkin"), or 0 with the default-skin file's name (product name + "default.txt").
    int32_t chooseSkin(std::filesystem::path& path);
    // The skin the default-skin file names (its "THEME name='...'" or "INCLUDE filename='...'" line), when a
    // skin entry has that name or script; false otherwise.
    bool readDefaultSkinName(std::string& name) const;
    // readSetup of a copy of `text`, with placeholder replacement as loadSetup does it.
    void readSetupWithPlaceholder(const char* text, bool editable, const char* placeholder);
    // Reads "Inject.txt" of the scripts folder into the parent `placeholder` names.
    void injectSetup(int32_t editable, const char* placeholder);
    // Each folder of the user's "Themes" folder whose "Scripts" holds the product's script becomes a skin
    // entry with the next image set, its "Images" scanned.
    void findUserFolders();
    // The setup lines that load scripts or list skins.
    void readInclude(AM_SetupLine& line);
    void readAlternative(AM_SetupLine& line);
    void readTheme(AM_SetupLine& line);
    // The built-in 600 x 400 pane that tells the user the skin could not be shown.
    void showMissingResourcesPane(const char* message, bool centre);

    // The label "Message3" while the message pane is shown, else null.
    AM_ViewControl* getMissingResourcesLabel() const { return missingResourcesLabel; }
    // A control going away is no longer the message pane's label.
    void forgetControl(const AM_ViewControl* control) {
        if (control == missingResourcesLabel) missingResourcesLabel = nullptr;
    }
    // The script loadSetup read last without placeholder text, and the last one read with content.
    const std::filesystem::path& getSetupFilePath() const { return setupFilePath; }
    const std::filesystem::path& getUserSkinPath() const { return userSkinPath; }
    // The editor's own tools were read: the skin is read editable beside them.
    bool isEditorSetupLoaded() const { return editorSetupLoaded; }
    void setEditorSetupLoaded() { editorSetupLoaded = true; }
    // The image set of the active skin, 0 for the default one.
    int32_t getCurrentSkinIndex() const { return currentSkinIndex; }
    void setCurrentSkinIndex(int32_t index) { currentSkinIndex = index; }
    const AM_SkinCatalogue& getCatalogue() const { return skins; }
    AM_SkinLoadLimits& getLimits() { return loadLimits; }

private:
    // The editor's path `id`, empty when not set.
    std::filesystem::path pathOf(int32_t id) const {
        return editor.getPath(id).value_or(std::filesystem::path());
    }

    Editor& editor;
    AM_View_Interface* bridge;
    AM_SkinCatalogue skins;
    AM_SkinLoadLimits loadLimits;
    std::filesystem::path setupFilePath;
    std::filesystem::path userSkinPath;
    AM_ViewControl* missingResourcesLabel = nullptr;
    int32_t currentSkinIndex = 0;
    bool editorSetupLoaded = false;
};
