// Text helpers shared by the control classes: handing code page 437 text to a
// caller's buffer, and the letter-case folding of list searches.
#pragma once

#include "platform/os2def.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace pm {

// Copies at most size - 1 bytes of text and a NUL into buffer; returns the
// number of text bytes copied. A null buffer or a size of 0 copies nothing.
LONG copyToBuffer(std::string_view text, char* buffer, LONG size);

// The bytes of a NUL-terminated text, or an empty view for a null pointer.
std::string_view bytesOf(const char* text);

// Upper-case partner of a code page 437 byte: ASCII letters and the accented
// letters that have both cases in the code page (ä/Ä, ö/Ö, ü/Ü, é/É, å/Å,
// æ/Æ, ç/Ç, ñ/Ñ). Everything else, ß included, stays as it is.
unsigned char foldCp437(unsigned char b);
std::string foldCp437(std::string_view text);

// Multi-line text for display: line feeds become line breaks, every other
// byte its glyph. And back again.
QString fromCp437Lines(std::string_view bytes);
QByteArray toCp437Lines(const QString& text);

} // namespace pm
