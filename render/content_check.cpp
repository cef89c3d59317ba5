/*
 * Decides, from a file's first 64 KiB and its name, how the file is to be opened. Otherwise it
 * throws a Failure with QM_CANNOT_OPEN and a sentence saying what the file is instead.
 * CheckContent tests in a fixed order: zip packages, compound files, RTF, text in UTF-8 or UTF-16,
 * gzip, and last the file-type database through GuessFileType. Text counts as markup when its
 * first non-blank character is '<'. It counts as plain text only when the name ends in .txt or
 * .text; otherwise the refusal names the extension and says how to fix the file.
 */
#include "content_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include <zlib.h>

#include "failure.h"
#include "file_magic.h"
#include "zip_document.h"

namespace qm {

namespace {

// Every signature test and the database see only this much; a shorter file gives a shorter head.
constexpr size_t kHeadBytes = 64u << 10;

std::string Extension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot must lie at least two places after the last slash, so "/a/.profile" and "dir.d/file"
    // have no extension, nor has ".profile" without a slash. Only ASCII capitals are lowered.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash + 2) ||
        (slash == std::string::npos && dot == 0))
        return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::string ReadHead(const std::string& path)
{
    std::string head(kHeadBytes, '\0');
    size_t done = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure(QM_CANNOT_OPEN, "the file cannot be read: " + ErrnoText(errno));
    // Reads until the head is full or the file ends, and retries a read cut by a signal. The
    // descriptor is closed before either throw.
    while (done < head.size()) {
        const ssize_t n = ::read(fd, head.data() + done, head.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw Failure(QM_CANNOT_OPEN, "the file cannot be read: " + ErrnoText(error));
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    head.resize(done);
    return head;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

size_t SkipBlanks(const std::string& text, size_t start)
{
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' ||
                                   text[start] == '\r' || text[start] == '\n'))
        ++start;
    return start;
}

// No NUL or other control bytes than tab, line and page breaks.
bool TextBytes(const std::string& bytes)
{
    for (const unsigned char c : bytes)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F)
            return false;
    return true;
}

// Text in UTF-16 (with a byte-order mark, or one of each pair of bytes zero) as UTF-8-ish
// bytes: each unit below 128 as itself, the others as a letter. Empty when it is not.
std::string Utf16AsText(const std::string& head)
{
    bool little = true;
    size_t start = 0;
    if (StartsWith(head, "\xFF\xFE") || StartsWith(head, "\xFE\xFF")) {
        little = head[0] == '\xFF';
        start = 2;
    } else {
        size_t even = 0;
        size_t odd = 0;
        for (size_t i = 0; i + 1 < head.size(); i += 2) {
            even += head[i] == '\0';
            odd += head[i + 1] == '\0';
        }
        const size_t pairs = head.size() / 2;
        // Without a mark, at least 90% of the bytes at one parity must be zero: a 100-byte head
        // has 50 pairs and needs 45. ASCII in little-endian order has its zeros at odd places, so
        // more odd zeros means little-endian.
        if (pairs < 2 || (odd < pairs * 9 / 10 && even < pairs * 9 / 10))
            return {};
        little = odd > even;
    }
    std::string text;
    // A last odd byte is dropped.
    for (size_t i = start; i + 1 < head.size(); i += 2) {
        const unsigned unit = little ? static_cast<unsigned char>(head[i]) |
                                           static_cast<unsigned char>(head[i + 1]) << 8
                                     : static_cast<unsigned char>(head[i + 1]) |
                                           static_cast<unsigned char>(head[i]) << 8;
        // Units from 128 up become 'a' so that TextBytes accepts them, but a control unit still
        // makes the whole result empty.
        text += unit < 0x80 ? static_cast<char>(unit) : 'a';
    }
    return TextBytes(text) ? text : std::string();
}

// The first bytes of a gzip file unpacked: an AbiWord file (.zabw) is gzip-packed markup.
std::string GunzippedStart(const std::string& head)
{
    z_stream stream {};
    // Adding 16 to the window bits makes zlib expect a gzip header. At most 256 bytes are
    // unpacked. The inflate result is not checked, so whatever came out before inflate stopped is
    // returned, possibly nothing.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    std::string out(256, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(head.data()));
    stream.avail_in = static_cast<uInt>(head.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    inflate(&stream, Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    return out;
}

[[noreturn]] void Refuse(const MagicGuess& guess)
{
    const std::string what = WhatItIs(guess);
    // When the description already says the file is no document, the extra words are left off so
    // the message does not say it twice.
    const bool says_not = what.find("not a document") != std::string::npos ||
                          what.find("without a document") != std::string::npos;
    throw Failure(QM_CANNOT_OPEN,
                  "it is " + what + (says_not ? "" : ", not a word-processor document"));
}

// Names of word-processor documents, whose program can save the text as one (the kinds the
// folder walk takes).
bool DocumentExtension(const std::string& extension)
{
    static constexpr std::string_view kExtensions[] = {
        "doc", "docx", "docm", "dot", "dotx", "dotm", "odt",  "ott", "fodt", "rtf",
        "wps", "wpd",  "wri",  "sxw", "stw",  "abw",  "zabw", "lwp", "hwp"};
    for (const std::string_view known : kExtensions)
        if (extension == known)
            return true;
    return false;
}

[[noreturn]] void RefusePlainText(const std::string& extension, const char* encoding)
{
    const std::string what = std::string("it is plain text") + encoding;
    // An extension that names no document kind only gets the advice to rename. A document
    // extension also gets the advice to save the file in its program as that kind.
    if (!DocumentExtension(extension))
        throw Failure(QM_CANNOT_OPEN,
                      what + ", not a document; rename it to .txt to convert it as text");
    throw Failure(QM_CANNOT_OPEN, what + ", not a " + extension + " document; save it as " +
                                      extension + " in its program, or rename it to .txt");
}

}  // namespace

bool NamedAsText(const std::string& path)
{
    const std::string extension = Extension(path);
    return extension == "txt" || extension == "text";
}

Content CheckContent(const std::string& path)
{
    const std::string head = ReadHead(path);
    const std::string extension = Extension(path);
    // "PK\x05\x06" is the end record, which is all an empty zip archive holds. kPackage is
    // returned only if CheckZipDocument returns.
    if (StartsWith(head, "PK\x03\x04") || StartsWith(head, "PK\x05\x06")) {
        CheckZipDocument(path);
        return Content::kPackage;
    }
    // Word 97-2003 and the other compound files; the database tells spreadsheets and the like.
    if (StartsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        const MagicGuess guess = GuessFileType(head);
        // A compound file the database does not count among other office types is passed on as
        // kOtherFormat.
        if (IsOtherOfficeType(guess.mime))
            Refuse(guess);
        return Content::kOtherFormat;
    }
    // RTF is tested before the text branch, whose fragment check would otherwise catch "{\rtf"
    // too.
    if (StartsWith(head, "{\\rtf"))
        return Content::kOtherFormat;

    // UTF-16 is tried first because its zero bytes would fail TextBytes.
    const std::string utf16 = Utf16AsText(head);
    if (!utf16.empty() || TextBytes(head)) {
        const std::string& text = utf16.empty() ? head : utf16;
        const size_t first = SkipBlanks(text, StartsWith(text, "\xEF\xBB\xBF") ? 3 : 0);
        if (first < text.size() && text[first] == '<')
            return Content::kMarkup;
        // Without its "{\rtf" header the engine does not read RTF as RTF but prints its codes.
        if (text.compare(first, 2, "{\\") == 0)
            throw Failure(QM_CANNOT_OPEN,
                          "it is a fragment of RTF without the \"{\\rtf\" that begins a document, "
                          "so its codes would be printed as text; save it as a whole RTF document");
        if (NamedAsText(path))
            return Content::kPlainText;
        // Some formats are text too (PDF and PostScript can be): the database tells them.
        const MagicGuess guess = GuessFileType(head);
        // An empty guess, a text type or octet-stream falls through to the plain-text refusal. Any
        // other type is refused with its own description.
        if (!guess.mime.empty() && guess.mime.compare(0, 5, "text/") != 0 &&
            guess.mime != "application/octet-stream")
            Refuse(guess);
        RefusePlainText(extension, utf16.empty() ? "" : " (UTF-16)");
    }
    // An AbiWord file may be packed with gzip.
    if (StartsWith(head, "\x1F\x8B")) {
        const std::string start = GunzippedStart(head);
        // When the unpacked start is empty or all blanks, the index equals its size, where the
        // string holds '\0', so the test fails.
        if (TextBytes(start) && start[SkipBlanks(start, 0)] == '<')
            return Content::kOtherFormat;
    }
    const MagicGuess guess = GuessFileType(head);
    if (IsWordProcessorType(guess.mime))
        return Content::kOtherFormat;
    // A head reaching this point failed the text tests, yet the database may still call it XML or
    // HTML.
    if (guess.mime == "text/xml" || guess.mime == "text/html" || guess.mime == "application/xml")
        return Content::kMarkup;
    if (guess.mime.compare(0, 5, "text/") == 0) {
        if (NamedAsText(path))
            return Content::kPlainText;
        RefusePlainText(extension, "");
    }
    // Everything left, unknown binary data included, is refused with the database's description.
    Refuse(guess);
}

}  // namespace qm
