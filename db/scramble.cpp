/*
 * Scrambles and unscrambles by XOR with the repeating key, whose length and printable, blank-free
 * characters are checked at compile time.
 */
#include "db/database.h"

namespace {

constexpr bool keyIsPrintableWithoutBlank()
{
    for (ULONG i = 0; i < ScrambleKeyLength; ++i) {
        if (ScrambleKey[i] < 0x21 || ScrambleKey[i] > 0x7E)
            return false;
    }
    return true;
}

static_assert(ScrambleKeyLength == 76, "every database file is scrambled with a 76-character key");
static_assert(keyIsPrintableWithoutBlank());

} // namespace

void UnscrambleBuffer(BYTE* buffer, ULONG length)
{
    ULONG keyPosition = 0;
    for (ULONG i = 0; i < length; ++i) {
        buffer[i] ^= static_cast<BYTE>(ScrambleKey[keyPosition]);
        // The key position wraps, so byte 76 is XORed with key character 0 again.
        if (++keyPosition == ScrambleKeyLength)
            keyPosition = 0;
    }
}
