/*
 * Tests PrfWriteProfileData, PrfQueryProfileData and PrfQueryProfileInt against text profile files
 * in a temporary tree. Each test points XDG_CONFIG_HOME at a fresh home folder and XDG_CONFIG_DIRS
 * at a missing folder followed by an etc folder. As a result, the user profile is
 * home/tirvosa/profile.ini and the system profile is etc/tirvosa/profile.ini. The write helper
 * stores raw bytes in the user profile. The query helper reports success, the length the call gave
 * back and the bytes delivered. TearDown clears the immutable flag and restores the read-only mode
 * a failure test may set, then deletes the tree.
 */
#include "platform/pmwin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string readText(const std::string& path)
{
    // Binary mode returns NUL, CR and high bytes unchanged; a missing file yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text)
{
    // The temporary stream flushes and closes the file at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
}

// A user and a system configuration directory of the test's own.
class Profile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tirvosa-profile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        // The environment is process-wide and replaced in every SetUp, so each test sees only its
        // own folders.
        setenv("XDG_CONFIG_HOME", (m_root + "/home").c_str(), 1);
        // The first entry does not exist, so a lookup must skip it to reach etc.
        setenv("XDG_CONFIG_DIRS", (m_root + "/none:" + m_root + "/etc").c_str(), 1);
        mkdir((m_root + "/etc").c_str(), 0755);
        // Only the system folder is made here; the home folders are left to the profile code or to
        // writeUserText.
        mkdir((m_root + "/etc/tirvosa").c_str(), 0755);
    }
    void TearDown() override
    {
        // Clearing the immutable flag and restoring the folder mode must come first, or rm -rf
        // could not remove what a failure test locked. The flag call simply returns false when
        // there is no file.
        setImmutable(userFile(), false);
        chmod(userDir().c_str(), 0755);
        // mkdtemp fills the pattern with letters and digits, so the single-quoted path reaches the
        // shell as one word.
        const std::string command = "rm -rf '" + m_root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string userDir() const { return m_root + "/home/tirvosa"; }
    std::string userFile() const { return userDir() + "/profile.ini"; }
    std::string systemFile() const { return m_root + "/etc/tirvosa/profile.ini"; }

    void writeUserText(const std::string& text) const
    {
        // Failures of mkdir are ignored, since the folders may already exist.
        mkdir((m_root + "/home").c_str(), 0755);
        mkdir(userDir().c_str(), 0755);
        writeText(userFile(), text);
    }

    static bool write(const char* key, const std::string& bytes, const char* app = "VELK_ACR")
    {
        // The length is the string's size, so embedded NUL bytes are stored too.
        return PrfWriteProfileData(HINI_USERPROFILE, app, key, bytes.data(),
                                   static_cast<ULONG>(bytes.size()));
    }

    // The query's result, the length it reported and the bytes delivered.
    struct Query {
        BOOL ok;
        ULONG length;
        std::string bytes;
    };
    static Query query(const char* key, ULONG room, HINI hini = HINI_USERPROFILE,
                       const char* app = "VELK_ACR")
    {
        std::vector<char> buffer(room + 1, '#');
        // length goes in as the room and comes back as the reported length. The kept bytes are cut
        // to min(length, room): a 60-byte record into room 56 keeps 56 bytes while length reads
        // 60.
        ULONG length = room;
        const BOOL ok = PrfQueryProfileData(hini, app, key, buffer.data(), &length);
        return {ok, length, std::string(buffer.data(), std::min(length, room))};
    }

    std::vector<std::string> userDirEntries() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(userDir().c_str())) {
            // readdir gives no order; the only comparison made is against a single name.
            while (dirent* e = readdir(d)) {
                // Temporary files begin with a dot; they must be seen too.
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.emplace_back(e->d_name);
            }
            closedir(d);
        }
        return names;
    }

    // Makes a file unchangeable even for root, where the file system allows.
    static bool setImmutable(const std::string& path, bool on)
    {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        // If reading the flags fails, setting them is skipped and false is returned. Setting the
        // immutable flag needs privilege, which is why the failure test uses it only as root.
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return ok;
    }

    std::string m_root;
};

std::string allBytes(std::size_t size, int seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 37 + static_cast<std::size_t>(seed)) & 0xFF);
    return s;
}

