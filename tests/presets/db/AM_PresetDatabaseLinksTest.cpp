#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"

namespace {

namespace fs = std::filesystem;

// A library with a "Factory" root beside the rig's "User" root and a folder outside both, scanned with
// the links `plant` makes.
struct LinkedLibrary {
    template <typename Plant> explicit LinkedLibrary(Plant plant) {
        rig.writePreset("Pads/p.h2p", "Bank:\n'user'\n");
        fs::create_directories(factory / "Bank");
        std::ofstream(factory / "Bank" / "f.h2p", std::ios::binary) << "/*@Meta\nBank:\n'factory'\n*/\n";
        fs::create_directories(outside / "etc" / "deep");
        std::ofstream(outside / "etc" / "o.h2p", std::ios::binary) << "/*@Meta\nBank:\n'outside'\n*/\n";
        plant(*this);
        database = rig.make();
        database->getImpl().addRootFolder("Factory", factory);
        EXPECT_TRUE(rig.open(*database));
        EXPECT_TRUE(PresetDatabaseRig::waitForScan(*database));
    }
    std::string folders() const { return rig.sqlite("SELECT dbPath FROM dirCache ORDER BY dbPath;"); }
    std::string presets() const { return rig.sqlite("SELECT path, name FROM presets ORDER BY path, name;"); }

    PresetDatabaseRig rig;
    fs::path factory = rig.folder / "factory";
    fs::path outside = rig.folder / "outside";
    std::shared_ptr<AM_Presets::Database> database;
};

TEST(AM_PresetDatabaseLinks, LinksLeadingOutOfEveryRootAreNotFollowed) {
    LinkedLibrary library([](LinkedLibrary& l) {
        fs::create_directory_symlink(l.outside / "etc", l.rig.presets / "Pads" / "system");
        fs::create_directory_symlink("/", l.rig.presets / "root");
        fs::create_symlink(l.outside / "etc" / "o.h2p", l.rig.presets / "Pads" / "linked.h2p");
    });
    EXPECT_EQ(library.folders(), "Factory\nFactory\\Bank\nUser\nUser\\Pads\n\\\n");
    EXPECT_EQ(library.presets(), "Factory\\Bank|f\nUser\\Pads|p\n");
}

TEST(AM_PresetDatabaseLinks, ALinkStayingInsideARootIsFollowedOnce) {
    LinkedLibrary library([](LinkedLibrary& l) {
        fs::create_directory_symlink(l.factory / "Bank", l.rig.presets / "Pads" / "Factory Bank");
        fs::create_directory_symlink(l.factory / "Bank", l.rig.presets / "Again");
        fs::create_symlink(l.factory / "Bank" / "f.h2p", l.rig.presets / "Pads" / "mine.h2p");
    });
    // The User root is walked first, a folder's own subfolders before its links: the link in "Pads" lists
    // the factory folder there, the link "Again" finds it listed; the factory root lists its own folder.
    EXPECT_EQ(library.folders(), "Factory\nFactory\\Bank\nUser\nUser\\Pads\nUser\\Pads\\Factory Bank\n\\\n");
    EXPECT_EQ(library.rig.sqlite("SELECT count(*) FROM presets WHERE name='f';"), "2\n");
    EXPECT_EQ(library.rig.sqlite("SELECT path FROM presets WHERE name='mine';"), "User\\Pads\n");
}

TEST(AM_PresetDatabaseLinks, LinksToAnAncestorOrBetweenFoldersNeverLoop) {
    LinkedLibrary library([](LinkedLibrary& l) {
        fs::create_directories(l.rig.presets / "X");
        fs::create_directories(l.rig.presets / "Y");
        fs::create_directory_symlink(l.rig.presets / "Y", l.rig.presets / "X" / "toY");
        fs::create_directory_symlink(l.rig.presets / "X", l.rig.presets / "Y" / "toX");
        fs::create_directory_symlink(l.rig.presets, l.rig.presets / "Pads" / "up");
        fs::create_directory_symlink(l.rig.presets / "Pads", l.rig.presets / "Pads" / "self");
    });
    // Whichever of X and Y the listing gives first shows the other once more through its link, and the
    // way back is never taken.
    const std::string folders = library.folders();
    const bool xFirst = folders.find("User\\X\\toY\n") != std::string::npos;
    EXPECT_EQ(folders, std::string("Factory\nFactory\\Bank\nUser\nUser\\Pads\nUser\\X\n") +
                           (xFirst ? "User\\X\\toY\nUser\\Y\n" : "User\\Y\nUser\\Y\\toX\n") + "\\\n");
    EXPECT_EQ(library.presets(), "Factory\\Bank|f\nUser\\Pads|p\n");
}

} // namespace
