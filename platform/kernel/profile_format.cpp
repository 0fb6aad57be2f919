// Profile files are plain text, meant to be read and edited by hand:
//
//   # comment
//   [PM_ControlPanel]
//   LogoDisplayTime=2000\x00
//
//   [VELK_ACR]
//   WinPos=\x00\x00\x00\x00\xC8\x01\x00\x00...
//
// A line "[name]" starts the records of one application; each "key=value"
// line below it is one record. A record is a sequence of bytes: printable
// ASCII stands for itself, a backslash is written "\\" and every other byte
// "\xHH" (two hex digits, either case). Blanks around a key or value are not
// part of it, so a blank that belongs to a value at either end is written
// "\x20". Names escape the characters that would end them ("=", "]", and a
// leading "[", "#" or ";") the same way. Lines that are empty or begin with
// "#" or ";" are comments; comments, and lines that cannot be read, are not
// kept when the program writes the file again. A key that appears twice
// takes its last value. Integers are stored as their decimal text, usually
// with a NUL at the end as the original system wrote them; a hand-written
// value without it is read the same way.
#include "platform/kernel/profile_format.h"

#include <optional>

namespace kernel::profile {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out.push_back(s[i]);
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
            continue;
        }
        if (i + 3 >= s.size() || s[i + 1] != 'x')
            return std::nullopt;
        const int hi = hexValue(s[i + 2]);
        const int lo = hexValue(s[i + 3]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 3;
    }
    return out;
}

void appendHex(std::string* out, unsigned char b)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out->append("\\x");
    out->push_back(kDigits[b >> 4]);
    out->push_back(kDigits[b & 0x0F]);
}

bool isPrintable(unsigned char b)
{
    return b >= 0x20 && b <= 0x7E;
}

std::string escapeValue(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool atEdge = i == 0 || i + 1 == bytes.size();
        if (b == '\\')
            out.append("\\\\");
        else if (!isPrintable(b) || (b == ' ' && atEdge))
            appendHex(&out, b);
        else
            out.push_back(static_cast<char>(b));
    }
    return out;
}

std::string escapeName(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        const bool special =
            b == '=' || b == ']' || b == ' ' || b == '\\' || (i == 0 && (b == '[' || b == '#' || b == ';'));
        if (special || !isPrintable(b))
            appendHex(&out, b);
        else
            out.push_back(static_cast<char>(b));
    }
    return out;
}

} // namespace

Records parseProfile(std::string_view text)
{
    Records records;
    std::optional<std::string> application;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // A header that cannot be read hides the records below it: they
            // would otherwise land in the application above.
            application.reset();
            if (line.back() == ']' && line.size() >= 2)
                application = unescape(line.substr(1, line.size() - 2));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!application || equals == std::string_view::npos)
            continue;
        auto key = unescape(trim(line.substr(0, equals)));
        auto value = unescape(trim(line.substr(equals + 1)));
        if (key && value)
            records[*application][*key] = std::move(*value);
    }
    return records;
}

std::string formatProfile(const Records& records)
{
    std::string out = "# Tirvosa settings. Values are bytes: printable characters as they are,\n"
                      "# a backslash as \\\\, any other byte as \\xHH.\n";
    for (const auto& [application, keys] : records) {
        if (keys.empty())
            continue;
        out += "\n[" + escapeName(application) + "]\n";
        for (const auto& [key, value] : keys)
            out += escapeName(key) + "=" + escapeValue(value) + "\n";
    }
    return out;
}

} // namespace kernel::profile
