// LoadDatabase through the kernel's real file calls, on files in a private
// temporary directory.
#include "db/database.h"
#include "platform/doscalls.h"
#include "tests/db/content_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets its own mkdtemp folder. Every written file is recorded for TearDown to unlink,
// and TearDown also frees the image the load returns.
class LoadDatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/tirvosa-load-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        std::fill(std::begin(m_flags), std::end(m_flags), 0);
    }
    void TearDown() override
    {
        std::free(m_image);
        // Files go first because rmdir removes only an empty folder; sub exists only after the
        // unreadable-path test, and elsewhere its rmdir just fails.
        for (const std::string& file : m_files)
            ::unlink(file.c_str());
        ::rmdir((m_dir + "/sub").c_str());
        ::rmdir(m_dir.c_str());
    }

    std::string writeDatabase(const std::string& name, std::string plain)
    {
        // Applying the call twice gives back the bytes, so this scrambles the plain content that
        // LoadDatabase must unscramble.
        UnscrambleBuffer(reinterpret_cast<BYTE*>(plain.data()), static_cast<ULONG>(plain.size()));
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << plain;
        m_files.push_back(path);
        return path;
    }

    APIRET load(const std::string& path)
    {
        return LoadDatabase(path.c_str(), &m_image, m_table.get(), m_flags);
    }

    std::string m_dir;
    std::vector<std::string> m_files;
    BYTE* m_image = nullptr;
    std::unique_ptr<EntryTable> m_table = std::make_unique<EntryTable>();
    LONG m_flags[LetterCount];
};

TEST_F(LoadDatabaseTest, readsUnscramblesAndSorts)
{
    // The two DB records share an abbreviation, so their texts decide the order, and 7 sorts
    // before D.
    const std::string plain = PlainContent({{"DB", "Deutsche Bahn"}, {"7UP", "x"}, {"DB", "Datenbank"}});
    ASSERT_EQ(load(writeDatabase("tirvDB", plain)), NO_ERROR);
    ASSERT_NE(m_image, nullptr);
    EXPECT_EQ(TableRecords(*m_table),
              (std::vector<Record>{{"7UP", "x"}, {"DB", "Datenbank"}, {"DB", "Deutsche Bahn"}}));
    EXPECT_EQ(FlaggedLetters(m_flags), "7D");
    EXPECT_EQ(m_image[plain.size() - 1], ContentLastByte);
    // 17 is the length of the first written record, DB and Deutsche Bahn each with its NUL. 7UP,
    // first after sorting, must therefore point at its own bytes in the image.
    EXPECT_EQ(m_table->Entries[0].Abbreviation, reinterpret_cast<const char*>(m_image) + 17)
        << "texts are used in place in the image";
}

TEST_F(LoadDatabaseTest, twoByteEmptyDatabaseLoadsNoEntries)
{
    // A zero byte followed by one other byte still succeeds with an image, but yields no entry and
    // sets no flag.
    ASSERT_EQ(load(writeDatabase("empty", std::string("\0\x42", 2))), NO_ERROR);
    EXPECT_NE(m_image, nullptr);
    EXPECT_EQ(m_table->Count, 0);
    EXPECT_EQ(FlaggedLetters(m_flags), "");
}

TEST_F(LoadDatabaseTest, zeroByteFileLoadsNoEntries)
{
    ASSERT_EQ(load(writeDatabase("zero", "")), NO_ERROR);
    EXPECT_EQ(m_table->Count, 0);
}

TEST_F(LoadDatabaseTest, twoHundredFirstRecordIsIgnored)
{
    std::vector<Record> records;
    for (int i = 0; i < MaxEntries; ++i)
        records.emplace_back("A" + std::to_string(i), "");
    // One record beyond MaxEntries. The load drops it without failing, so Count stays at
    // MaxEntries and Z never gets a flag.
    records.emplace_back("Z", "ignored");
    ASSERT_EQ(load(writeDatabase("big", PlainContent(records))), NO_ERROR);
    EXPECT_EQ(m_table->Count, MaxEntries);
    EXPECT_EQ(FlaggedLetters(m_flags), "A");
}

// Whatever the open reports reaches the caller unchanged, and nothing is
// allocated or filled in.
TEST_F(LoadDatabaseTest, failedOpenReturnsItsCodeAndAllocatesNothing)
{
    // A missing file and a missing folder. The expected code is whatever DosOpen reports for the
    // same path.
    for (const std::string& path : {m_dir + "/missing", m_dir + "/no/such/dir/tirvDB"}) {
        HFILE file = NULLHANDLE;
        ULONG action = 0;
        const APIRET openCode =
            DosOpen(path.c_str(), &file, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, nullptr);
        ASSERT_NE(openCode, NO_ERROR) << path;
        // A marker value: a failed load must leave Count as it found it.
        m_table->Count = 12345;
        EXPECT_EQ(load(path), openCode) << path;
        EXPECT_EQ(m_image, nullptr) << path;
        EXPECT_EQ(m_table->Count, 12345) << path;
    }
    EXPECT_EQ(load(m_dir + "/missing"), ERROR_FILE_NOT_FOUND);
}

// A directory either cannot be opened or cannot be read; either way the load
// reports a failure instead of an empty table.
TEST_F(LoadDatabaseTest, unreadablePathIsAFailureNotAnEmptyTable)
{
    ASSERT_EQ(::mkdir((m_dir + "/sub").c_str(), 0700), 0);
    EXPECT_NE(load(m_dir + "/sub"), NO_ERROR);
    EXPECT_EQ(m_image, nullptr);
}

// A kernel attribute file reports a size of a whole page but reads back a
// few bytes: the short read a file changing under the loader would give.
TEST_F(LoadDatabaseTest, shortReadIsAReadFault)
{
    const char* shrinking = "/sys/kernel/profiling";
    struct stat st {};
    if (::stat(shrinking, &st) != 0 || st.st_size <= 16)
        GTEST_SKIP() << shrinking << " is not there to give a short read";
    HFILE file = NULLHANDLE;
    ULONG action = 0;
    if (DosOpen(shrinking, &file, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, nullptr) != NO_ERROR)
        GTEST_SKIP() << shrinking << " cannot be opened here";
    // Opened only to see that it can be; closing it at once lets the load open its own handle.
    DosClose(file);
    EXPECT_EQ(load(shrinking), ERROR_READ_FAULT);
    EXPECT_EQ(m_image, nullptr);
}

} // namespace
