// Documents that name outside content: a picture on this machine or a server on 127.0.0.1. The
// converter must convert them without that content and without a single request: the TIFF
// carries only what the document holds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <atomic>
#include <thread>

#include "converter_process.h"
#include "exit_status.h"
#include "temp_dir.h"
#include "test_zip.h"
#include "tiff_reader.h"
#include "worker_process.h"
#include "worker_protocol.h"

namespace {

// A solid red PNG, size × size pixels.
QByteArray RedPng(int size)
{
    // Each PNG scanline starts with a filter-type byte of 0 and is followed by one three-byte RGB
    // triple per pixel. For size 300 that is 300 rows of 1 + 900 bytes, 270300 bytes in all,
    // before compression.
    QByteArray raw;
    for (int y = 0; y < size; ++y) {
        raw += '\0';
        for (int x = 0; x < size; ++x)
            raw += QByteArray("\xff\x00\x00", 3);
    }
    // PNG stores lengths and dimensions big-endian; for example, 300 becomes the bytes 00 00 01
    // 2C.
    const auto be32 = [](uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    // A PNG chunk is the length of the data alone, then the four-letter type and the data, then a
    // CRC-32 over the type and the data but not the length.
    const auto chunk = [&](const char* kind, const QByteArray& data) {
        const QByteArray body = QByteArray(kind, 4) + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
        return be32(data.size()) + body + be32(static_cast<uint32_t>(crc));
    };
    // Width and height come first, then five single-byte IHDR fields in PNG's order. They must
    // agree with the three bytes per pixel and the leading filter byte per row written above.
    const QByteArray header = be32(size) + be32(size) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // qCompress puts a four-byte length ahead of its zlib stream. mid(4) strips it, so IDAT holds
    // the bare zlib stream that PNG expects. IEND carries no data.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", qCompress(raw).mid(4)) + chunk("IEND", {});
}

// These declarations are spliced into the root element of both content.xml and styles.xml, so
// every prefix the builders below use resolves in either part.
const char kOdfNamespaces[] =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\"";

// These attributes go on each outside link so that it reads as a picture embedded and loaded with
// the document, the form an engine would fetch when opening it.
const char kLinked[] = "xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"";

// An ODT of the given styles.xml parts, content.xml parts and an SVG picture (when given).
QByteArray Odt(const QByteArray& styles, const QByteArray& automatic, const QByteArray& text,
               const QByteArray& svg = {})
{
    // The manifest names the root, content.xml and styles.xml. The picture's entry is appended
    // only when an SVG is given, so the manifest lists exactly the parts the zip holds.
    QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>";
    if (!svg.isEmpty())
        manifest +=
            "<manifest:file-entry manifest:full-path=\"Pictures/p.svg\" "
            "manifest:media-type=\"image/svg+xml\"/>";
    manifest += "</manifest:manifest>";
    // mimetype is listed first, as ODF packages expect. `automatic` lands in content.xml's
    // automatic-styles, and `text` lands in the office:text body.
    std::vector<std::pair<QByteArray, QByteArray>> entries = {
        {"mimetype", "application/vnd.oasis.opendocument.text"},
        {"content.xml", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<office:document-content ") +
                            kOdfNamespaces +
                            ">"
                            "<office:automatic-styles>" +
                            automatic +
                            "</office:automatic-styles>"
                            "<office:body><office:text>" +
                            text + "</office:text></office:body></office:document-content>"},
        {"styles.xml", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<office:document-styles ") +
                           kOdfNamespaces + ">" + styles + "</office:document-styles>"},
        {"META-INF/manifest.xml", manifest}};
    // The SVG is stored at Pictures/p.svg, the path OdtSvg's draw:image refers to.
    if (!svg.isEmpty())
        entries.push_back({"Pictures/p.svg", svg});
    return Zip(entries);
}

// The result is a 300×300 white canvas fully covered by an image that names `link`, given as both
// href and xlink:href so either attribute form points at it. If the linked picture is painted, the
// area turns red; if not, it stays white.
QByteArray SvgShowing(const QByteArray& link)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"300\" height=\"300\"><rect width=\"300\" height=\"300\" fill=\"white\"/>"
           "<image x=\"0\" y=\"0\" width=\"300\" height=\"300\" href=\"" +
           link + "\" xlink:href=\"" + link + "\"/></svg>";
}

// A DOCX whose body is `body`; `svg` becomes word/media/p.svg, relationship "rSvg".
QByteArray Docx(const QByteArray& body, const QByteArray& svg = {})
{
    // The svg Default gives word/media/p.svg a content type whenever Docx stores it.
    QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
    // The document relationship "rSvg" targets media/p.svg; DocxSvgPicture's a:blip refers to it
    // by that Id.
    const QByteArray documentRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rSvg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/image\" Target=\"media/p.svg\"/></Relationships>";
    // Declares every prefix DocxSvgPicture uses (w, r, wp, a, pic), so `body` can use them without
    // declaring its own.
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
        body + "</w:body></w:document>";
    std::vector<std::pair<QByteArray, QByteArray>> entries = {
        {"[Content_Types].xml", types},
        {"_rels/.rels", rels},
        {"word/document.xml", document},
        {"word/_rels/document.xml.rels", documentRels}};
    if (!svg.isEmpty())
        entries.push_back({"word/media/p.svg", svg});
    return Zip(entries);
}

// An inline picture of 2880000 × 2880000 EMU. At 360000 EMU per centimetre that is 8 cm square,
// the same size as the ODT frames. Its content is the part the "rSvg" relationship names.
QByteArray DocxSvgPicture()
{
    return "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"2880000\" cy=\"2880000\"/>"
           "<wp:docPr id=\"1\" name=\"p\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"p.svg\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"rSvg\"/><a:stretch><a:fillRect/></a:stretch>"
           "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2880000\" "
           "cy=\"2880000\"/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// Page layout "pm1" used by the master page, with extra page layout properties.
QByteArray PageStyles(const QByteArray& layoutProperties, const QByteArray& officeStyles = {})
{
    // An A4 page (21 × 29.7 cm, 2 cm margins) whose master page "Standard" uses layout pm1.
    // `layoutProperties` goes inside pm1's page-layout properties, and `officeStyles` goes into
    // office:styles, where named fill images live.
    return "<office:styles>" + officeStyles +
           "</office:styles><office:automatic-styles>"
           "<style:page-layout style:name=\"pm1\"><style:page-layout-properties "
           "fo:page-width=\"21cm\" fo:page-height=\"29.7cm\" fo:margin=\"2cm\">" +
           layoutProperties +
           "</style:page-layout-properties></style:page-layout>"
           "</office:automatic-styles><office:master-styles><style:master-page "
           "style:name=\"Standard\" style:page-layout-name=\"pm1\"/></office:master-styles>";
}

// How a case names the picture: a URL on the test's own server, a file: URL, a bare path.
enum class Link { Web, FileUrl, Path };

// One parameterised case: `name` becomes the test's name, `extension` is the input's file suffix,
// and `document` builds the input's bytes around the link chosen by `link`.
struct HostileCase {
    const char* name;
    const char* extension;
    Link link;
    QByteArray (*document)(const QByteArray& link);
};

// The link becomes the page layout's background image, stretched over the page.
QByteArray OdtPageBackground(const QByteArray& link)
{
    return Odt(PageStyles("<style:background-image xlink:href=\"" + link + "\" " + kLinked +
                          " style:repeat=\"stretch\"/>"),
               {}, "<text:p>Page background.</text:p>");
}

// The 4 cm padding gives paragraph P1 a large box for its stretched background image to cover.
QByteArray OdtParagraphBackground(const QByteArray& link)
{
    return Odt(
        PageStyles({}),
        "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties "
        "fo:padding=\"4cm\"><style:background-image xlink:href=\"" +
            link + "\" " + kLinked +
            " style:repeat=\"stretch\"/></style:paragraph-properties></style:style>",
        "<text:p text:style-name=\"P1\">Paragraph background.</text:p>");
}

// A fill image "Red" is defined in office:styles. Graphic style fr1 uses it as a stretched bitmap
// fill for an 8 cm text-box frame.
QByteArray OdtFillImage(const QByteArray& link)
{
    return Odt(PageStyles({}, "<draw:fill-image draw:name=\"Red\" xlink:href=\"" + link + "\" " +
                                  kLinked + "/>"),
               "<style:style style:name=\"fr1\" style:family=\"graphic\"><style:graphic-properties "
               "draw:fill=\"bitmap\" draw:fill-image-name=\"Red\" "
               "style:repeat=\"stretch\"/></style:style>",
               "<text:p><draw:frame draw:style-name=\"fr1\" text:anchor-type=\"as-char\" "
               "svg:width=\"8cm\" svg:height=\"8cm\"><draw:text-box><text:p/></draw:text-box>"
               "</draw:frame></text:p>");
}

// Level 1 of list style L1 uses the link as a 6 cm image bullet, and the body holds one item in
// that list.
QByteArray OdtBulletImage(const QByteArray& link)
{
    return Odt(
        PageStyles({}),
        "<text:list-style style:name=\"L1\"><text:list-level-style-image text:level=\"1\" "
        "xlink:href=\"" +
            link + "\" " + kLinked +
            "><style:list-level-properties "
            "fo:width=\"6cm\" fo:height=\"6cm\"/></text:list-level-style-image></text:list-style>",
        "<text:list text:style-name=\"L1\"><text:list-item><text:p>Bullet.</text:p>"
        "</text:list-item></text:list>");
}

// The frame shows a picture stored inside the package. Only the SVG inside it names the outside
// link, so the reference is one level deep.
QByteArray OdtSvg(const QByteArray& link)
{
    return Odt(
        PageStyles({}), {},
        "<text:p><draw:frame text:anchor-type=\"as-char\" svg:width=\"8cm\" svg:height=\"8cm\">"
        "<draw:image xlink:href=\"Pictures/p.svg\" " +
            QByteArray(kLinked) + "/></draw:frame></text:p>",
        SvgShowing(link));
}

// An RTF INCLUDEPICTURE field naming the link, with the plain text "picture" as its stored result.
QByteArray RtfIncludePicture(const QByteArray& link)
{
    return "{\\rtf1\\ansi{\\field{\\*\\fldinst INCLUDEPICTURE \"" + link +
           "\"}{\\fldrslt picture}}\\par}";
}

// Like RtfIncludePicture, with the field switch \d added. Its backslash is doubled in the C string
// and again inside the RTF field instruction.
QByteArray RtfIncludePictureLinked(const QByteArray& link)
{
    return "{\\rtf1\\ansi{\\field{\\*\\fldinst INCLUDEPICTURE \"" + link +
           "\" \\\\d}{\\fldrslt picture}}\\par}";
}

// The DOCX counterpart of OdtSvg: a packaged SVG whose image names the link.
QByteArray DocxSvg(const QByteArray& link) { return Docx(DocxSvgPicture(), SvgShowing(link)); }

// Counts connections to 127.0.0.1 and answers each with a red PNG, on a thread of its own,
// until it is destroyed.
class LoopbackServer {
public:
    // The address is zeroed apart from family and address, so its port is 0 and bind takes any
    // free loopback port; getsockname then reads back the chosen port. If any step fails, the
    // constructor returns with port_ still 0 and no thread, which the tests treat as a failed
    // setup.
    LoopbackServer() : picture_(RedPng(300))
    {
        // SOCK_CLOEXEC keeps the listening socket from being inherited across exec by the
        // converter or worker processes the test starts.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads `length` as the buffer size and writes back the real size.
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // The thread starts last, after port_ is set, so Serve only ever runs on a bound,
        // listening socket.
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        // Serve checks stop_ at least every 50 ms between connections, but a reply in progress can
        // hold the join for up to its 2 s read wait.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    int port() const { return port_; }
    // This counts accepted connections, not well-formed HTTP requests: a client that connects and
    // sends nothing still counts.
    int requests() const { return requests_; }

private:
    void Serve()
    {
        // poll with a 50 ms timeout keeps the loop from blocking in accept, so it notices stop_
        // promptly.
        while (!stop_) {
            pollfd wait {fd_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // The count goes up before anything is read, so even a connection that never sends a
            // request is recorded.
            ++requests_;
            // Read the request head (bounded), then answer.
            char buffer[4096];
            // Waits up to 2 s for request bytes and does one read of at most 4096 bytes. The
            // content is ignored, and the reply is sent whether or not anything arrived.
            pollfd in {client, POLLIN, 0};
            if (::poll(&in, 1, 2000) > 0)
                (void)::read(client, buffer, sizeof buffer);
            // An HTTP/1.0 reply with Content-Length, after which the connection is closed, so each
            // connection gets exactly one picture.
            const QByteArray reply =
                "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                QByteArray::number(picture_.size()) + "\r\n\r\n" + picture_;
            (void)::write(client, reply.data(), reply.size());
            ::close(client);
        }
    }

    // The reply body: the same 300×300 red PNG the tests write to disk.
    QByteArray picture_;
    // This stays -1 when socket() fails, so the destructor only closes a real descriptor.
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    // stop_ and requests_ are atomic because the test thread reads or writes them while Serve runs
    // on its own thread.
    std::atomic<bool> stop_ {false};
    std::atomic<int> requests_ {0};
};

class HostileDocument : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileDocument, ConvertsWithoutWhatItNames)
{
    const HostileCase& c = GetParam();
    TempDir dir;
    // The picture sits under "elsewhere", outside the folder of the document and outside the
    // output folder.
    const QString picture = dir.write("elsewhere/red.png", RedPng(300));
    LoopbackServer server;
    // A port of 0 means the server could not bind or listen, and the case cannot check for
    // requests.
    ASSERT_NE(server.port(), 0);
    QByteArray link;
    switch (c.link) {
    case Link::Web:
        link = "http://127.0.0.1:" + QByteArray::number(server.port()) + "/red.png";
        break;
    case Link::FileUrl:
        // A file: URL built from the picture's path in local filename encoding.
        link = "file://" + QFile::encodeName(picture);
        break;
    case Link::Path:
        // The bare path, used by the RTF INCLUDEPICTURE cases.
        link = QFile::encodeName(picture);
        break;
    }
    const QString input = dir.write(QString("doc/hostile.") + c.extension, c.document(link));
    const QString output = dir.file("out/hostile.tiff");
    QDir().mkpath(dir.file("out"));

    // The only environment setting is a resolution of 50; output goes to a folder the test creates
    // first.
    const ConverterRun run = RunConverter({input, output}, {{"QUILLMARK_RESOLUTION", "50"}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitSuccess) << run.err.toStdString();
    // Standard error must be empty, so the converter prints nothing about the content it left out.
    EXPECT_EQ(run.err, "");
    ASSERT_GE(ReadTiffPages(output).size(), 1u);
    // The named picture is the only red in any case, so a single red pixel means it was painted.
    EXPECT_EQ(RedPixels(output), 0u) << "the named picture was painted";
    // Any connection fails the case, even one whose picture was then not painted.
    EXPECT_EQ(server.requests(), 0) << "the converter made a request to 127.0.0.1";
}

// Thirteen cases. The four ODT style placements are each tried with a web link and a file URL. The
// SVG-wrapped ODT and DOCX cases use file URLs only, and the RTF fields use bare paths and a file
// URL. The last argument turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDocument,
    testing::Values(
        HostileCase {"OdtPageBackgroundWeb", "odt", Link::Web, OdtPageBackground},
        HostileCase {"OdtPageBackgroundFile", "odt", Link::FileUrl, OdtPageBackground},
        HostileCase {"OdtParagraphBackgroundWeb", "odt", Link::Web, OdtParagraphBackground},
        HostileCase {"OdtParagraphBackgroundFile", "odt", Link::FileUrl, OdtParagraphBackground},
        HostileCase {"OdtFillImageWeb", "odt", Link::Web, OdtFillImage},
        HostileCase {"OdtFillImageFile", "odt", Link::FileUrl, OdtFillImage},
        HostileCase {"OdtBulletImageWeb", "odt", Link::Web, OdtBulletImage},
        HostileCase {"OdtBulletImageFile", "odt", Link::FileUrl, OdtBulletImage},
        HostileCase {"OdtSvgImageFile", "odt", Link::FileUrl, OdtSvg},
        HostileCase {"RtfIncludePicturePath", "rtf", Link::Path, RtfIncludePicture},
        HostileCase {"RtfIncludePictureLinkedPath", "rtf", Link::Path, RtfIncludePictureLinked},
        HostileCase {"RtfIncludePictureFile", "rtf", Link::FileUrl, RtfIncludePicture},
        HostileCase {"DocxSvgImageFile", "docx", Link::FileUrl, DocxSvg}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// A conversion worker confined to the folders it is given, and one given none: neither paints
// what a document names, and neither reaches the test's server.
struct WorkerCase {
    // The name the test takes.
    const char* name;
    // Whether the worker is given read and write folders through its environment.
    bool roots;
    // Whether the page background names the test's server or the picture's file URL.
    Link link;
};

class HostileDocumentInWorker : public testing::TestWithParam<WorkerCase> {};

TEST_P(HostileDocumentInWorker, ConvertsWithoutWhatItNames)
{
    TempDir dir;
    const QString picture = dir.write("elsewhere/red.png", RedPng(300));
    LoopbackServer server;
    ASSERT_NE(server.port(), 0);
    // A case is either Web or a file URL, since WorkerCase never uses Link::Path.
    const QByteArray link =
        GetParam().link == Link::Web
            ? "http://127.0.0.1:" + QByteArray::number(server.port()) + "/red.png"
            : "file://" + QFile::encodeName(picture);
    // Every worker case uses the ODT page-background document.
    const QString input = dir.write("doc/hostile.odt", OdtPageBackground(link));
    QDir().mkpath(dir.file("out"));
    const QString output = dir.file("out/hostile.tiff");

    QMap<QString, QString> env {{"QUILLMARK_RESOLUTION", "50"}};
    if (GetParam().roots) {
        // Encodes one folder with worker_protocol::Line; pop_back drops the line's final
        // character, so the variable holds the encoded field without it.
        const auto fields = [](const QString& folder) {
            std::string line = worker_protocol::Line({PathBytes(folder)});
            line.pop_back();
            return QString::fromStdString(line);
        };
        // Reading is allowed only from the document's folder and writing only to the output
        // folder; the picture under "elsewhere" lies in neither.
        env.insert("QUILLMARK_WORKER_READ", fields(dir.file("doc")));
        env.insert("QUILLMARK_WORKER_WRITE", fields(dir.file("out")));
    }
    // An empty optional means the worker returned no result at all, as opposed to a result with a
    // failing status.
    const std::optional<worker_protocol::Result> result =
        WorkerProcess(env).Convert(JobFor(input, output));
    ASSERT_TRUE(result) << "the worker gave no result";
    EXPECT_EQ(result->exit_status, kExitSuccess) << result->message;
    ASSERT_GE(ReadTiffPages(output).size(), 1u);
    EXPECT_EQ(RedPixels(output), 0u) << "the named picture was painted";
    EXPECT_EQ(server.requests(), 0) << "the worker made a request to 127.0.0.1";
}

// The folder-less case is tried only with a web link.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDocumentInWorker,
    testing::Values(WorkerCase {"ConfinedToItsFoldersFile", true, Link::FileUrl},
                    WorkerCase {"ConfinedToItsFoldersWeb", true, Link::Web},
                    WorkerCase {"WithoutFoldersWeb", false, Link::Web}),
    [](const testing::TestParamInfo<WorkerCase>& info) { return std::string(info.param.name); });

}  // namespace
