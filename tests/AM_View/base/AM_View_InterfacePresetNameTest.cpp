// The preset name taken from the engine's state for the host's preset notices.
#include <string>

#include <gtest/gtest.h>

#include "AM_View/base/AM_View_Interface.h"

namespace {

TEST(AM_View_InterfacePresetName, TheExtensionGoesAndALongNameIsCutBetweenCharacters) {
    const std::string a254(254, 'a');
    const struct {
        std::string stored;
        std::string name;
    } cases[] = {
        {"a.b.h2p", "a.b"},
        {"Tape Echo.h2p", "Tape Echo"},
        {"plain", "plain"}, // the writer never stores a name without a dot: it stays whole
        {".h2p", ""},
        // At most 255 bytes, never half of a character: the cut falls before the character it would split.
        {a254 + "\xC3\xA9" + ".h2p", a254},
        {std::string(253, 'a') + "\xC3\xA9" + ".h2p", std::string(253, 'a') + "\xC3\xA9"},
        {a254 + "\xE2\x82\xAC" + ".h2p", a254},
        {std::string(300, 'b') + ".h2p", std::string(255, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.substr(0, 20));
        EXPECT_EQ(AM_View_Interface::presetNameFromStateText(c.stored), c.name);
    }
}

} // namespace
