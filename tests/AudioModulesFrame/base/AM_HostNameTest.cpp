#include <gtest/gtest.h>

#include <string>

#include "AudioModulesFrame/base/AM_HostName.h"

TEST(HostName, OnlyTheWholeNameInAnyCaseOfItsLettersIsCakewalk) {
    const struct {
        const char* name;
        bool cakewalk;
    } cases[] = {
        {"Cakewalk", true},
        {"cakewalk", true},
        {"CAKEWALK", true},
        {"cAkEwAlK", true},
        {"Cakewalk ", false},
        {"Cakewalk9", false},
        {"Cakewalk by BandLab", false},
        {"Cake", false},
        {"", false},
        {" Cakewalk", false},
        // A UTF-8 letter is no ASCII letter: 'C' with a cedilla never folds to "c".
        {"\xC3\x87"
         "akewalk",
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AM_STD::isCakewalkHost(c.name), c.cakewalk) << '"' << c.name << '"';
}
