// Small helpers for database tests: plain content from records, and blocks
// of exactly the content's size, so that AddressSanitizer sees any access
// past the end.
#pragma once

#include "db/database.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Record = std::pair<std::string, std::string>;

inline std::string PlainContent(const std::vector<Record>& records, bool endMarker = true,
                                const std::string& spare = "\x7F")
{
    std::string content;
    for (const auto& [abbreviation, expansion] : records) {
        content += abbreviation;
        content += '\0';
        content += expansion;
        content += '\0';
    }
    if (endMarker)
        content += '\0';
    return content + spare;
}

struct FreeDeleter {
    void operator()(BYTE* p) const { std::free(p); }
};
using ExactBlock = std::unique_ptr<BYTE, FreeDeleter>;

// malloc(0) may return null or a unique pointer; either way nothing may be
// read through it.
inline ExactBlock ExactCopy(const std::string& bytes)
{
    auto* block = static_cast<BYTE*>(std::malloc(bytes.size()));
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    return ExactBlock(block);
}

inline std::vector<Record> TableRecords(const EntryTable& table)
{
    std::vector<Record> records;
    for (LONG i = 0; i < table.Count; ++i)
        records.emplace_back(table.Entries[i].Abbreviation, table.Entries[i].Expansion);
    return records;
}

inline std::string FlaggedLetters(const LONG* flags)
{
    std::string letters;
    for (int p = 0; p < LetterCount; ++p) {
        if (flags[p] != 0)
            letters += LetterAlphabet[p];
    }
    return letters;
}
