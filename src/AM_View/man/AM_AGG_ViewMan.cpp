#include "AM_View/man/AM_AGG_ViewMan.h"

#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewControl.h"

namespace {

// Clears the flag when the tick ends, also by an exception.
class TickGuard {
public:
    explicit TickGuard(bool& flag) : flag(flag) { flag = true; }
    ~TickGuard() { flag = false; }
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;

private:
    bool& flag;
};

} // namespace

AM_AGG_ViewMan::~AM_AGG_ViewMan() {
    stopImageLoader();
}

bool AM_AGG_ViewMan::createOffscreenContext() {
    const AM_ViewControl* root = getRootControl();
    if (root == nullptr) return false;
    const float scale = getGuiScale();
    const auto w = static_cast<int32_t>(std::floor(root->getBounds().width * scale));
    const auto h = static_cast<int32_t>(std::floor(root->getBounds().height * scale));
    context = std::make_unique<AM_AGG_Context>(w, h);
    context->setScale(scale, static_cast<float>(w), static_cast<float>(h));
    return true;
}

void AM_AGG_ViewMan::timerTick() {
    if (tickGuard) return;
    const TickGuard guard(tickGuard);
    for (std::size_t i = 0; i < layoutClients.size(); ++i)
        layoutClients[i]->layoutPass();
    if (pendingRedrawCountdown != 0) {
        if (pendingRedrawCountdown-- == 2) redrawAll();
    }
    AM_ViewMan::timerTick();
    serviceImageLoader();
}

void AM_AGG_ViewMan::removeLayoutClient(AM_LayoutClient* client) {
    layoutClients.erase(std::remove(layoutClients.begin(), layoutClients.end(), client), layoutClients.end());
}
