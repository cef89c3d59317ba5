#include "document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <future>

#include "author_table.h"
#include "bilevel.h"
#include "change_marks.h"
#include "content_check.h"
#include "failure.h"
#include "fax_page.h"
#include "compression_choice.h"
#include "file_url.h"
#include "output_note.h"
#include "page_bands.h"
#include "page_buffers.h"
#include "page_pipeline.h"
#include "progress.h"
#include "text_import.h"

namespace qm {

namespace {

// View settings for painting pages as they print: no page shadow, no spelling marks. (White
// space between pages is shown by default; passing ".uno:HideWhitespace" as well made the
// engine drop the result of the field update below.)
const char kRenderingArguments[] =
    "{\".uno:ShowBorderShadow\":{\"type\":\"boolean\",\"value\":\"false\"},"
    "\".uno:SpellOnline\":{\"type\":\"boolean\",\"value\":\"false\"}}";

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* KindOf(int document_type)
{
    switch (document_type) {
    case LOK_DOCTYPE_SPREADSHEET:
        return "a spreadsheet";
    case LOK_DOCTYPE_PRESENTATION:
        return "a presentation";
    case LOK_DOCTYPE_DRAWING:
        return "a drawing";
    default:
        return "not a text document";
    }
}

// The authors the engine names in the document's tracked changes and comments.
std::vector<std::string> AuthorsNamedIn(lok::Document& doc)
{
    std::vector<std::string> named;
    for (const char* command : {".uno:AcceptTrackedChanges", ".uno:ViewAnnotations"}) {
        char* values = doc.getCommandValues(command);
        for (std::string& name : NamedAuthors(values ? values : ""))
            if (std::find(named.begin(), named.end(), name) == named.end())
                named.push_back(std::move(name));
        std::free(values);
    }
    return named;
}

[[noreturn]] void NeedsFreshEngine()
{
    throw Failure(QM_FRESH_ENGINE_NEEDED,
                  "the document has tracked changes or comments; it is converted by a fresh "
                  "engine");
}

// The engine falls back to its plain-text import for bytes no other import recognises: a file
// that passed the first look but was read so is no document it can read.
void CheckNotReadAsPlainText(lok::Document& doc, Content content)
{
    char* values = doc.getCommandValues(".uno:StyleApply");
    const bool plain = StylesShowPlainTextImport(values ? values : "");
    std::free(values);
    if (!plain)
        return;
    if (content == Content::kMarkup)
        throw Failure(QM_CANNOT_OPEN,
                      "it is XML or HTML that is no document the converter reads (not "
                      "OpenDocument, Word XML or a web page), so its source would be printed as "
                      "text");
    throw Failure(QM_CANNOT_OPEN,
                  "it is binary data that is not a document: the converter could read it only "
                  "as plain text, which would print its bytes");
}

// "39.4 x 39.4 inches (100.0 x 100.0 cm)" for a rectangle in twips.
std::string PageSizeText(const PageRect& rect)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.1f x %.1f inches (%.1f x %.1f cm)", rect.width / 1440.0,
                  rect.height / 1440.0, rect.width * 2.54 / 1440, rect.height * 2.54 / 1440);
    return text;
}

// The highest resolution, at most `below`, at which the smallest band of a page `twips` wide
// fits kMaxBandBytes; 0 when even the lowest does not.
int HighestResolutionThatFits(long twips, int below)
{
    for (int dpi = below; dpi >= QM_MIN_DPI; --dpi)
        if (SmallestBandBytes(PixelsFor(twips, dpi), dpi) <= kMaxBandBytes)
            return dpi;
    return 0;
}

