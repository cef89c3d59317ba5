#pragma once
// Whether a file's content is what its name says. The engine opens a plain-text file under any
// name and lays its text out as pages, so a text file named "letter.docx" would become a TIFF
// of its bytes; such a file is refused instead.
#include <string>

namespace qm {

// Throws Failure(QM_CANNOT_OPEN, "it is plain text, not a <ext> document") when the name ends
// in .doc, .docx, .docm, .dot, .dotx, .odt, .ott or .rtf (any letter case) and the file begins
// with plain text rather than with the marks of a word-processor format (a compound file, a
// zip, RTF's "{\", markup or a binary record). Other names and unreadable files pass.
void CheckContentMatchesName(const std::string& path);

// True when `head` (the first bytes of a file) reads as plain text: no NUL or other control
// bytes than tab, line and page breaks, and not beginning (after a byte-order mark and blanks)
// with "<", or with the "{\" that RTF and fragments of it begin with.
bool LooksLikePlainText(const std::string& head);

}  // namespace qm
