#include "output_note.h"

namespace qm {

namespace {

const char* PageName(int color_mode)
{
    switch (color_mode) {
    case QM_COLOR_GRAY:
        return "gray";
    case QM_COLOR_BW:
        return "bw";
    default:
        return "color";
    }
}

const char* FaxName(int fax)
{
    switch (fax) {
    case QM_FAX_G3:
        return "g3";
    case QM_FAX_G3_2D:
        return "g3-2d";
    case QM_FAX_G4:
        return "g4";
    default:
        return "none";
    }
}

// As tiff_encoding.cpp's CompressionFor chooses it.
const char* CompressionName(const qm_image_options& options)
{
    if (options.fax != QM_FAX_NONE)
        return options.fax == QM_FAX_G4 ? "g4" : "g3";
    return options.color_mode == QM_COLOR_BW ? "g4" : "deflate";
}

}  // namespace

qm_image_options DefaultImageOptions()
{
    qm_image_options options {};
    options.x_dpi = 200;
    options.y_dpi = 200;
    options.color_mode = QM_COLOR_RGB;
    options.fax = QM_FAX_NONE;
    options.bw_method = QM_BW_AUTO;
    return options;
}

std::string OutputNote(const qm_image_options& options)
{
    const std::string method = options.color_mode != QM_COLOR_BW      ? ""
                               : options.bw_method == QM_BW_THRESHOLD ? "; bw=threshold"
                               : options.bw_method == QM_BW_DITHER    ? "; bw=dither"
                                                                      : "; bw=auto";
    return std::string("Quillmark output: page=") + PageName(options.color_mode) + method +
           "; resolution=" + std::to_string(options.x_dpi) + "x" + std::to_string(options.y_dpi) +
           "; fax=" + FaxName(options.fax) + "; compression=" + CompressionName(options) +
           "; split=no";
}

}  // namespace qm