// Refuses, before anything is written, a page the converter cannot paint within bounds.
void CheckPageSize(const PageRect& rect, int number, const qm_image_options& options,
                   const BandLimits& limits)
{
    const std::string page = "page " + std::to_string(number);
    const uint64_t bytes = PageImageBytes(rect, options.x_dpi, options.y_dpi);
    const bool banded = options.fax == QM_FAX_NONE && bytes > limits.banded_page_bytes;
    if (rect.width > INT_MAX || rect.height > INT_MAX || (!banded && bytes > kMaxPageImageBytes))
        throw Failure(QM_RENDER_FAILED,
                      page + " is too large to paint (" + PageSizeText(rect) + "; at " +
                          std::to_string(options.x_dpi) + " dpi its image would take " +
                          (bytes == UINT64_MAX ? std::string("more than 16 EB")
                                               : std::to_string(bytes >> 20) + " MB") +
                          ", more than the " + std::to_string(kMaxPageImageBytes >> 20) +
                          " MB a page may take)");
    if (!banded)
        return;
    // A banded page takes a band's memory, so only its width can make it too large.
    const uint64_t band = SmallestBandBytes(PixelsFor(rect.width, options.x_dpi), options.y_dpi);
    if (band <= kMaxBandBytes)
        return;
    const int fits = HighestResolutionThatFits(rect.width, std::max(options.x_dpi, options.y_dpi));
    throw Failure(
        QM_RENDER_FAILED,
        page + " is too large to paint: it is " + PageSizeText(rect) + ", and at " +
            std::to_string(options.x_dpi) + "x" + std::to_string(options.y_dpi) +
            " dpi even a band of " + std::to_string(BandRowStep(options.y_dpi)) +
            " rows across it would take " +
            (band == UINT64_MAX ? std::string("more than 16 EB")
                                : std::to_string(band >> 20) + " MB") +
            ", more than the " + std::to_string(kMaxBandBytes >> 20) + " MB painting may take; " +
            (fits > 0 ? "convert it at " + std::to_string(fits) + " dpi or make the page narrower"
                      : "make the page narrower"));
}

// Compresses rows of a banded page into its next strips and writes them, the strips shared out
// among `encoders` threads.
void WriteStrips(const EncodedPage& layout, const uint8_t* rows, int encoders,
                 TiffOutputFile& output)
{
    const size_t row_bytes = RowBytes(layout.width, layout.color_mode);
    const int strips =
        static_cast<int>((layout.height + layout.rows_per_strip - 1) / layout.rows_per_strip);
    const int parts = std::clamp(encoders, 1, std::max(strips, 1));
    std::vector<std::future<std::vector<std::vector<uint8_t>>>> encoded;
    for (int p = 0, first = 0; p < parts; ++p) {
        const int count = (strips - first) / (parts - p);
        EncodedPage part = layout;
        const int first_row = first * static_cast<int>(layout.rows_per_strip);
        part.height =
            std::min(layout.height - first_row, count * static_cast<int>(layout.rows_per_strip));
        const uint8_t* from = rows + first_row * row_bytes;
        encoded.push_back(
            std::async(std::launch::async, [part, from] { return EncodeStrips(part, from); }));
        first += count;
    }
    for (auto& part : encoded)
        for (const std::vector<uint8_t>& strip : part.get())
            output.WriteStrip(strip);
}

