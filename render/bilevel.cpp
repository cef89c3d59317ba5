#include "bilevel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "bgra_pixels.h"
#include "document_library.h"
#include "page_image.h"

namespace qm {

namespace {

// A change of lightness within a pixel's 3x3 neighbourhood at least this large is an edge or a
// stroke, cut at its middle. Black text on paper changes by 255, the rim of a 25% grey fill by
// 64; a 10% fill (26) is screened to its edge.
constexpr int kEdge = 48;
// A stroke or line at most kStrokeWidth pixels wide at 200 dpi (1.8 mm: the stems of 36-point
// bold headings, rules, chart lines) that is kLine darker than what lies on both sides of it,
// across or down, is black, however light.
constexpr int kLine = 12;
constexpr int kStrokeWidth = 14;
constexpr int kWide = 1 << 20;
// Two areas meet where a colour channel jumps by kStep from one pixel to the next while each
// side is flat (channels within kFlat of the pixel beyond). When their lightness differs by less
// than kEdge, nothing above marks the meeting, so the darker side (the left or upper one when
// equally light) gets a black line.
constexpr int kStep = 48;
constexpr int kFlat = 12;
constexpr int kSameLightness = 6;
// Darker than this is black in the screen.
constexpr int kInk = 4;

// The screen: clustered dots on an 8x8 cell (25 dots an inch at 200 dpi, square to the page).
// Cell pixels turn black in order of their distance from the cell's centre, so a fill's dots
// grow round from the centre and, past half, the paper between them shrinks to the corners.
// Fax codings code a row by the row above: a regular dot compresses several times better than
// a dispersed pattern or error diffusion (render/README.md, "Black and white").
constexpr int kCell = 8;

struct Screen {
    uint8_t threshold[kCell][kCell] {};  // black where the lightness is below this
};

Screen MakeScreen()
{
    std::array<int, kCell * kCell> order {};
    for (int i = 0; i < kCell * kCell; ++i)
        order[i] = i;
    const auto distance = [](int i) {
        const int dx = 2 * (i % kCell) - (kCell - 1), dy = 2 * (i / kCell) - (kCell - 1);
        return dx * dx + dy * dy;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return distance(a) < distance(b); });
    Screen screen;
    for (int rank = 0; rank < kCell * kCell; ++rank) {
        const int at = order[rank];
        // Rank r is black once the fill is darker than (r + 1/2) of the 64 steps from paper to
        // ink: paper gets no dot, ink no gap.
        screen.threshold[at / kCell][at % kCell] = static_cast<uint8_t>(
            kPaper - ((2 * rank + 1) * (kPaper - kInk) + kCell * kCell) / (2 * kCell * kCell));
    }
    return screen;
}

const Screen& TheScreen()
{
    static const Screen screen = MakeScreen();
    return screen;
}

inline void SetBlack(uint8_t* row, int at)
{
    row[at >> 3] |= static_cast<uint8_t>(0x80u >> (at & 7));
}

// The lightness of the painted rows, two pixels of paper either side of each row, so that the
// neighbourhoods below need no bounds. Rows of nothing but paper are marked, and skipped.
struct LightnessPlane {
    int width = 0;
    int stride = 0;
    int rows = 0;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> inked;  // per row: 1 when a pixel is darker than paper

    const uint8_t* Row(int y) const
    {
        y = y < 0 ? 0 : y >= rows ? rows - 1 : y;
        return luma.data() + static_cast<size_t>(y) * stride + 2;
    }
};

constexpr int kPad = 2;

void FillPlane(const uint8_t* bgra, int width, int rows, LightnessPlane& plane)
{
    plane.width = width;
    plane.stride = width + 2 * kPad;
    plane.rows = rows;
    plane.luma.resize(static_cast<size_t>(plane.stride) * rows);
    plane.inked.assign(static_cast<size_t>(rows), 0);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* p = bgra + static_cast<size_t>(y) * width * 4;
        uint8_t* l = plane.luma.data() + static_cast<size_t>(y) * plane.stride;
        std::memset(l, 255, static_cast<size_t>(plane.stride));
        l += kPad;
        bool inked = false;
        ForEachStretch(p, width, [&](int from, int to, bool white) {
            if (white)
                return;
            for (int x = from; x < to; ++x) {
                l[x] = PixelLuma(p + 4 * x);
                inked |= l[x] < kPaper;
            }
        });
        plane.inked[static_cast<size_t>(y)] = inked;
    }
}

// The pixel's colour over paper, for the meeting of two areas.
struct Rgb {
    int r, g, b;
};

inline Rgb ColourAt(const uint8_t* bgra, int width, int rows, int x, int y)
{
    y = y < 0 ? 0 : y >= rows ? rows - 1 : y;
    x = x < 0 ? 0 : x >= width ? width - 1 : x;
    const uint8_t* p = bgra + (static_cast<size_t>(y) * width + x) * 4;
    return {OverWhite(p[2], p[3]), OverWhite(p[1], p[3]), OverWhite(p[0], p[3])};
}

