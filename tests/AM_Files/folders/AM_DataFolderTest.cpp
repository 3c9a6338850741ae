/*
 * Checks how a folder type, domain and lookup mode turn into a path, and how the data folder
 * behind most of those paths is searched for, stored and asked for. The DataFolder fixture is
 * built anew for each test, so the home and plug-in folders in its TempHome start fresh. A test
 * lays out data folders, links or settings files first, then asks through find() or the
 * AM_DataFolder functions, and compares both the answer and what is on disk afterwards. The order
 * of lookups inside a test matters: a lookup with kCreate makes folders, and the first lookup of a
 * user folder can move files. Dialog tests queue their answers in a ScriptedDialogProvider before
 * the call and read the recorded boxes after it.
 */
#include "AM_Files/folders/AM_DataFolder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/posix/ModulePath.h"
#include "support/LogCapture.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using AM_DataFolder::RegistryRoot;

// The searched folder is this name with ".data" added, compared with its letter case, so the
// literals "Wendelgram.data" in the tests have to change together with it.
constexpr char kProduct[] = "Wendelgram";

// Reads in binary so that the bytes compare exactly. A file that can't be opened gives an empty
// text, not an error, so a comparison with non-empty content also proves that the file is there.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the temporary home and the shortcuts the tests share. GoogleTest creates one object per
// test, so no test can lean on folders or settings that another one left.
class DataFolder : public ::testing::Test {
protected:
    // Only builds the path. Each test decides whether a data folder, a bare folder, a link or
    // nothing at all stands there.
    fs::path besideBinary() const { return home.pluginFolder() / "Wendelgram.data"; }

    // Creates the parent folders first because a file stream doesn't. An existing file is
    // replaced, and the temporary stream closes at the end of its statement, so the text is on
    // disk before the next lookup reads it.
    void writeSettings(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // Fixes the maker and the product, so a test varies only the type, domain, mode and
    // sub-product. Tests that need another product call SFindDirectory directly.
    std::optional<fs::path> find(int32_t type, int32_t domain, int32_t mode, const std::string& sub = "") {
        return SFindDirectory(type, domain, "zivo", kProduct, sub, mode);
    }

    // Built before the test body runs and destroyed after it, so the paths it hands out hold for
    // the whole test.
    TempHome home;
};

// Fills the three names by copying at most kNameSize - 1 characters each. The braces zero the
// whole structure first, so a name that is cut off at that length still ends in a zero.
ProcessDescription describe(const char* maker, const char* component, const char* product) {
    ProcessDescription description{};
    std::strncpy(description.makerName, maker, ProcessDescription::kNameSize - 1);
    std::strncpy(description.componentName, component, ProcessDescription::kNameSize - 1);
    std::strncpy(description.productName, product, ProcessDescription::kNameSize - 1);
    return description;
}

// The user's own folders (own presets, Support, the preset database) resolve below the user content
// folder, $XDG_DATA_HOME/Wendelgram, the others below the data folder beside the plug-in.
TEST_F(DataFolder, EveryDataTypeResolvesBelowTheDataFolderOrTheUserContentFolderInEveryMode) {
    // The lookups find this folder as a candidate beside the binary, so no settings file is needed
    // here.
    const fs::path data = TempHome::makeDataFolder(besideBinary());
    const fs::path user = home.path() / ".local/share/Wendelgram";
    // One lookup and its answer. A sub-product takes the place of the product's name in the path:
    // type 1 in domain 1 gives "Presets/Wendelgram", and type 1 in domain 2 with "Tape" gives
    // "Presets/Tape".
    struct Case {
        int32_t type;
        int32_t domain;
        std::string subProduct;
        fs::path expected; // below the data folder, or below the user content folder when it starts with "~"
    } cases[] = {
        {0, 1, "", "Data"},
        {1, 0, "", "~/UserPresets/Wendelgram"},
        {1, 1, "", "Presets/Wendelgram"},
        {1, 2, "Tape", "Presets/Tape"},
        {2, 0, "", "Modules"},
        {3, 1, "", "NKS"},
        {3, 1, "Tape", "NKS/Tape"},
        {4, 0, "", "MetaAssignment"},
        {5, 0, "", "Tunefiles"},
        {6, 0, "", "CCMaps"},
        {8, 1, "", "~/Support"},
        {12, 1, "", "Documentation"},
        {14, 0, "", "~/PresetDatabase"},
        {15, 1, "", "Wavetables"},
        {16, 1, "Tape", "NKS/Tape/.previews"},
        {19, 1, "", "Backups"},
        {20, 1, "", "Receipts"},
        {22, 1, "", "~/Support/Themes"},
        {23, 0, "", "Locale"},
        {24, 0, "", "Presets/Wendelgram/MIDI Programs"},
    };
    // Each case runs the modes from the one that changes least to the one that creates: kMustExist
    // finds nothing, kPathOnly names the path, kCreate makes it, and kMustExist then finds it.
    // Another order would hide a mode that creates a folder it should only report.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " domain " << c.domain);
        // Compares the first element of the path, not its first character: "~/Support" starts with
        // the element "~", while "Presets/Tape" starts with "Presets".
        const bool own = *c.expected.begin() == "~";
        // Takes the marker off again, so "~/UserPresets/Wendelgram" becomes
        // "UserPresets/Wendelgram" and can be put below the user content folder.
        const fs::path below = own ? c.expected.lexically_relative("~") : c.expected;
        const fs::path root = own ? user : data;
        const fs::path expected = root / below;
        // The "Data" entry marks the data folder, so it is always there.
        const bool marker = c.expected == "Data";
        EXPECT_EQ(find(c.type, c.domain, AM_LookupMode::kMustExist, c.subProduct),
                  marker ? std::optional<fs::path>(expected) : std::nullopt);
        EXPECT_EQ(find(c.type, c.domain, AM_LookupMode::kPathOnly, c.subProduct), expected);
        // Neither of the two lookups before this may have made the folder; only the marker entry
        // exists already.
        EXPECT_EQ(fs::exists(expected), marker);
        EXPECT_EQ(find(c.type, c.domain, AM_LookupMode::kCreate, c.subProduct), expected);
        EXPECT_TRUE(fs::is_directory(expected));
        EXPECT_EQ(find(c.type, c.domain, AM_LookupMode::kMustExist, c.subProduct), expected);
        // Removes the topmost folder of the case, not just the last one. For
        // "Presets/Wendelgram/MIDI Programs" that is the whole "Presets", so a later case below
        // the same folder starts with nothing there.
        fs::remove_all(root / *below.begin());
        // The first case has just removed "Data" itself. Without that entry the folder no longer
        // counts as a data folder, and the cases after it would find nothing.
        fs::create_directories(data / "Data");
    }
}

