// The status panel over a small rig: its four views and their countdowns with a hand-driven tick and
// clock, what it draws, its setup lines and the text of the initial state.
#include "AM_View/panels/AM_View_InfoDisplay.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_Files/archive/AM_FileArchiveProgress.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "presets/files/AM_MetaParser.h"
#include "support/ControlRig.h"

namespace {

using View = AM_View_InfoDisplay::View;

struct InfoDisplayRig {
    InfoDisplayRig() {
        display = static_cast<AM_View_InfoDisplay*>(AM_View_InfoDisplay::create(&rig.host, &bounds));
        rig.root->addChildControl(display, 0xFFFFFFFFu, false);
        display->setEditFlags(0);
        display->setClock([this] { return seconds; });
    }
    void tick(int count = 1) {
        for (int i = 0; i < count; ++i)
            display->timer();
    }
    void publish(int32_t kind, const char* title, const char* text) {
        AM_ViewInfoRecord& record = rig.host.info[kind];
        std::snprintf(record.title, sizeof record.title, "%s", title);
        std::snprintf(record.text, sizeof record.text, "%s", text);
        display->receiveMessage(nullptr, AM_View_InfoDisplay::kMessageInfoRecord, kind, nullptr);
    }
    void presetName(const char* name) {
        display->receiveMessage(nullptr, AM_View_InfoDisplay::kMessagePresetName, 0, const_cast<char*>(name));
    }
    std::vector<std::string> paint() {
        AM_AGG_Context context(220, 40);
        display->draw(&context);
        return display->getDrawnTexts();
    }

    ControlRig rig;
    AM_Rect bounds{0, 0, 200, 24};
    AM_View_InfoDisplay* display = nullptr;
    double seconds = 100;
};

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& drawn : texts)
        if (drawn == text) return true;
    return false;
}

} // namespace

TEST(InfoDisplay, ARecordShowsForItsTicksAndAPresetNameHoldsParameterRecordsBack) {
    InfoDisplayRig r;
    r.tick(AM_View_InfoDisplay::kHoldTicks);
    EXPECT_EQ(r.display->getView(), View::idle);
    r.publish(0, "Feedback", "42 %");
    EXPECT_EQ(r.display->getView(), View::infoRecord);
    EXPECT_EQ(r.display->getCurrentInfoKind(), 0);
    r.tick(AM_View_InfoDisplay::kInfoTicks - 1);
    EXPECT_EQ(r.display->getView(), View::infoRecord);
    r.tick();
    EXPECT_EQ(r.display->getView(), View::idle);

    r.presetName("Tape Echo");
    EXPECT_EQ(r.display->getPresetName(), "Tape Echo");
    for (int i = 0; i < AM_View_InfoDisplay::kHoldTicks; ++i) {
        r.publish(0, "Feedback", "43 %");
        EXPECT_EQ(r.display->getView(), View::idle) << "tick " << i << ": the new name stays in view";
        r.tick();
    }
    r.publish(1, "Bounds", "x/y 1/2 w/h 3x4");
    EXPECT_EQ(r.display->getView(), View::infoRecord) << "edit records are never held back";
    r.presetName("Tape Echo");
    r.tick(AM_View_InfoDisplay::kHoldTicks);
    r.publish(0, "Feedback", "44 %");
    EXPECT_EQ(r.display->getView(), View::infoRecord);
    EXPECT_EQ(r.display->getCurrentInfoKind(), 0);
}

TEST(InfoDisplay, KindsOutsideTheMaskOrItsBitsAreIgnored) {
    InfoDisplayRig r;
    r.tick(AM_View_InfoDisplay::kHoldTicks);
    r.display->setProperty("infodisplaytype", 0, "1");
    r.publish(1, "Bounds", "x");
    EXPECT_EQ(r.display->getView(), View::idle) << "infodisplaytype 1 shows parameter records only";
    for (const int32_t kind : {-1, 32, 40, 1 << 20}) {
        r.display->receiveMessage(nullptr, AM_View_InfoDisplay::kMessageInfoRecord, kind, nullptr);
        EXPECT_EQ(r.display->getView(), View::idle) << kind;
    }
    r.publish(0, "Mix", "50 %");
    EXPECT_EQ(r.display->getView(), View::infoRecord);
}

