/*
 * Asks libmagic, once per process, for a MIME type and a text description of a file's first bytes.
 * It then turns those into a short phrase for a message and tells whether a type is a
 * word-processor or other office format. Database holds two loaded cookies behind one mutex, and
 * GuessFileType keeps one static instance built on first use. WhatItIs reads the fixed tables in
 * order: named types, archives, broad media prefixes, and finally program headers found in the
 * description.
 */
#include "file_magic.h"

#include <magic.h>

#include <array>
#include <mutex>
#include <string_view>

namespace qm {

namespace {

// The database's tests that only cost time here: what is compressed is not unpacked, and text
// is recognised by the library's own checks before the database is asked.
constexpr int kFlags = MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_CHECK_TAR | MAGIC_NO_CHECK_APPTYPE |
                       MAGIC_NO_CHECK_TEXT | MAGIC_NO_CHECK_ENCODING | MAGIC_NO_CHECK_CSV |
                       MAGIC_NO_CHECK_JSON | MAGIC_ERROR;

class Database {
public:
    // Opens one cookie for MIME types and one for descriptions with the same flags; a cookie whose
    // database fails to load is closed and left null.
    Database()
    {
        for (magic_t* cookie : {&mime_, &description_}) {
            *cookie = magic_open(kFlags | (cookie == &mime_ ? MAGIC_MIME_TYPE : 0));
            if (*cookie && magic_load(*cookie, nullptr) != 0) {
                magic_close(*cookie);
                *cookie = nullptr;
            }
        }
    }
    // Both lookups run under the mutex because every caller shares the same two cookies.
    MagicGuess Guess(const std::string& head)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        MagicGuess guess;
        // If either cookie is missing, both fields stay empty, so callers see no guess rather than
        // half of one.
        if (!mime_ || !description_)
            return guess;
        // A null result from magic_buffer leaves that field empty.
        if (const char* mime = magic_buffer(mime_, head.data(), head.size()))
            guess.mime = mime;
        if (const char* text = magic_buffer(description_, head.data(), head.size()))
            guess.description = text;
        return guess;
    }

private:
    std::mutex mutex_;
    magic_t mime_ = nullptr;
    magic_t description_ = nullptr;
};

// False when text is shorter than the prefix, since compare then sees fewer characters than the
// prefix has.
bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

struct Named {
    std::string_view mime;
    std::string_view name;
    bool office = false;  // a compound file (or other office format) the engine has no use for
};

// Looked up before the archive and prefix rules, so "image/tiff" gets its own name rather than the
// generic image wording; the two BMP types share one name.
constexpr std::array<Named, 20> kNamed = {{
    {"image/tiff", "a TIFF image"},
    {"image/png", "a PNG image"},
    {"image/jpeg", "a JPEG image"},
    {"image/gif", "a GIF image"},
    {"image/bmp", "a BMP image"},
    {"image/x-ms-bmp", "a BMP image"},
    {"image/webp", "a WebP image"},
    {"image/svg+xml", "an SVG image"},
    {"application/pdf", "a PDF document"},
    {"application/postscript", "a PostScript document"},
    {"application/zip", "a ZIP archive without a document in it"},
    {"application/vnd.ms-excel", "a spreadsheet", true},
    {"application/vnd.ms-works-db", "a database", true},
    {"application/vnd.ms-powerpoint", "a presentation", true},
    {"application/vnd.visio", "a drawing", true},
    {"application/vnd.ms-project", "a project plan", true},
    {"application/vnd.ms-publisher", "a publication", true},
    {"application/vnd.ms-outlook", "an e-mail message", true},
    {"application/x-msi", "an installer", true},
    {"application/x-ms-shortcut", "a shortcut", true},
}};

// For these types the description's first clause is the whole message, such as "gzip compressed
// data".
constexpr std::array<std::string_view, 9> kArchives = {
    "application/gzip",  "application/x-gzip",  "application/x-bzip2",
    "application/x-xz",  "application/zstd",    "application/x-7z-compressed",
    "application/x-rar", "application/vnd.rar", "application/x-tar",
};

constexpr std::array<std::string_view, 12> kWordProcessorTypes = {
    "application/msword",
    "application/x-mswrite",
    "application/vnd.wordperfect",
    "application/vnd.ms-works",
    "application/vnd-ms-works",
    "application/vnd.lotus-wordpro",
    "application/x-hwp",
    "text/rtf",
    "application/rtf",
    "application/vnd.stardivision.writer",
    "application/x-starwriter",
    "application/vnd.sun.xml.writer",
};

// The description up to its first comma: "TIFF image data".
std::string FirstClause(const std::string& description)
{
    // With no comma, find returns npos and the whole description is kept.
    return description.substr(0, description.find(','));
}

}  // namespace

MagicGuess GuessFileType(const std::string& head)
{
    // A function-local static is built once, on the first call, even when several threads call at
    // the same time.
    static Database database;
    return database.Guess(head);
}

std::string WhatItIs(const MagicGuess& guess)
{
    const std::string_view mime = guess.mime;
    const std::string& text = guess.description;
    for (const Named& named : kNamed)
        if (mime == named.mime)
            return std::string(named.name);
    for (const std::string_view archive : kArchives)
        if (mime == archive)
            return FirstClause(text);
    // Any other image, sound or video type is named by its kind, with the database's words in
    // brackets.
    if (StartsWith(mime, "image/"))
        return "an image (" + FirstClause(text) + ")";
    if (StartsWith(mime, "audio/"))
        return "a sound file (" + FirstClause(text) + ")";
    if (StartsWith(mime, "video/"))
        return "a video (" + FirstClause(text) + ")";
    // Programs only by the headers that say so for certain: random bytes can look like a DOS
    // .COM file to the database.
    if (StartsWith(text, "ELF ") || StartsWith(text, "PE32") ||
        StartsWith(text, "MS-DOS executable") || StartsWith(text, "Mach-O"))
        return "a program (" + FirstClause(text) + ")";
    // Reached for every type the rules above do not place, including an empty guess.
    return "binary data that is not a document";
}

bool IsWordProcessorType(const std::string& mime)
{
    for (const std::string_view type : kWordProcessorTypes)
        if (mime == type)
            return true;
    return false;
}

// Only entries flagged office count; a PDF or ZIP type in the same table does not.
bool IsOtherOfficeType(const std::string& mime)
{
    for (const Named& named : kNamed)
        if (mime == named.mime && named.office)
            return true;
    return false;
}

}  // namespace qm
