// tirvosa-db check and lookup, and how it is called.
#include "db/database.h"
#include "tests/tools/run_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Each test gets its own directory under /tmp, which is made with mkdtemp and removed with all its
// contents afterwards.
class InspectTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tirvosa-inspect-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern then names the directory it created.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // A failed pack is reported as a test failure, but the database path is returned anyway.
    std::string pack(const std::string& text)
    {
        WriteFile(path("source.tsv"), text);
        const ToolRun run = RunTool({"pack", path("source.tsv"), "-o", path("db")});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return path("db");
    }

    // A database written byte for byte, for contents pack never makes.
    std::string rawDatabase(std::string plain, const std::string& name = "raw")
    {
        // The plain bytes pass through UnscrambleBuffer before they are written, the same call
        // that turns a packed file back into plain bytes.
        UnscrambleBuffer(reinterpret_cast<BYTE*>(plain.data()), static_cast<ULONG>(plain.size()));
        WriteFile(path(name), plain);
        return path(name);
    }

    std::string m_dir;
};

TEST_F(InspectTest, checkShowsCountAndLetters)
{
    // Three records have the first letters K, 7 and K. The letter line names each letter once,
    // with the digit first.
    const ToolRun run = RunTool({"check", pack("K\tk\n7\tsieben\nK\tzwei\n")});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.out.find("Datensätze: 3 (höchstens 200)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Anfangsbuchstaben: 7 K\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Warnung"), std::string::npos) << run.out;
}

TEST_F(InspectTest, checkWarnsAboutWhatTheProgramWillNotShowAndStillPasses)
{
    std::string plain;
    // Indices 0 to MaxEntries give 201 records, and the sixth one has an 85-character
    // abbreviation.
    for (int i = 0; i <= MaxEntries; ++i)
        plain += (i == 5 ? "L" + std::string(84, 'x') : "A" + std::to_string(i)) + '\0' + "x" + '\0';
    const char tail[] = "Z\0z\0\0\r";
    // The tail adds a record Z, then the empty end marker and the spare byte. sizeof tail - 1
    // drops only the literal's own terminator and keeps the embedded NULs.
    plain += std::string(tail, sizeof tail - 1);
    const ToolRun full = RunTool({"check", rawDatabase(plain)});
    EXPECT_EQ(full.exitStatus, 0) << "warnings alone are no verdict against the file";
    EXPECT_NE(full.out.find("Datensätze: 200"), std::string::npos) << full.out;
    EXPECT_NE(full.out.find("Warnung: Datensatz 6: Abkürzung mit 85 Zeichen (mehr als 79)"),
              std::string::npos)
        << full.out;
    EXPECT_NE(full.out.find("Warnung: mehr als 200 Datensätze"), std::string::npos) << full.out;
    EXPECT_EQ(full.out.find("Anfangsbuchstaben: A L Z"), std::string::npos)
        << "the 201st record is not loaded";
}

