#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/wavetable/AM_WavetableFileRecord.h"

class WaveTableTree;

// The control of type "WavetableSelector On-Off": which wavetable file a module uses, picked from the
// shared tree of the user's wavetables folder (AM_WaveTableLibrary). Port 0 exchanges the module's
// WavetableFileRecord, port 1 watches its load progress; four listener ports step to the previous or next
// folder or table. A click opens the menu of the tree (two-level lists for a large collection), and two
// lines show where the table comes from and its name.
// [GUI thread]
class AM_View_WavetableSelector : public AM_FontControl {
public:
    enum Listener : int32_t { kPrevFolder, kNextFolder, kPrevTable, kNextTable };
    // The menu's commands (the item's index in the high half, 5 in the low).
    static constexpr int32_t kCommandNode = 5;
    static constexpr int32_t kCommandEnterTerm = 0x10005;
    static constexpr int32_t kCommandRefresh = 0x20005;
    static constexpr int32_t kCommandShowFolder = 0x30005;
    static constexpr int32_t kCommandUnload = 0x40005;
    static constexpr std::size_t kLineSize = 128;
    // The formula a new selector offers for editing.
    static constexpr const char* kFirstFormula = "sin(pi*2*phase)";

    // Named "WavetableSelector On-Off <n>", its timer on.
    AM_View_WavetableSelector(AM_ViewControlHost* host, const AM_Rect& bounds);
    // Leaves the timer chain.
    ~AM_View_WavetableSelector() override;
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "WavetableSelector On-Off"; }

    // Port 0: the module's record (builds the tree first when there is none).
    void setParameterValue(int32_t port, const float* value) override;
    // Steps through the tree; a value of 0 does nothing. One undo step per step, closed whatever it found.
    void listenerValueChanged(int32_t index, const float* value) override;
    // Opens the wavetable menu; a double click does the same.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // Watches the load progress on port 1: at 1 the record on port 0 is shown again.
    void timer() override;
    void draw(AM_Context* context) override;
    // No value information; false for a parameter on port 0 that is left out of presets.
    bool hoverEnter(AM_Point point, AM_Point local) override;
    // A change of visibility ends browsing a folder.
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    // 67: the formula entry ended (sent unless cancelled); 198: the tree is built again.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) override;

    // Sends a fresh record naming `relativePath` in the wavetables folder, when it names a wavetable file;
    // refused with a log line when it does not fit the record.
    virtual void selectFile(const std::string& relativePath);
    // The two lines as the record and the current path give them.
    virtual void updateDisplayStrings();

    const char* getUpperText() const { return upperText; }
    const char* getLowerText() const { return lowerText; }
    const std::string& getCurrentPath() const { return currentPath; }
    const WavetableFileRecord& getCurrentValue() const { return currentValue; }
    bool isBrowsingFolder() const { return browsingFolder; }

private:
    // What a menu item stands for: the path survives a rebuild of the tree while the menu is open.
    struct MenuNode {
        std::string fullPath;
        std::string relativePath;
        std::string title;
        bool folder = false;
    };
    std::shared_ptr<const WaveTableTree> tree();
    void step(bool folderStep, bool forward);
    void openMenu(AM_Point point);
    void addNestedItems(int32_t parent, const WaveTableTree* first, const WaveTableTree* current);
    void addItem(int32_t parent, const WaveTableTree* node, bool checked);
    bool performNodeCommand(const MenuNode& node, int32_t a, int32_t tag, int32_t c,
                            const AM_MenuEntry* entry);
    void showFolder();
    void unload();
    void takeRecord(const WavetableFileRecord& record);
    void drawLine(AM_Context* context, const char* text, const AM_Rect& rect);

    WavetableFileRecord currentValue;
    WavetableFileRecord formulaInput;
    std::string currentPath;
    char upperText[kLineSize] = {};
    char lowerText[kLineSize] = {};
    float lastStatus = 0;
    bool browsingFolder = false;
    std::string browsedFolderPath;
    char browsedFolderName[kLineSize] = {};
    std::deque<MenuNode> menuNodes;
};
