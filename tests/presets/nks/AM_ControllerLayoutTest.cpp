/*
 * Adds sections of 2, 0 and 2 parameters to a page meant for 3, and checks that the page copies
 * each section, sums up the parameters and logs only once the sum passes the maximum.
 */
#include "presets/nks/AM_ControllerLayout.h"

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_Types.h"
#include "support/LogCapture.h"

TEST(ControllerLayout, SectionsAreCopiedAndCountedAndOnlyAnOverflowIsLogged) {
    LogCapture log;
    const ParamInfo mix("Mix", "Mix", ParamKind::Continuous, 0, 100, 50);
    AM_ControllerLayoutPage page("Main", 3);
    AM_ControllerLayoutPageSection first("First");
    first.parameters.emplace_back("Mix", &mix);
    // A parameter without a name or info takes a place as well, so the first section counts 2.
    first.parameters.emplace_back("", nullptr);
    page.addSection(first);
    first.parameters.clear();
    EXPECT_EQ(page.count, 2);
    ASSERT_EQ(page.sections.size(), 1u);
    ASSERT_EQ(page.sections[0].parameters.size(), 2u) << "the page holds its own copy";
    EXPECT_EQ(page.sections[0].parameters[0].info, &mix);
    EXPECT_EQ(page.sections[0].parameters[1].info, nullptr);

    page.addSection(AM_ControllerLayoutPageSection("Empty"));
    EXPECT_EQ(page.count, 2);
    AM_ControllerLayoutPageSection second("Second");
    second.parameters.assign(2, AM_ControllerLayoutParameter("Knob", &mix));
    EXPECT_TRUE(log.text().empty());
    // 2 + 0 + 2 makes 4, one more than the maximum of 3: the page warns but still takes the
    // section.
    page.addSection(second);
    EXPECT_EQ(page.count, 4);
    EXPECT_EQ(page.sections.size(), 3u) << "the section stays added";
    EXPECT_TRUE(log.contains("Warning!!! AM_ControllerLayoutPage::addSection: More parameters set than "
                             "expected! Count=4, Max=3"));
}