TEST_F(DataFolder, UnknownModesCreateLikeModeZero) {
    const fs::path data = TempHome::makeDataFolder(besideBinary());
    // Mode 7 has to make the missing folder, as kCreate does in the test above.
    EXPECT_EQ(find(8, 1, 7), home.userContent() / "Support");
    EXPECT_TRUE(fs::is_directory(home.userContent() / "Support"));
    // The folder belongs to the user content folder alone, so a second one in the data folder
    // would mean that the wrong root was used.
    EXPECT_FALSE(fs::exists(data / "Support"));
}

// No data folder is set up here, so these answers can't depend on one. The domain still counts:
// type 7 gives "Documents" for 0, "Public" for 1 and nothing for 2.
TEST_F(DataFolder, KnownFoldersAndTheBinaryIgnoreTheMode) {
    struct Case {
        int32_t type;
        int32_t domain;
        std::optional<fs::path> expected;
    } cases[] = {
        {7, 0, home.path() / "Documents"},
        {7, 1, home.path() / "Public"},
        {7, 2, std::nullopt},
        {11, 0, home.path() / "Desktop"},
        {13, 1, home.path() / "Downloads"},
        {21, 0, home.pluginFolder() / "Wendelgram.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Asks with kMustExist, the strictest mode, yet the test creates none of these entries
        // itself.
        EXPECT_EQ(find(c.type, c.domain, AM_LookupMode::kMustExist), c.expected);
        if (c.expected) {
            EXPECT_TRUE(fs::exists(*c.expected));
        }
    }
}

TEST_F(DataFolder, TypesWithoutAFolderGiveNothing) {
    // With a data folder in place, an empty answer can only come from the type and not from a
    // failed search.
    TempHome::makeDataFolder(besideBinary());
    // Covers a negative number, the gaps between the known types, the number right after the last
    // one in the table above (24) and one far outside. kCreate is the mode that would leave a
    // folder behind if a type were let through.
    for (const int32_t type : {-1, 9, 10, 17, 18, 25, 1000})
        EXPECT_EQ(find(type, 1, AM_LookupMode::kCreate), std::nullopt) << type;
}

TEST_F(DataFolder, WithoutADataFolderOnlyKnownFoldersAndTheBinaryWork) {
    // kCreate makes folders inside a data folder but never the data folder itself, so even type 0
    // has no answer.
    EXPECT_EQ(find(0, 1, AM_LookupMode::kCreate), std::nullopt);
    EXPECT_EQ(find(24, 1, AM_LookupMode::kPathOnly), std::nullopt);
    EXPECT_EQ(SFindDirectory(8, 1, "zivo", "", "", AM_LookupMode::kCreate), std::nullopt);
    EXPECT_EQ(find(11, 0, AM_LookupMode::kCreate), home.path() / "Desktop");
    EXPECT_EQ(find(21, 0, AM_LookupMode::kCreate), home.pluginFolder() / "Wendelgram.so");
}

TEST_F(DataFolder, SomethingInThePlaceOfAFolderIsRefusedAndALinkToAFolderIsTheFolder) {
    const fs::path data = TempHome::makeDataFolder(besideBinary());
    // A file stream doesn't create folders, so the user content folder must exist before a file
    // can be put in the place of "Support".
    fs::create_directories(home.userContent());
    std::ofstream(home.userContent() / "Support") << "not a folder";
    EXPECT_EQ(find(8, 1, AM_LookupMode::kCreate), std::nullopt);
    // Type 22 lies in "Support/Themes", below the file that is in the way. kPathOnly accepts a
    // missing folder, but not a path that leads through a file.
    EXPECT_EQ(find(22, 1, AM_LookupMode::kPathOnly), std::nullopt);

    fs::create_directories(home.path() / "elsewhere/Backups");
    fs::create_symlink(home.path() / "elsewhere/Backups", data / "Backups");
    const auto backups = find(19, 1, AM_LookupMode::kMustExist);
    ASSERT_TRUE(backups);
    // Compares which folder it is and not how the path is written, so the lookup may answer with
    // the link or with its target.
    EXPECT_TRUE(fs::equivalent(*backups, home.path() / "elsewhere/Backups"));
}

// Each way of finding the data folder, alone and then with every earlier way also present, so the earlier
// one must win.
TEST_F(DataFolder, TheSearchTakesTheCandidatesInOrder) {
    const fs::path content = home.path() / "content";
    // Listed in the order of the search, from the way that is tried first to the one that is tried
    // last.
    enum Way { Beside, LinkBeside, UserSetting, MachineSetting, SiblingLink };
    // Sets up one way; each leads to its own data folder.
    auto setUp = [&](Way way) -> fs::path {
        switch (way) {
        case Beside:
            return TempHome::makeDataFolder(besideBinary());
        case LinkBeside: {
            const fs::path target = TempHome::makeDataFolder(content / "linked/Wendelgram.data");
            // The link sits beside the binary under the folder's name with ".lnk" added. The
            // search has to answer with the link's target and not with the link.
            fs::create_symlink(target, home.pluginFolder() / "Wendelgram.data.lnk");
            return target;
        }
        case UserSetting: {
            const fs::path target = TempHome::makeDataFolder(content / "user/Wendelgram.data");
            // The entry in front of DataPath shows that the reader goes past lines with other
            // names. DataPath names the data folder itself here.
            writeSettings(home.userSettings() / "Wendelgram", "Other=x\nDataPath=" + target.string() + "\n");
            return target;
        }
        case MachineSetting: {
            const fs::path target = TempHome::makeDataFolder(content / "machine/Wendelgram.data");
            // DataPath names the parent folder this time: from "content/machine" the search has to
            // arrive at "content/machine/Wendelgram.data". The machine-wide entry is kept in a
            // file named "VST", not one named after the product.
            writeSettings(home.machineSettings() / "VST",
                          "DataPath=" + (content / "machine").string() + "\n");
            return target;
        }
        case SiblingLink: {
            TempHome::makeDataFolder(content / "sibling/Other.data");
            const fs::path target = TempHome::makeDataFolder(content / "sibling/Wendelgram.data");
            // The link leads to another product's data folder, and the wanted one is its
            // neighbour: "Other.data.lnk" points to "sibling/Other.data", so the search looks in
            // "sibling" and finds "Wendelgram.data" there. The data folder of this product has no
            // link of its own.
            fs::create_symlink(content / "sibling/Other.data", home.pluginFolder() / "Other.data.lnk");
            return target;
        }
        }
        return {};
    };
    // The reverse of the search order, so that in the last loop each way set up is one that the
    // search tries before those already present.
    const Way ways[] = {SiblingLink, MachineSetting, UserSetting, LinkBeside, Beside};
    for (std::size_t alone = 0; alone < std::size(ways); ++alone) {
        SCOPED_TRACE(alone);
        const fs::path expected = setUp(ways[alone]);
        EXPECT_EQ(AM_DataFolder::findDataFolder(kProduct), expected);
        // Clears everything the way has set up, so the next one really stands alone. For a link in
        // the plug-in folder, remove_all takes away the link and not what it points to; the binary
        // has to stay because the search starts beside it.
        fs::remove_all(content);
        for (const auto& entry : fs::directory_iterator(home.pluginFolder()))
            if (entry.path().filename() != "Wendelgram.so") fs::remove_all(entry.path());
        fs::remove_all(home.userSettings());
        fs::remove_all(home.machineSettings());
    }
    // All present: the later ways in the list come first in the search.
    fs::path first;
    // Nothing is cleared between these steps. Each one overwrites `first`, so it ends up as the
    // folder of the way set up last, Beside, which the search must choose with all five present.
    for (const Way way : ways)
        first = setUp(way);
    EXPECT_EQ(AM_DataFolder::findDataFolder(kProduct), first);
}

TEST_F(DataFolder, ASymbolicLinkNamedLikeTheDataFolderBesideTheBinaryIsFound) {
    TempHome::makeDataFolder(home.path() / "store/Wendelgram.data");
    fs::create_symlink(home.path() / "store/Wendelgram.data", besideBinary());
    // The link bears the data folder's own name, so the answer is the path of the link. That
    // differs from a ".lnk" link, which is answered with its target.
    EXPECT_EQ(AM_DataFolder::findDataFolder(kProduct), besideBinary());
    EXPECT_EQ(find(5, 1, AM_LookupMode::kCreate), besideBinary() / "Tunefiles");
    // The folder created through the link has to appear in the real data folder behind it.
    EXPECT_TRUE(fs::is_directory(home.path() / "store/Wendelgram.data/Tunefiles"));
}

TEST_F(DataFolder, CandidatesThatAreNotDataFoldersAreSkipped) {
    // Beside the binary but without its "Data" entry.
    fs::create_directories(besideBinary());
    // A setting whose folder differs from the name only in letter case.
    const fs::path wrongCase = TempHome::makeDataFolder(home.path() / "a/wendelgram.data");
    // Names a folder that has its "Data" entry, so only the letter case of "wendelgram.data" can
    // be the reason to refuse it.
    writeSettings(home.userSettings() / "Wendelgram", "DataPath=" + wrongCase.string() + "\n");
    // A link whose name only starts like a data link.
    TempHome::makeDataFolder(home.path() / "b/Other.data");
    // This neighbour would be the answer if the link were followed, so the empty result below
    // shows that "Other.data.lnk.bak" isn't taken for a data link.
    TempHome::makeDataFolder(home.path() / "b/Wendelgram.data");
    fs::create_symlink(home.path() / "b/Other.data", home.pluginFolder() / "Other.data.lnk.bak");
    EXPECT_EQ(AM_DataFolder::findDataFolder(kProduct), std::nullopt);
    // The machine-wide setting is still tried after all of them.
    const fs::path machine = TempHome::makeDataFolder(home.path() / "c/Wendelgram.data");
    writeSettings(home.machineSettings() / "VST", "DataPath=" + (home.path() / "c").string() + "\n");
    EXPECT_EQ(AM_DataFolder::findDataFolder(kProduct), machine);
}

TEST_F(DataFolder, IsDataFolderNeedsTheExactNameAndADataEntryOfAnyKind) {
    const fs::path folder = home.path() / "x/Wendelgram.data";
    fs::create_directories(folder);
    // The right name alone isn't enough: the folder has no "Data" entry yet.
    EXPECT_FALSE(AM_DataFolder::isDataFolder(folder, kProduct));
    std::ofstream(folder / "Data") << "a file will do";
    EXPECT_TRUE(AM_DataFolder::isDataFolder(folder, kProduct));
    // With a slash at the end, the last element of a path is empty, so a plain comparison of the
    // file name would fail for the same folder.
    EXPECT_TRUE(AM_DataFolder::isDataFolder(folder.string() + "/", kProduct));
    // The name is checked against the product passed in: for "Other" the folder would have to be
    // called "Other.data".
    EXPECT_FALSE(AM_DataFolder::isDataFolder(folder, "Other"));
    EXPECT_FALSE(AM_DataFolder::isDataFolder(folder / "Data", kProduct));
    EXPECT_FALSE(AM_DataFolder::isDataFolder(home.path() / "missing/Wendelgram.data", kProduct));
}

TEST_F(DataFolder, TheStoredDataPathIsASettingsFileReadBackByTheSearch) {
    const fs::path data = TempHome::makeDataFolder(home.path() / "mine/Wendelgram.data");
    // The parent of a data folder is refused here, although askForDataFolder accepts it as a
    // choice. Storing takes the data folder itself.
    EXPECT_FALSE(AM_DataFolder::writeDataPathToRegistry(home.path() / "mine", kProduct));
    // The refusal comes before anything is written, so no settings file is left with a path that
    // leads nowhere.
    EXPECT_FALSE(fs::exists(home.userSettings() / "Wendelgram"));
    ASSERT_TRUE(AM_DataFolder::writeDataPathToRegistry(data, kProduct));
    std::ifstream file(home.userSettings() / "Wendelgram");
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "DataPath=" + data.string());
    // The last part of the key names the settings file, so "Software\ZIVO\Wendelgram" is read from
    // the file "Wendelgram" just written.
    EXPECT_EQ(
        AM_DataFolder::readRegistryPath(RegistryRoot::CurrentUser, "Software\\ZIVO\\Wendelgram", "DataPath"),
        data);
    // The folder lies in "mine" and not beside the binary, so only the stored setting can lead the
    // search to it.
    EXPECT_EQ(AM_DataFolder::findDataFolder(kProduct), data);
}

