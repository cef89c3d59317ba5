#include "document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "author_table.h"
#include "content_check.h"
#include "failure.h"
#include "fax_page.h"
#include "file_url.h"
#include "page_pipeline.h"
#include "progress.h"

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
    CheckFaxOptions(options);
}

std::unique_ptr<qm_document> OpenDocument(const std::string& path)
{
    // The engine gets the file the kernel opens for the path, ".." after links included.
    CheckReadableFile(path);
    CheckContentMatchesName(path);
    const std::string resolved = ResolvedPath(path);
    if (resolved.empty())
        throw Failure(QM_CANNOT_OPEN, ErrnoText(errno));

    Engine& engine = Engine::Instance();
    auto document = std::make_unique<qm_document>();
    document->first_in_engine = engine.DocumentsLoaded() == 0;
    if (!document->first_in_engine)
        engine.AlignAuthorTable();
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
    const std::vector<AuthorEntry> authors = engine.AuthorTable(*document->doc);
    engine.SetKnownAuthors(authors.size());
    document->authors_after_load = authors.size();
    if (!document->first_in_engine) {
        const std::vector<std::string> named = AuthorsNamedIn(*document->doc);
        if (!named.empty() && !AuthorsColouredAsAlone(authors, authors_before, named))
            NeedsFreshEngine();
    }
    document->doc->initializeForRendering(kRenderingArguments);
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
    description.date_time = TiffDateTimeNow();
    description.x_dpi = options.x_dpi;
    description.y_dpi = options.y_dpi;
    description.total_pages = count;
    // A page size in the document can ask for any size at all: refuse before anything is
    // written rather than allocate without bound. Fax pages longer than fax paper are refused
    // too: cutting them would lose what is below.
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
        const uint64_t bytes = PageImageBytes(rect, options.x_dpi, options.y_dpi);
        if (bytes > kMaxPageImageBytes || rect.width > INT_MAX || rect.height > INT_MAX)
            throw Failure(QM_RENDER_FAILED,
                          "page " + std::to_string(first + i + 1) + " is too large to paint (" +
                              std::to_string(rect.width / 1440) + " x " +
                              std::to_string(rect.height / 1440) + " inches; at " +
                              std::to_string(options.x_dpi) + " dpi its image would take " +
                              (bytes == UINT64_MAX ? std::string("more than 16 EB")
                                                   : std::to_string(bytes >> 20) + " MB") +
                              ", more than the " + std::to_string(kMaxPageImageBytes >> 20) +
                              " MB a page may take)");
    }
    // BigTIFF only when the pages might not fit classic TIFF: readers that do not know it could
    // not read such a file anyway.
    uint64_t largest = 0;
    for (int i = 0; i < count; ++i) {
        const PageRect& rect = document.pages[first + i];
        const PagePlacement placement = PlacementFor(rect, options);
        largest +=
            LargestPageBytes(placement.image_width, placement.paint_height, options.color_mode);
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
    std::vector<uint8_t> bgra;
    for (int i = 0; i < count; ++i) {
        const PageRect& rect = document.pages[first + i];
        const PagePlacement placement = PlacementFor(rect, options);
        PageImage page;
        page.index = i;
        page.color_mode = options.color_mode;
        page.fax = options.fax;
        page.width = placement.image_width;
        page.height = placement.paint_height;
        bgra.assign(static_cast<size_t>(placement.paint_width) * placement.paint_height * 4,
                    0);  // clear: white
        // A page of no width or height shows nothing, and an inserted blank page is white: the
        // engine is not asked to paint them.
        if (rect.width > 0 && rect.height > 0 && !rect.blank)
            document.doc->paintTile(bgra.data(), placement.paint_width, placement.paint_height,
                                    static_cast<int>(rect.x), static_cast<int>(rect.y),
                                    static_cast<int>(rect.width), static_cast<int>(rect.height));
        const size_t row_bytes = RowBytes(page.width, page.color_mode);
        page.rows.resize(row_bytes * page.height);
        if (page.fax == QM_FAX_NONE) {
            ConvertBgraRows(bgra.data(), page.width, page.height, page.color_mode,
                            page.rows.data());
        } else {
            PlaceBgraRowsBw(bgra.data(), placement.paint_width, page.height, page.width,
                            placement.x_offset, page.rows.data());
            page.height =
                FaxHeightWithoutSpareLines(page.rows.data(), row_bytes, page.height, options.y_dpi);
            page.rows.resize(row_bytes * page.height);
        }
        BumpProgress();
        pipeline.Submit(std::move(page));
    }
    pipeline.Finish();
    // An author met only while painting (after the engine's own name, which a fresh engine adds
    // at the end of the first load) cannot be given its colour in a used engine.
    if (!document.first_in_engine) {
        const size_t authors = Engine::Instance().AuthorTable(*document.doc).size();
        Engine::Instance().SetKnownAuthors(authors);
        if (authors != document.authors_after_load)
            NeedsFreshEngine();
    }
    output.Commit();
}

}  // namespace qm
