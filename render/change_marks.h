#pragma once
// What a document file shows of tracked changes and comments, read from the file itself,
// without the engine: the marks Word and OpenDocument files (zipped or flat) and RTF files
// write for them. A used engine that already holds other documents' authors sends a document
// that shows them to a fresh engine at once, instead of loading it first to find its authors;
// and a document that shows none needs no lengthening of the engine's table of authors first.
//
// Only a hint: the engine's own count after loading stays what decides, and a file the hint
// cannot read whole (Word 97 files among them, damaged or very large files) is unknown.
#include <string>

namespace qm {

enum class ChangeMarks {
    kShown,    // a tracked change or a comment, with its author
    kNone,     // every part that could hold one was read, and none has one
    kUnknown,  // a format the hint does not read, or a part it could not read
};

ChangeMarks ChangeMarksIn(const std::string& path);

}  // namespace qm