// Paints a page band by band, so that only a band of the page is ever in memory: each band is
// converted, then compressed and written while the engine paints the next. Bands are whole
// steps of BandRowStep rows, so each starts on a whole twip and is painted as the engine paints
// that part of the whole page; the last one ends where the page ends.
void WritePageInBands(lok::Document& doc, const PageRect& rect, int index,
                      const PagePlacement& placement, const qm_image_options& options,
                      uint64_t band_bytes, TiffOutputFile& output)
{
    EncodedPage layout;
    layout.index = index;
    layout.width = placement.image_width;
    layout.height = placement.paint_height;
    layout.color_mode = options.color_mode;
    layout.compression = options.compression;
    layout.jpeg_quality = options.jpeg_quality;
    layout.rows_per_strip = RowsPerStrip(layout.width, layout.height, layout.color_mode,
                                         QM_FAX_NONE, layout.compression);
    output.BeginPage(layout);

    const int strip_rows = static_cast<int>(layout.rows_per_strip);
    const int band_rows =
        std::min(BandRows(layout.width, options.y_dpi, band_bytes), layout.height);
    const size_t row_bytes = RowBytes(layout.width, layout.color_mode);
    const size_t bgra_row = static_cast<size_t>(layout.width) * 4;
    const int encoders = PagePipeline::DefaultEncoders();
    std::vector<uint8_t> bgra(bgra_row * band_rows);
    // Converted rows: a band, after what the band before it left of a strip. Two, so that one
    // is compressed while the next band is converted into the other.
    std::vector<uint8_t> rows[2];
    for (std::vector<uint8_t>& band : rows)
        band.resize(row_bytes * (static_cast<size_t>(band_rows) + strip_rows));
    std::future<void> writing;  // the band before; waited for before anything it uses goes
    int held = 0;               // rows of the band before, from `taken`, not compressed yet
    int taken = 0;
    for (int top = 0, band = 0; top < layout.height; top += band_rows, band ^= 1) {
        const int count = std::min(band_rows, layout.height - top);
        const bool last = top + count == layout.height;
        const long y = rect.y + static_cast<long>(static_cast<int64_t>(top) * 1440 / options.y_dpi);
        const long height =
            last ? rect.y + rect.height - y
                 : static_cast<long>(static_cast<int64_t>(count) * 1440 / options.y_dpi);
        std::fill(bgra.begin(), bgra.begin() + bgra_row * count, 0);  // clear: white
        if (rect.width > 0 && height > 0 && !rect.blank)
            doc.paintTile(bgra.data(), layout.width, count, static_cast<int>(rect.x),
                          static_cast<int>(y), static_cast<int>(rect.width),
                          static_cast<int>(height));
        if (writing.valid())
            writing.get();
        std::vector<uint8_t>& into = rows[band];
        std::memcpy(into.data(), rows[band ^ 1].data() + taken * row_bytes, held * row_bytes);
        if (layout.color_mode == QM_COLOR_BW)
            BgraToBilevel(bgra.data(), layout.width, count, options.bw_method,
                          {layout.width, 0, top, options.x_dpi, options.y_dpi},
                          into.data() + held * row_bytes);
        else
            ConvertBgraRows(bgra.data(), layout.width, count, layout.color_mode,
                            into.data() + held * row_bytes);
        held += count;
        EncodedPage part = layout;
        part.height = last ? held : held / strip_rows * strip_rows;
        taken = part.height;
        held -= part.height;
        if (part.height > 0)
            writing = std::async(std::launch::async, [part, &into, encoders, &output] {
                WriteStrips(part, into.data(), encoders, output);
            });
        BumpProgress();
    }
    if (writing.valid())
        writing.get();
    output.EndPage();
}

}  // namespace

void CheckReadableFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw Failure(QM_CANNOT_OPEN,
                      errno == ENOENT ? std::string("the file does not exist") : ErrnoText(errno));
    if (S_ISDIR(st.st_mode))
        throw Failure(QM_CANNOT_OPEN, "it is a folder, not a document");
    if (!S_ISREG(st.st_mode))
        throw Failure(QM_CANNOT_OPEN, "it is not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw Failure(QM_CANNOT_OPEN, "the file cannot be read: " + ErrnoText(errno));
    ::close(fd);
    if (st.st_size == 0)
        throw Failure(QM_CANNOT_OPEN, "the file is empty (0 bytes), not a document");
}

void CheckImageOptions(const qm_image_options& options)
{
    const auto in_range = [](int dpi) { return dpi >= QM_MIN_DPI && dpi <= QM_MAX_DPI; };
    if (!in_range(options.x_dpi) || !in_range(options.y_dpi))
        throw Failure(QM_BAD_ARGUMENT, "resolution " + std::to_string(options.x_dpi) + "x" +
                                           std::to_string(options.y_dpi) +
                                           " dpi is outside 50 to 600 dpi");
    if (options.color_mode != QM_COLOR_RGB && options.color_mode != QM_COLOR_GRAY &&
        options.color_mode != QM_COLOR_BW)
        throw Failure(QM_BAD_ARGUMENT, "unknown colour mode " + std::to_string(options.color_mode));
    if (options.bw_method != QM_BW_AUTO && options.bw_method != QM_BW_THRESHOLD &&
        options.bw_method != QM_BW_DITHER)
        throw Failure(QM_BAD_ARGUMENT,
                      "unknown black-and-white method " + std::to_string(options.bw_method));
    CheckFaxOptions(options);
    const std::string problem =
        CompressionProblem(options.color_mode, options.fax, options.compression);
    if (!problem.empty())
        throw Failure(QM_BAD_ARGUMENT, problem);
    if (options.compression == QM_COMPRESSION_JPEG &&
        (options.jpeg_quality < 1 || options.jpeg_quality > 100))
        throw Failure(QM_BAD_ARGUMENT, "JPEG quality " + std::to_string(options.jpeg_quality) +
                                           " is outside 1 to 100");
}

