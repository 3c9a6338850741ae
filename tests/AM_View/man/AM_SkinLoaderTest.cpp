// The skin's scripts from disk to an editor of the test's own: which text the loader hands its reader, and
// when it hands none, without a view manager.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/man/AM_SkinLoader.h"
#include "AM_View/man/AM_ViewMan.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// The editor reduced to what the loader asks: the paths it is given, a product "Prod" and a reader that
// keeps every text it is handed.
class SkinLoaderEditor : public AM_SkinLoader::Editor {
public:
    // One text as the reader got it, with its editable flag. The defaulted comparison lets a test
    // check texts, flags, count and order of the calls in a single EXPECT_EQ on the vector.
    struct Read {
        std::string text;
        bool editable;
        bool operator==(const Read&) const = default;
    };

    // An id the test has not set yields no path, so a fresh editor has neither a main script nor a
    // scripts folder. Two tests below start from that state.
    std::optional<std::filesystem::path> getPath(int32_t id) const override {
        const auto found = paths.find(id);
        return found != paths.end() ? std::optional(found->second) : std::nullopt;
    }
    void startReadingAtRoot() override { ++starts; }
    int32_t readSetup(const char* text, int32_t length, bool editable) override {
        // The copy goes by the given length, not by a terminator, so zero bytes inside the text
        // are kept and the record does not depend on the loader's buffer afterwards.
        reads.push_back({std::string(text, static_cast<std::size_t>(length)), editable});
        return length;
    }
    AM_ViewControl* findControl(AM_ViewControl*, const char*) const override { return nullptr; }
    AM_RootView* getMainPane() const override { return nullptr; }
    AM_ViewControl* getRootControl() const override { return nullptr; }
    const char* getPreferenceString(const char*, const char*, int32_t) const override { return nullptr; }
    std::string getProductName() const override { return "Prod"; }
    void scanImageFolder(const std::filesystem::path&, int32_t) override {}

    std::map<int32_t, std::filesystem::path> paths;
    std::vector<Read> reads;
    int32_t starts = 0;
};

using LoaderReads = std::vector<SkinLoaderEditor::Read>;

// The loader is built on the editor, so the editor has to be declared before it; destruction in
// reverse order then ends the loader first.
struct SkinLoaderRig {
    TempFolder folder{"skin-loader"};
    SkinLoaderEditor editor;
    AM_SkinLoader loader{editor, nullptr};
};

} // namespace

// Runs the same four cases through both ways in, a file on disk and a text in memory, and expects
// the same substitution from both.
TEST(SkinLoader, TheReaderGetsTheScriptWithEveryPlaceholderReplacedOrNothingWithoutOne) {
    struct Case {
        const char* script;
        const char* placeholder;
        LoaderReads expected;
    };
    // With "Wide", both lines of the first script change. The third script has nothing to replace
    // although a placeholder is given, so no read is expected at all. A null placeholder asks for
    // no replacement, and the same script then passes unchanged.
    const Case cases[] = {
        {"A parent='*placeholder*'\nB parent='*placeholder*'\n",
         "Wide",
         {{"A parent='Wide'\nB parent='Wide'\n", false}}},
        // A replacement that holds the placeholder is not replaced again.
        {"A parent='*placeholder*'\n", "*placeholder*x", {{"A parent='*placeholder*x'\n", false}}},
        {"A parent='Top'\n", "Wide", {}},
        {"A parent='Top'\n", nullptr, {{"A parent='Top'\n", false}}},
    };
    for (const Case& c : cases) {
        SkinLoaderRig rig;
        const std::filesystem::path script = rig.folder.write("Piece.txt", c.script);
        rig.loader.loadSetup(script, 0, c.placeholder);
        EXPECT_EQ(rig.editor.reads, c.expected) << c.script;
        // This holds for the third case too, where the reader is started but gets no text.
        EXPECT_EQ(rig.editor.starts, 1) << "each load starts the reader at the root";
        EXPECT_EQ(rig.loader.getSetupFilePath(), c.placeholder != nullptr ? std::filesystem::path() : script)
            << "a piece read into a placeholder is never the script that is saved";

        // A second rig keeps these reads apart from those of the file. Only the flag differs: the
        // caller passes true here, while the load by path above hands its text over as not
        // editable.
        SkinLoaderRig fromText;
        fromText.loader.readSetupWithPlaceholder(c.script, true, c.placeholder);
        LoaderReads editable = c.expected;
        for (SkinLoaderEditor::Read& read : editable)
            read.editable = true;
        EXPECT_EQ(fromText.editor.reads, editable) << c.script;
    }
}

