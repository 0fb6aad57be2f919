// tirvosa-db, run as a user runs it, against whatever may stand where it
// expects a database, a source or the place of its output.
#include "db/database.h"
#include "tests/files/hostile_place.h"
#include "tests/tools/run_tool.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string scrambled(std::string plain)
{
    UnscrambleBuffer(reinterpret_cast<BYTE*>(plain.data()), static_cast<ULONG>(plain.size()));
    return plain;
}

const std::string GoodDatabase = scrambled(std::string("AG\0Aktiengesellschaft\0\0\x7F", 25));
const std::string GoodSource = "AG\tAktiengesellschaft\n";

// A tool that hangs is ended well before the test's own time runs out.
ToolLimits bounded()
{
    ToolLimits limits;
    limits.seconds = 20;
    return limits;
}

class HostileTool : public testing::Test {
protected:
    void SetUp() override
    {
        // The test's own reads must not hang either.
        ::alarm(120);
        m_place = std::make_unique<HostilePlace>();
    }
    void TearDown() override
    {
        EXPECT_EQ(m_place->changesOutside(), "");
        m_place.reset();
        ::alarm(0);
        if (!m_skipped.empty())
            std::cout << "cases skipped:\n" << m_skipped;
    }

    // The path of a fresh case with kind made at it, or empty when the
    // machine cannot make it.
    std::string make(Hostile kind, const std::string& content)
    {
        const std::string folder = "case-" + std::to_string(m_cases++);
        ::mkdir(m_place->path(folder).c_str(), 0700);
        const std::string name = folder + "/file";
        const std::string why = m_place->make(kind, name, content);
        if (!why.empty()) {
            m_skipped += std::string(HostileName(kind)) + ": " + why + "\n";
            return {};
        }
        return m_place->path(name);
    }

    std::string goodFile(const std::string& name, const std::string& content)
    {
        WriteFile(m_place->path(name), content);
        return m_place->path(name);
    }

    std::unique_ptr<HostilePlace> m_place;
    std::string m_skipped;
    int m_cases = 0;
};

struct ReadCase {
    Hostile kind;
    int status;
    const char* reason; // in the message on standard error
};

// The same for a database and for a source: only a regular file of a size
// the format allows is read.
const ReadCase ReadCases[] = {
    {Hostile::Fifo, 1, "keine gewöhnliche Datei"},
    {Hostile::DevZeroLink, 1, "keine gewöhnliche Datei"},
    {Hostile::SparseOver4G, 1, "zu groß"},
    {Hostile::Directory, 1, "keine gewöhnliche Datei"},
    {Hostile::DanglingLink, 1, "No such file or directory"},
    {Hostile::LinkToNowhere, 1, "No such file or directory"},
    {Hostile::LoopingLink, 1, "Too many levels of symbolic links"},
    {Hostile::DeviceNode, 1, "keine gewöhnliche Datei"},
    {Hostile::ReadOnlyFile, 0, ""},
    {Hostile::FullDisk, 0, ""},
};

TEST_F(HostileTool, readersReadOnlyARegularFileOfDatabaseSize)
{
    for (const ReadCase& c : ReadCases) {
        for (const std::vector<std::string>& command :
             std::vector<std::vector<std::string>>{{"dump"}, {"check"}, {"lookup", "AG"}}) {
            const std::string at = make(c.kind, GoodDatabase);
            if (at.empty())
                continue;
            const PathState before = StateOf(at);
            std::vector<std::string> args = {command[0], at};
            args.insert(args.end(), command.begin() + 1, command.end());
            const ToolRun run = RunTool(args, bounded());
            const std::string what = command[0] + " on " + HostileName(c.kind);
            EXPECT_EQ(run.exitStatus, c.status) << what << "\n" << run.err;
            if (c.status != 0) {
                EXPECT_EQ(run.err,
                          "tirvosa-db: " + at + ": kann nicht gelesen werden: " + c.reason +
                              (c.kind == Hostile::SparseOver4G ? " (höchstens 4294967295 Bytes)\n" : "\n"))
                    << what;
                EXPECT_EQ(run.out, "") << what;
            }
            EXPECT_EQ(StateOf(at), before) << what;
        }
    }
}

