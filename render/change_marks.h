#pragma once
// Whether a document file plainly holds tracked changes or comments, read from the file
// itself, without the engine: the marks Word and OpenDocument files (zipped or flat) and RTF
// files write for them. A used engine that already holds other documents' authors sends such a
// document to a fresh engine at once, instead of loading it first to find its authors.
//
// Only a hint: false for formats it does not read (Word 97 files among them), for damaged or
// very large files, and for marks it does not know. The engine's own count after loading stays
// what decides.
#include <string>

namespace qm {

bool FileShowsChangesOrComments(const std::string& path);

}  // namespace qm
