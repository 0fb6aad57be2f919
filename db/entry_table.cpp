#include "db/database.h"

#include <cstdlib>
#include <cstring>

namespace {

int compareTexts(const char* first, const char* second)
{
    const auto* a = reinterpret_cast<const unsigned char*>(first);
    const auto* b = reinterpret_cast<const unsigned char*>(second);
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

// Position of the NUL that ends the text at pos, or size when the content
// ends first.
ULONG findTextEnd(const BYTE* content, ULONG pos, ULONG size)
{
    const void* nul = std::memchr(content + pos, 0, size - pos);
    return nul == nullptr ? size : static_cast<ULONG>(static_cast<const BYTE*>(nul) - content);
}

void setLetterFlag(BYTE first, LONG* pLetterFlags)
{
    // Exact byte values: a lowercase letter is not folded, and a first byte
    // outside the alphabet sets no flag at all (its entry stays in the table
    // but can never be listed).
    const int position = LetterPosition(static_cast<char>(first));
    if (position >= 0)
        pLetterFlags[position] = 1;
}

} // namespace

int CompareEntries(const void* first, const void* second)
{
    const auto* a = static_cast<const AbbrevEntry*>(first);
    const auto* b = static_cast<const AbbrevEntry*>(second);
    const int result = compareTexts(a->Abbreviation, b->Abbreviation);
    return result != 0 ? result : compareTexts(a->Expansion, b->Expansion);
}

ContentScan ScanEntries(const BYTE* content, ULONG size, EntryTable* pTable, LONG* pLetterFlags)
{
    for (int p = 0; p < LetterCount; ++p)
        pLetterFlags[p] = 0;
    pTable->Count = 0;

    // The original loop had no bound but the record limit; here every step
    // stays inside the content, and a record whose texts are not both ended
    // by a NUL inside it does not count.
    ContentScan scan{ContentEnd::Unterminated, 0};
    ULONG pos = 0;
    LONG count = 0;
    for (;;) {
        if (pos >= size) {
            scan.BytesRead = size;
            break;
        }
        if (content[pos] == 0) {
            scan = {ContentEnd::EndMarker, pos + 1};
            break;
        }
        if (count == MaxEntries) {
            scan = {ContentEnd::TableFull, pos + 1};
            break;
        }
        const ULONG abbreviationEnd = findTextEnd(content, pos, size);
        if (abbreviationEnd == size) {
            scan.BytesRead = size;
            break;
        }
        const ULONG expansionEnd = findTextEnd(content, abbreviationEnd + 1, size);
        if (expansionEnd == size) {
            scan.BytesRead = size;
            break;
        }
        AbbrevEntry& entry = pTable->Entries[count++];
        entry.Abbreviation = reinterpret_cast<const char*>(content + pos);
        entry.Expansion = reinterpret_cast<const char*>(content + abbreviationEnd + 1);
        setLetterFlag(content[pos], pLetterFlags);
        pos = expansionEnd + 1;
    }
    pTable->Count = count;
    return scan;
}

ContentScan BuildEntryTable(const BYTE* content, ULONG size, EntryTable* pTable, LONG* pLetterFlags)
{
    const ContentScan scan = ScanEntries(content, size, pTable, pLetterFlags);
    if (pTable->Count > 1)
        std::qsort(pTable->Entries, static_cast<std::size_t>(pTable->Count), sizeof(AbbrevEntry),
                   CompareEntries);
    return scan;
}

void PrepareDatabaseContent(BYTE* image, ULONG size)
{
    UnscrambleBuffer(image, size);
    // A file of 0 bytes has no last byte; writing "size - 1" would land before
    // the block.
    if (size > 0)
        image[size - 1] = ContentLastByte;
}

ContentScan DecodeDatabaseImage(BYTE* image, ULONG size, EntryTable* pTable, LONG* pLetterFlags)
{
    PrepareDatabaseContent(image, size);
    return BuildEntryTable(image, size, pTable, pLetterFlags);
}
