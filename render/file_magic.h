#pragma once
// What a file's first bytes say it is, by the system's file-type database (libmagic, the
// database of the `file` command), in words for the user's message.
#include <string>

namespace qm {

struct MagicGuess {
    std::string mime;         // "image/tiff"; empty when the database could not be read
    std::string description;  // "TIFF image data, little-endian, direntries=12"
};

// The database's guess for `head`, the first bytes of a file (only those are looked at; nothing
// is unpacked). Loaded once per process; safe from any thread.
MagicGuess GuessFileType(const std::string& head);

// "a TIFF image", "a PDF document", "a program (ELF 64-bit LSB pie executable)", "gzip
// compressed data", or "binary data that is not a document" when nothing better is known.
std::string WhatItIs(const MagicGuess& guess);

// True for the types of the word-processor formats the engine reads that have no structure
// checked here (older Word and Write files, WordPerfect, Works, Lotus Word Pro, Hangul).
bool IsWordProcessorType(const std::string& mime);

// True for the compound-file types the database names as other than word-processor
// documents (spreadsheets, presentations, drawings, mail, installers).
bool IsOtherOfficeType(const std::string& mime);

}  // namespace qm