TEST_F(DataFolder, SettingsOutsideTheMakersKeysOrWithHostileKeysAreNotRead) {
    writeSettings(home.machineSettings() / "VST", "DataPath=/somewhere\n");
    // Lies outside the maker's settings folder. A key with ".." that was used as a path would end
    // up here, and "/outside" in the answer would give it away.
    writeSettings(home.path() / ".config/VST", "DataPath=/outside\n");
    // Pairs a key with the value it may give. The last case asks the user's settings for an entry
    // that only the machine's settings hold: one root doesn't fall back on the other.
    struct Case {
        RegistryRoot root;
        std::string key;
        std::optional<fs::path> expected;
    } cases[] = {
        {RegistryRoot::LocalMachine, "Software\\ZIVO\\VST", fs::path("/somewhere")},
        {RegistryRoot::LocalMachine, "Software\\Other\\VST", std::nullopt},
        {RegistryRoot::CurrentUser, "Software\\ZIVO\\..\\VST", std::nullopt},
        {RegistryRoot::CurrentUser, "Software\\ZIVO\\", std::nullopt},
        {RegistryRoot::CurrentUser, "Software\\ZIVO\\VST", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AM_DataFolder::readRegistryPath(c.root, c.key, "DataPath"), c.expected) << c.key;
}

TEST_F(DataFolder, ModuleFoldersAreCreatedBelowModulesAndTuningMeansTheTuneFiles) {
    const fs::path data = TempHome::makeDataFolder(besideBinary());
    EXPECT_EQ(SFindModuleDirectory(1, "zivo", kProduct, "", "Delay"), data / "Modules/Delay");
    EXPECT_TRUE(fs::is_directory(data / "Modules/Delay"));
    // "Tuning" is the exception among the module names: it leads to the folder of type 5 and not
    // to "Modules/Tuning".
    EXPECT_EQ(SFindModuleDirectory(1, "zivo", kProduct, "", "Tuning"), data / "Tunefiles");
    EXPECT_TRUE(fs::is_directory(data / "Tunefiles"));
    // Can be written without creating a folder, because the lookup for "Delay" has already made
    // "Modules".
    std::ofstream(data / "Modules/LFO") << "in the way";
    // Starts after the successful lookups, so the message has to come from the one that fails.
    LogCapture log;
    EXPECT_EQ(SFindModuleDirectory(1, "zivo", kProduct, "", "LFO"), std::nullopt);
    EXPECT_TRUE(log.contains("could not resolve link or link is not a directory"));
    // A module name has to be one plain path element. "../Escape" would leave "Modules" and make a
    // folder in the data folder itself, which the check after the loop looks for.
    for (const char* name : {"", ".", "..", "../Escape", "a/b"})
        EXPECT_EQ(SFindModuleDirectory(1, "zivo", kProduct, "", name), std::nullopt) << name;
    EXPECT_FALSE(fs::exists(data / "Escape"));
    // There is no "Other.data" to be found, so another product gets no module folder even for a
    // valid name.
    EXPECT_EQ(SFindModuleDirectory(1, "zivo", "Other", "", "Delay"), std::nullopt);
}

// The lookup mode is kept: only kCreate makes a missing folder.
TEST_F(DataFolder, ThePluginScopedLookupUsesTheDescriptionsNamesAndItsMode) {
    const fs::path data = TempHome::makeDataFolder(besideBinary());
    // The component and product names differ on purpose. The component selects "Wendelgram.data",
    // while the product acts as the sub-product, which is why type 1 ends in "Presets/Tape"
    // further down.
    const ProcessDescription description = describe("zivo", "Wendelgram", "Tape");
    EXPECT_EQ(SFindPluginDirectory(8, 1, &description, AM_LookupMode::kMustExist), std::nullopt);
    const fs::path support = home.userContent() / "Support";
    EXPECT_EQ(SFindPluginDirectory(8, 1, &description, AM_LookupMode::kPathOnly), support);
    EXPECT_FALSE(fs::exists(support));
    EXPECT_EQ(SFindPluginDirectory(8, 1, &description, AM_LookupMode::kCreate), support);
    EXPECT_TRUE(fs::is_directory(support));
    EXPECT_EQ(SFindPluginDirectory(8, 1, &description, AM_LookupMode::kMustExist), support);
    EXPECT_EQ(SFindPluginDirectory(1, 1, &description, AM_LookupMode::kPathOnly), data / "Presets/Tape");
    EXPECT_FALSE(fs::exists(data / "Presets"));
    // Without a description there are no names to search with, so a known folder such as the
    // desktop is still answered while type 8 gives nothing.
    EXPECT_EQ(SFindPluginDirectory(11, 0, nullptr, AM_LookupMode::kCreate), home.path() / "Desktop");
    EXPECT_EQ(SFindPluginDirectory(8, 1, nullptr, AM_LookupMode::kCreate), std::nullopt);
}

TEST_F(DataFolder, TheDialogStoresTheDataFolderOrTheFolderHoldingIt) {
    const fs::path data = TempHome::makeDataFolder(home.path() / "content/Wendelgram.data");
    const ProcessDescription identity = describe("zivo", "Wendelgram", "Wendelgram");
    // Both choices have to end in the same stored folder: picking "content" means the
    // "Wendelgram.data" inside it.
    for (const fs::path& choice : {data, data.parent_path()}) {
        SCOPED_TRACE(choice);
        // The first round has stored its choice. Left in place, it would let the search succeed in
        // the second round whatever the dialog did.
        fs::remove_all(home.userSettings());
        ScriptedDialogProvider dialogs;
        // One answer per box, in the order they appear: Yes to searching by hand, then Ok to the
        // success message.
        dialogs.answers = {platform::DialogAnswer::Yes, platform::DialogAnswer::Ok};
        dialogs.folders = {choice};
        EXPECT_TRUE(AM_DataFolder::askForDataFolder(identity));
        ASSERT_EQ(dialogs.boxes.size(), 2u);
        EXPECT_EQ(dialogs.boxes[0].title, "Wendelgram.data missing");
        EXPECT_EQ(dialogs.boxes[0].text,
                  "Couldn't find Wendelgram.data. Do you want to manually search for the folder?");
        EXPECT_EQ(dialogs.boxes[1].title, "Success");
        EXPECT_EQ(dialogs.folderRequests.at(0).first, "Select Wendelgram.data");
        EXPECT_EQ(dialogs.folderRequests.at(0).second, home.pluginFolder());
        // The data folder isn't beside the binary, so finding it proves that the dialog stored the
        // choice and didn't just report success.
        EXPECT_EQ(AM_DataFolder::findDataFolder(kProduct), data);
    }
}

TEST_F(DataFolder, TheDialogAsksAgainAfterAnInvalidChoiceAndStopsWhenTheUserDoes) {
    const fs::path data = TempHome::makeDataFolder(home.path() / "content/Wendelgram.data");
    const ProcessDescription identity = describe("zivo", "Wendelgram", "Wendelgram");
    {
        ScriptedDialogProvider dialogs;
        dialogs.answers = {platform::DialogAnswer::No};
        EXPECT_FALSE(AM_DataFolder::askForDataFolder(identity));
        // Saying No to the first question ends the dialog before any folder chooser opens.
        EXPECT_TRUE(dialogs.folderRequests.empty());
    }
    {
        ScriptedDialogProvider dialogs;
        dialogs.answers = {platform::DialogAnswer::Yes};
        EXPECT_FALSE(AM_DataFolder::askForDataFolder(identity)); // the chooser is cancelled
        // Cancelling the chooser ends the dialog silently: the only box is the first question,
        // with no error and no second try.
        EXPECT_EQ(dialogs.boxes.size(), 1u);
    }
    {
        ScriptedDialogProvider dialogs;
        // The second Yes answers the question whether to select another path, after the first
        // folder has been refused.
        dialogs.answers = {platform::DialogAnswer::Yes, platform::DialogAnswer::Yes,
                           platform::DialogAnswer::Ok};
        // The home folder is refused because "Wendelgram.data" lies in its "content" folder and
        // not directly in it; the choice isn't searched any deeper.
        dialogs.folders = {home.path(), data};
        EXPECT_TRUE(AM_DataFolder::askForDataFolder(identity));
        ASSERT_EQ(dialogs.boxes.size(), 3u);
        EXPECT_EQ(dialogs.boxes[1].title, "Wendelgram Error");
        EXPECT_EQ(dialogs.boxes[1].text,
                  "Path " + home.path().string() +
                      " isn't a valid path. It doesn't contain Wendelgram.data. Do you "
                      "want to select a different path?");
        EXPECT_EQ(dialogs.folderRequests.at(1).second, home.path()); // starts where the user last was
    }
    {
        // The block before this one has stored a valid choice. It has to go, or the check for a
        // missing settings file at the end would fail.
        fs::remove_all(home.userSettings());
        ScriptedDialogProvider dialogs;
        dialogs.answers = {platform::DialogAnswer::Yes, platform::DialogAnswer::No};
        dialogs.folders = {home.path() / "content/wendelgram.data"};
        // The folder gets its "Data" entry, so the letter case of its name is the only thing wrong
        // with the choice.
        fs::create_directories(home.path() / "content/wendelgram.data/Data");
        EXPECT_FALSE(AM_DataFolder::askForDataFolder(identity));
        EXPECT_FALSE(fs::exists(home.userSettings() / "Wendelgram"));
    }
}

TEST_F(DataFolder, AChoiceThatCannotBeStoredIsReportedAsAnError) {
    const fs::path data = TempHome::makeDataFolder(home.path() / "content/Wendelgram.data");
    // The settings folder is blocked by a file, so the choice cannot be stored.
    fs::create_directories(home.path() / ".config");
    // Puts a regular file where the settings folder belongs, so no settings file can be created
    // below it.
    std::ofstream(home.userSettings()) << "in the way";
    ScriptedDialogProvider dialogs;
    dialogs.answers = {platform::DialogAnswer::Yes, platform::DialogAnswer::Ok};
    dialogs.folders = {data};
    EXPECT_FALSE(AM_DataFolder::askForDataFolder(describe("zivo", "Wendelgram", "Wendelgram")));
    // Only the first question and the error appear: a valid folder that can't be stored doesn't
    // lead to another choice.
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].title, "Wendelgram Error");
    EXPECT_EQ(dialogs.boxes[1].icon, platform::DialogIcon::Error);
    EXPECT_NE(dialogs.boxes[1].text.find("seems to be valid but could not be set"), std::string::npos);
}

} // namespace

