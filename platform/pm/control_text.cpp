/*
 * Handles the bytes of code page 437 text for the controls: copying into a caller's NUL-terminated
 * buffer, case folding through a 256-entry table built at compile time, and converting multi-line
 * text to and from QString. The line converters split on '\n' and pass only the pieces between
 * line feeds to fromCp437 or toCp437, so the line feed itself never goes through the glyph table.
 */
#include "platform/pm/control_text.h"

#include "platform/pm/window_table.h"

#include <array>
#include <cstring>

namespace pm {

LONG copyToBuffer(std::string_view text, char* buffer, LONG size)
{
    if (!buffer || size <= 0)
        return 0;
    // n is capped at size - 1 so the NUL always fits: "hello" with size 4 copies "hel", writes NUL
    // at buffer[3] and returns 3; size 1 writes only the NUL.
    const auto n = static_cast<LONG>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1)));
    // An empty view from bytesOf has a null data pointer, and memcpy from null is undefined even
    // for zero bytes.
    if (n > 0)
        std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

std::string_view bytesOf(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

namespace {

// Starts as identity, then maps lower-case letters onto upper-case ones, so both cases of a letter
// fold to the same byte and upper-case bytes keep their value.
constexpr std::array<unsigned char, 256> makeFoldTable()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'a' + 'A');
    // Lower-case letter -> its upper-case partner in code page 437.
    constexpr std::pair<unsigned char, unsigned char> pairs[] = {
        {0x84, 0x8E}, // ä Ä
        {0x94, 0x99}, // ö Ö
        {0x81, 0x9A}, // ü Ü
        {0x82, 0x90}, // é É
        {0x86, 0x8F}, // å Å
        {0x91, 0x92}, // æ Æ
        {0x87, 0x80}, // ç Ç
        {0xA4, 0xA5}, // ñ Ñ
    };
    for (auto [lower, upper] : pairs)
        table[lower] = upper;
    return table;
}

constexpr auto foldTable = makeFoldTable();

} // namespace

unsigned char foldCp437(unsigned char b)
{
    return foldTable[b];
}

std::string foldCp437(std::string_view text)
{
    std::string folded(text);
    // The cast to unsigned char keeps bytes above 0x7F from indexing the table with a negative
    // value where char is signed.
    for (char& c : folded)
        c = static_cast<char>(foldTable[static_cast<unsigned char>(c)]);
    return folded;
}

QString fromCp437Lines(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t start = 0;
    // The <= with the break at the end lets an empty input or a trailing line feed still yield a
    // last, empty line: "a\n" gives "a", then '\n', then an empty piece at start 2, and the loop
    // stops.
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        text.append(fromCp437(bytes.substr(start, end - start)));
        if (end == bytes.size())
            break;
        text.append(QLatin1Char('\n'));
        start = end + 1;
    }
    return text;
}

QByteArray toCp437Lines(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    // Same walk in reverse; characters with no code page form come back from toCp437 as '?', while
    // '\n' is appended as a byte.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        bytes.append(toCp437(text.mid(start, end - start)));
        if (end == text.size())
            break;
        bytes.append('\n');
        start = end + 1;
    }
    return bytes;
}

} // namespace pm