TEST_F(HostileTool, packReadsOnlyARegularSourceOfDatabaseSize)
{
    for (const ReadCase& c : ReadCases) {
        const std::string at = make(c.kind, GoodSource);
        if (at.empty())
            continue;
        const PathState before = StateOf(at);
        const std::string output = m_place->path("out-" + std::to_string(m_cases));
        const ToolRun run = RunTool({"pack", at, "-o", output}, bounded());
        EXPECT_EQ(run.exitStatus, c.status) << HostileName(c.kind) << "\n" << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << HostileName(c.kind) << "\n" << run.err;
        EXPECT_EQ(FileExists(output), c.status == 0) << HostileName(c.kind);
        EXPECT_EQ(StateOf(at), before) << HostileName(c.kind);
    }
}

TEST_F(HostileTool, packReplacesOnlyARegularWritableFileAndFollowsLinks)
{
    const struct {
        Hostile kind;
        int status;
        const char* reason;
    } cases[] = {
        {Hostile::Fifo, 1, "keine gewöhnliche Datei"},
        {Hostile::DevZeroLink, 1, "keine gewöhnliche Datei"},
        {Hostile::SparseOver4G, 0, ""}, // a file like any other: replaced
        {Hostile::Directory, 1, "keine gewöhnliche Datei"},
        {Hostile::DanglingLink, 0, ""}, // written through: the target is made
        {Hostile::LinkToNowhere, 1, "No such file or directory"},
        {Hostile::LoopingLink, 1, "Too many levels of symbolic links"},
        {Hostile::DeviceNode, 1, "keine gewöhnliche Datei"},
        {Hostile::ReadOnlyFile, 1, "schreibgeschützt"},
        {Hostile::FullDisk, 1, "No space left on device"},
    };
    const std::string source = goodFile("source.tsv", GoodSource);
    for (const auto& c : cases) {
        const std::string at = make(c.kind, "old content");
        if (at.empty())
            continue;
        const PathState before = StateOf(at);
        const bool viaLink = c.kind == Hostile::DanglingLink || c.kind == Hostile::LinkToNowhere;
        const std::string target = viaLink ? m_place->linkTarget(c.kind, "file") : at;
        const std::string oldContent =
            c.kind == Hostile::ReadOnlyFile || c.kind == Hostile::FullDisk ? ReadAll(target) : std::string();

        const ToolRun run = RunTool({"pack", source, "-o", at}, bounded());
        EXPECT_EQ(run.exitStatus, c.status) << HostileName(c.kind) << "\n" << run.err;
        if (c.status != 0) {
            EXPECT_EQ(run.err, "tirvosa-db: " + at + ": kann nicht geschrieben werden: " + c.reason + "\n")
                << HostileName(c.kind);
            EXPECT_EQ(StateOf(at), before) << HostileName(c.kind);
            if (!oldContent.empty()) {
                EXPECT_EQ(ReadAll(target), oldContent) << HostileName(c.kind);
            }
        } else {
            EXPECT_EQ(RunTool({"dump", target}, bounded()).out, GoodSource) << HostileName(c.kind);
            if (viaLink) {
                EXPECT_EQ(StateOf(at), before) << "the link stays";
            }
        }
        for (const std::string& entry : m_place->entriesBeside(target))
            EXPECT_EQ(entry.find(".tirvosa-tmp-"), std::string::npos) << HostileName(c.kind) << ": " << entry;
        EXPECT_FALSE(FileExists(m_place->dir() + "/absent")) << HostileName(c.kind);
    }
}

// Any name the file system takes is a place for a database, whether a file
// stands there or not; the temporary file beside it must not be what fails.
TEST_F(HostileTool, packWritesToEveryNameTheFileSystemTakes)
{
    const std::string source = goodFile("source.tsv", GoodSource);
    const long nameMax = ::pathconf(m_place->dir().c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 240);
    for (const std::size_t length : {std::size_t{200}, std::size_t{240}, static_cast<std::size_t>(nameMax)}) {
        for (const bool exists : {false, true}) {
            const std::string folder = "names-" + std::to_string(m_cases++);
            ::mkdir(m_place->path(folder).c_str(), 0700);
            const std::string at = m_place->path(folder + "/" + std::string(length, 'n'));
            if (exists)
                WriteFile(at, "old content");
            const std::string what = std::to_string(length) + " characters" + (exists ? ", existing" : "");
            const ToolRun run = RunTool({"pack", source, "-o", at}, bounded());
            EXPECT_EQ(run.exitStatus, 0) << what << "\n" << run.err;
            EXPECT_EQ(RunTool({"dump", at}, bounded()).out, GoodSource) << what;
            for (const std::string& entry : m_place->entriesBeside(at))
                EXPECT_EQ(entry.find(".tirvosa-tmp-"), std::string::npos) << what << ": " << entry;
        }
    }
}

