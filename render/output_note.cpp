/*
 * Builds the ImageDescription text from a qm_image_options by turning each enum field into a fixed
 * word through small switch helpers. The compression word goes through EffectiveCompression, so
 * the note names the coding that colour mode and fax leave in force rather than the one asked for.
 */
#include "output_note.h"

#include "compression_choice.h"

namespace qm {

namespace {

// Any mode other than gray or bw, unknown values included, is named "color".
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

const char* BwMethodName(int method)
{
    switch (method) {
    case QM_BW_THRESHOLD:
        return "threshold";
    case QM_BW_DITHER:
        return "dither";
    default:
        return "auto";
    }
}

// The requested compression is resolved against colour mode and fax first; only the resolved value
// and the quality are then turned into the word.
std::string CompressionNote(const qm_image_options& options)
{
    CompressionChoice choice;
    choice.compression = EffectiveCompression(options.color_mode, options.fax, options.compression);
    choice.jpeg_quality = options.jpeg_quality;
    return CompressionName(choice);
}

}  // namespace

qm_image_options DefaultImageOptions()
{
    // Value-initialised, so any field not set below starts at zero.
    qm_image_options options {};
    options.x_dpi = 200;
    options.y_dpi = 200;
    options.color_mode = QM_COLOR_RGB;
    options.fax = QM_FAX_NONE;
    options.bw_method = QM_BW_AUTO;
    options.compression = QM_COMPRESSION_DEFAULT;
    options.jpeg_quality = QM_DEFAULT_JPEG_QUALITY;
    return options;
}

std::string OutputNote(const qm_image_options& options)
{
    // The black-and-white method only where it made the pages.
    const std::string bw = options.color_mode == QM_COLOR_BW
                               ? std::string("; bw=") + BwMethodName(options.bw_method)
                               : std::string();
    // Words, order and separators are fixed: changing any of them makes every TIFF already written
    // carry a note that no longer matches the same choices.
    return std::string("Quillmark output: page=") + PageName(options.color_mode) + bw +
           "; resolution=" + std::to_string(options.x_dpi) + "x" + std::to_string(options.y_dpi) +
           "; fax=" + FaxName(options.fax) + "; compression=" + CompressionNote(options) +
           "; split=no";
}

}  // namespace qm
