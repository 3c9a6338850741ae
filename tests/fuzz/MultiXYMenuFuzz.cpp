#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "AM_View/xy/AM_MultiXYMenu.h"

namespace {

// Counts the actions of `menu` and its submenus, and runs each one's callback.
int32_t runActions(const AM_Menu::Menu& menu) {
    int32_t count = 0;
    for (const auto& item : menu.getItems()) {
        if (const auto* sub = dynamic_cast<const AM_Menu::Menu*>(item.get())) count += runActions(*sub);
        if (const auto* action = dynamic_cast<const AM_Menu::Action*>(item.get())) {
            if (action->title.size() > 28) std::abort();
            action->callback();
            ++count;
        }
    }
    return count;
}

} // namespace

// Each input is an engine's menu description: every action built is found in the menu and sends a record
// and a text that came from the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    AM_Menu::Menu menu;
    int32_t sent = 0;
    const int32_t built = AM_MultiXYMenu::build(menu, bytes.data(), static_cast<int32_t>(bytes.size()),
                                                [&sent](uint32_t, const std::string& text) {
                                                    if (text.size() > 28) std::abort();
                                                    ++sent;
                                                });
    if (runActions(menu) != built || sent != built) std::abort();
    return 0;
}