// The loader looks at one byte after the 200th record; when that byte is the
// last one of the file (the spare byte, never a record), no record follows,
// and a warning of more than 200 records would be false.
TEST_F(InspectTest, checkWarnsOfMoreThan200RecordsOnlyWhenOneFollows)
{
    std::string records;
    for (int i = 0; i < MaxEntries; ++i)
        records += "A" + std::to_string(i) + '\0' + "x" + '\0';
    // Each case follows exactly 200 records with a different tail, and only a real 201st record
    // may draw the warning.
    const struct {
        const char* name;
        std::string tail;
        bool warns;
    } cases[] = {
        {"200 records, end marker, spare byte", std::string("\0\r", 2), false},
        {"200 records, spare byte only", std::string("\r", 1), false},
        {"201 records", std::string("B\0y\0\0\r", 6), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Every case writes to its own file name.
        const ToolRun run = RunTool({"check", rawDatabase(records + c.tail, "db" + std::to_string(n++))});
        EXPECT_EQ(run.exitStatus, 0) << c.name << "\n" << run.err;
        EXPECT_NE(run.out.find("Datensätze: 200 (höchstens 200)\n"), std::string::npos) << c.name << "\n"
                                                                                        << run.out;
        EXPECT_EQ(run.out.find("Warnung: mehr als 200 Datensätze") != std::string::npos, c.warns)
            << c.name << "\n"
            << run.out;
    }
}

TEST_F(InspectTest, checkRefusesWhatIsNotADatabaseWithOneLine)
{
    // The records A, B and "klein" are followed by the end marker and the spare byte, so only the
    // third record breaks the first-letter rule.
    std::string lowercase;
    for (const char* abbreviation : {"A", "B", "klein"})
        lowercase += std::string(abbreviation) + '\0' + "x" + '\0';
    lowercase += std::string("\0\r", 2);
    const std::string text =
        "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n";
    // Every case must fail with status 1, print nothing to stdout, and write exactly one stderr
    // line that starts with the path and carries its reason. The "program" case uses the tool's
    // own binary as input.
    const struct {
        const char* name;
        std::string file;
        const char* reason;
    } cases[] = {
        {"ends inside a record", rawDatabase(std::string("A\0x\0B\0unvollst", 15), "cut"), "keine Endmarke"},
        {"complete records, no end marker", rawDatabase(std::string("A\0x\0B\0y\0\r", 9), "open"),
         "keine Endmarke"},
        {"empty file", rawDatabase("", "empty"), "keine Endmarke"},
        {"one byte", rawDatabase(std::string(1, '\0'), "one"), "keine Endmarke"},
        {"record outside the alphabet", rawDatabase(lowercase, "lower"),
         "Datensatz 3: Abkürzung »klein« beginnt nicht mit 0–9 oder A–Z"},
        {"a text file", (WriteFile(path("passwd"), text), path("passwd")), "keine Datenbank: "},
        {"a program", TIRVOSA_DB_TOOL, "keine Datenbank: "},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool({"check", c.file});
        EXPECT_EQ(run.exitStatus, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name << ": no records of a file that is none";
        // rfind with position 0 tests whether stderr begins with the prefix.
        EXPECT_EQ(run.err.rfind("tirvosa-db: " + c.file + ": keine Datenbank: ", 0), 0u) << c.name << "\n"
                                                                                         << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << "\n" << run.err;
    }
}

TEST_F(InspectTest, lookupPrintsExpansionsAsTheViewShowsThem)
{
    // AG has three expansions in file order. Lookup prints them alphabetically, each with a
    // trailing period. AGB is not printed for AG.
    const std::string db = pack("AG\tAmtsgericht\nBGB\tBürgerliches Gesetzbuch\nAG\tAktiengesellschaft\n"
                                "AG\tArbeitsgemeinschaft\nAGB\tGeschäftsbedingungen\n");
    const struct {
        const char* abbreviation;
        int status;
        const char* out;
    } cases[] = {
        {"AG", 0, "Aktiengesellschaft.\nAmtsgericht.\nArbeitsgemeinschaft.\n"},
        {"BGB", 0, "Bürgerliches Gesetzbuch.\n"},
        {"A", 1, ""},
        {"ag", 1, ""},
        {"AG ", 1, ""},
        {"€", 1, ""},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool({"lookup", db, c.abbreviation});
        EXPECT_EQ(run.exitStatus, c.status) << c.abbreviation;
        EXPECT_EQ(run.out, c.out) << c.abbreviation;
    }
}

TEST_F(InspectTest, lookupKeepsTheViewsLimits)
{
    const std::string longAbbreviation = "L" + std::string(84, 'x');
    const std::string db = pack("W\t" + std::string(20000, 'a') + "\nW\t" + std::string(20000, 'b') + "\n" +
                                longAbbreviation + "\tnie sichtbar\n");
    const ToolRun wide = RunTool({"lookup", db, "W"});
    EXPECT_EQ(wide.exitStatus, 0);
    // The first W expansion takes 20002 characters with its period and newline. The second is cut
    // to 32767 - 20002 = 12765 characters, with no period or newline, so the output totals 32767.
    EXPECT_EQ(wide.out, std::string(20000, 'a') + ".\n" + std::string(32767 - 20002, 'b'));
    // The window keeps 79 characters of a choice, which matches nothing here.
    EXPECT_EQ(RunTool({"lookup", db, longAbbreviation}).exitStatus, 1);
}

TEST_F(InspectTest, unreadableDatabaseIsRefused)
{
    // Both dump and check must name the missing path. For lookup, only the status is checked.
    for (const char* command : {"dump", "check"}) {
        const ToolRun run = RunTool({command, path("missing")});
        EXPECT_EQ(run.exitStatus, 1) << command;
        EXPECT_NE(run.err.find(path("missing") + ": kann nicht gelesen werden"), std::string::npos)
            << run.err;
    }
    EXPECT_EQ(RunTool({"lookup", path("missing"), "A"}).exitStatus, 1);
}

TEST_F(InspectTest, wrongUsageExitsWithTwo)
{
    // Each call leaves out an operand, adds one, repeats an option or uses an unknown command or
    // option, and must exit 2 with the help hint on stderr only.
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"unpack", "x"},
        {"pack"},
        {"pack", "a.tsv"},
        {"pack", "a.tsv", "-o"},
        {"pack", "a.tsv", "-o", "x", "--for", "y"},
        {"pack", "a.tsv", "-o", "x", "-o", "y"},
        {"pack", "a.tsv", "b.tsv", "-o", "x"},
        {"pack", "a.tsv", "--verbose", "-o", "x"},
        {"pack", "a.tsv", "--for", "ab"},
        {"dump"},
        {"dump", "a", "b"},
        {"check"},
        {"lookup", "db"},
        {"lookup", "db", "A", "B"},
    };
    for (const auto& args : calls) {
        const ToolRun run = RunTool(args);
        std::string joined;
        // The arguments are joined only to label a failure.
        for (const std::string& arg : args)
            joined += arg + " ";
        EXPECT_EQ(run.exitStatus, 2) << joined;
        EXPECT_NE(run.err.find("Hilfe: tirvosa-db --help"), std::string::npos) << joined;
        EXPECT_EQ(run.out, "") << joined;
    }
}

TEST_F(InspectTest, helpIsGermanAndSucceeds)
{
    for (const char* flag : {"--help", "-h"}) {
        const ToolRun run = RunTool({flag});
        EXPECT_EQ(run.exitStatus, 0);
        // rfind with position 0 checks that the help text begins with the usage line.
        EXPECT_EQ(run.out.rfind("Aufruf: tirvosa-db BEFEHL", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("Rückgabewert: 0 bei Erfolg, 1 bei abgelehnter Eingabe"), std::string::npos);
    }
}

} // namespace
