// Draws the program's logo, a 400 x 200 picture with 256 colours, and writes
// it in the bitmap file layout that the window layer loads: a 14-byte file
// header, a 40-byte information header, a 1024-byte colour table and the
// pixel rows, the bottom row first. Output: a C++ source with the bytes, and
// optionally the .bmp file itself for looking at.
//
//   make_logo OUT.cpp [OUT.bmp]

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int Width = 400;
constexpr int Height = 200;
constexpr int HeaderSize = 14;
constexpr int InfoSize = 40;
constexpr int PaletteSize = 256 * 4;
constexpr int PixelOffset = HeaderSize + InfoSize + PaletteSize;
constexpr int FileSize = PixelOffset + Width * Height; // rows of 400 need no padding

constexpr int GradientColours = 192;
constexpr std::uint8_t Gold = 253;
constexpr std::uint8_t Shadow = 254;
constexpr std::uint8_t White = 255;

struct Rgb {
    int r, g, b;
};

// A 5 x 7 pixel font, just the letters of the name.
struct Glyph {
    char ch;
    const char* rows[7];
};

constexpr Glyph Font[] = {
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
};

const Glyph* findGlyph(char ch)
{
    for (const Glyph& g : Font) {
        if (g.ch == ch)
            return &g;
    }
    return nullptr;
}

class Canvas {
public:
    Canvas() : m_pixels(Width * Height, 0) {}

    // Rows counted from the top here; the file stores them bottom first.
    void set(int x, int y, std::uint8_t index)
    {
        if (x >= 0 && x < Width && y >= 0 && y < Height)
            m_pixels[static_cast<size_t>(y) * Width + x] = index;
    }
    std::uint8_t at(int x, int y) const { return m_pixels[static_cast<size_t>(y) * Width + x]; }

    void drawText(const char* text, int left, int top, int scale, std::uint8_t colour)
    {
        int x = left;
        for (const char* p = text; *p; ++p) {
            if (const Glyph* g = findGlyph(*p)) {
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if (g->rows[row][col] == '#')
                            fillRect(x + col * scale, top + row * scale, scale, scale, colour);
            }
            x += 6 * scale;
        }
    }

    void fillRect(int left, int top, int w, int h, std::uint8_t colour)
    {
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x)
                set(x, y, colour);
    }

private:
    std::vector<std::uint8_t> m_pixels;
};

Rgb paletteColour(int index)
{
    if (index < GradientColours) {
        const Rgb from{14, 28, 68}; // deep blue
        const Rgb to{28, 148, 166}; // sea green
        const int t = index, n = GradientColours - 1;
        return {from.r + (to.r - from.r) * t / n, from.g + (to.g - from.g) * t / n,
                from.b + (to.b - from.b) * t / n};
    }
    switch (index) {
    case Gold:
        return {244, 188, 64};
    case Shadow:
        return {6, 12, 32};
    case White:
        return {255, 255, 255};
    default:
        return {0, 0, 0};
    }
}

Canvas drawLogo()
{
    Canvas c;
    // Diagonal gradient, lighter towards the lower right, with a few soft
    // discs one shade band lighter than what lies under them.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            c.set(x, y,
                  static_cast<std::uint8_t>((y * 2 + x) * (GradientColours - 1) /
                                            ((Height - 1) * 2 + Width - 1)));
    struct Disc {
        int cx, cy, r;
    };
    for (const Disc d : {Disc{340, 40, 70}, Disc{60, 170, 50}, Disc{250, 190, 30}}) {
        for (int y = d.cy - d.r; y <= d.cy + d.r; ++y)
            for (int x = d.cx - d.r; x <= d.cx + d.r; ++x)
                if ((x - d.cx) * (x - d.cx) + (y - d.cy) * (y - d.cy) <= d.r * d.r && x >= 0 && x < Width &&
                    y >= 0 && y < Height)
                    c.set(x, y, static_cast<std::uint8_t>(std::min(c.at(x, y) + 28, GradientColours - 1)));
    }

    constexpr int Scale = 8;
    constexpr int TextWidth = (7 * 6 - 1) * Scale;
    constexpr int Left = (Width - TextWidth) / 2;
    constexpr int Top = 52;
    c.drawText("Tirvosa", Left + 4, Top + 4, Scale, Shadow);
    c.drawText("Tirvosa", Left, Top, Scale, White);
    c.fillRect(Left + 4, Top + 7 * Scale + 22, TextWidth, 6, Shadow);
    c.fillRect(Left, Top + 7 * Scale + 18, TextWidth, 6, Gold);
    return c;
}

void put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::vector<std::uint8_t> encode(const Canvas& c)
{
    std::vector<std::uint8_t> out;
    out.reserve(FileSize);
    // File header: type, size field 0, hot spot (0, 0), offset of the pixels.
    out.push_back('B');
    out.push_back('M');
    put32(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, PixelOffset);
    // Information header.
    put32(out, InfoSize);
    put32(out, Width);
    put32(out, Height);
    put16(out, 1); // planes
    put16(out, 8); // bits per pixel
    put32(out, 0); // no compression
    put32(out, 0); // image size field
    put32(out, 1000);
    put32(out, 1000);
    put32(out, 0); // all 256 colours used
    put32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const Rgb rgb = paletteColour(i);
        out.push_back(static_cast<std::uint8_t>(rgb.b));
        out.push_back(static_cast<std::uint8_t>(rgb.g));
        out.push_back(static_cast<std::uint8_t>(rgb.r));
        out.push_back(0);
    }
    for (int y = Height - 1; y >= 0; --y)
        for (int x = 0; x < Width; ++x)
            out.push_back(c.at(x, y));
    return out;
}

bool writeSource(const char* path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path, "w");
    if (!f)
        return false;
    std::fprintf(f, "// Generated by make_logo; do not edit.\n#include \"res/logo_bitmap.h\"\n\n"
                    "const BYTE LogoBitmapData[LogoBitmapSize] = {\n");
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(f, "%u,%s", bytes[i], (i % 24 == 23) ? "\n" : "");
    std::fprintf(f, "\n};\n");
    return std::fclose(f) == 0;
}

bool writeBinary(const char* path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Aufruf: make_logo AUSGABE.cpp [AUSGABE.bmp]\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = encode(drawLogo());
    if (bytes.size() != FileSize) {
        std::fprintf(stderr, "make_logo: %zu Bytes statt %d\n", bytes.size(), FileSize);
        return 1;
    }
    if (!writeSource(argv[1], bytes) || (argc == 3 && !writeBinary(argv[2], bytes))) {
        std::perror("make_logo");
        return 1;
    }
    return 0;
}