TEST_F(Profile, recordsOfTheWindowRoundTripByteForByte)
{
    // Every byte value, backslashes, blanks at the ends and line feeds included.
    const std::string font = " " + allBytes(54, 1) + " ";
    const std::string pos = "\\" + allBytes(34, 200) + "\n";
    // These sizes match the room each record is queried with below.
    ASSERT_EQ(font.size(), 56u);
    ASSERT_EQ(pos.size(), 36u);
    ASSERT_TRUE(write("MLE_FONT", font));
    ASSERT_TRUE(write("WinPos", pos));

    // Room equal to the stored length is the case where the query succeeds.
    const Query f = query("MLE_FONT", 56);
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.length, 56u);
    EXPECT_EQ(f.bytes, font);
    const Query p = query("WinPos", 36);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.length, 36u);
    EXPECT_EQ(p.bytes, pos);
}

TEST_F(Profile, queryReportsTheLengthOfTheStoredRecord)
{
    struct Case {
        std::size_t stored;
        ULONG room;
        BOOL ok;
        ULONG length;
    };
    // The query succeeds only when the record fits the room. Length is always the stored size: 60
    // into 56 fails, reports 60 and still delivers the first 56 bytes.
    const Case cases[] = {
        {56, 56, TRUE, 56},  // fits exactly: the only case the window applies
        {20, 56, TRUE, 20},  // shorter: its own length
        {0, 36, TRUE, 0},    // empty record
        {60, 56, FALSE, 60}, // longer: not cut to the buffer's size
        {37, 36, FALSE, 37},
    };
    for (const Case& c : cases) {
        // Seeding by size makes each case's record differ from the one it replaces.
        const std::string record = allBytes(c.stored, static_cast<int>(c.stored));
        ASSERT_TRUE(write("Rec", record));
        const Query q = query("Rec", c.room);
        EXPECT_EQ(q.ok, c.ok) << c.stored << " into " << c.room;
        EXPECT_EQ(q.length, c.length) << c.stored << " into " << c.room;
        EXPECT_EQ(q.bytes, record.substr(0, c.room)) << c.stored << " into " << c.room;
    }
}

TEST_F(Profile, missingRecordsReportNothing)
{
    // No file at all yet, then a file without the application, then without the key.
    for (int stage = 0; stage < 3; ++stage) {
        // The stages build on each other: stage 1 adds another application, and stage 2 adds
        // another key under VELK_ACR.
        if (stage == 1) {
            ASSERT_TRUE(write("Other", "x", "OTHER_APP"));
        } else if (stage == 2) {
            ASSERT_TRUE(write("Other", "x"));
        }
        const Query q = query("WinPos", 36);
        EXPECT_FALSE(q.ok) << stage;
        // A missing record reports length 0, not the room passed in.
        EXPECT_EQ(q.length, 0u) << stage;
    }
    ULONG length = 36;
    char buffer[36];
    // A null application name fails as well and zeroes the length.
    EXPECT_FALSE(PrfQueryProfileData(HINI_USERPROFILE, nullptr, "WinPos", buffer, &length));
    EXPECT_EQ(length, 0u);
}

TEST_F(Profile, writeReplacesOneRecordAndKeepsTheOthers)
{
    ASSERT_TRUE(write("MLE_FONT", "old font"));
    ASSERT_TRUE(write("WinPos", "old pos"));
    ASSERT_TRUE(write("WinPos", "new"));
    EXPECT_EQ(query("WinPos", 36).bytes, "new");
    EXPECT_EQ(query("MLE_FONT", 56).bytes, "old font");
}

TEST_F(Profile, nullRecordRemovesTheKeyAndNullKeyTheApplication)
{
    ASSERT_TRUE(write("A", "1"));
    ASSERT_TRUE(write("B", "2"));
    ASSERT_TRUE(write("C", "3", "OTHER"));
    // Null data removes one key. Null data with a null key removes the whole application, and
    // other applications stay.
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "A", nullptr, 0));
    EXPECT_FALSE(query("A", 8).ok);
    EXPECT_TRUE(query("B", 8).ok);
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", nullptr, nullptr, 0));
    EXPECT_FALSE(query("B", 8).ok);
    EXPECT_TRUE(query("C", 8, HINI_USERPROFILE, "OTHER").ok);
}

