#pragma once

#include <filesystem>
#include <memory>

#include "AM_View/host/AM_Linux_ViewMan.h"
#include "platform/x11/X11Dnd.h"

// The editor window's drag and drop: XDND on the window's connection on one side, the view manager's
// session core and receivers on the other. Files dragged in become file items (grouped by type) and reach
// the receiver control under the pointer; items dragged out are offered as a file list, promised files
// written first into a private folder that goes when the drag has ended. XDND carries no drop description:
// while a drag is over the editor, its status panels show what a drop would do (the receiver's action text
// with its insert text), and show nothing again once the drag leaves or drops. [GUI thread] for everything.
class AM_LinuxDragDrop final : public x11::X11DndTargetSink,
                               public x11::X11DndSourceSink,
                               public AM_SystemDragStarter {
public:
    // The view manager and the window must outlive this object.
    AM_LinuxDragDrop(x11::X11ChildWindow& window, AM_Linux_ViewMan& viewMan);
    ~AM_LinuxDragDrop();
    AM_LinuxDragDrop(const AM_LinuxDragDrop&) = delete;
    AM_LinuxDragDrop& operator=(const AM_LinuxDragDrop&) = delete;

    // Ends the drags whose peer stopped answering (`now`: the time to judge by).
    void checkTimeouts(x11::X11Dnd::Clock::time_point now = x11::X11Dnd::Clock::now()) {
        dnd.checkTimeouts(now);
    }
    bool isDragging() const { return dnd.isDragging(); }
    // The folder of the running drag's promised files; empty when there is none.
    const std::filesystem::path& getPromisesFolder() const { return promisesFolder; }

    // ---- AM_SystemDragStarter
    void startSystemDrag() override;

private:
    void dndEnter(const std::vector<std::string>& paths) override;
    x11::DndAction dndPosition(int32_t x, int32_t y, uint32_t modifiers, x11::DndAction requested) override;
    void dndLeave() override;
    bool dndDrop(x11::DndAction& performed) override;
    void dndSourceFinished(x11::DndAction performed) override;
    AM_DragDrop::Session& session();
    // Hands the receiver's answer to the status panels when its texts changed since they were last shown.
    void showDropDescription();
    void clearDropDescription();
    void endSystemDrag(x11::DndAction performed);

    AM_Linux_ViewMan& viewMan;
    x11::X11Dnd dnd;
    std::filesystem::path promisesFolder;
    AM_Clipboard::PathList offeredPaths;
    bool fromOutside = false;
};
