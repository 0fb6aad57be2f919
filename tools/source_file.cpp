/*
 * Turns a UTF-8 text of tab-separated lines into records in code page 437, collecting an error or
 * warning for each problem with its 1-based line number. ParseSource splits the lines, checks the
 * tabs, converts both fields with convertField and checks the first character of the abbreviation.
 * It then hands every accepted record to WarnAboutLimits. Errors make HasErrors true, so the
 * caller writes nothing; warnings alone do not.
 */
#include "tools/source_file.h"

#include "db/database.h"
#include "platform/kernel/codepage437.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

void addError(std::vector<Diagnostic>* diagnostics, int line, std::string text)
{
    diagnostics->push_back({Diagnostic::Kind::Error, line, std::move(text)});
}

bool convertField(const std::string& field, const char* what, int line, std::string* out,
                  std::vector<Diagnostic>* diagnostics)
{
    // Fields are stored NUL-terminated, so a NUL inside a field would silently cut it short in the
    // database.
    if (field.find('\0') != std::string::npos) {
        addError(diagnostics, line, std::string("NUL-Zeichen in der ") + what);
        return false;
    }
    std::size_t offset = 0;
    // On failure offset marks where conversion stopped. The character there is decoded so the
    // message can name it, and a decoded length of 0 means the bytes there are not valid UTF-8.
    if (Utf8ToCp437(field, out, &offset))
        return true;
    char32_t character = 0;
    const std::size_t length = DecodeUtf8Character(field, offset, &character);
    if (length == 0) {
        addError(diagnostics, line, std::string("ungültiges UTF-8 in der ") + what);
        return false;
    }
    char code[16];
    // %04X pads to at least four hex digits. U+00FF prints as "U+00FF", and a character beyond
    // U+FFFF prints with five or six digits.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    // Control characters and DEL are named only by their code, since printing them would garble
    // the message.
    const std::string shown =
        character < 0x20 || character == 0x7F ? "" : " »" + field.substr(offset, length) + "«";
    addError(diagnostics, line,
             std::string("Zeichen ") + code + shown + " in der " + what +
                 " hat keine Entsprechung in Codepage 437");
    return false;
}

} // namespace

std::vector<SourceRecord> ParseSource(const std::string& text, std::vector<Diagnostic>* diagnostics)
{
    std::vector<SourceRecord> records;
    std::size_t pos = 0;
    // A byte order mark some editors put at the start is not part of the text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    // A final line feed ends the loop without counting an empty line after it. An empty line in
    // the middle, by contrast, has no tab and becomes an error.
    int line = 0;
    while (pos < text.size()) {
        ++line;
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string content = text.substr(pos, end - pos);
        // Without a final line feed, pos passes the end of the text by one, and the while
        // condition stops the loop.
        pos = end + 1;
        // Lines ending in CR LF are read like lines ending in LF.
        if (!content.empty() && content.back() == '\r')
            content.pop_back();

        const std::size_t tab = content.find('\t');
        if (tab == std::string::npos) {
            addError(diagnostics, line, "kein Tabulator zwischen Abkürzung und Erweiterung");
            continue;
        }
        // An expansion can therefore never contain a tab.
        if (content.find('\t', tab + 1) != std::string::npos) {
            addError(diagnostics, line,
                     "Tabulator innerhalb eines Feldes (mehr als ein Tabulator in der Zeile)");
            continue;
        }
        SourceRecord record{{}, {}, line};
        // Both fields are always converted, so one line can report errors in each of them.
        const bool abbreviationOk =
            convertField(content.substr(0, tab), "Abkürzung", line, &record.Abbreviation, diagnostics);
        const bool expansionOk =
            convertField(content.substr(tab + 1), "Erweiterung", line, &record.Expansion, diagnostics);
        if (!abbreviationOk || !expansionOk)
            continue;
        if (record.Abbreviation.empty()) {
            addError(diagnostics, line, "leere Abkürzung");
            continue;
        }
        if (LetterPosition(record.Abbreviation[0]) < 0) {
            addError(diagnostics, line,
                     "Abkürzung »" + Cp437ToUtf8(record.Abbreviation) +
                         "« beginnt nicht mit 0–9 oder A–Z; das Programm könnte sie nie anzeigen");
            continue;
        }
        records.push_back(std::move(record));
        // Reported once, at the first record past the limit, when the count reaches exactly
        // MaxEntries + 1. Later records are still kept, but the error alone keeps the pack from
        // being written.
        if (records.size() == MaxEntries + 1)
            addError(diagnostics, line,
                     "mehr als " + std::to_string(MaxEntries) +
                         " Datensätze; das Programm liest nur die ersten " + std::to_string(MaxEntries));
    }

    // The views point into the strings of records, which are not changed again before the views
    // are dropped.
    std::vector<RecordView> views;
    for (const SourceRecord& record : records)
        views.push_back({record.Abbreviation.c_str(), record.Expansion.c_str(), record.Line});
    WarnAboutLimits(views, diagnostics);
    return records;
}

void WarnAboutLimits(const std::vector<RecordView>& records, std::vector<Diagnostic>* diagnostics)
{
    struct Total {
        int FirstLine;
        std::size_t Characters;
    };
    // Grouping by abbreviation adds up the expansions of duplicate abbreviations. The std::map
    // reports them in bytewise order of abbreviation.
    std::map<std::string, Total> totals;
    for (const RecordView& record : records) {
        const std::size_t length = std::strlen(record.Abbreviation);
        // A longer abbreviation cannot be chosen, because a choice keeps only its first
        // MaxChosenLength characters.
        if (length > MaxChosenLength) {
            diagnostics->push_back({Diagnostic::Kind::Warning, record.Line,
                                    "Abkürzung mit " + std::to_string(length) + " Zeichen (mehr als " +
                                        std::to_string(MaxChosenLength) +
                                        "): sie wird angezeigt, kann aber nie ausgewählt werden"});
        }
        // The whole length the view would need, before its cut.
        auto [it, inserted] = totals.try_emplace(record.Abbreviation, Total{record.Line, 0});
        // try_emplace keeps the first record's line, so a warning names the first occurrence. Each
        // expansion adds its length plus one separator: two expansions of 30 and 45 characters
        // give 75 plus twice the separator's length.
        it->second.Characters += std::strlen(record.Expansion) + std::strlen(ExpansionSeparator);
    }
    for (const auto& [abbreviation, total] : totals) {
        if (total.Characters > MaxExpansionsTextLength) {
            diagnostics->push_back({Diagnostic::Kind::Warning, total.FirstLine,
                                    "die Erweiterungen von »" + Cp437ToUtf8(abbreviation) + "« ergeben " +
                                        std::to_string(total.Characters) +
                                        " Zeichen; die Anzeige zeigt nur die ersten " +
                                        std::to_string(MaxExpansionsTextLength)});
        }
    }
}

bool HasErrors(const std::vector<Diagnostic>& diagnostics)
{
    for (const Diagnostic& d : diagnostics) {
        if (d.Kind == Diagnostic::Kind::Error)
            return true;
    }
    return false;
}
