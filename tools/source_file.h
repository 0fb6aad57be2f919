// Reading the text source of a database: UTF-8, one record a line,
// abbreviation TAB expansion.
#pragma once

#include <string>
#include <vector>

struct SourceRecord {
    std::string Abbreviation; // code page 437 bytes
    std::string Expansion;    // code page 437 bytes
    int Line;
};

struct Diagnostic {
    enum class Kind { Error, Warning };
    Kind Kind;
    int Line;
    std::string Text;
};

// Splits and converts the source text. Every problem found is added to
// diagnostics; the records are usable only when none of them is an error.
std::vector<SourceRecord> ParseSource(const std::string& text, std::vector<Diagnostic>* diagnostics);

// Warnings about records the program can load but not fully show: shared by
// pack (on the source) and check (on the database).
struct RecordView {
    const char* Abbreviation;
    const char* Expansion;
    int Line;
};
void WarnAboutLimits(const std::vector<RecordView>& records, std::vector<Diagnostic>* diagnostics);

bool HasErrors(const std::vector<Diagnostic>& diagnostics);
