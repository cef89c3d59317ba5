#pragma once
// Whether a zip file is a word-processor document the engine can read whole: an Office Open XML
// or OpenDocument package whose main part is there and unpacks to what its directory says. The
// engine itself takes a package whose main part is missing or damaged as an empty document and
// would print a blank page, so such a file is refused as damaged here.
#include <string>

namespace qm {

// Returns when `path` is such a package (or one this check cannot read through, a zip64 file:
// the engine decides then). Throws Failure(QM_CANNOT_OPEN) with what the file is otherwise: a
// damaged zip archive, a package whose main part is missing or damaged, a spreadsheet or
// presentation package, or a zip archive without a document in it.
void CheckZipDocument(const std::string& path);

}  // namespace qm
