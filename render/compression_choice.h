#pragma once
// Which compressions suit which pages, and their names, for the library and for whoever reads a
// choice from a person (command line, environment, settings).
#include <optional>
#include <string>

#include "document_library.h"

namespace qm {

struct CompressionChoice {
    int compression = QM_COMPRESSION_DEFAULT;
    int jpeg_quality = QM_DEFAULT_JPEG_QUALITY;
};

// "deflate", "lzw", "jpeg", "jpeg:Q" (Q from 1 to 100), "packbits", "none", "g4" or "g3", in
// any letter case. nullopt with *error saying what is expected.
std::optional<CompressionChoice> ParseCompression(const std::string& text, std::string* error);

// The name ParseCompression reads: "deflate", "jpeg:80", ...; the default's is "default".
std::string CompressionName(const CompressionChoice& choice);

// The compression pages of this colour mode and fax coding get: the default resolved.
int EffectiveCompression(int color_mode, int fax, int compression);

// Empty when the compression suits pages of this colour mode and fax coding; else a sentence
// saying why not ("JPEG is for colour and grey pages; black and white takes g4, g3, lzw or
// none").
std::string CompressionProblem(int color_mode, int fax, int compression);

}  // namespace qm