TEST_F(Profile, damagedFileReadsAsMissingAndIsReplacedOnTheNextWrite)
{
    std::string garbage = allBytes(4000, 7);
    // After 4000 binary bytes, a section follows with a short hex escape and an unknown escape.
    // Neither record may be readable, and the integer query falls back to its default.
    garbage += "\n[VELK_ACR]\nWinPos=\\x4\nMLE_FONT=\\q00\n";
    writeUserText(garbage);
    EXPECT_FALSE(query("WinPos", 36).ok);
    EXPECT_FALSE(query("MLE_FONT", 56).ok);
    EXPECT_EQ(PrfQueryProfileInt(HINI_PROFILE, "PM_ControlPanel", "LogoDisplayTime", -3), -3);

    ASSERT_TRUE(write("WinPos", "fresh"));
    EXPECT_EQ(query("WinPos", 36).bytes, "fresh");
    // The next write rewrites the file without any of the garbage's NUL bytes.
    EXPECT_EQ(readText(userFile()).find('\0'), std::string::npos) << "the garbage is gone";
}

TEST_F(Profile, readableRecordsOfADamagedFileSurviveAWrite)
{
    // A good record before the malformed lines is kept on rewrite. A key under an unclosed section
    // header is dropped.
    writeUserText("[VELK_ACR]\nMLE_FONT=keep me\nbroken line without equals\nWinPos=\\xZZ\n"
                  "[unclosed\nLost=1\n");
    ASSERT_TRUE(write("WinPos", "new"));
    EXPECT_EQ(query("MLE_FONT", 56).bytes, "keep me");
    EXPECT_EQ(query("WinPos", 36).bytes, "new");
    EXPECT_EQ(readText(userFile()).find("Lost"), std::string::npos);
}

TEST_F(Profile, handWrittenIntegersAreRead)
{
    struct Case {
        std::string text;
        LONG expected;
    };
    // A trailing escaped NUL, surrounding blanks and a plus sign are accepted. Trailing junk, a
    // blank after the sign, empty text and values outside 32 bits give the default 99. -2147483648
    // is the lowest value accepted.
    const Case cases[] = {
        {"2000\\x00", 2000},
        {"2000", 2000},
        {"-250\\x00", -250},
        {"  +7  ", 7},
        {"0", 0},
        {"abc", 99},
        {"", 99},
        {"12abc", 99},
        {"- 5", 99},
        {"99999999999", 99},
        {"-2147483648", INT32_MIN},
        {"2147483648", 99},
    };
    for (const Case& c : cases) {
        // CRLF line ends, a comment line and blanks around '=' must all parse.
        writeUserText("# set by hand\r\n[PM_ControlPanel]\r\nLogoDisplayTime = " + c.text + "\r\n");
        EXPECT_EQ(PrfQueryProfileInt(HINI_PROFILE, "PM_ControlPanel", "LogoDisplayTime", 99), c.expected)
            << c.text;
    }
}

TEST_F(Profile, profileSearchFallsBackToTheSystemProfile)
{
    // With only the system file, HINI_PROFILE and HINI_SYSTEMPROFILE find 1500, while
    // HINI_USERPROFILE does not look at the system file.
    writeText(systemFile(), "[PM_ControlPanel]\nLogoDisplayTime=1500\n");
    EXPECT_EQ(PrfQueryProfileInt(HINI_PROFILE, "PM_ControlPanel", "LogoDisplayTime", 0), 1500);
    EXPECT_EQ(PrfQueryProfileInt(HINI_SYSTEMPROFILE, "PM_ControlPanel", "LogoDisplayTime", 0), 1500);
    EXPECT_EQ(PrfQueryProfileInt(HINI_USERPROFILE, "PM_ControlPanel", "LogoDisplayTime", 0), 0);

    // Four bytes: the digits plus a terminating NUL.
    const std::string mine = std::string("300") + '\0';
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_ControlPanel", "LogoDisplayTime", mine.data(), 4));
    // The user record overrides the system one for HINI_PROFILE, and the system record stays 1500.
    EXPECT_EQ(PrfQueryProfileInt(HINI_PROFILE, "PM_ControlPanel", "LogoDisplayTime", 0), 300);
    EXPECT_EQ(PrfQueryProfileInt(HINI_SYSTEMPROFILE, "PM_ControlPanel", "LogoDisplayTime", 0), 1500);
}

