/*
 * Tests how BuildDatabasePath derives the database path from the program path: it cuts the last
 * three characters and appends "DB". For example, "D:\TOOLS\BROWSER" loses "SER" and becomes
 * "D:\TOOLS\BROWDB", and "abc" becomes just "DB". The other tests pin the limits. A path shorter
 * than three characters, or one that does not fit the output buffer with its NUL, makes the call
 * return false and leaves the output empty.
 */
#include "db/database.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
    const char* program;
    const char* database;
};

class LocationRule : public testing::TestWithParam<PathCase> {};

TEST_P(LocationRule, cutsThreeCharactersAndAppendsDB)
{
    char out[DatabasePathSize];
    ASSERT_TRUE(BuildDatabasePath(GetParam().program, out, sizeof out));
    EXPECT_STREQ(out, GetParam().database);
}

INSTANTIATE_TEST_SUITE_P(Examples, LocationRule,
                         testing::Values(PathCase{"D:\\TOOLS\\BROWSE.EXE", "D:\\TOOLS\\BROWSE.DB"},
                                         PathCase{"D:\\TOOLS\\BROWSER", "D:\\TOOLS\\BROWDB"},
                                         PathCase{"D:\\TOOLS\\BROWSE.EXEC", "D:\\TOOLS\\BROWSE.EDB"},
                                         PathCase{"BROWSE", "BRODB"},
                                         PathCase{"/usr/lib/tirvosa/tirvosa", "/usr/lib/tirvosa/tirvDB"},
                                         PathCase{"abc", "DB"}));

TEST(LocationRuleLimits, refusesPathsShorterThanThreeCharacters)
{
    for (const char* program : {"", "a", "ab"}) {
        // The output is prefilled so the test can see that a refusal empties it.
        char out[DatabasePathSize] = "stale";
        EXPECT_FALSE(BuildDatabasePath(program, out, sizeof out)) << program;
        EXPECT_STREQ(out, "") << program;
    }
}

TEST(LocationRuleLimits, programPathMustFitTheBufferWithItsNul)
{
    char out[DatabasePathSize];
    // DatabasePathSize - 1 characters plus the NUL just fit. The result has three characters
    // fewer, plus "DB".
    const std::string longest(DatabasePathSize - 1, 'x');
    ASSERT_TRUE(BuildDatabasePath(longest.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), std::string(DatabasePathSize - 4, 'x') + "DB");

    // One more character leaves no room for the NUL, so the path is refused.
    const std::string tooLong(DatabasePathSize, 'x');
    EXPECT_FALSE(BuildDatabasePath(tooLong.c_str(), out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST(LocationRuleLimits, smallBufferIsNeverOverrun)
{
    // A buffer that holds the result but not the copied program path.
    char out[6];
    // "abcdef" plus its NUL needs 7 bytes and is refused, even though its result "abcDB" would fit
    // in 6. "abcde" needs exactly 6 and gives "abDB".
    EXPECT_FALSE(BuildDatabasePath("abcdef", out, sizeof out));
    EXPECT_TRUE(BuildDatabasePath("abcde", out, sizeof out));
    EXPECT_STREQ(out, "abDB");
}

} // namespace
