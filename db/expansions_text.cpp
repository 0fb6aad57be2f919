/*
 * Maps a byte to its place in the 36-character alphabet, and composes the view's text for one
 * abbreviation by appending each matching expansion and its separator under one shared length
 * bound.
 */
#include "db/database.h"

#include <cstring>

namespace {

// Appends as much of text as the bound leaves room for.
void appendBounded(char* buffer, ULONG& length, const char* text)
{
    // Once length reaches 32767, every later append only rewrites the NUL at buffer[32767], the
    // last of the 32768 bytes.
    while (length < MaxExpansionsTextLength && *text != '\0')
        buffer[length++] = *text++;
    buffer[length] = '\0';
}

} // namespace

int LetterPosition(char c)
{
    const void* found = c == '\0' ? nullptr : std::memchr(LetterAlphabet, c, LetterCount);
    return found == nullptr ? -1 : static_cast<int>(static_cast<const char*>(found) - LetterAlphabet);
}

ULONG ComposeExpansions(const EntryTable& table, const char* abbreviation, char* buffer)
{
    ULONG length = 0;
    buffer[0] = '\0';
    for (LONG i = 0; i < table.Count; ++i) {
        const AbbrevEntry& entry = table.Entries[i];
        if (std::strcmp(entry.Abbreviation, abbreviation) != 0)
            continue;
        appendBounded(buffer, length, entry.Expansion);
        appendBounded(buffer, length, ExpansionSeparator);
    }
    return length;
}
