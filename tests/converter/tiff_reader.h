#pragma once
// What a test wants to know of a multi-page TIFF, read with libtiff.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TiffPage {
    uint32_t width = 0, height = 0, subfile_type = 0;
    uint16_t page_number = 0, page_count = 0, resolution_unit = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, compression = 0;
    float x_resolution = 0, y_resolution = 0;
    uint16_t fill_order = 0;  // 0 when the tag is absent
    uint32_t group3_options = 0, group4_options = 0, strips = 0;
    bool group3_options_set = false, group4_options_set = false;
    std::string software, date_time, document_name;
};

// Every page of the file; empty when it cannot be read.
std::vector<TiffPage> ReadTiffPages(const QString& path);

// One page as RGBA pixels (libtiff's ABGR words), rows from the top.
std::vector<uint32_t> ReadTiffPixels(const QString& path, int page, uint32_t* width = nullptr,
                                     uint32_t* height = nullptr);

// Pixels of every page that are plainly red: a picture a test document must not show.
size_t RedPixels(const QString& path);
