#pragma once
// Pages too large to paint whole are painted in bands of full-width rows, each band converted,
// compressed and written before the next is painted, so a page's memory grows with its width,
// not its area.
#include <cstdint>

namespace qm {

// Pages whose whole painting (4 bytes a pixel) would take more than this are painted in bands.
// A3 and Tabloid at 600 dpi take about 280 MB and stay whole.
inline constexpr uint64_t kBandedPageBytes = uint64_t {512} << 20;
// What a band's painting takes, about: a band is as many whole-twip steps of rows as fit.
inline constexpr uint64_t kBandBytes = uint64_t {64} << 20;
// The most the smallest band of a page may take; a page wider than that is refused.
inline constexpr uint64_t kMaxBandBytes = uint64_t {512} << 20;

// What SavePages goes by. Tests lower them to paint ordinary pages in bands.
struct BandLimits {
    uint64_t banded_page_bytes = kBandedPageBytes;
    uint64_t band_bytes = kBandBytes;
};
BandLimits& PaintBandLimits();

// The fewest rows whose height is a whole number of twips at y_dpi: y_dpi / gcd(y_dpi, 1440).
// Bands of multiples of it start on whole twips, where the engine paints them exactly as it
// paints that part of the whole page.
int BandRowStep(int y_dpi);

// Rows of a band of a page `width` pixels wide: the most multiples of BandRowStep whose painting
// fits band_bytes, at least one step.
int BandRows(int width, int y_dpi, uint64_t band_bytes);

// The painting of the smallest band of a page `width` pixels wide (saturating).
uint64_t SmallestBandBytes(uint64_t width, int y_dpi);

}  // namespace qm