inline int ColourDifference(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// True when the pixel at (x, y) lies where two flat areas of different colour but nearly the
// same lightness meet, on the side that gets the line: the darker, or when equally light, the
// left or upper one. A row or column of mixed colour between the two (the engine's
// anti-aliasing) is stepped over.
bool OnColourMeeting(const uint8_t* bgra, const LightnessPlane& plane, int x, int y)
{
    const int width = plane.width, rows = plane.rows;
    const auto word = [&](int px, int py) {
        uint32_t w;
        std::memcpy(&w, bgra + (static_cast<size_t>(py) * width + px) * 4, 4);
        return w;
    };
    // Inside a flat area, the usual case, nothing differs.
    const uint32_t self = word(x, y);
    if ((x == 0 || word(x - 1, y) == self) && (x + 1 == width || word(x + 1, y) == self) &&
        (y == 0 || word(x, y - 1) == self) && (y + 1 == rows || word(x, y + 1) == self))
        return false;
    const Rgb here = ColourAt(bgra, width, rows, x, y);
    const uint8_t l = plane.Row(y)[x];
    static constexpr int kSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int i = 0; i < 4; ++i) {
        const int dx = kSteps[i][0], dy = kSteps[i][1];
        const int nx = x + 2 * dx, ny = y + 2 * dy;  // beyond a row of mixed colour
        if (nx < 0 || nx >= width || ny < 0 || ny >= rows)
            continue;
        const uint8_t nl = plane.Row(ny)[nx];
        if (nl >= kPaper)
            continue;  // against paper, the lightness decides
        const Rgb there = ColourAt(bgra, width, rows, nx, ny);
        if (ColourDifference(here, there) < kStep ||
            2 * ColourDifference(here, ColourAt(bgra, width, rows, x + dx, y + dy)) < kStep)
            continue;
        const bool forward = i < 2;  // the other area is right or below
        if (nl + kSameLightness < l || (std::abs(nl - l) <= kSameLightness && !forward))
            continue;  // the line goes on the other side
        if (ColourDifference(here, ColourAt(bgra, width, rows, x - dx, y - dy)) > kFlat ||
            ColourDifference(there, ColourAt(bgra, width, rows, nx + dx, ny + dy)) > kFlat)
            continue;  // a soft change (a picture, a gradient), not two areas
        return true;
    }
    return false;
}

// The distance, from 1 to reach, to the nearest pixel at least kLine lighter than l along a
// line of lightness values (`at(d)`: the value d pixels away, d of `sign`), or reach + 1.
template <typename At>
inline int LighterWithin(int l, int reach, int sign, At at)
{
    int d = 1;
    while (d <= reach && at(sign * d) < l + kLine)
        ++d;
    return d;
}