std::unique_ptr<qm_document> OpenDocument(const std::string& path)
{
    // The engine gets the file the kernel opens for the path, ".." after links included.
    CheckReadableFile(path);
    const Content content = CheckContent(path);
    const std::string resolved = ResolvedPath(path);
    if (resolved.empty())
        throw Failure(QM_CANNOT_OPEN, ErrnoText(errno));

    Engine& engine = Engine::Instance();
    auto document = std::make_unique<qm_document>();
    document->first_in_engine = engine.DocumentsLoaded() == 0;
    if (!document->first_in_engine) {
        const ChangeMarks marks = ChangeMarksIn(resolved);
        // An engine that holds other documents' authors gives a document with authors of its
        // own other colours (see below): such a document that shows so in its file is not
        // loaded here.
        if (marks == ChangeMarks::kShown && !engine.AuthorsClean())
            NeedsFreshEngine();
        // The table is lengthened only for a document that may have authors; should one whose
        // file shows none name some after all, the check after the load hands it back.
        if (marks != ChangeMarks::kNone)
            engine.AlignAuthorTable();
    }
    const size_t authors_before = engine.KnownAuthors();
    bool password_asked = false;
    document->path = path;
    document->doc.reset(engine.Load(FileUrlFromPath(resolved), &password_asked));
    if (!document->doc) {
        if (password_asked)
            throw Failure(QM_PASSWORD_PROTECTED,
                          "the document is password-protected; remove the password and try again");
        // The engine's own error names its internals ("loadComponentFromURL returned an empty
        // reference"), which tell the user nothing.
        throw Failure(QM_CANNOT_OPEN,
                      "the converter cannot read it as a document: it is "
                      "damaged, or in a format the converter does not know");
    }
    BumpProgress();
    const int type = document->doc->getDocumentType();
    if (type != LOK_DOCTYPE_TEXT)
        throw Failure(QM_CANNOT_OPEN,
                      std::string("it is ") + KindOf(type) + ", not a word-processor document");
    // Authors of tracked changes and comments get their colours from the engine's table of
    // authors, kept over the life of the process (see author_table.h). A document whose
    // authors would not get the colours they get alone goes to a fresh engine.
    const bool authors_clean = engine.AuthorsClean();
    const std::vector<AuthorEntry> authors = engine.AuthorTable(*document->doc);
    const std::vector<std::string> named = AuthorsNamedIn(*document->doc);
    engine.SetKnownAuthors(authors.size());
    document->authors_after_load = authors.size();
    // A fresh engine adds its own name after the first document's authors.
    if (document->first_in_engine ? !named.empty() || authors.size() > 1
                                  : authors.size() != authors_before)
        engine.MarkAuthorsAdded();
    if (!document->first_in_engine && !named.empty() &&
        (!authors_clean || !AuthorsColouredAsAlone(authors, authors_before, named)))
        NeedsFreshEngine();
    document->doc->initializeForRendering(kRenderingArguments);
    if (content != Content::kPlainText && content != Content::kPackage)
        CheckNotReadAsPlainText(*document->doc, content);
    engine.UpdateFieldsAsPrinting(*document->doc);
    char* rects = document->doc->getPartPageRectangles();
    document->pages = ParsePageRects(rects ? rects : "");
    std::free(rects);
    if (document->pages.empty())
        throw Failure(QM_RENDER_FAILED, "the document has no pages to convert");
    return document;
}

