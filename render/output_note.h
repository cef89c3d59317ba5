#pragma once
// The note every TIFF carries in its ImageDescription tag: how it was made, in words a person
// reads with tiffinfo, e.g.
//   "Quillmark output: page=gray; resolution=200x200; fax=none; compression=deflate; split=no"
//   "Quillmark output: page=bw; bw=auto; resolution=200x200; fax=none; compression=g4; split=no"
// The batch command's --skip-existing builds the note its own choices would give and
// converts a document again when its TIFF says otherwise, so the text is the same for the same
// choices, whoever asks for them (window, batch, converter).
#include <string>

#include "document_library.h"

namespace qm {

// What qm_image_options_init gives: 200x200 dpi colour, no fax, the default compression.
qm_image_options DefaultImageOptions();

std::string OutputNote(const qm_image_options& options);

}  // namespace qm
