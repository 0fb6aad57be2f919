// The program's own readers and writers of files, in this process, against
// whatever may stand where a plain file is expected: the database load of
// the start-up, and the profile's query and write.
#include "db/database.h"
#include "platform/doscalls.h"
#include "platform/pmwin.h"
#include "tests/files/hostile_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A regression here used to hang on the open or read until memory ran out;
// the alarm turns that into a failure.
constexpr unsigned WatchdogSeconds = 20;

std::string scrambled(std::string plain)
{
    UnscrambleBuffer(reinterpret_cast<BYTE*>(plain.data()), static_cast<ULONG>(plain.size()));
    return plain;
}

const std::string GoodDatabase = scrambled(std::string("AG\0Aktiengesellschaft\0\0\x7F", 25));
const std::string GoodProfile = "[VELK_ACR]\nWinPos=old\n";

class HostileInProcess : public testing::Test {
protected:
    void SetUp() override
    {
        ::alarm(WatchdogSeconds);
        m_place = std::make_unique<HostilePlace>();
        ::setenv("XDG_CONFIG_HOME", (m_place->dir() + "/config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (m_place->dir() + "/none").c_str(), 1);
        ::mkdir((m_place->dir() + "/config").c_str(), 0700);
        ::mkdir(configDir().c_str(), 0700);
    }
    void TearDown() override
    {
        EXPECT_EQ(m_place->changesOutside(), "");
        m_place.reset();
        ::alarm(0);
    }

    void freshConfigDir() const
    {
        std::error_code ignored; // a mounted folder stays, emptied
        std::filesystem::remove_all(configDir(), ignored);
        ::mkdir(configDir().c_str(), 0700);
    }
    std::string configDir() const { return m_place->dir() + "/config/tirvosa"; }
    std::string profileName() const { return "config/tirvosa/profile.ini"; }

    // Makes kind in place of name, or says why the case is skipped.
    bool make(Hostile kind, const std::string& name, const std::string& content)
    {
        const std::string why = m_place->make(kind, name, content);
        if (!why.empty())
            m_skipped += std::string(HostileName(kind)) + ": " + why + "\n";
        return why.empty();
    }

    std::unique_ptr<HostilePlace> m_place;
    std::string m_skipped;
};

TEST_F(HostileInProcess, databaseLoadRefusesWhatIsNoFileWithTheCodeItShows)
{
    const struct {
        Hostile kind;
        APIRET expected;
    } cases[] = {
        {Hostile::Fifo, ERROR_ACCESS_DENIED},
        {Hostile::DevZeroLink, ERROR_ACCESS_DENIED},
        // The size does not fit the 32 bits of the size query's record.
        {Hostile::SparseOver4G, ERROR_INVALID_PARAMETER},
        {Hostile::Directory, ERROR_ACCESS_DENIED},
        {Hostile::DanglingLink, ERROR_FILE_NOT_FOUND},
        {Hostile::LinkToNowhere, ERROR_FILE_NOT_FOUND},
        {Hostile::LoopingLink, ERROR_PATH_NOT_FOUND},
        {Hostile::DeviceNode, ERROR_ACCESS_DENIED},
        {Hostile::ReadOnlyFile, NO_ERROR},
        {Hostile::FullDisk, NO_ERROR},
    };
    for (const auto& c : cases) {
        const std::string name = "case-" + std::to_string(static_cast<int>(c.kind)) + "/tirvDB";
        ::mkdir(m_place->path(name.substr(0, name.find('/'))).c_str(), 0700);
        if (!make(c.kind, name, GoodDatabase))
            continue;
        const PathState before = StateOf(m_place->path(name));
        BYTE* image = nullptr;
        auto table = std::make_unique<EntryTable>();
        LONG flags[LetterCount] = {};
        EXPECT_EQ(LoadDatabase(m_place->path(name).c_str(), &image, table.get(), flags), c.expected)
            << HostileName(c.kind);
        if (c.expected == NO_ERROR) {
            EXPECT_EQ(table->Count, 1) << HostileName(c.kind);
        } else {
            EXPECT_EQ(image, nullptr) << HostileName(c.kind);
        }
        std::free(image);
        EXPECT_EQ(StateOf(m_place->path(name)), before) << HostileName(c.kind);
    }
    if (!m_skipped.empty())
        std::cout << "cases skipped:\n" << m_skipped;
}

TEST_F(HostileInProcess, profileQueryReadsOnlyAPlainFileOfProfileSize)
{
    for (Hostile kind : AllHostile()) {
        if (!make(kind, profileName(), GoodProfile))
            continue;
        const PathState before = StateOf(m_place->path(profileName()));
        const bool readable = kind == Hostile::ReadOnlyFile || kind == Hostile::FullDisk;
        char buffer[36] = {};
        ULONG length = sizeof buffer;
        EXPECT_EQ(PrfQueryProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", buffer, &length),
                  readable ? TRUE : FALSE)
            << HostileName(kind);
        EXPECT_EQ(std::string(buffer, length), readable ? "old" : "") << HostileName(kind);
        EXPECT_EQ(PrfQueryProfileInt(HINI_PROFILE, "PM_ControlPanel", "LogoDisplayTime", 77), 77)
            << HostileName(kind);
        EXPECT_EQ(StateOf(m_place->path(profileName())), before) << HostileName(kind);
        freshConfigDir();
    }
    if (!m_skipped.empty())
        std::cout << "cases skipped:\n" << m_skipped;
}

// What stands at the profile's place afterwards, and what the write said.
TEST_F(HostileInProcess, profileWriteReplacesOnlyAPlainWritableFile)
{
    const struct {
        Hostile kind;
        bool written;
        bool saysWhyOnStandardError; // a link that cannot be written through
    } cases[] = {
        {Hostile::Fifo, false, false},         {Hostile::DevZeroLink, false, true},
        {Hostile::SparseOver4G, false, false}, {Hostile::Directory, false, false},
        {Hostile::DanglingLink, true, false},  {Hostile::LinkToNowhere, false, true},
        {Hostile::LoopingLink, false, true},   {Hostile::DeviceNode, false, false},
        {Hostile::ReadOnlyFile, false, false}, {Hostile::FullDisk, false, false},
    };
    for (const auto& c : cases) {
        const std::string at = m_place->path(profileName());
        if (!make(c.kind, profileName(), GoodProfile))
            continue;
        const PathState before = StateOf(at);
        const std::string target = c.kind == Hostile::DanglingLink || c.kind == Hostile::LinkToNowhere
                                       ? m_place->linkTarget(c.kind, profileName())
                                       : at;
        const std::string contentBefore =
            S_ISREG(StateOf(target).mode) && StateOf(target).size < 4096 ? ReadAll(target) : std::string();

        testing::internal::CaptureStderr();
        const BOOL ok = PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", "new", 3);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(ok, c.written ? TRUE : FALSE) << HostileName(c.kind);
        EXPECT_EQ(err.empty(), !c.saysWhyOnStandardError) << HostileName(c.kind) << ": " << err;
        if (c.saysWhyOnStandardError) {
            EXPECT_NE(err.find("die Verknüpfung bleibt"), std::string::npos) << err;
        }
        // A link stays a link, whatever happened to its target.
        EXPECT_EQ(StateOf(at), before) << HostileName(c.kind);
        if (c.kind == Hostile::DanglingLink) {
            EXPECT_NE(ReadAll(target).find("WinPos=new"), std::string::npos) << "written through the link";
        } else if (!contentBefore.empty()) {
            EXPECT_EQ(ReadAll(target), contentBefore) << HostileName(c.kind);
        }
        // No temporary file stays beside the target.
        for (const std::string& entry : m_place->entriesBeside(target))
            EXPECT_EQ(entry.find(".tirvosa-tmp-"), std::string::npos) << HostileName(c.kind) << ": " << entry;
        EXPECT_FALSE(std::filesystem::exists(m_place->dir() + "/absent")) << HostileName(c.kind);
        freshConfigDir();
    }
    if (!m_skipped.empty())
        std::cout << "cases skipped:\n" << m_skipped;
}

// A write that succeeds leaves a profile that the reader takes: otherwise
// every later query finds nothing and every later write is refused, and the
// settings are stuck until the file is mended by hand. Bytes outside printable
// ASCII take four characters each in the file.
TEST_F(HostileInProcess, profileWriteNeverLeavesAProfileItsReaderRefuses)
{
    const std::string large(300000, '\x01');
    const BOOL wroteLarge = PrfWriteProfileData(HINI_USERPROFILE, "Other", "Large", large.data(),
                                                static_cast<ULONG>(large.size()));
    if (wroteLarge) {
        std::string back(large.size(), '\0');
        ULONG length = static_cast<ULONG>(back.size());
        EXPECT_EQ(PrfQueryProfileData(HINI_USERPROFILE, "Other", "Large", back.data(), &length), TRUE)
            << "written, so it reads back";
        EXPECT_TRUE(back == large) << "the value read back differs";
    }
    EXPECT_EQ(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", "new", 3), TRUE)
        << "the next write of a small record";
    char buffer[16] = {};
    ULONG length = sizeof buffer;
    EXPECT_EQ(PrfQueryProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", buffer, &length), TRUE);
    EXPECT_EQ(std::string(buffer, length), "new");
}

// Writes killed at the wrong moment leave their temporary file; the next
// good write clears those of its own target whose writer is gone, and
// nothing that merely looks alike: a temporary file of ours bears the sticky
// bit on a private file as its mark, which a user's own file with a name of
// the same pattern does not.
TEST_F(HostileInProcess, profileWriteRemovesOnlyItsOwnStaleTemporaries)
{
    const std::string dir = configDir();
    const mode_t ours = S_ISVTX | 0600;
    const auto file = [&](const std::string& name, mode_t mode) {
        std::ofstream(dir + "/" + name) << "x";
        EXPECT_EQ(::chmod((dir + "/" + name).c_str(), mode), 0) << name;
        return dir + "/" + name;
    };
    const std::string stale = file(".profile.ini.tirvosa-tmp-AbC123", ours);
    // A writer still at work holds a lock on its file.
    const std::string busy = file(".profile.ini.tirvosa-tmp-Busy01", ours);
    const int held = ::open(busy.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const struct {
        std::string name;
        mode_t mode; // 0: made by hand below
    } kept[] = {
        {".profile.ini.tirvosa-tmp-Busy01", 0},
        {"profile.ini.AbC123", ours},               // an older writer's name, or the user's
        {".other.ini.tirvosa-tmp-AbC123", ours},    // another target's
        {".profile.ini.tirvosa-tmp-AbC12", ours},   // not mkstemp's six characters
        {".profile.ini.tirvosa-tmp-AbC1234", ours}, //
        {".profile.ini.tirvosa-tmp-AbC-23", ours},  // not mkstemp's alphabet
        {".profile.ini.tirvosa-tmp-backup", 0600},  // the user's own, private
        {".profile.ini.tirvosa-tmp-Backup", 0644},  // the user's own
        {".profile.ini.tirvosa-tmp-Dir001", 0},     // a directory
        {".profile.ini.tirvosa-tmp-Lnk001", 0},     // a link, and the file it names
        {".profile.ini.tirvosa-tmp-Fifo01", 0},     // a FIFO bearing our mode
        {"keep.txt", 0644},
    };
    for (const auto& k : kept) {
        const std::string at = dir + "/" + k.name;
        if (k.name == ".profile.ini.tirvosa-tmp-Dir001")
            ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
        else if (k.name == ".profile.ini.tirvosa-tmp-Lnk001")
            ASSERT_EQ(::symlink("keep.txt", at.c_str()), 0);
        else if (k.name == ".profile.ini.tirvosa-tmp-Fifo01")
            ASSERT_TRUE(::mkfifo(at.c_str(), 0600) == 0 && ::chmod(at.c_str(), ours) == 0);
        else if (k.mode != 0)
            file(k.name, k.mode);
    }

    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "VELK_ACR", "WinPos", "new", 3));
    ::close(held);

    EXPECT_FALSE(std::filesystem::exists(stale));
    std::vector<std::string> expected;
    for (const auto& k : kept)
        expected.push_back(k.name);
    expected.push_back("profile.ini");
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
}

} // namespace
