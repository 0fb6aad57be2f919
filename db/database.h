// The abbreviation database: where it lies, how it is read and unscrambled,
// and the sorted table of its entries.
#pragma once

#include "platform/os2def.h"

#include <cstddef>

inline constexpr int MaxEntries = 200;
inline constexpr int LetterCount = 36;
inline constexpr char LetterAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr ULONG DatabasePathSize = 512;

// Two texts inside DatabaseImage; an entry owns nothing.
struct AbbrevEntry {
    const char* Abbreviation;
    const char* Expansion;
};

struct EntryTable {
    AbbrevEntry Entries[MaxEntries];
    LONG Count;
};

// TODO(db helper): the location rule, LoadDatabase, UnscrambleBuffer, CompareEntries.
