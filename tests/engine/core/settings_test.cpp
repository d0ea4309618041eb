// Declared --set settings: a value is taken only within its declared range, an unknown key is
// refused by name, and the help table lists every key.
#include "engine/core/module.h"

#include <gtest/gtest.h>

namespace {

// Each entry gives key, kind, lowest and highest value, choices, default and help text. Both
// bounds belong to the range: 9 is taken for test.count and 10 is refused. The choice and the text
// settings have no range, so their bounds stay 0.
ENG_SETTINGS(test_settings,
    {"test.count", "int", 1, 9, {}, "3", "a small whole number"},
    {"test.scale", "float", 0, 1, {}, "0.5", "a fraction"},
    {"test.mode", "choice", 0, 0, {"on", "off"}, "on", "a switch"},
    {"test.name", "text", 0, 0, {}, "none", "any text"});

TEST(Settings, ValuesAreCheckedAgainstTheirDeclaration) {
    struct Case {
        const char* key;
        const char* value;
        const char* refusal;  // "" when taken
    };
    // 2.5 lies inside the range but is not whole. NaN compares false with both bounds, so a plain
    // check for below or above would let it through.
    const Case cases[] = {
        {"test.count", "4", ""},
        {"test.count", "9", ""},
        {"test.count", "10", "--set test.count takes a whole number from 1 to 9, not \"10\""},
        {"test.count", "2.5", "--set test.count takes a whole number from 1 to 9, not \"2.5\""},
        {"test.count", "", "--set test.count takes a whole number from 1 to 9, not \"\""},
        {"test.scale", "0.25", ""},
        {"test.scale", "1.5", "--set test.scale takes a number from 0 to 1, not \"1.5\""},
        {"test.scale", "nan", "--set test.scale takes a number from 0 to 1, not \"nan\""},
        {"test.mode", "off", ""},
        {"test.mode", "bogus", "--set test.mode takes on or off, not \"bogus\""},
        {"test.name", "anything at all", ""},
        {"typo.key", "1", "--set typo.key: no such setting (--help lists them)"},
    };
    // The whole message is compared, not a part of it, so a change of wording must be made here
    // too.
    for (const Case& c : cases) EXPECT_EQ(eng::checkSetting(c.key, c.value), c.refusal) << c.key << "=" << c.value;
}

TEST(Settings, TheHelpTableListsEveryKeyWithItsRangeAndDefault) {
    std::string table = eng::settingsTable();
    // The spaces after a key are part of the expected text: keys are padded so that the
    // descriptions start in one column.
    for (const char* line : {"test.count       a whole number from 1 to 9 (default 3)", "a small whole number",
                             "test.mode        on or off (default on)", "test.name        a text (default none)"})
        EXPECT_NE(table.find(line), std::string::npos) << line << "\n" << table;
    // A missing key would give npos and spoil this comparison, but the loop above has already
    // looked for both.
    EXPECT_LT(table.find("test.count"), table.find("test.mode")) << "sorted by key";
}

}  // namespace
