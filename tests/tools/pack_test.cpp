// tirvosa-db pack and dump, through the built program.
#include "db/database.h"
#include "tests/tools/run_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

namespace {

// Each test gets its own mkdtemp directory under /tmp, which is removed afterwards.
class PackTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tirvosa-pack-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    std::string source(const std::string& text)
    {
        WriteFile(path("source.tsv"), text);
        return path("source.tsv");
    }

    std::string m_dir;
};

// The file's bytes are run through UnscrambleBuffer to get the plain record bytes back.
std::string plainBytesOf(const std::string& file)
{
    std::string bytes = ReadFile(file);
    UnscrambleBuffer(reinterpret_cast<BYTE*>(bytes.data()), static_cast<ULONG>(bytes.size()));
    return bytes;
}

TEST_F(PackTest, writesRecordsEndMarkerAndOneSpareByteScrambled)
{
    const ToolRun ok = RunTool({"pack", source("B\tzwei\nA\t\nB9\tGrüße §\n"), "-o", path("db")});
    ASSERT_EQ(ok.exitStatus, 0) << ok.err;
    // Records are expected in file order as abbreviation NUL expansion NUL, with an empty
    // expansion as a lone NUL, then an empty end marker and one spare '\r'. The literal is split
    // so that the hex escape stops before the following 'e'.
    const char expected[] = "B\0zwei\0A\0\0B9\0Gr\x81\xE1"
                            "e \x15\0\0\r";
    EXPECT_EQ(plainBytesOf(path("db")), std::string(expected, sizeof expected - 1));
}

TEST_F(PackTest, programLoadsWhatPackWrote)
{
    ASSERT_EQ(
        RunTool({"pack", source("DB\tDeutsche Bahn\n7UP\tx\nDB\tDatenbank\n"), "-o", path("db")}).exitStatus,
        0);
    std::string bytes = ReadFile(path("db"));
    auto table = std::make_unique<EntryTable>();
    LONG flags[LetterCount] = {};
    // After loading, 7UP comes first, and the two DB records follow ordered by expansion, even
    // though the source lists them the other way round.
    DecodeDatabaseImage(reinterpret_cast<BYTE*>(bytes.data()), static_cast<ULONG>(bytes.size()), table.get(),
                        flags);
    ASSERT_EQ(table->Count, 3);
    EXPECT_STREQ(table->Entries[0].Abbreviation, "7UP");
    EXPECT_STREQ(table->Entries[1].Expansion, "Datenbank");
    EXPECT_STREQ(table->Entries[2].Expansion, "Deutsche Bahn");
    // The flag check looks only at the sum of these two slots.
    EXPECT_EQ(flags[7] + flags[13], 2);
}

TEST_F(PackTest, sampleDataRoundTrips)
{
    const std::string sample = std::string(TIRVOSA_SOURCE_DIR) + "/data/sample.tsv";
    const ToolRun pack = RunTool({"pack", sample, "-o", path("db")});
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    EXPECT_EQ(pack.err, "") << "the sample data draws no warning";
    const ToolRun dump = RunTool({"dump", path("db")});
    ASSERT_EQ(dump.exitStatus, 0) << dump.err;
    // Dumping the packed sample must reproduce the source file byte for byte.
    EXPECT_EQ(dump.out, ReadFile(sample));
}