TEST(InfoDisplay, ShortValuesDrawLargeAndTheHiddenPresetNamesShowTheProductTexts) {
    InfoDisplayRig r;
    r.tick(AM_View_InfoDisplay::kHoldTicks);
    r.publish(0, "Time", std::string(13, '1').c_str());
    EXPECT_TRUE(contains(r.paint(), std::string(13, '1')));
    EXPECT_TRUE(r.display->isValueLarge());
    r.publish(0, "Time", std::string(14, '1').c_str());
    EXPECT_TRUE(contains(r.paint(), std::string(14, '1')));
    EXPECT_FALSE(r.display->isValueLarge());

    for (const char* hidden : {"-- INIT --", "initialize", ""}) {
        r.presetName(hidden);
        const std::vector<std::string> texts = r.paint();
        if (*hidden != '\0') EXPECT_FALSE(contains(texts, hidden)) << hidden;
        EXPECT_EQ(texts.size(), 2u) << "the two product texts";
    }
    r.presetName("Dub Spring");
    EXPECT_EQ(r.paint(), std::vector<std::string>{"Dub Spring"});
}

TEST(InfoDisplay, ProgressShowsItsItemsAndBarAndGoesSixSecondsAfterFinishing) {
    InfoDisplayRig r;
    auto shared = AM_FileArchive::makeSharedProgress();
    std::shared_ptr<AM_FileArchive::Progress> progress = shared;
    shared->setMessage("Installing");
    shared->setItemCount(1);
    r.display->receiveMessage(nullptr, AM_View_InfoDisplay::kMessageProgress, 0, &progress);
    EXPECT_EQ(r.display->getView(), View::progress);
    EXPECT_EQ(r.paint(), (std::vector<std::string>{"Installing", "  0%"}));

    shared->setItemCount(5);
    shared->setCurrentItem(2);
    shared->setProgress(37.4f);
    r.tick();
    EXPECT_EQ(r.paint(), (std::vector<std::string>{"2/5:Installing", " 37%"}));

    shared->setFinished();
    r.tick();
    r.seconds += 5.9;
    r.tick();
    EXPECT_EQ(r.display->getView(), View::progress);
    r.seconds += 0.2;
    r.tick();
    EXPECT_NE(r.display->getView(), View::progress);
}

TEST(InfoDisplay, AnIdlePanelRepaintsNothing) {
    InfoDisplayRig r;
    r.tick(200);
    const int32_t before = r.display->getRedrawCount();
    r.tick(200);
    EXPECT_EQ(r.display->getRedrawCount(), before);
}

TEST(InfoDisplay, SetupLinesReadBackUnchanged) {
    InfoDisplayRig r;
    r.display->setProperty("infodisplaytype", 0, "1F");
    r.display->setProperty("channel", 0, "YES");
    r.display->setProperty("bigFontScale", 0, "2.5");
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&text, &size);
    r.display->outputProperties(file);
    std::fclose(file);
    const std::string lines(text, size);
    std::free(text);
    const std::string name = r.display->getName();
    EXPECT_NE(lines.find("\nPROPERTY control='" + name + "' name='infodisplaytype' id='0' value='1F'"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("name='channel' id='0' value='YES'"), std::string::npos) << lines;
    EXPECT_NE(lines.find("name='bigFontScale' id='0' value='2.50'"), std::string::npos) << lines;

    InfoDisplayRig second;
    std::size_t at = 0;
    while ((at = lines.find("name='", at)) != std::string::npos) {
        const std::size_t nameEnd = lines.find('\'', at + 6);
        const std::size_t value = lines.find("value='", nameEnd) + 7;
        second.display->setProperty(lines.substr(at + 6, nameEnd - at - 6).c_str(), 0,
                                    lines.substr(value, lines.find('\'', value) - value).c_str());
        at = value;
    }
    EXPECT_EQ(second.display->getInfoKindMask(), 0x1Fu);
    EXPECT_TRUE(second.display->isChannelMenuOn());
}

TEST(InfoDisplay, TheInitialStatesAuthorCanNeitherEndItsQuotesNorTheHeader) {
    EXPECT_EQ(AM_View_InfoDisplay::buildInitPatchText(""), "\n#cm=main\nCcOp=100.00\n \n");
    EXPECT_EQ(AM_View_InfoDisplay::buildInitPatchText("Bus 1"),
              "\n/*@meta\nAuthor:\n'Bus 1'\n*/\n#cm=main\nCcOp=100.00\n \n");
    for (const char* name : {"it's 'mine'", "a */ b", "two\nlines", "back\\slash"}) {
        const std::string patch = AM_View_InfoDisplay::buildInitPatchText(name);
        const std::string header = patch.substr(1);
        EXPECT_EQ(header.find("*/"), header.find("\n*/\n") + 1) << patch;
        EXPECT_NE(patch.find("\n#cm=main\nCcOp=100.00\n \n"), std::string::npos);
        AM_Presets::PresetMeta meta;
        AM_Parser::MetaDelegate delegate(meta);
        ASSERT_TRUE(AM_Parser::parseMetaData(header.data(), header.size(), delegate)) << patch;
        std::string expected = name;
        if (const std::size_t at = expected.find('\n'); at != std::string::npos)
            expected.replace(at, 1, "\r\n");
        EXPECT_EQ(meta.author, expected) << patch;
    }
}
