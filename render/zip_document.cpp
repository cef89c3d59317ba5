/*
 * Decides whether a ZIP file is a word-processor package whose main part unpacks whole; otherwise
 * it throws Failure(QM_CANNOT_OPEN) with the reason. CheckZipDocument opens the archive with
 * ZipReader and returns at once for zip64. A "mimetype" member starting "application/", or a bare
 * content.xml, marks OpenDocument; [Content_Types].xml or _rels/.rels marks Office Open XML. Each
 * format check finds the main part's name and refuses other document kinds. It then passes the
 * name to CheckMainPart, which turns ZipReader::Check's verdict into a message. Naming parts are
 * read only up to kMaxNamingPart bytes.
 */
#include "zip_document.h"

#include <optional>
#include <string_view>

#include "failure.h"
#include "zip_reader.h"

namespace qm {

namespace {

// Small parts that name the main part; larger ones are not a package's.
constexpr size_t kMaxNamingPart = 1u << 20;

[[noreturn]] void Refuse(const std::string& reason) { throw Failure(QM_CANNOT_OPEN, reason); }

// The value of attribute `name` in the element text `element`, quoted either way.
std::string Attribute(std::string_view element, std::string_view name)
{
    // Every occurrence is tried, because the name can also appear inside another attribute. For
    // "Target", the text ` TargetMode="External" Target="x.xml"` skips TargetMode, since 'M'
    // rather than '=' follows it, and returns "x.xml".
    for (size_t at = element.find(name); at != std::string_view::npos;
         at = element.find(name, at + 1)) {
        size_t next = at + name.size();
        // at must be above 0 and preceded by whitespace, so a name that is only the tail of a
        // longer attribute name does not count.
        const bool whole = at > 0 && (element[at - 1] == ' ' || element[at - 1] == '\t' ||
                                      element[at - 1] == '\n' || element[at - 1] == '\r');
        while (next < element.size() && (element[next] == ' ' || element[next] == '\t'))
            ++next;
        // next + 1 must still be inside the text, leaving room for the '=' and the opening quote
        // after it.
        if (!whole || next + 1 >= element.size() || element[next] != '=')
            continue;
        ++next;
        while (next < element.size() && (element[next] == ' ' || element[next] == '\t'))
            ++next;
        if (next >= element.size() || (element[next] != '"' && element[next] != '\''))
            continue;
        // The closing quote must match the opening one. An unclosed value ends the search with an
        // empty result rather than trying later matches.
        const size_t close = element.find(element[next], next + 1);
        if (close == std::string_view::npos)
            return {};
        return std::string(element.substr(next + 1, close - next - 1));
    }
    return {};
}

// The target of the package's officeDocument relationship (transitional or strict), as a
// member name: "word/document.xml".
std::string MainPartOfRelationships(std::string_view rels)
{
    // The search also hits the "<Relationships" root element, which is skipped unless its Type
    // attribute ends as required.
    for (size_t at = rels.find("<Relationship"); at != std::string_view::npos;
         at = rels.find("<Relationship", at + 1)) {
        // The element runs to the next '>', so a '>' inside an attribute value cuts it short.
        const size_t end = rels.find('>', at);
        if (end == std::string_view::npos)
            break;
        const std::string_view element = rels.substr(at, end - at);
        const std::string type = Attribute(element, "Type");
        const std::string_view kind = "/officeDocument";
        // A suffix test, so that both the transitional and strict type URIs match.
        if (type.size() < kind.size() ||
            type.compare(type.size() - kind.size(), kind.size(), kind) != 0)
            continue;
        std::string target = Attribute(element, "Target");
        // Leading "/" and "./" are stripped repeatedly: "/word/document.xml" and
        // "./word/document.xml" both become "word/document.xml".
        while (!target.empty() && (target[0] == '/' || target.compare(0, 2, "./") == 0))
            target.erase(0, target[0] == '/' ? 1 : 2);
        return target;
    }
    return {};
}

// nullopt when the member is absent or Read refuses it, for example when it is over
// kMaxNamingPart, encrypted or damaged.
std::optional<std::string> ReadSmall(const ZipReader& zip, const std::string& name)
{
    const std::optional<size_t> index = zip.Find(name);
    return index ? zip.Read(*index, kMaxNamingPart) : std::nullopt;
}

// Only kWhole returns. kDamaged leaves the switch and reaches the refusal below it, as does any
// value the switch does not name.
void CheckMainPart(const ZipReader& zip, const std::string& name, const std::string& format)
{
    const std::optional<size_t> index = zip.Find(name);
    if (!index)
        Refuse("the document is damaged: it is " + format + " without its main part " + name);
    switch (zip.Check(*index)) {
    case ZipReader::Member::kWhole:
        return;
    case ZipReader::Member::kEncrypted:
        Refuse("the document is damaged or locked: its main part " + name +
               " is encrypted in a way " + format + " never is");
    case ZipReader::Member::kPackedOtherwise:
        Refuse("the document is damaged: its main part " + name +
               " is packed in a way the engine cannot unpack");
    case ZipReader::Member::kDamaged:
        break;
    }
    Refuse("the document is damaged: its main part " + name +
           " does not unpack whole, to the size and checksum its zip directory gives");
}

// Office Open XML: the main part named by the package's relationships.
void CheckOfficeOpenXml(const ZipReader& zip)
{
    // Falls back to word/document.xml when .rels is missing, unreadable or names no officeDocument
    // target.
    const std::optional<std::string> rels = ReadSmall(zip, "_rels/.rels");
    std::string main = rels ? MainPartOfRelationships(*rels) : std::string();
    if (main.empty() && zip.Find("word/document.xml"))
        main = "word/document.xml";
    if (main.empty())
        Refuse(
            "the document is damaged: it is an Office Open XML package that names no main "
            "part");
    // Decided only from the main part's folder prefix.
    if (main.compare(0, 3, "xl/") == 0)
        Refuse("it is a spreadsheet (Office Open XML), not a word-processor document");
    if (main.compare(0, 4, "ppt/") == 0)
        Refuse("it is a presentation (Office Open XML), not a word-processor document");
    CheckMainPart(zip, main, "a Word document");
}

// OpenDocument (and its predecessor): content.xml, unless the package is encrypted, which the
// engine then reports as needing a password.
void CheckOpenDocument(const ZipReader& zip, const std::string& mimetype)
{
    // Prefix tests, so template variants of the same kinds match too. An empty mimetype matches
    // none of them and goes straight to the manifest.
    const std::string_view type = mimetype;
    const auto is = [&](std::string_view prefix) {
        return type.compare(0, prefix.size(), prefix) == 0;
    };
    if (is("application/vnd.oasis.opendocument.spreadsheet") || is("application/vnd.sun.xml.calc"))
        Refuse("it is a spreadsheet (OpenDocument), not a word-processor document");
    if (is("application/vnd.oasis.opendocument.presentation") ||
        is("application/vnd.sun.xml.impress"))
        Refuse("it is a presentation (OpenDocument), not a word-processor document");
    if (is("application/vnd.oasis.opendocument.graphics") || is("application/vnd.sun.xml.draw"))
        Refuse("it is a drawing (OpenDocument), not a word-processor document");
    const std::optional<std::string> manifest = ReadSmall(zip, "META-INF/manifest.xml");
    // Any mention of encryption-data skips the content.xml check and leaves the decision to the
    // engine.
    if (manifest && manifest->find("encryption-data") != std::string::npos)
        return;
    CheckMainPart(zip, "content.xml", "an OpenDocument file");
}

}  // namespace

void CheckZipDocument(const std::string& path)
{
    const ZipReader zip(path);
    // Tested before valid(), because ZipReader stops at a zip64 end record and never sets valid
    // for it.
    if (zip.zip64())
        return;
    if (!zip.valid())
        Refuse(
            "the document is damaged: it is a ZIP archive whose directory is missing or "
            "broken (the file may be cut short)");
    const std::optional<std::string> mimetype = ReadSmall(zip, "mimetype");
    // Only a mimetype readable in full counts here; compare on a shorter string simply fails the
    // match.
    if (mimetype && mimetype->compare(0, 12, "application/") == 0)
        return CheckOpenDocument(zip, *mimetype);
    if (zip.Find("[Content_Types].xml") || zip.Find("_rels/.rels"))
        return CheckOfficeOpenXml(zip);
    // A content.xml without a usable mimetype is still treated as OpenDocument, with no kind to
    // refuse.
    if (zip.Find("content.xml"))
        return CheckOpenDocument(zip, {});
    // Entries() is empty only when the directory lists no members.
    Refuse(zip.Entries().empty() ? "it is an empty ZIP archive, not a document"
                                 : "it is a ZIP archive without a document in it");
}

}  // namespace qm
