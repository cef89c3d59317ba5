#pragma once
// Whether the engine read a document with its plain-text import, the fallback it takes for
// bytes no other import recognises. A second look after the load, for what passes the first
// look at the file's content but is no document the engine can read (a compound file's header
// before random bytes, say).
#include <string>

namespace qm {

// True when `style_values`, the engine's list of styles for the document (the command values
// of ".uno:StyleApply"), shows what its plain-text import leaves: one paragraph style made
// beyond those of every new document, "Preformatted Text", which the import gives every line.
// A document of any other format that makes its styles has them among its own.
bool StylesShowPlainTextImport(const std::string& style_values);

}  // namespace qm
