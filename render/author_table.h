#pragma once
// The engine colours the authors of tracked changes and comments by their place in one table
// it keeps for the life of the process: a document's new authors are added at its end, in the
// order the document names them, and the colour of place i is the palette's colour i modulo
// its size. A fresh engine starts the table with the first document's authors. So a document
// in a used engine is painted as alone when the table's length before it is a multiple of the
// palette's size and every author it names is new to the table: its authors then get the
// colours they get in a fresh engine. That holds while no earlier document added authors of
// its own: a document may add authors it never names (a Word file's "Unknown"), which would
// stand before its named ones alone but are not added again when an earlier one added them.
#include <cstddef>
#include <string>
#include <vector>

namespace qm {

// Colours in the engine's palette for authors.
inline constexpr size_t kAuthorColours = 9;

struct AuthorEntry {
    std::string name;  // as the engine writes it in JSON, escapes kept
    long color = -1;
};

// The table from the engine's ".uno:TrackedChangeAuthors" values, in place order.
std::vector<AuthorEntry> ParseAuthorTable(const std::string& json);

// Every "author" the engine names in its list of tracked changes or of comments (escapes kept).
std::vector<std::string> NamedAuthors(const std::string& json);

// An RTF document whose tracked changes have `count` authors no document has: "<prefix> N" for
// N from `first` on. Loading it lengthens the table by `count`.
std::string SpacerAuthorsRtf(const std::string& prefix, size_t first, size_t count);

// True when a document that found the table `before` entries long, and left it as `table`,
// has its authors coloured as in a fresh engine: each author it names was added by it, and
// each author it added has the colour of the place it would have in a fresh engine.
bool AuthorsColouredAsAlone(const std::vector<AuthorEntry>& table, size_t before,
                            const std::vector<std::string>& named);

}  // namespace qm
