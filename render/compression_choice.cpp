/*
 * Maps compression names to the library's QM_COMPRESSION values and back. It also resolves the
 * default for a page's colour mode and fax coding, and judges whether an explicit choice suits
 * those pages. ParseCompression and CompressionName share the kNames table, so a compression
 * printed by CompressionName reads back through ParseCompression as the same compression.
 * EffectiveCompression and CompressionProblem take the same three inputs, and in both a fax coding
 * decides the compression on its own.
 */
#include "compression_choice.h"

#include <algorithm>
#include <cctype>

namespace qm {

namespace {

struct Named {
    const char* name;
    int compression;
};

// Each name appears once, so the loop in ParseCompression finds at most one match although it does
// not stop at the first. Any value not listed here is named "default" by NameOf.
constexpr Named kNames[] = {
    {"deflate", QM_COMPRESSION_DEFLATE}, {"lzw", QM_COMPRESSION_LZW},
    {"jpeg", QM_COMPRESSION_JPEG},       {"packbits", QM_COMPRESSION_PACKBITS},
    {"none", QM_COMPRESSION_NONE},       {"g4", QM_COMPRESSION_G4},
    {"g3", QM_COMPRESSION_G3},
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const char* NameOf(int compression)
{
    for (const Named& n : kNames)
        if (n.compression == compression)
            return n.name;
    return "default";
}

}  // namespace

std::optional<CompressionChoice> ParseCompression(const std::string& text, std::string* error)
{
    const std::string value = Lower(text);
    // Only the first colon splits. For "jpeg:8:0" the quality text is "8:0", which fails the digit
    // test. Without a colon, substr takes the whole value as the name.
    const size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    CompressionChoice choice;
    bool known = false;
    for (const Named& n : kNames)
        if (name == n.name) {
            choice.compression = n.compression;
            known = true;
        }
    if (known && colon != std::string::npos) {
        const std::string quality = value.substr(colon + 1);
        // At most three digits keeps stoi in range: "jpeg:080" gives 80, while "jpeg:" or
        // "jpeg:abc" leave q at 0 and fail the 1 to 100 test below.
        const bool digits = !quality.empty() && quality.size() <= 3 &&
                            std::all_of(quality.begin(), quality.end(),
                                        [](unsigned char c) { return std::isdigit(c); });
        const int q = digits ? std::stoi(quality) : 0;
        // A quality after any other known name is refused too, so "lzw:5" fails here. An unknown
        // name with a colon skips this block and gets the general message below. Both messages
        // quote the text as the person typed it.
        if (choice.compression != QM_COMPRESSION_JPEG || q < 1 || q > 100) {
            *error = "\"" + text + "\": only jpeg takes a quality, from 1 to 100 (\"jpeg:80\")";
            return std::nullopt;
        }
        choice.jpeg_quality = q;
    }
    if (!known) {
        *error = "\"" + text +
                 "\"; expected deflate, lzw, jpeg (or jpeg:QUALITY, 1 to 100), packbits or none "
                 "for colour and grey pages, g4, g3, lzw or none for black and white";
        return std::nullopt;
    }
    return choice;
}

std::string CompressionName(const CompressionChoice& choice)
{
    // Only a quality other than the default is written, so a default jpeg choice prints as plain
    // "jpeg".
    if (choice.compression == QM_COMPRESSION_JPEG && choice.jpeg_quality != QM_DEFAULT_JPEG_QUALITY)
        return "jpeg:" + std::to_string(choice.jpeg_quality);
    return NameOf(choice.compression);
}

int EffectiveCompression(int color_mode, int fax, int compression)
{
    // A fax coding overrides any compression: QM_FAX_G4 gives G4, and every other coding gives G3.
    if (fax != QM_FAX_NONE)
        return fax == QM_FAX_G4 ? QM_COMPRESSION_G4 : QM_COMPRESSION_G3;
    if (compression != QM_COMPRESSION_DEFAULT)
        return compression;
    return color_mode == QM_COLOR_BW ? QM_COMPRESSION_G4 : QM_COMPRESSION_DEFLATE;
}

std::string CompressionProblem(int color_mode, int fax, int compression)
{
    if (compression == QM_COMPRESSION_DEFAULT)
        return std::string();
    const std::string name = NameOf(compression);
    // Values outside the span from DEFLATE to G3 are reported by number. The default was already
    // accepted above.
    if (compression < QM_COMPRESSION_DEFLATE || compression > QM_COMPRESSION_G3)
        return "unknown compression " + std::to_string(compression);
    // With a fax coding, every explicit compression is refused, even the one the coding would
    // give.
    if (fax != QM_FAX_NONE)
        return "a fax page is compressed by its fax coding; leave the compression out";
    const bool bw = color_mode == QM_COLOR_BW;
    switch (compression) {
    // LZW and none suit pages of every colour mode.
    case QM_COMPRESSION_LZW:
    case QM_COMPRESSION_NONE:
        return std::string();
    case QM_COMPRESSION_G4:
    case QM_COMPRESSION_G3:
        return bw ? std::string()
                  : name + " is for black and white pages; colour and grey take deflate, lzw, "
                           "jpeg, packbits or none";
    default:  // deflate, jpeg, packbits
        return bw ? name + " is for colour and grey pages; black and white takes g4, g3, lzw "
                           "or none"
                  : std::string();
    }
}

}  // namespace qm