void SavePages(qm_document& document, int first, int count, const std::string& tiff_path,
               const qm_image_options& options)
{
    CheckImageOptions(options);
    const int total = static_cast<int>(document.pages.size());
    if (first < 0 || count < 1 || first > total - count)
        throw Failure(QM_BAD_ARGUMENT, "pages " + std::to_string(first + 1) + " to " +
                                           std::to_string(first + count) +
                                           " do not exist; the document has " +
                                           std::to_string(total));

    TiffDescription description;
    description.document_name = NameOf(document.path);
    description.software = "Quillmark Converter Software 1.0.0";
    description.note = OutputNote(options);
    description.date_time = TiffDateTimeNow();
    description.x_dpi = options.x_dpi;
    description.y_dpi = options.y_dpi;
    description.total_pages = count;
    // A page size in the document can ask for any size at all: refuse before anything is
    // written rather than allocate without bound. Fax pages longer than fax paper are refused
    // too: cutting them would lose what is below.
    const BandLimits limits = PaintBandLimits();
    for (int i = 0; i < count; ++i) {
        const PageRect& rect = document.pages[first + i];
        const int lines = PlacementFor(rect, options).paint_height;
        if (options.fax != QM_FAX_NONE && FaxPageTooLong(lines, options.y_dpi))
            throw Failure(
                QM_RENDER_FAILED,
                "page " + std::to_string(first + i + 1) + " would be " +
                    std::to_string(FaxPageMillimetres(lines, options.y_dpi)) +
                    " mm long as a fax page, longer than the " +
                    std::to_string(FaxPageMillimetres(FaxMaxLines(options.y_dpi), options.y_dpi)) +
                    " mm (B4) fax sends; pages are not cut, so convert the document "
                    "without fax output");
        CheckPageSize(rect, first + i + 1, options, limits);
    }
    // BigTIFF only when the pages might not fit classic TIFF: readers that do not know it could
    // not read such a file anyway.
    uint64_t largest = 0;
    for (int i = 0; i < count; ++i) {
        const PageRect& rect = document.pages[first + i];
        const PagePlacement placement = PlacementFor(rect, options);
        largest +=
            LargestPageBytes(placement.image_width, placement.paint_height, options.color_mode,
                             options.compression);
    }
    description.big_tiff = NeedsBigTiff(largest);
    // The output must not be the document itself under another name.
    struct stat input {};
    FileId input_id;
    const bool input_known = ::stat(document.path.c_str(), &input) == 0;
    input_id.device = input.st_dev;
    input_id.inode = input.st_ino;
    TiffOutputFile output(tiff_path, description, input_known ? &input_id : nullptr);

    const int encoders = PagePipeline::DefaultEncoders();
    PagePipeline pipeline(output, encoders, static_cast<size_t>(encoders) + 2);
    for (int i = 0; i < count; ++i) {
        const PageRect& rect = document.pages[first + i];
        const PagePlacement placement = PlacementFor(rect, options);
        if (options.fax == QM_FAX_NONE &&
            PageImageBytes(rect, options.x_dpi, options.y_dpi) > limits.banded_page_bytes) {
            pipeline.WriteOwnPage([&](TiffOutputFile& file) {
                WritePageInBands(*document.doc, rect, i, placement, options, limits.band_bytes,
                                 file);
            });
            continue;
        }
        PageImage page;
        page.index = i;
        page.color_mode = options.color_mode;
        page.fax = options.fax;
        page.compression = options.compression;
        page.jpeg_quality = options.jpeg_quality;
        page.width = placement.image_width;
        page.height = placement.paint_height;
        std::vector<uint8_t> bgra =
            TakePageBuffer(static_cast<size_t>(placement.paint_width) * placement.paint_height * 4);
        std::fill(bgra.begin(), bgra.end(), 0);  // clear: white
        // A page of no width or height shows nothing, and an inserted blank page is white: the
        // engine is not asked to paint them.
        if (rect.width > 0 && rect.height > 0 && !rect.blank)
            document.doc->paintTile(bgra.data(), placement.paint_width, placement.paint_height,
                                    static_cast<int>(rect.x), static_cast<int>(rect.y),
                                    static_cast<int>(rect.width), static_cast<int>(rect.height));
        const size_t row_bytes = RowBytes(page.width, page.color_mode);
        page.rows = TakePageBuffer(row_bytes * page.height);
        if (page.color_mode == QM_COLOR_BW)
            BgraToBilevel(bgra.data(), placement.paint_width, page.height, options.bw_method,
                          {page.width, placement.x_offset, 0, options.x_dpi, options.y_dpi},
                          page.rows.data());
        else
            ConvertBgraRows(bgra.data(), page.width, page.height, page.color_mode,
                            page.rows.data());
        if (page.fax != QM_FAX_NONE) {
            page.height =
                FaxHeightWithoutSpareLines(page.rows.data(), row_bytes, page.height, options.y_dpi);
            page.rows.resize(row_bytes * page.height);
        }
        GivePageBuffer(std::move(bgra));  // for the next page, of this document or the next
        BumpProgress();
        pipeline.Submit(std::move(page));
    }
    pipeline.Finish();
    // An author met only while painting (after the engine's own name, which a fresh engine adds
    // at the end of the first load) cannot be given its colour in a used engine.
    if (!document.first_in_engine) {
        const size_t authors = Engine::Instance().AuthorTable(*document.doc).size();
        Engine::Instance().SetKnownAuthors(authors);
        if (authors != document.authors_after_load) {
            Engine::Instance().MarkAuthorsAdded();
            NeedsFreshEngine();
        }
    }
    output.Commit();
}

}  // namespace qm
