// Code page 437, the single-byte character set of every text the program
// handles, and Unicode. One table of 256 entries with the glyphs of the PC
// (0x15 is the section sign, 0x7F the house), because the general-purpose
// converters map 0x01-0x1F to control characters and would lose them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The character that byte b shows. Byte 0 maps to U+0000.
char32_t Cp437ToUnicode(unsigned char b);

// The byte for character c; false when code page 437 has no form for it.
bool UnicodeToCp437(char32_t c, unsigned char* out);

// Whole texts, UTF-8 on the Unicode side.
std::string Cp437ToUtf8(std::string_view bytes);
// False when the text is not valid UTF-8 or holds a character without a form
// in code page 437; *errorOffset (if given) then receives the byte offset of
// the first offending character in the UTF-8 text.
bool Utf8ToCp437(std::string_view utf8, std::string* out, std::size_t* errorOffset = nullptr);

// Decodes the UTF-8 character at pos: its length, with the character in *c,
// or 0 when the bytes there are not valid UTF-8 (overlong forms, surrogates
// and truncated sequences included).
std::size_t DecodeUtf8Character(std::string_view utf8, std::size_t pos, char32_t* c);
