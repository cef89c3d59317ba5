#pragma once
// The engine's premultiplied BGRA pixels over white paper, shared by the output formats.
#include <cstdint>
#include <cstring>

namespace qm {

// Premultiplied over white: c + (255 - a).
inline uint8_t OverWhite(uint8_t c, uint8_t a)
{
    const unsigned v = c + 255u - a;
    return static_cast<uint8_t>(v > 255u ? 255u : v);
}

inline uint8_t Luma(uint8_t r, uint8_t g, uint8_t b)
{
    // ITU-R BT.601 weights in 8-bit fixed point (77 + 150 + 29 = 256).
    return static_cast<uint8_t>((77u * r + 150u * g + 29u * b) >> 8);
}

// The lightness of one BGRA pixel over paper.
inline uint8_t PixelLuma(const uint8_t* p)
{
    const uint8_t a = p[3];
    return Luma(OverWhite(p[2], a), OverWhite(p[1], a), OverWhite(p[0], a));
}

// Four pixels of paper: opaque white, or nothing painted (transparent, white over paper).
inline bool FourWhite(const uint8_t* p)
{
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return (a & b) == ~uint64_t {0} || (a | b) == 0;
}

// Calls f(from, to, white) for the stretches of one row in order: white ones are whole blocks of
// four pixels of paper; the others hold everything between them.
template <typename F>
void ForEachStretch(const uint8_t* p, int width, F f)
{
    const auto white_at = [&](int x) { return x + 4 <= width && FourWhite(p + 4 * x); };
    int x = 0;
    while (x < width) {
        int end = x;
        while (white_at(end))
            end += 4;
        if (end > x) {
            f(x, end, true);
            x = end;
        }
        while (end < width && !white_at(end))
            end += 4;
        end = end < width ? end : width;
        if (end > x) {
            f(x, end, false);
            x = end;
        }
    }
}

}  // namespace qm