void AutoRows(const uint8_t* bgra, int width, int rows, const BilevelLayout& layout, uint8_t* out)
{
    thread_local LightnessPlane plane;
    FillPlane(bgra, width, rows, plane);
    const Screen& screen = TheScreen();
    const size_t out_row = RowBytes(layout.out_width, QM_COLOR_BW);
    // Strokes are looked for across, down and along both diagonals (the joints of a heading's
    // letters are wide across and down). Step d of direction k goes to (x + d dx, y + d dy).
    struct Direction {
        int dx, dy, reach;
    };
    const int reach_x = std::max(2, (kStrokeWidth * layout.x_dpi + 100) / 200);
    const int reach_y = std::max(2, (kStrokeWidth * layout.y_dpi + 100) / 200);
    const int reach_xy = std::max(2, std::min(reach_x, reach_y) * 5 / 7);  // steps of 1.4 pixels
    const int cell_x = std::max(2, (kCell * layout.x_dpi + 100) / 200);
    const int cell_y = std::max(2, (kCell * layout.y_dpi + 100) / 200);
    const Direction directions[4] = {
        {1, 0, reach_x}, {0, 1, reach_y}, {1, 1, reach_xy}, {-1, 1, reach_xy}};
    // Inside an area no lighter pixel lies within reach before a pixel (to its left, above it,
    // above on the diagonals). The pixel before it on that line knows the same when it has the
    // same lightness, so the search is not repeated for every pixel of a fill: `open` holds, per
    // direction and column, the row and that lightness (row x 256 + lightness) for the pixels of
    // the row before and of this row; an entry of any other row never matches, so nothing is
    // cleared.
    thread_local std::vector<int32_t> open[2][4];
    for (auto& row : open)
        for (auto& direction : row)
            direction.assign(static_cast<size_t>(width) + 2, -1);
    const auto value = [&](int x, int y) -> int {
        return x < 0 || x >= width ? 255 : plane.Row(y)[x];
    };
    for (int y = 0; y < rows; ++y) {
        uint8_t* o = out + static_cast<size_t>(y) * out_row;
        std::memset(o, 0, out_row);
        auto& before_row = open[(y + 1) & 1];
        auto& this_row = open[y & 1];
        if (!plane.inked[static_cast<size_t>(y)])
            continue;
        const uint8_t* up = plane.Row(y - 1);
        const uint8_t* here = plane.Row(y);
        const uint8_t* down = plane.Row(y + 1);
        const uint8_t* dots = screen.threshold[(layout.top + y) % kCell];
        for (int x = 0; x < width; ++x) {
            if (x + 8 <= width) {  // paper eight pixels at a time
                uint64_t eight;
                std::memcpy(&eight, here + x, 8);
                if (eight == ~uint64_t {0}) {
                    x += 7;
                    continue;
                }
            }
            const int l = here[x];
            if (l >= kPaper)
                continue;
            const int at = x + layout.x_offset;
            if (l < kInk) {  // black whatever surrounds it
                SetBlack(o, at);
                continue;
            }
            int low = l, high = l;
            for (const uint8_t* r : {up, here, down})
                for (int dx = -1; dx <= 1; ++dx) {
                    low = std::min<int>(low, r[x + dx]);
                    high = std::max<int>(high, r[x + dx]);
                }
            bool black;
            if (high - low >= kEdge) {
                // Cut at the middle: the darker side is ink, the lighter side is screened as
                // what lies beyond the edge, so anti-aliasing never gets a dot of its own.
                black = 2 * l < high + low || high < dots[x % kCell];
            } else {
                // The width of the darker band through the pixel along each direction, when
                // at most the reach; kWide otherwise.
                int band[4];
                for (int k = 0; k < 4; ++k) {
                    const Direction& d = directions[k];
                    const auto along = [&](int step) {
                        return value(x + step * d.dx, y + step * d.dy);
                    };
                    // Columns are stored one to the right, so that x - 1 is never before them.
                    const bool known = k == 0 ? this_row[0][static_cast<size_t>(x)] == y * 256 + l
                                              : before_row[k][static_cast<size_t>(x + 1 - d.dx)] ==
                                                    (y - 1) * 256 + l;
                    const int before = known ? d.reach + 1 : LighterWithin(l, d.reach, -1, along);
                    band[k] = kWide;
                    if (before > d.reach) {
                        this_row[k][static_cast<size_t>(x + 1)] = y * 256 + l;
                        continue;
                    }
                    const int width_along =
                        before + LighterWithin(l, d.reach + 1 - before, 1, along) - 1;
                    if (width_along <= d.reach)
                        band[k] = width_along;
                }
                // A stroke or line (narrow across or down, or, at the joints of a heading's
                // letters, along both diagonals) is ink, however light. A small block narrow
                // both ways but a screen cell or more each way (a chart's legend key) is an
                // area, screened as the series it stands for; so is anything wider.
                const bool block =
                    band[0] >= cell_x && band[0] < kWide && band[1] >= cell_y && band[1] < kWide;
                black = l < dots[x % kCell] || (!block && (band[0] < kWide || band[1] < kWide ||
                                                           (band[2] < kWide && band[3] < kWide)));
                black = black || OnColourMeeting(bgra, plane, x, y);
            }
            if (black)
                SetBlack(o, at);
        }
    }
}

void DitherRows(const uint8_t* bgra, int width, int rows, const BilevelLayout& layout, uint8_t* out)
{
    const Screen& screen = TheScreen();
    const size_t out_row = RowBytes(layout.out_width, QM_COLOR_BW);
    for (int y = 0; y < rows; ++y) {
        uint8_t* o = out + static_cast<size_t>(y) * out_row;
        std::memset(o, 0, out_row);
        const uint8_t* p = bgra + static_cast<size_t>(y) * width * 4;
        const uint8_t* dots = screen.threshold[(layout.top + y) % kCell];
        ForEachStretch(p, width, [&](int from, int to, bool white) {
            if (white)
                return;
            for (int x = from; x < to; ++x) {
                const int at = x + layout.x_offset;
                if (PixelLuma(p + 4 * x) < dots[x % kCell])
                    SetBlack(o, at);
            }
        });
    }
}

}  // namespace

void BgraToBilevel(const uint8_t* bgra, int width, int rows, int method,
                   const BilevelLayout& layout, uint8_t* out)
{
    if (rows <= 0 || width <= 0)
        return;
    switch (method) {
    case QM_BW_THRESHOLD:
        if (layout.out_width == width && layout.x_offset == 0)
            ConvertBgraRows(bgra, width, rows, QM_COLOR_BW, out);
        else
            PlaceBgraRowsBw(bgra, width, rows, layout.out_width, layout.x_offset, out);
        return;
    case QM_BW_DITHER:
        DitherRows(bgra, width, rows, layout, out);
        return;
    default:
        AutoRows(bgra, width, rows, layout, out);
        return;
    }
}

}  // namespace qm
