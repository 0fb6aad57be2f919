#include "tools/commands.h"

#include "db/database.h"
#include "platform/kernel/codepage437.h"
#include "platform/kernel/whole_files.h"
#include "tools/source_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace files = kernel::files;

constexpr int UnknownOutputError = -1;
int firstOutputError = 0;
bool outputLossReported = false;

void noteOutputError(int error)
{
    if (firstOutputError == 0)
        firstOutputError = error > 0 ? error : UnknownOutputError;
}

std::string outputErrorText()
{
    return firstOutputError > 0 ? std::strerror(firstOutputError) : "Schreibfehler";
}

// A text source is bounded like a database, before it is read. A character
// may take up to three bytes in UTF-8 and one in the database, so the bound
// is not exact, but no real source comes near 4 GiB.
constexpr std::size_t MaxSourceSize = MaxDatabaseSize;

// The system's reason, or ours for what the system would have allowed.
std::string fileProblem(int rc)
{
    switch (rc) {
    case files::NotARegularFile:
        return "keine gewöhnliche Datei";
    case files::ReadOnlyFile:
        return "schreibgeschützt";
    case EFBIG:
        return "zu groß (höchstens " + std::to_string(MaxDatabaseSize) + " Bytes)";
    default:
        return std::strerror(rc);
    }
}

void printDiagnostics(std::FILE* stream, const std::string& file, const std::vector<Diagnostic>& diagnostics)
{
    for (const Diagnostic& d : diagnostics) {
        const char* kind = d.Kind == Diagnostic::Kind::Error ? "Fehler" : "Warnung";
        std::fprintf(stream, "%s:%d: %s: %s\n", file.c_str(), d.Line, kind, d.Text.c_str());
    }
}

// A database file as the program sees it once loaded, records in file order
// and, separately, in table order.
struct LoadedDatabase {
    // Read once and decoded in place; the tables point into it, so a loaded
    // database stays where it is.
    std::string Image;
    std::unique_ptr<EntryTable> FileOrder = std::make_unique<EntryTable>();
    std::unique_ptr<EntryTable> TableOrder = std::make_unique<EntryTable>();
    LONG LetterFlags[LetterCount] = {};
    ContentScan Scan{};

    LoadedDatabase() = default;
    LoadedDatabase(LoadedDatabase&&) = delete;
};

bool loadDatabase(const std::string& path, LoadedDatabase* db)
{
    if (const int rc = files::ReadWholeFile(path, MaxDatabaseSize, &db->Image); rc != 0) {
        std::fprintf(stderr, "tirvosa-db: %s: kann nicht gelesen werden: %s\n", path.c_str(),
                     fileProblem(rc).c_str());
        return false;
    }
    auto* image = reinterpret_cast<BYTE*>(db->Image.data());
    const auto size = static_cast<ULONG>(db->Image.size());
    PrepareDatabaseContent(image, size);
    db->Scan = ScanEntries(image, size, db->FileOrder.get(), db->LetterFlags);
    BuildEntryTable(image, size, db->TableOrder.get(), db->LetterFlags);
    return true;
}

// Why the loaded content is not a database the program could have been
// given; empty when it is one.
std::string notADatabase(const LoadedDatabase& db)
{
    if (db.Scan.End == ContentEnd::Unterminated)
        return "keine Endmarke vor dem letzten Byte (die Datei endet in einem Datensatz oder ohne Endmarke)";
    for (LONG i = 0; i < db.FileOrder->Count; ++i) {
        const char* abbreviation = db.FileOrder->Entries[i].Abbreviation;
        if (LetterPosition(abbreviation[0]) >= 0)
            continue;
        // A garbled record can be long; its beginning tells enough.
        std::string shown = Cp437ToUtf8(std::string_view(abbreviation).substr(0, 20));
        if (std::strlen(abbreviation) > 20)
            shown += "…";
        return "Datensatz " + std::to_string(i + 1) + ": Abkürzung »" + shown +
               "« beginnt nicht mit 0–9 oder A–Z";
    }
    return {};
}