TEST(SkinLoader, AScriptThatIsMissingEmptyOrLargerThanSixteenMegabytesReachesNoReader) {
    // 16 << 20 is 16777216 bytes. A script of exactly this size is still read; one byte more is
    // refused.
    constexpr std::uintmax_t kLimit = std::uintmax_t{16} << 20;
    struct Case {
        const char* name;
        std::optional<std::uintmax_t> size; // absent: no such file
        bool read;
        const char* logged;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false, "ALERT Installation Issue: No GUI resources"},
        {"empty", 0, false, "ALERT Installation Issue: No GUI resources"},
        {"at the limit", kLimit, true, "LOADING"},
        {"past the limit", kLimit + 1, false, "script too large, not read"},
    };
    for (const Case& c : cases) {
        SkinLoaderRig rig;
        const std::filesystem::path script = rig.folder / "Main.txt";
        // Without a size no file is created, which keeps the missing script distinct from the
        // empty one of size 0.
        if (c.size) {
            rig.folder.write("Main.txt", "");
            // Growing the file fills it with zero bytes, so the large cases need no large string
            // in the test.
            std::filesystem::resize_file(script, *c.size);
        }
        // The path is set even when the file does not exist, so the missing case fails at the file
        // and not at the path, which the end of the test covers separately.
        rig.editor.paths[AM_ViewMan::kPathMainScript] = script;
        LogCapture log;
        // An empty path makes the loader ask the editor for the main script.
        rig.loader.loadSetup({}, -1, nullptr);
        ASSERT_EQ(rig.editor.reads.size(), c.read ? 1u : 0u) << c.name;
        if (c.read) {
            // The text is all zero bytes here, so its full size also shows that the length comes
            // from the file and not from a search for the terminator.
            EXPECT_EQ(rig.editor.reads[0].text.size(), kLimit) << c.name;
            EXPECT_TRUE(rig.editor.reads[0].editable) << "the main script is the editable skin";
        }
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }
    SkinLoaderRig unset;
    LogCapture log;
    unset.loader.loadSetup({}, -1, nullptr);
    EXPECT_TRUE(unset.editor.reads.empty());
    EXPECT_TRUE(log.contains("view setup path invalid"));
}

// Follows one include through three states: no scripts folder, a scripts folder, and the editor's
// setup loaded.
TEST(SkinLoader, AnIncludeReadsFromTheScriptsFolderAndIsEditableOnlyBesideTheEditorsTools) {
    SkinLoaderRig rig;
    rig.folder.write("Part.txt", "PART\n");
    // The include "default" below finds this file: the product name "Prod" goes in front and
    // ".txt" behind. "Part.txt" is found under its own name.
    rig.folder.write("Proddefault.txt", "DEFAULT\n");
    {
        LogCapture log;
        rig.loader.loadSetupFile("Part.txt");
        EXPECT_TRUE(rig.editor.reads.empty()) << "without a scripts folder nothing is taken from elsewhere";
        EXPECT_TRUE(log.contains("no scripts folder for Part.txt"));
    }
    rig.editor.paths[AM_ViewMan::kPathScripts] = rig.folder.path;
    rig.loader.loadSetupFile("Part.txt");
    rig.loader.loadSetupFile("default");
    // From this call on an include is handed over as editable, so the same Part.txt appears twice
    // in the expected reads, first with false and then with true.
    rig.loader.setEditorSetupLoaded();
    rig.loader.loadSetupFile("Part.txt");
    EXPECT_EQ(rig.editor.reads, (LoaderReads{{"PART\n", false}, {"DEFAULT\n", false}, {"PART\n", true}}));
}