TEST_F(Profile, systemProfileIsNeverWritten)
{
    writeText(systemFile(), "[A]\nK=system\n");
    // Writes through the system handle and through an unknown handle both fail, and the system
    // text stays byte for byte.
    EXPECT_FALSE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "A", "K", "user", 4));
    EXPECT_FALSE(PrfWriteProfileData(0x1234, "A", "K", "user", 4));
    EXPECT_EQ(readText(systemFile()), "[A]\nK=system\n");
    EXPECT_EQ(query("K", 8, HINI_PROFILE, "A").bytes, "system");
}

// The rename over the old file fails after the new text was written out.
TEST_F(Profile, failedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    ASSERT_TRUE(write("WinPos", "old"));
    const std::string before = readText(userFile());
    // Root ignores folder permissions, so as root the file is made immutable; other users get a
    // read-only folder instead.
    if (geteuid() == 0) {
        if (!setImmutable(userFile(), true))
            GTEST_SKIP() << "running as root on a file system without the immutable flag";
    } else {
        ASSERT_EQ(chmod(userDir().c_str(), 0555), 0);
    }
    EXPECT_FALSE(write("WinPos", "new"));
    EXPECT_EQ(readText(userFile()), before);
    // Only profile.ini remains, with no temporary file left behind, dot files included.
    EXPECT_EQ(userDirEntries(), std::vector<std::string>{"profile.ini"});
    EXPECT_EQ(query("WinPos", 36).bytes, "old");
}

TEST_F(Profile, writeCreatesTheDirectoryAndFollowsALinkedProfile)
{
    // This first write also has to create the home and tirvosa folders, which SetUp did not make.
    ASSERT_TRUE(write("WinPos", "first"));
    const std::string target = m_root + "/dotfiles.ini";
    ASSERT_EQ(rename(userFile().c_str(), target.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), userFile().c_str()), 0);
    // A write through the link updates the target, and the profile path stays a link.
    ASSERT_TRUE(write("WinPos", "second"));
    struct stat st;
    ASSERT_EQ(lstat(userFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(readText(target).find("WinPos=second"), std::string::npos);
}

// The file is meant to be read and edited by hand: printable bytes stay as
// they are, the rest is escaped, one line per record.
TEST_F(Profile, fileShowsRecordsAsReadableLines)
{
    const std::string integer = std::string("2000") + '\0';
    ASSERT_TRUE(
        PrfWriteProfileData(HINI_USERPROFILE, "PM_ControlPanel", "LogoDisplayTime", integer.data(), 5));
    ASSERT_TRUE(write("WinPos", std::string(" a\\b\x01\xff ", 7)));
    const std::string text = readText(userFile());
    // 2000 plus its NUL becomes 2000\x00. In WinPos, the end blanks become \x20, the backslash is
    // doubled, 0x01 and 0xFF are written in uppercase hex, and 'a' and 'b' stay as they are.
    EXPECT_NE(text.find("\n[PM_ControlPanel]\nLogoDisplayTime=2000\\x00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[VELK_ACR]\nWinPos=\\x20a\\\\b\\x01\\xFF\\x20\n"), std::string::npos) << text;
}

// Names with the characters that delimit sections, keys and comments.
TEST_F(Profile, awkwardNamesRoundTrip)
{
    // Nine names, including the empty one and a high byte; every application/key pair is written.
    const char* names[] = {"a=b",         "[x]",       "#note", ";semi", " padded ",
                           "back\\slash", "tab\there", "",      "\xe4"};
    for (const char* app : names) {
        for (const char* key : names) {
            // The value encodes its pair, so any mix-up between names would show.
            const std::string value = std::string(app) + "|" + key;
            ASSERT_TRUE(write(key, value, app)) << app << "/" << key;
        }
    }
    for (const char* app : names) {
        for (const char* key : names)
            EXPECT_EQ(query(key, 64, HINI_USERPROFILE, app).bytes, std::string(app) + "|" + key)
                << app << "/" << key;
    }
}

// Two threads write different records at once; neither write may lose the
// other's record.
TEST_F(Profile, concurrentWritersKeepEachOthersRecords)
{
    // Each thread writes 30 values under its own key; an ASSERT returns only from the lambda.
    auto writer = [](const char* key) {
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(write(key, std::to_string(i)));
    };
    std::thread a(writer, "MLE_FONT");
    std::thread b(writer, "WinPos");
    a.join();
    b.join();
    // Both last values survive, so neither writer's rewrite dropped the other's record.
    EXPECT_EQ(query("MLE_FONT", 56).bytes, "29");
    EXPECT_EQ(query("WinPos", 36).bytes, "29");
}

} // namespace
