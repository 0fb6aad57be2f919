#include "tools/commands.h"

#include "db/database.h"
#include "platform/kernel/codepage437.h"
#include "tools/file_io.h"
#include "tools/source_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The window keeps this many characters of a chosen abbreviation, and the
// view shows at most this many characters.
constexpr std::size_t ChosenAbbreviationLimit = 79;
constexpr std::size_t ViewTextLimit = 32767;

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
    std::vector<BYTE> Image;
    std::unique_ptr<EntryTable> FileOrder = std::make_unique<EntryTable>();
    std::unique_ptr<EntryTable> TableOrder = std::make_unique<EntryTable>();
    LONG LetterFlags[LetterCount] = {};
    ContentScan Scan{};
};

bool loadDatabase(const std::string& path, LoadedDatabase* db)
{
    std::string bytes;
    std::string error;
    if (!ReadWholeFile(path, &bytes, &error)) {
        std::fprintf(stderr, "tirvosa-db: %s: kann nicht gelesen werden: %s\n", path.c_str(), error.c_str());
        return false;
    }
    if (bytes.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "tirvosa-db: %s: zu groß für eine Datenbank\n", path.c_str());
        return false;
    }
    db->Image.assign(bytes.begin(), bytes.end());
    const auto size = static_cast<ULONG>(db->Image.size());
    PrepareDatabaseContent(db->Image.data(), size);
    db->Scan = ScanEntries(db->Image.data(), size, db->FileOrder.get(), db->LetterFlags);
    BuildEntryTable(db->Image.data(), size, db->TableOrder.get(), db->LetterFlags);
    return true;
}

} // namespace

int RunPack(const std::string& sourcePath, const std::string& databasePath)
{
    std::string text;
    std::string error;
    if (!ReadWholeFile(sourcePath, &text, &error)) {
        std::fprintf(stderr, "tirvosa-db: %s: kann nicht gelesen werden: %s\n", sourcePath.c_str(),
                     error.c_str());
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
    UnscrambleBuffer(reinterpret_cast<BYTE*>(content.data()), static_cast<ULONG>(content.size()));

    if (!ReplaceFileAtomically(databasePath, content, &error)) {
        std::fprintf(stderr, "tirvosa-db: %s: kann nicht geschrieben werden: %s\n", databasePath.c_str(),
                     error.c_str());
        return ExitRefused;
    }
    std::printf("%s: %zu Datensätze geschrieben\n", databasePath.c_str(), records.size());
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
    std::fwrite(out.data(), 1, out.size(), stdout);
    return ExitSuccess;
}

int RunCheck(const std::string& databasePath)
{
    LoadedDatabase db;
    if (!loadDatabase(databasePath, &db))
        return ExitRefused;
    std::string present;
    std::string missing;
    for (int p = 0; p < LetterCount; ++p) {
        std::string& list = db.LetterFlags[p] != 0 ? present : missing;
        if (!list.empty())
            list += ' ';
        list += LetterAlphabet[p];
    }
    std::printf("Datenbank: %s\n", databasePath.c_str());
    std::printf("Datensätze: %d (höchstens %d)\n", static_cast<int>(db.FileOrder->Count), MaxEntries);
    std::printf("Anfangsbuchstaben: %s\n", present.empty() ? "keine" : present.c_str());
    std::printf("Ohne Abkürzung: %s\n", missing.empty() ? "keine" : missing.c_str());

    // The warnings name records by their place in the file.
    std::vector<Diagnostic> diagnostics;
    std::vector<RecordView> views;
    for (LONG i = 0; i < db.FileOrder->Count; ++i) {
        const AbbrevEntry& entry = db.FileOrder->Entries[i];
        views.push_back({entry.Abbreviation, entry.Expansion, static_cast<int>(i + 1)});
        if (std::memchr(LetterAlphabet, entry.Abbreviation[0], LetterCount) == nullptr) {
            diagnostics.push_back({Diagnostic::Kind::Warning, static_cast<int>(i + 1),
                                   "Abkürzung »" + Cp437ToUtf8(entry.Abbreviation) +
                                       "« beginnt nicht mit 0–9 oder A–Z und wird nie angezeigt"});
        }
    }
    WarnAboutLimits(views, &diagnostics);
    for (const Diagnostic& d : diagnostics)
        std::printf("Warnung: Datensatz %d: %s\n", d.Line, d.Text.c_str());
    if (db.Scan.End == ContentEnd::TableFull)
        std::printf("Warnung: mehr als %d Datensätze; nur die ersten %d werden geladen\n", MaxEntries,
                    MaxEntries);
    if (db.Scan.End == ContentEnd::Unterminated)
        std::printf("Warnung: keine Endmarke vor dem letzten Byte; nur die vollständigen Datensätze "
                    "davor werden geladen\n");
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
    // The window keeps only the first 79 characters of a choice, and the
    // view composes every match's expansion with ".\n" up to its limit.
    wanted.resize(std::min(wanted.size(), ChosenAbbreviationLimit));
    std::string text;
    bool found = false;
    for (LONG i = 0; i < db.TableOrder->Count; ++i) {
        const AbbrevEntry& entry = db.TableOrder->Entries[i];
        if (wanted != entry.Abbreviation)
            continue;
        found = true;
        for (const char* part : {entry.Expansion, ".\n"}) {
            const std::size_t room = ViewTextLimit - text.size();
            text.append(part, std::min(std::strlen(part), room));
        }
    }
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
    std::fwrite(out.data(), 1, out.size(), stdout);
    return ExitSuccess;
}
