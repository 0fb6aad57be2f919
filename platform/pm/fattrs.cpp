#include "platform/pm/fattrs.h"

#include "platform/pm/control_text.h"
#include "platform/pm/window_table.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <cstring>

namespace pm {

namespace {

// A stored record is outside input; a height beyond this is taken for damage
// rather than a wish for a font taller than any screen.
constexpr LONG maxPixelHeight = 1000;

int pixelHeight(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

FATTRS fattrsFromFont(const QFont& font)
{
    FATTRS attrs{};
    attrs.usRecordLength = sizeof(FATTRS);
    if (font.italic())
        attrs.fsSelection |= FATTR_SEL_ITALIC;
    if (font.underline())
        attrs.fsSelection |= FATTR_SEL_UNDERSCORE;
    if (font.strikeOut())
        attrs.fsSelection |= FATTR_SEL_STRIKEOUT;
    if (font.weight() > QFont::Medium)
        attrs.fsSelection |= FATTR_SEL_BOLD;
    const QByteArray face = toCp437(font.family()).left(FACESIZE - 1);
    std::memcpy(attrs.szFacename, face.constData(), static_cast<std::size_t>(face.size()));
    attrs.usCodePage = 437;
    attrs.lMaxBaselineExt = pixelHeight(font);
    attrs.lAveCharWidth = QFontMetrics(font).averageCharWidth();
    return attrs;
}

QFont fontFromFattrs(const FATTRS& attrs, const QFont& base)
{
    QFont font = base;
    // A style name would override the weight and slant that the record gives.
    font.setStyleName(QString());
    // The face name need not be terminated within its field.
    const std::size_t faceLength = strnlen(attrs.szFacename, FACESIZE);
    if (faceLength > 0)
        font.setFamily(fromCp437(std::string_view(attrs.szFacename, faceLength)));
    if (attrs.lMaxBaselineExt > 0 && attrs.lMaxBaselineExt <= maxPixelHeight)
        font.setPixelSize(static_cast<int>(attrs.lMaxBaselineExt));
    else
        font.setPixelSize(pixelHeight(base));
    font.setItalic(attrs.fsSelection & FATTR_SEL_ITALIC);
    font.setUnderline(attrs.fsSelection & FATTR_SEL_UNDERSCORE);
    font.setStrikeOut(attrs.fsSelection & FATTR_SEL_STRIKEOUT);
    font.setWeight((attrs.fsSelection & FATTR_SEL_BOLD) ? QFont::Bold : QFont::Normal);
    return font;
}

QFont pixelSizedFont(const QFont& font)
{
    QFont sized = font;
    sized.setPixelSize(pixelHeight(font));
    return sized;
}

} // namespace pm