// True when everything written so far has arrived; a pack reports its own
// lost output, since its database was written all the same.
bool flushOutput()
{
    if (std::fflush(stdout) != 0)
        noteOutputError(errno);
    else if (std::ferror(stdout) != 0)
        noteOutputError(0);
    return firstOutputError == 0;
}

// The loader stops after the 200th record once it sees that the next byte
// is no end marker; that byte may be the spare last byte of the file, after
// which nothing follows. Only a complete record beyond it is one that the
// program leaves out.
bool recordFollowsTheTable(const LoadedDatabase& db)
{
    if (db.Scan.End != ContentEnd::TableFull)
        return false;
    const ULONG next = db.Scan.BytesRead - 1;
    auto rest = std::make_unique<EntryTable>();
    LONG flags[LetterCount] = {};
    ScanEntries(reinterpret_cast<const BYTE*>(db.Image.data()) + next,
                static_cast<ULONG>(db.Image.size()) - next, rest.get(), flags);
    return rest->Count > 0;
}

} // namespace

void WriteOutput(const std::string& text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        noteOutputError(errno);
}

void PrintOutput(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (std::vfprintf(stdout, format, args) < 0)
        noteOutputError(errno);
    va_end(args);
}

int FinishOutput(int status)
{
    flushOutput();
    if (std::fclose(stdout) != 0)
        noteOutputError(errno);
    if (firstOutputError == 0)
        return status;
    if (!outputLossReported)
        std::fprintf(stderr, "tirvosa-db: die Ausgabe ist verloren: %s\n", outputErrorText().c_str());
    return status == ExitSuccess ? ExitRefused : status;
}

int RunPack(const std::string& sourcePath, const std::string& databasePath)
{
    std::string text;
    if (const int rc = files::ReadWholeFile(sourcePath, MaxSourceSize, &text); rc != 0) {
        std::fprintf(stderr, "tirvosa-db: %s: kann nicht gelesen werden: %s\n", sourcePath.c_str(),
                     fileProblem(rc).c_str());
        return ExitRefused;
    }
    std::vector<Diagnostic> diagnostics;
    const std::vector<SourceRecord> records = ParseSource(text, &diagnostics);
    printDiagnostics(stderr, sourcePath, diagnostics);
    if (HasErrors(diagnostics)) {
        std::fprintf(stderr, "tirvosa-db: nichts geschrieben; %s bleibt unverändert\n", databasePath.c_str());
        return ExitRefused;
    }

    // Records, the end marker, and one spare byte that the loader overwrites.
    std::string content;
    for (const SourceRecord& record : records) {
        content += record.Abbreviation;
        content += '\0';
        content += record.Expansion;
        content += '\0';
    }
    content += '\0';
    content += static_cast<char>(ContentLastByte);
    if (content.size() > MaxDatabaseSize) {
        std::fprintf(stderr, "tirvosa-db: %s: %s\n", databasePath.c_str(), fileProblem(EFBIG).c_str());
        return ExitRefused;
    }
    UnscrambleBuffer(reinterpret_cast<BYTE*>(content.data()), static_cast<ULONG>(content.size()));

    // A database is read by every user of the program, like any file the user
    // would create.
    if (const int rc = files::ReplaceFile(databasePath, content, 0666); rc != 0) {
        std::fprintf(stderr, "tirvosa-db: %s: kann nicht geschrieben werden: %s\n", databasePath.c_str(),
                     fileProblem(rc).c_str());
        return ExitRefused;
    }
    PrintOutput("%s: %zu Datensätze geschrieben\n", databasePath.c_str(), records.size());
    if (!flushOutput()) {
        std::fprintf(
            stderr,
            "tirvosa-db: %s: die Datenbank ist geschrieben, aber die Meldung darüber ist verloren: %s\n",
            databasePath.c_str(), outputErrorText().c_str());
        outputLossReported = true;
    }
    return ExitSuccess;
}

