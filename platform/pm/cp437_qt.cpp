// Code page 437 <-> the Unicode text that Qt shows. Every glyph of the table
// lies in the Basic Multilingual Plane, so one byte is always one QChar and
// character positions in a widget equal byte offsets in the program's text.
#include "platform/kernel/codepage437.h"
#include "platform/pm/window_table.h"

namespace pm {

QString fromCp437(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char b : bytes)
        text.append(QChar(static_cast<char16_t>(Cp437ToUnicode(static_cast<unsigned char>(b)))));
    return text;
}

QByteArray toCp437(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A character outside the BMP arrives as a surrogate pair; it has no
        // form in code page 437 either way, but it must become one '?', not two.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        unsigned char b = 0;
        bytes.append(UnicodeToCp437(c, &b) ? static_cast<char>(b) : '?');
    }
    return bytes;
}

} // namespace pm