// What an older version kept inside the data folder beside the plug-in (where an install replaced it) is
// moved to the user content folder at the first lookup of its folder, each file whole with its time; the
// shipped folders stay where they are.
TEST_F(DataFolder, TheUsersFoldersOfAnOlderDataFolderMoveToTheUserContentFolderWhole) {
    const fs::path data = TempHome::makeDataFolder(besideBinary());
    // 307,200 characters, so that a move that carried over only a part of the file would show when
    // the contents are compared.
    const std::string database(300 * 1024, 'd');
    const struct {
        const char* path;
        std::string content;
    } files[] = {
        {"Support/com.zivo.Wendelgram.Preferences.txt", "[AllViews]\nDefaultSkin=Dark\n"},
        {"Support/com.zivo.Wendelgram.midiassign.txt", "1:74=Delay:Mix, normal, 0, Continuous7bit, No\n"},
        {"Support/Themes/Dark/Scripts/Wendelgram.txt", "CONTROL type='Pane'\n"},
        {"PresetDatabase/Wendelgram_Presets.presetsdb", database},
        {"UserPresets/Wendelgram/Mine/Own.h2p", "#AM=Wendelgram\nown\n"},
    };
    for (const auto& file : files) {
        fs::create_directories((data / file.path).parent_path());
        std::ofstream(data / file.path, std::ios::binary) << file.content;
    }
    // Sets the time 30 hours back from the file's own. A copy that didn't carry the time over
    // would bear the time of the move, which is far enough away to be told apart.
    const auto when =
        fs::last_write_time(data / "UserPresets/Wendelgram/Mine/Own.h2p") - std::chrono::hours(30);
    fs::last_write_time(data / "UserPresets/Wendelgram/Mine/Own.h2p", when);
    fs::create_directories(data / "Tunefiles");
    // Type 5 stays in the data folder, so this file has to be untouched after the three lookups.
    std::ofstream(data / "Tunefiles/Shipped.tun") << "shipped";

    // Each of the three lookups moves its own folder, and the mode makes no difference to that.
    // With kMustExist the move has to come before the check, as the new "Support" doesn't exist
    // until then; kPathOnly moves files although it creates no folder for a type that has none.
    EXPECT_EQ(find(8, 1, AM_LookupMode::kMustExist), home.userContent() / "Support");
    EXPECT_EQ(find(14, 0, AM_LookupMode::kPathOnly), home.userContent() / "PresetDatabase");
    EXPECT_EQ(find(1, 0, AM_LookupMode::kCreate), home.userContent() / "UserPresets/Wendelgram");
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        EXPECT_EQ(readFile(home.userContent() / file.path), file.content);
    }
    EXPECT_EQ(fs::last_write_time(home.userContent() / "UserPresets/Wendelgram/Mine/Own.h2p"), when);
    // The top folders have to go as well as the files, so the next lookup finds nothing left to
    // move.
    for (const char* moved : {"Support", "PresetDatabase", "UserPresets"})
        EXPECT_FALSE(fs::exists(data / moved)) << moved;
    EXPECT_EQ(readFile(data / "Tunefiles/Shipped.tun"), "shipped");
    EXPECT_TRUE(fs::exists(data / "Data"));
}