int RunDump(const std::string& databasePath)
{
    LoadedDatabase db;
    if (!loadDatabase(databasePath, &db))
        return ExitRefused;
    std::string out;
    for (LONG i = 0; i < db.FileOrder->Count; ++i) {
        const AbbrevEntry& entry = db.FileOrder->Entries[i];
        out += Cp437ToUtf8(entry.Abbreviation);
        out += '\t';
        out += Cp437ToUtf8(entry.Expansion);
        out += '\n';
    }
    WriteOutput(out);
    return ExitSuccess;
}

int RunCheck(const std::string& databasePath)
{
    LoadedDatabase db;
    if (!loadDatabase(databasePath, &db))
        return ExitRefused;
    // A check is a verdict: content the loader would have to guess at is no
    // database, and its records are not listed as if they were.
    if (const std::string reason = notADatabase(db); !reason.empty()) {
        std::fprintf(stderr, "tirvosa-db: %s: keine Datenbank: %s\n", databasePath.c_str(), reason.c_str());
        return ExitRefused;
    }
    std::string present;
    std::string missing;
    for (int p = 0; p < LetterCount; ++p) {
        std::string& list = db.LetterFlags[p] != 0 ? present : missing;
        if (!list.empty())
            list += ' ';
        list += LetterAlphabet[p];
    }
    PrintOutput("Datenbank: %s\n", databasePath.c_str());
    PrintOutput("Datensätze: %d (höchstens %d)\n", static_cast<int>(db.FileOrder->Count), MaxEntries);
    PrintOutput("Anfangsbuchstaben: %s\n", present.empty() ? "keine" : present.c_str());
    PrintOutput("Ohne Abkürzung: %s\n", missing.empty() ? "keine" : missing.c_str());

    // The warnings name records by their place in the file.
    std::vector<Diagnostic> diagnostics;
    std::vector<RecordView> views;
    for (LONG i = 0; i < db.FileOrder->Count; ++i) {
        const AbbrevEntry& entry = db.FileOrder->Entries[i];
        views.push_back({entry.Abbreviation, entry.Expansion, static_cast<int>(i + 1)});
    }
    WarnAboutLimits(views, &diagnostics);
    for (const Diagnostic& d : diagnostics)
        PrintOutput("Warnung: Datensatz %d: %s\n", d.Line, d.Text.c_str());
    if (recordFollowsTheTable(db))
        PrintOutput("Warnung: mehr als %d Datensätze; nur die ersten %d werden geladen\n", MaxEntries,
                    MaxEntries);
    return ExitSuccess;
}

int RunLookup(const std::string& databasePath, const std::string& abbreviation)
{
    std::string wanted;
    std::size_t offset = 0;
    if (!Utf8ToCp437(abbreviation, &wanted, &offset)) {
        std::fprintf(stderr, "tirvosa-db: die Abkürzung enthält ein Zeichen ohne Entsprechung in "
                             "Codepage 437\n");
        return ExitRefused;
    }
    LoadedDatabase db;
    if (!loadDatabase(databasePath, &db))
        return ExitRefused;
    // The window keeps only the first characters of a choice, and the view
    // composes every match's expansion up to its limit.
    wanted.resize(std::min<std::size_t>(wanted.size(), MaxChosenLength));
    std::string text(MaxExpansionsTextLength + 1, '\0');
    text.resize(ComposeExpansions(*db.TableOrder, wanted.c_str(), text.data()));
    bool found = false;
    for (LONG i = 0; i < db.TableOrder->Count && !found; ++i)
        found = wanted == db.TableOrder->Entries[i].Abbreviation;
    if (!found) {
        std::fprintf(stderr, "tirvosa-db: »%s« steht nicht in %s\n", abbreviation.c_str(),
                     databasePath.c_str());
        return ExitRefused;
    }
    // The view starts a new line at every line feed; every other byte shows
    // its code page 437 glyph.
    std::string out;
    std::size_t start = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        out += Cp437ToUtf8(std::string_view(text).substr(start, lf - start));
        out += '\n';
        start = lf + 1;
    }
    out += Cp437ToUtf8(std::string_view(text).substr(start));
    WriteOutput(out);
    return ExitSuccess;
}
