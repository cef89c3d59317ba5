#pragma once
// Replacing a small file as a whole, for the parts of the program without Qt (which have
// QSaveFile for this).
#include <string>

namespace qm {

// Writes `bytes` to `path` so that the name holds either the older file or the whole new one,
// never a part: the bytes go to a fresh file under a unique hidden name in the same folder,
// reach the disk, and that file is then renamed over `path`. Returns 0, or the errno of the
// step that failed; the temporary file is gone either way.
int WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace qm
