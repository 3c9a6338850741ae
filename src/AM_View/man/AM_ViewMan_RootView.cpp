// The root view: the control that holds the loaded skin, made anew for every skin.
#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/man/AM_ViewMan.h"

AM_RootView* AM_ViewMan::createRootView() {
    if (rootView == nullptr) return nullptr;
    // The overlays may be controls of the old skin.
    overlays.clear();
    if (mainPane != nullptr) {
        // A tree node takes its next siblings with it when it goes: the editor's panels after the old root
        // view move before it, in their order, so that it goes alone.
        AM_RootView* old = mainPane;
        while (AM_Tree* next = old->getNextSibling())
            next->moveBefore(old);
        delete old;
        mainPane = nullptr;
    }
    const AM_Rect& area = rootView->getBounds();
    auto* root = new AM_RootView(this, {0, 0, area.width, area.height});
    mainPane = root;
    rootView->addChildControl(root, kAllLayers, true);
    root->moveToFront();
    // The reader's positions may name controls of the old skin.
    startReadingAtRoot();
    requestDisplayChainRebuild();
    requestTimerChainRebuild();
    return root;
}

AM_ViewControl* AM_ViewMan::getEditedPane() const {
    if (mainPane != nullptr) return mainPane;
    return rootView;
}

bool AM_ViewMan::snapToGrid(AM_Point point, AM_Point& offset) const {
    return mainPane != nullptr && mainPane->snapToGrid(point, offset);
}