TEST_F(PackTest, acceptedSourcesDumpAsTheProgramLoadsThem)
{
    // Dump writes one line per record and ends each with a newline. Carriage returns and the byte
    // order mark are dropped, while file order, blanks and characters that pack accepts are kept.
    const struct {
        const char* name;
        std::string source;
        std::string dump;
    } cases[] = {
        {"empty source", "", ""},
        {"no newline at the end", "A\tx", "A\tx\n"},
        {"empty expansion", "A\t\n", "A\t\n"},
        {"windows line ends", "A\tx\r\nB\ty\r\n", "A\tx\nB\ty\n"},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "A\tx\n",
         "A\tx\n"},
        {"file order kept", "Z\t1\nA\t2\nZ\t0\n", "Z\t1\nA\t2\nZ\t0\n"},
        {"pc glyphs", "A\t☺ ¶ § ⌂ ░\n", "A\t☺ ¶ § ⌂ ░\n"},
        {"blanks kept", "A \t x \n", "A \t x \n"},
    };
    for (const auto& c : cases) {
        const ToolRun pack = RunTool({"pack", source(c.source), "-o", path("db")});
        ASSERT_EQ(pack.exitStatus, 0) << c.name << ": " << pack.err;
        const ToolRun dump = RunTool({"dump", path("db")});
        EXPECT_EQ(dump.exitStatus, 0) << c.name;
        EXPECT_EQ(dump.out, c.dump) << c.name;
    }
}