// A pack killed while it wrote leaves its temporary file, and on a small
// disk that file may hold the room the next pack needs. The stale file is
// ours to remove, so the disk it fills is not full for the next pack.
TEST_F(HostileTool, packMakesRoomByRemovingItsStaleTemporaries)
{
    const std::string at = make(Hostile::FullDisk, GoodDatabase);
    if (at.empty())
        GTEST_SKIP() << m_skipped;
    const std::string folder = at.substr(0, at.rfind('/'));
    // What fills the disk is a temporary file of an earlier pack whose writer
    // is gone, with the mark such a file bears.
    const std::string stale = folder + "/.file.tirvosa-tmp-AbC123";
    ASSERT_EQ(::rename((folder + "/filler").c_str(), stale.c_str()), 0);
    ASSERT_EQ(::chmod(stale.c_str(), S_ISVTX | 0600), 0);
    const std::string source = goodFile("source.tsv", "NEU\tneu\nZ\t" + std::string(5000, 'z') + "\n");

    const ToolRun run = RunTool({"pack", source, "-o", at}, bounded());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(FileExists(stale));
    EXPECT_EQ(RunTool({"lookup", at, "NEU"}, bounded()).out, "neu.\n");
}

// Output lost behind a full disk names its cause, whether the loss shows at
// the last flush (a short output) or while it is written (one larger than
// the standard output's buffer).
TEST_F(HostileTool, lostOutputNamesItsCause)
{
    std::string plain;
    std::string source;
    for (int i = 0; i < 100; ++i) {
        plain += "A" + std::to_string(i) + '\0' + std::string(100, 'x') + '\0';
        source += "A" + std::to_string(i) + "\t" + std::string(100, 'x') + "\n";
    }
    plain += std::string("\0\r", 2);
    const std::string large = goodFile("large", scrambled(plain));
    const std::string small = goodFile("small", GoodDatabase);
    const std::string wide = goodFile("wide.tsv", "W\t" + std::string(20000, 'w') + "\n");
    const std::string wideDatabase = m_place->path("wide");
    ASSERT_EQ(RunTool({"pack", wide, "-o", wideDatabase}, bounded()).exitStatus, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"dump", small},
        {"dump", large},
        {"lookup", wideDatabase, "W"},
    };
    ToolLimits toFullDisk = bounded();
    toFullDisk.standardOutput = "/dev/full";
    for (const auto& args : commands) {
        const ToolRun run = RunTool(args, toFullDisk);
        EXPECT_EQ(run.exitStatus, 1) << args[0] << " " << args[1];
        EXPECT_EQ(run.err, "tirvosa-db: die Ausgabe ist verloren: No space left on device\n")
            << args[0] << " " << args[1];
    }
}

// The help promises 1 when the output is lost; a full disk behind standard
// output shows only at the last flush.
TEST_F(HostileTool, lostOutputExitsWithOne)
{
    const std::string database = goodFile("db", GoodDatabase);
    const std::string source = goodFile("source.tsv", GoodSource);
    const std::string lost = "tirvosa-db: die Ausgabe ist verloren: No space left on device\n";
    const std::string packed = m_place->path("new");
    // A pack whose report is lost has written its database all the same, and
    // says so rather than leave the user to think it failed.
    const std::string packLost = "tirvosa-db: " + packed +
                                 ": die Datenbank ist geschrieben, aber die Meldung darüber ist verloren: "
                                 "No space left on device\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"dump", database}, lost},
        {{"check", database}, lost},
        {{"lookup", database, "AG"}, lost},
        {{"pack", source, "-o", packed}, packLost},
        {{"--help"}, lost},
    };
    ToolLimits toFullDisk = bounded();
    toFullDisk.standardOutput = "/dev/full";
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args, toFullDisk);
        EXPECT_EQ(run.exitStatus, 1) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
        if (c.args[0] == "pack") {
            EXPECT_EQ(RunTool({"dump", packed}, bounded()).out, GoodSource);
        }
        // The same command with its output arriving succeeds.
        EXPECT_EQ(RunTool(c.args, bounded()).exitStatus, 0) << c.args[0];
    }
}

} // namespace
