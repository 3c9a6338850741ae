// The skins an editor offers: one entry per script, and the lookups the loading and the default-skin file
// make.
#include "AM_View/man/AM_SkinCatalogue.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Two scripts of the scripts folder (default images), listed by their full path, and between them a theme
// with an image set of its own whose script has the same file name as the second.
AM_SkinCatalogue threeSkins() {
    AM_SkinCatalogue skins;
    skins.add("/skins/Scripts/Main.txt", "Standard", 0, false);
    skins.add("/user/Themes/Dark/Scripts/Wide.txt", "Dark", 1, false);
    skins.add("/skins/Scripts/Wide.txt", "Wide", 0, true);
    return skins;
}

} // namespace

TEST(SkinCatalogue, AScriptIsListedOnceUnderItsFirstName) {
    AM_SkinCatalogue skins = threeSkins();
    skins.add("/skins/Scripts/Main.txt", "Again", 2, true);
    ASSERT_EQ(skins.size(), 3);
    EXPECT_EQ(skins.get(0)->name, "Standard");
    EXPECT_EQ(skins.findByName("Again"), nullptr);
    EXPECT_EQ(skins.get(-1), nullptr);
    EXPECT_EQ(skins.get(3), nullptr);
    EXPECT_EQ(skins.findByName(nullptr), nullptr);
}

TEST(SkinCatalogue, TheDefaultSkinFilesScriptNameFindsTheEntryItsWriterMeant) {
    const AM_SkinCatalogue skins = threeSkins();
    const struct {
        std::string fileName;
        const char* expected; // null: no entry
    } cases[] = {
        {"Main.txt", "Standard"},
        {"Wide.txt", "Wide"}, // a theme's script is never named by its file name alone
        {"/user/Themes/Dark/Scripts/Wide.txt", "Dark"},
        {"Dark", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const AM_SkinEntry* entry = skins.findByScriptName(c.fileName);
        if (c.expected == nullptr) {
            EXPECT_EQ(entry, nullptr) << c.fileName;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.fileName;
        EXPECT_EQ(entry->name, c.expected) << c.fileName;
    }
    EXPECT_EQ(skins.findByImageSet(1)->name, "Dark");
    EXPECT_EQ(skins.findByImageSet(2), nullptr);
}