TEST_F(PackTest, refusesWithFileLineAndStatusOne)
{
    std::string twoHundredOne;
    for (int i = 0; i <= MaxEntries; ++i)
        twoHundredOne += "A" + std::to_string(i) + "\tx\n";
    // Each case must exit 1 and write no database, and its message follows the source path
    // directly.
    const struct {
        const char* name;
        std::string source;
        std::string message; // "source.tsv:LINE: Fehler: ..." begins with this after the path
    } cases[] = {
        {"no form in code page 437", "A\tok\nB\t5 €\n", ":2: Fehler: Zeichen U+20AC »€« in der Erweiterung"},
        {"invalid UTF-8", "A\t\xFF\n", ":1: Fehler: ungültiges UTF-8 in der Erweiterung"},
        {"control character", "A\tx\x01y\n", ":1: Fehler: Zeichen U+0001 in der Erweiterung"},
        {"empty abbreviation", "A\tx\n\tleer\n", ":2: Fehler: leere Abkürzung"},
        {"empty line", "A\tx\n\nB\ty\n", ":2: Fehler: kein Tabulator"},
        {"NUL inside a field", std::string("A\tx\0y\n", 6), ":1: Fehler: NUL-Zeichen in der Erweiterung"},
        {"TAB inside a field", "A\tx\ty\n", ":1: Fehler: Tabulator innerhalb eines Feldes"},
        {"lowercase first letter", "usw.\tund so weiter\n",
         ":1: Fehler: Abkürzung »usw.« beginnt nicht mit 0–9 oder A–Z"},
        {"umlaut first letter", "A\tx\nÖPNV\tNahverkehr\n", ":2: Fehler: Abkürzung »ÖPNV« beginnt nicht"},
        {"more than 200 records", twoHundredOne, ":201: Fehler: mehr als 200 Datensätze"},
    };
    for (const auto& c : cases) {
        // The previous case's database is removed so that FileExists sees only this run's output.
        std::filesystem::remove(path("db"));
        const std::string file = source(c.source);
        const ToolRun run = RunTool({"pack", file, "-o", path("db")});
        EXPECT_EQ(run.exitStatus, 1) << c.name;
        EXPECT_NE(run.err.find(file + c.message), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_FALSE(FileExists(path("db"))) << c.name;
    }
}

TEST_F(PackTest, reportsEveryRefusedLine)
{
    const ToolRun run = RunTool({"pack", source("a\tx\nB\tok\nc\ty\n"), "-o", path("db")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("source.tsv:1:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("source.tsv:3:"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("source.tsv:2:"), std::string::npos) << run.err;
}

TEST_F(PackTest, warnsAboutWhatTheWindowCannotShowButWrites)
{
    const std::string longAbbreviation = "L" + std::string(84, 'x');
    std::string text = "A\tx\n" + longAbbreviation + "\tlang\n";
    for (int i = 0; i < 3; ++i)
        text += "W\t" + std::string(11000, 'w') + "\n";
    const ToolRun run = RunTool({"pack", source(text), "-o", path("db")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find(":2: Warnung: Abkürzung mit 85 Zeichen (mehr als 79)"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(":3: Warnung: die Erweiterungen von »W« ergeben 33006 Zeichen"), std::string::npos)
        << run.err;
    EXPECT_TRUE(FileExists(path("db")));
}

TEST_F(PackTest, forProgramWritesBesideTheProgramsRealFile)
{
    // bin/tirvosa is a link to lib/tirvosa. --for follows the link and writes beside the real
    // file, not beside the link.
    std::filesystem::create_directories(path("lib"));
    std::filesystem::create_directories(path("bin"));
    WriteFile(path("lib/tirvosa"), "program");
    std::filesystem::create_symlink(path("lib/tirvosa"), path("bin/tirvosa"));

    ASSERT_EQ(RunTool({"pack", source("A\tx\n"), "--for", path("bin/tirvosa")}).exitStatus, 0);
    EXPECT_TRUE(FileExists(path("lib/tirvDB")));
    EXPECT_FALSE(FileExists(path("bin/tirvDB")));

    // A program not built yet: the rule applies to the path as given.
    ASSERT_EQ(RunTool({"pack", source("A\tx\n"), "--for", path("new/BROWSE.EXE")}).exitStatus, 1)
        << "its directory does not exist";
    std::filesystem::create_directories(path("new"));
    // Once the directory exists, the same call succeeds and writes BROWSE.DB beside BROWSE.EXE.
    ASSERT_EQ(RunTool({"pack", source("A\tx\n"), "--for", path("new/BROWSE.EXE")}).exitStatus, 0);
    EXPECT_TRUE(FileExists(path("new/BROWSE.DB")));
}

// A folder is no program: its "database" would be a file that no program
// looks for, beside the folder (--for /usr/lib/tirvosa/ would write
// /usr/lib/DB). Nothing is written, and the call says why.
TEST_F(PackTest, forAFolderWritesNothing)
{
    // Each folder, given with or without a trailing slash and directly or through a link, must be
    // refused with a message and no output.
    std::filesystem::create_directories(path("lib/bin"));
    std::filesystem::create_directory_symlink(path("lib/bin"), path("linked"));
    for (const std::string& program : {path("lib/bin"), path("lib/bin/"), path("linked"), path("linked/")}) {
        const ToolRun run = RunTool({"pack", source("A\tx\n"), "--for", program});
        EXPECT_NE(run.exitStatus, 0) << program;
        EXPECT_NE(run.err, "") << program;
        EXPECT_EQ(run.out, "") << program;
        EXPECT_FALSE(FileExists(path("lib/DB"))) << program;
        EXPECT_FALSE(FileExists(path("liDB"))) << program;
        // The removal keeps one run's stray file from hiding a later run's.
        std::filesystem::remove(path("lib/DB"));
    }
}

// An installed database may be a link to the file that the package keeps
// for the user (under /etc); writing through the link must keep the link, or
// the next reinstall would put the sample back in its place.
TEST_F(PackTest, writesThroughALinkToTheDatabase)
{
    std::filesystem::create_directories(path("etc"));
    std::filesystem::create_directories(path("lib"));
    WriteFile(path("lib/tirvosa"), "program");
    // etc/tirvDB is written directly, and lib/tirvDB is then made a link to it. The --for run must
    // change the target's contents while the link stays a link.
    ASSERT_EQ(RunTool({"pack", source("OLD\talt\n"), "-o", path("etc/tirvDB")}).exitStatus, 0);
    const std::string old = ReadFile(path("etc/tirvDB"));
    std::filesystem::create_symlink(path("etc/tirvDB"), path("lib/tirvDB"));

    ASSERT_EQ(RunTool({"pack", source("NEU\tneu\n"), "--for", path("lib/tirvosa")}).exitStatus, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(path("lib/tirvDB")));
    EXPECT_NE(ReadFile(path("etc/tirvDB")), old);
    EXPECT_EQ(DirectoryEntries(path("etc")).size(), 1u) << "no temporary file stays behind";

    // A relative link whose file the user deleted: the file is made anew
    // where the link points.
    std::filesystem::remove(path("lib/tirvDB"));
    std::filesystem::remove(path("etc/tirvDB"));
    // The dangling relative link resolves from lib, so the new file must appear as etc/tirvDB.
    std::filesystem::create_symlink("../etc/tirvDB", path("lib/tirvDB"));
    ASSERT_EQ(RunTool({"pack", source("NEU\tneu\n"), "-o", path("lib/tirvDB")}).exitStatus, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(path("lib/tirvDB")));
    EXPECT_TRUE(FileExists(path("etc/tirvDB")));
}

// Each test starts with a one-record database in db, whose bytes are kept, and a 150-record source
// whose database is larger than the 1024-byte limit used below.
class ReplaceTest : public PackTest {
protected:
    void SetUp() override
    {
        PackTest::SetUp();
        ASSERT_EQ(RunTool({"pack", source("OLD\talt\n"), "-o", path("db")}).exitStatus, 0);
        m_old = ReadFile(path("db"));
        std::string big;
        for (int i = 0; i < 150; ++i)
            big += "N" + std::to_string(i) + "\tneue Erweiterung Nummer " + std::to_string(i) + "\n";
        m_bigSource = source(big);
    }
    std::string m_old;
    std::string m_bigSource;
};

TEST_F(ReplaceTest, refusedPackLeavesTheOldDatabase)
{
    WriteFile(path("bad.tsv"), "A\tx\nkaputt\n");
    EXPECT_EQ(RunTool({"pack", path("bad.tsv"), "-o", path("db")}).exitStatus, 1);
    EXPECT_EQ(ReadFile(path("db")), m_old);
    EXPECT_EQ(DirectoryEntries(m_dir).size(), 3u) << "no temporary file stays behind";
}

// The file size limit stops the write halfway: by the signal, as a killed
// run would, or as a failed write when the signal is ignored.
TEST_F(ReplaceTest, interruptedPackLeavesTheOldDatabase)
{
    ToolLimits limits;
    limits.fileSize = 1024;
    // With a 1024-byte file size limit, the run is killed by SIGXFSZ partway through writing, and
    // db must keep its old bytes.
    const ToolRun killed = RunTool({"pack", m_bigSource, "-o", path("db")}, limits);
    EXPECT_EQ(killed.signal, SIGXFSZ);
    EXPECT_EQ(ReadFile(path("db")), m_old);
    // The killed run leaves its temporary file, under a name that says whose
    // it is.
    std::vector<std::string> left;
    for (const std::string& entry : DirectoryEntries(m_dir)) {
        if (entry.rfind(".db.tirvosa-tmp-", 0) == 0)
            left.push_back(entry);
    }
    EXPECT_EQ(left.size(), 1u);

    limits.ignoreFileSizeSignal = true;
    // With the signal ignored, the write fails instead, and the tool exits 1 with a write error.
    const ToolRun failed = RunTool({"pack", m_bigSource, "-o", path("db")}, limits);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_NE(failed.err.find("kann nicht geschrieben werden"), std::string::npos) << failed.err;
    EXPECT_EQ(ReadFile(path("db")), m_old);

    ASSERT_EQ(RunTool({"pack", m_bigSource, "-o", path("db")}).exitStatus, 0);
    EXPECT_NE(ReadFile(path("db")), m_old);
    // The next good run clears what the killed one left.
    auto entries = DirectoryEntries(m_dir);
    // Sorting makes the comparison independent of directory order, and only db and source.tsv may
    // remain.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"db", "source.tsv"}));
}

TEST_F(ReplaceTest, newDatabaseIsReadableByEveryone)
{
    ASSERT_EQ(RunTool({"pack", m_bigSource, "-o", path("db")}).exitStatus, 0);
    // Only the others-read bit of the new database is checked.
    const auto perms = std::filesystem::status(path("db")).permissions();
    EXPECT_NE(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);
}

} // namespace
