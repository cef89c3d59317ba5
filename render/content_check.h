#pragma once
// What a file is, decided from its content before the engine sees it. The engine imports any
// bytes it does not recognise as plain text and lays them out as pages, so an image, a program
// or random data under a document's name would become a TIFF of mojibake; and it takes a
// package whose main part cannot be read as an empty document. Such files are refused with
// what they are instead.
#include <string>

namespace qm {

enum class Content {
    kPackage,      // an Office Open XML or OpenDocument zip whose main part reads whole
    kMarkup,       // flat OpenDocument, Word 2003 XML, HTML
    kPlainText,    // text, in a file named as text (.txt)
    kOtherFormat,  // a compound file, RTF, WordPerfect and the other word-processor formats
};

// Throws Failure(QM_CANNOT_OPEN) with what the file is when it is not a document the engine
// converts: "it is a TIFF image, not a word-processor document", "it is plain text, not a doc
// document; ...", "it is binary data that is not a document", "the document is damaged: ...".
// Reads at most the first 64 KB, and for a zip file its directory and main part.
Content CheckContent(const std::string& path);

// True when the name ends in .txt or .text (any letter case).
bool NamedAsText(const std::string& path);

}  // namespace qm
