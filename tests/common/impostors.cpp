/*
 * Builds in memory a table of files that pose as documents, each paired with a substring of the
 * refusal expected for it. The table holds random bytes under every document extension, Word
 * packages that are cut short, lack parts or have been tampered with, and small images, a PDF,
 * programs, text and compressed data. Random content comes from std::mt19937 with fixed seeds, so
 * the table is the same on every run. Tampered packages are built with Zip, then patched in place
 * at standard ZIP header offsets.
 */
#include "impostors.h"

#include <QFile>

#include <random>

#include "test_zip.h"

namespace {

// std::mt19937's sequence is fixed by the standard for a given seed, so the same bytes come out
// with any library; each byte is the low 8 bits of one 32-bit output.
QByteArray RandomBytes(int count, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Minimal package parts: the types map the main part's path to the Word document type, and the
// relationship points the package at word/document.xml, which the entries below remove, retarget
// or damage.
const QByteArray kContentTypes =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
    "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
    "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
    "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document."
    "main+xml\"/></Types>";
const QByteArray kRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
    "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
    "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
    "</Relationships>";

// A Word document of `paragraphs` paragraphs of text.
QByteArray WordBody(int paragraphs)
{
    QByteArray body =
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
        "wordprocessingml/2006/main\"><w:body>";
    // The count sets the size: 20 paragraphs for the truncated copies, 400 for the broken one, and
    // 650000 for the 50 MB part.
    for (int i = 0; i < paragraphs; ++i)
        body += "<w:p><w:r><w:t>Paragraph " + QByteArray::number(i) +
                " of a document with text on every page.</w:t></w:r></w:p>";
    return body + "</w:body></w:document>";
}

QByteArray Docx(const QByteArray& body)
{
    return Zip({{"[Content_Types].xml", kContentTypes},
                {"_rels/.rels", kRels},
                {"word/document.xml", body}},
               ZipPacking::kDeflate);
}

// Reads count bytes from at as an unsigned little-endian number, taking the highest byte first
// into the shift. For example, bytes C8 00 give 0 << 8 | 0xC8 = 200. at + count must not pass the
// end of bytes.
qsizetype Le(const QByteArray& bytes, qsizetype at, int count)
{
    qsizetype v = 0;
    for (int i = count - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Where the header of the zip's member `name` begins: its local one (signature "PK\3\4", name
// at 30) or its entry in the directory ("PK\1\2", name at 46).
qsizetype Header(const QByteArray& zip, const QByteArray& signature, const QByteArray& name)
{
    const int name_at = signature == "PK\x03\x04" ? 30 : 46;
    // Each search resumes 4 bytes past the last hit. Comparing the name at the header's name
    // offset skips signature bytes that occur inside packed data or belong to another member.
    // Gives -1 when no header carries the name.
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4))
        if (zip.mid(at + name_at, name.size()) == name)
            return at;
    return -1;
}

// The docx with one byte of its main part's packed data changed: it no longer unpacks whole.
QByteArray DocxWithBrokenMainPart()
{
    QByteArray zip = Docx(WordBody(400));
    const qsizetype local = Header(zip, "PK\x03\x04", "word/document.xml");
    // In a local header the file name's length sits at 26 and the extra field's at 28, both after
    // 30 fixed bytes, so packed data begins at 30 plus both lengths; the packed size at 18 then
    // puts middle halfway through it.
    const qsizetype data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    const qsizetype middle = data + Le(zip, local + 18, 4) / 2;
    // Xor with a nonzero value always changes the byte, whatever it held.
    zip[middle] = static_cast<char>(zip[middle] ^ 0x55);
    return zip;
}

// The docx whose directory says its 50 MB main part has 200 bytes.
QByteArray DocxWithUnderstatedMainPart()
{
    QByteArray zip = Docx(WordBody(650000));
    const QByteArray declared("\xC8\0\0\0", 4);  // 200
    // Offset 24 in a directory entry and 22 in a local header hold the unpacked size; only that
    // size changes, so the packed data can still be found. The replacement keeps its length, so
    // the second Header search finds the local header where it was.
    zip.replace(Header(zip, "PK\x01\x02", "word/document.xml") + 24, 4, declared);
    zip.replace(Header(zip, "PK\x03\x04", "word/document.xml") + 22, 4, declared);
    return zip;
}

// The explicit lengths here and below are needed because the literals hold NUL bytes, at which a
// length-less QByteArray would stop.
QByteArray Tiff()
{
    // Little-endian TIFF: one directory with width and height of 1.
    return QByteArray(
        "II*\0\x08\0\0\0\x02\0\0\x01\x03\0\x01\0\0\0\x01\0\0\0"
        "\x01\x01\x03\0\x01\0\0\0\x01\0\0\0\0\0\0\0",
        38);
}

QByteArray Png()
{
    return QByteArray(
        "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0"
        "\x90\x91\x68\x36\0\0\0\0IEND\xae\x42\x60\x82",
        45);
}

QByteArray Jpeg()
{
    return QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\x01\0\x48\0\x48\0\0\xFF\xDB\0\x43\0",
                      25) +
           RandomBytes(64, 7) + QByteArray("\xFF\xD9", 2);
}

QByteArray Pdf()
{
    return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type "
           "/Pages /Kids [] /Count 0 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// The first 4 KB of a program of this system: its ELF header says what it is.
QByteArray ElfProgram()
{
    QFile file("/bin/true");
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

QByteArray WindowsProgram()
{
    // MZ and 58 zero bytes put the four-byte field at offset 60; the padding on the next line then
    // places the PE signature at 0x80, where that field points.
    QByteArray exe = "MZ" + QByteArray(58, '\0') + QByteArray("\x80\0\0\0", 4);  // e_lfanew
    exe += QByteArray(0x80 - exe.size(), '\0');
    exe += QByteArray("PE\0\0\x4c\x01\x01\0", 8) + QByteArray(12, '\0') +
           QByteArray("\xe0\0\x02\x01\x0b\x01", 6);  // i386, optional header PE32
    return exe + QByteArray(512, '\0');
}

QByteArray Utf16Text()
{
    const QString text = QStringLiteral("Meeting notes\r\nBring the minutes of March.\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    // Each QChar's two bytes are copied in the machine's own byte order, after the two-byte mark.
    for (const QChar c : text)
        bytes += QByteArray(reinterpret_cast<const char*>(&c), 2);
    return bytes;
}

}  // namespace

std::vector<Impostor> Impostors()
{
    const QString binary = "binary data that is not a document";
    std::vector<Impostor> table;
    unsigned seed = 26;
    // Seeds run from 26 up, one per extension in list order, so each random file differs;
    // inserting an extension changes the bytes of every file after it.
    for (const char* extension : {"doc", "docx", "docm", "dot", "dotx", "odt", "ott", "fodt", "rtf",
                                  "wpd", "wps", "wri", "lwp", "hwp", "sxw", "abw", "txt"})
        table.push_back({QString("random.") + extension, RandomBytes(5000, seed++), binary});

    const QByteArray docx = Docx(WordBody(20));
    // Halved, or cut at 200 bytes, the package loses its end, where the zip's central directory is
    // kept.
    table.push_back({"truncated.docx", docx.left(docx.size() / 2), "damaged"});
    table.push_back({"truncated-early.docx", docx.left(200), "damaged"});
    table.push_back({"images.docx",
                     Zip({{"a.png", Png()}, {"b.jpg", Jpeg()}}, ZipPacking::kDeflate),
                     "a ZIP archive without a document in it"});
    table.push_back({"no-main-part.docx",
                     Zip({{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRels}}),
                     "without its main part word/document.xml"});
    table.push_back({"broken-main-part.docx", DocxWithBrokenMainPart(), "damaged"});
    table.push_back({"understated-main-part.docx", DocxWithUnderstatedMainPart(), "damaged"});
    table.push_back({"no-content.odt",
                     Zip({{"mimetype", "application/vnd.oasis.opendocument.text"},
                          {"styles.xml", "<office:document-styles/>"}}),
                     "without its main part content.xml"});
    // Replace runs on a copy, so kRels keeps pointing at word/document.xml for the other entries.
    table.push_back(
        {"workbook.docx",
         Zip({{"[Content_Types].xml", "<Types/>"},
              {"_rels/.rels", QByteArray(kRels).replace("word/document.xml", "xl/workbook.xml")},
              {"xl/workbook.xml", "<workbook/>"}}),
         "a spreadsheet"});
    table.push_back({"scan.doc", Tiff(), "a TIFF image"});
    table.push_back({"picture.docx", Png(), "a PNG image"});
    table.push_back({"photo.odt", Jpeg(), "a JPEG image"});
    table.push_back({"paper.doc", Pdf(), "a PDF document"});
    table.push_back({"program.doc", ElfProgram(), "a program (ELF"});
    table.push_back({"setup.docx", WindowsProgram(), "a program ("});
    table.push_back({"one-byte.doc", "x", "plain text"});
    table.push_back({"one-zero-byte.docx", QByteArray(1, '\0'), binary});
    table.push_back({"empty.docx", QByteArray(), "empty"});
    table.push_back({"notes.doc", Utf16Text(), "plain text (UTF-16)"});
    // Bytes above 127 that form no valid UTF-8 sequence must still be read as plain text.
    table.push_back(
        {"letter.doc", "Caf\xe9 cr\xe8me \x96 r\xe9sum\xe9 for M\xfcller\r\n", "plain text"});
    table.push_back({"fragment.rtf", "{\\pard Meeting notes\\par}\n", "fragment of RTF"});
    table.push_back({"archive.doc",
                     QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + RandomBytes(300, 99),
                     "gzip compressed data"});
    // Passes the first look (a compound file's header) but is no document: the engine reads it
    // only as plain text.
    table.push_back({"compound-junk.doc",
                     QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + RandomBytes(5000, 7),
                     "could read it only as plain text"});
    return table;
}