// Both formats kept a data folder of their own; they share the user content folder. What the second brings
// joins what the first brought: the same file once, a file of the same name with other content beside it
// under a new name. A move that stopped after a copy (the source still there) ends at the next lookup
// without a second copy.
TEST_F(DataFolder, TheSecondFormatsFoldersJoinTheFirstsAndNothingIsLost) {
    const fs::path vst3 = TempHome::makeDataFolder(besideBinary());
    const fs::path vst2 = TempHome::makeDataFolder(home.path() / ".vst/Wendelgram.data");
    const auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    };
    write(vst3 / "Support/com.zivo.Wendelgram.Notes.txt", "vst3 notes");
    write(vst3 / "UserPresets/Wendelgram/Same.h2p", "same preset");
    write(vst2 / "Support/com.zivo.Wendelgram.Notes.txt", "vst2 notes");
    write(vst2 / "UserPresets/Wendelgram/Same.h2p", "same preset");
    write(vst2 / "UserPresets/Wendelgram/Two.h2p", "vst2 preset");
    // With the first binary's path still in force, these lookups move the folders of `vst3`. The
    // second data folder isn't touched yet.
    EXPECT_TRUE(find(8, 1, AM_LookupMode::kCreate));
    EXPECT_TRUE(find(1, 0, AM_LookupMode::kCreate));

    write(home.path() / ".vst/Wendelgram.so", "library");
    // From here on, the search starts beside the second binary and finds `vst2`. The user content
    // folder stays the same, so the next lookups merge into what is already there.
    platform::setModulePathOverride(home.path() / ".vst/Wendelgram.so");
    // As if the earlier move of Two.h2p had stopped after its copy.
    write(home.userContent() / "UserPresets/Wendelgram/Two.h2p", "vst2 preset");
    // Asks for "Support/Themes", but the move covers the whole of "Support", which is how the
    // notes of the second format arrive.
    EXPECT_TRUE(find(22, 1, AM_LookupMode::kCreate));
    EXPECT_TRUE(find(1, 0, AM_LookupMode::kMustExist));

    const fs::path support = home.userContent() / "Support";
    EXPECT_EQ(readFile(support / "com.zivo.Wendelgram.Notes.txt"), "vst3 notes");
    // The number goes in front of the extension, so "Notes.txt" becomes "Notes (2).txt" and keeps
    // its file type. The file that was there first keeps its name.
    EXPECT_EQ(readFile(support / "com.zivo.Wendelgram.Notes (2).txt"), "vst2 notes");
    const fs::path presets = home.userContent() / "UserPresets/Wendelgram";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(presets))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // The list has to match exactly: an extra "Same (2).h2p" or "Two (2).h2p" would mean that
    // equal content was taken for a different file.
    EXPECT_EQ(names, (std::vector<std::string>{"Same.h2p", "Two.h2p"}));
    EXPECT_EQ(readFile(presets / "Two.h2p"), "vst2 preset");
    EXPECT_FALSE(fs::exists(vst2 / "UserPresets"));
    EXPECT_FALSE(fs::exists(vst3 / "Support"));
}

// A data folder the user may not change (a machine-wide install) keeps its files; the lookup answers the
// user content folder all the same.
TEST_F(DataFolder, AReadOnlyDataFolderKeepsItsFiles) {
    // The superuser may write despite the permission bits, so the move would go through and the
    // test would show nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    const fs::path data = TempHome::makeDataFolder(besideBinary());
    fs::create_directories(data / "Support");
    std::ofstream(data / "Support/com.zivo.Wendelgram.Preferences.txt") << "machine-wide";
    // Without write permission on the folder, its entries can be neither renamed nor removed,
    // though the file in it can still be read.
    fs::permissions(data / "Support", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(find(8, 1, AM_LookupMode::kCreate), home.userContent() / "Support");
    // Gives the permission back before the checks, so that the temporary home can be cleared
    // afterwards.
    fs::permissions(data / "Support", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(readFile(data / "Support/com.zivo.Wendelgram.Preferences.txt"), "machine-wide");
    // The file must not be copied either, since its source can't be removed after the copy.
    EXPECT_FALSE(fs::exists(home.userContent() / "Support/com.zivo.Wendelgram.Preferences.txt"));
}
