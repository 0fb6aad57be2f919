// Arbitrary bytes as a database file's content: whatever they are, building
// the table stays inside the block, and the table keeps its promises.
#include "db/database.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    // Exactly the file's size plus the one byte the loader allocates beyond
    // it, which must stay untouched.
    auto* image = static_cast<BYTE*>(std::malloc(size + 1));
    if (size > 0)
        std::memcpy(image, data, size);
    image[size] = 0xA5;
    auto table = std::make_unique<EntryTable>();
    LONG flags[LetterCount];

    const auto length = static_cast<ULONG>(size);
    const ContentScan scan = DecodeDatabaseImage(image, length, table.get(), flags);

    if (image[size] != 0xA5 || scan.BytesRead > length || table->Count < 0 || table->Count > MaxEntries)
        std::abort();
    if (size > 0 && image[size - 1] != ContentLastByte)
        std::abort();
    LONG expected[LetterCount] = {};
    for (LONG i = 0; i < table->Count; ++i) {
        const AbbrevEntry& entry = table->Entries[i];
        for (const char* text : {entry.Abbreviation, entry.Expansion}) {
            const auto* start = reinterpret_cast<const BYTE*>(text);
            if (start < image || start >= image + length ||
                std::memchr(start, 0, static_cast<std::size_t>(image + length - 1 - start)) == nullptr)
                std::abort();
        }
        if (entry.Abbreviation[0] == '\0')
            std::abort();
        if (const void* p = std::memchr(LetterAlphabet, entry.Abbreviation[0], LetterCount))
            expected[static_cast<const char*>(p) - LetterAlphabet] = 1;
        if (i > 0 && CompareEntries(&table->Entries[i - 1], &entry) > 0)
            std::abort();
    }
    if (std::memcmp(expected, flags, sizeof flags) != 0)
        std::abort();
    std::free(image);
    return 0;
}
