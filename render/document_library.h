/* The document library's C interface. The converter resolves these functions with dlsym from
 * "DocumentLibrary.dll" lying beside it, so only plain C types cross the boundary.
 *
 * Use, all on one thread:
 *   qm_engine_run(job, user, &result)   starts the engine, then calls job(user)
 *   inside job:
 *     qm_document_open(path, &doc, &result)
 *     qm_image_options_init(&options)
 *     qm_document_page_count(doc)
 *     qm_document_save_pages(doc, 0, count, tiff_path, &options, &result)
 *     qm_document_close(doc)
 * The engine can be started once per process; inside one job it converts any number of
 * documents one after another, each closed before the next is opened. qm_progress and
 * qm_abandon may be called from any thread (a watchdog). */
#ifndef QM_DOCUMENT_LIBRARY_H
#define QM_DOCUMENT_LIBRARY_H

#ifdef __cplusplus
extern "C" {
#endif

#define QM_ABI_VERSION 5

#if defined(__GNUC__)
#define QM_EXPORT __attribute__((visibility("default")))
#else
#define QM_EXPORT
#endif

enum qm_status {
    QM_OK = 0,
    QM_ENGINE_UNAVAILABLE = 1, /* LibreOffice missing, broken, or did not start */
    QM_CANNOT_OPEN = 2,        /* missing, unreadable, not a document, refused by the engine */
    QM_PASSWORD_PROTECTED = 3, /* the document needs a password to open */
    QM_CANNOT_WRITE = 4,       /* output folder missing or read-only, disk full, ... */
    QM_RENDER_FAILED = 5,      /* the engine opened the document but could not lay it out */
    QM_BAD_ARGUMENT = 6,       /* options or page range out of bounds */
    QM_FRESH_ENGINE_NEEDED = 7 /* the document must be the first one an engine converts (its
                                  tracked changes and comments are coloured by the order in
                                  which the engine meets their authors); never for the first */
};

enum qm_color_mode {
    QM_COLOR_RGB = 0,  /* 24-bit RGB, Deflate */
    QM_COLOR_GRAY = 1, /* 8-bit grey, Deflate */
    QM_COLOR_BW = 2    /* 1-bit (see qm_bw_method), CCITT Group 4, MinIsWhite */
};

/* How black and white and fax pages come to one bit a pixel (render/bilevel.h). */
enum qm_bw_method {
    QM_BW_AUTO = 0,      /* text and lines crisp, light lines kept, fills and pictures screened */
    QM_BW_THRESHOLD = 1, /* every pixel against mid-grey: lighter lines and fills vanish */
    QM_BW_DITHER = 2     /* every pixel screened, text too */
};

/* Fax output (TIFF Class F): 1728 pixels a line at 204 dpi across, 98 or 196 lines an inch
 * down, 1-bit; it needs QM_COLOR_BW and x_dpi 204 with y_dpi 98 or 196. */
enum qm_fax_coding {
    QM_FAX_NONE = 0,
    QM_FAX_G3 = 1,    /* Group 3 one-dimensional (MH) */
    QM_FAX_G3_2D = 2, /* Group 3 two-dimensional (MR) */
    QM_FAX_G4 = 3     /* Group 4 (MMR) */
};

/* How pages are compressed. The default is Deflate for colour and grey, Group 4 for black and
 * white, and a fax page's own coding; a fax takes no other. Colour and grey take Deflate, LZW,
 * JPEG, PackBits or none; black and white takes Group 4, Group 3, LZW or none. */
enum qm_compression {
    QM_COMPRESSION_DEFAULT = 0,
    QM_COMPRESSION_DEFLATE = 1,
    QM_COMPRESSION_LZW = 2,
    QM_COMPRESSION_JPEG = 3, /* quality from jpeg_quality */
    QM_COMPRESSION_PACKBITS = 4,
    QM_COMPRESSION_NONE = 5,
    QM_COMPRESSION_G4 = 6,
    QM_COMPRESSION_G3 = 7
};

#define QM_MIN_DPI 50
#define QM_MAX_DPI 600
#define QM_DEFAULT_JPEG_QUALITY 75

typedef struct qm_image_options {
    int x_dpi;
    int y_dpi;
    int color_mode;   /* enum qm_color_mode */
    int fax;          /* enum qm_fax_coding; QM_FAX_NONE by default */
    int bw_method;    /* enum qm_bw_method, for QM_COLOR_BW; QM_BW_AUTO by default */
    int compression;  /* enum qm_compression; QM_COMPRESSION_DEFAULT by default */
    int jpeg_quality; /* 1 to 100, with QM_COMPRESSION_JPEG; QM_DEFAULT_JPEG_QUALITY by default */
} qm_image_options;

/* Outcome of a call: status and, on failure, one line that says why (no file name in it; the
 * caller knows which file it asked for). */
typedef struct qm_result {
    int status; /* enum qm_status */
    char message[512];
} qm_result;

typedef struct qm_document qm_document;
typedef int (*qm_job)(void* user);

QM_EXPORT int qm_abi_version(void);

/* Defaults: 200 x 200 dpi, 24-bit RGB. */
QM_EXPORT void qm_image_options_init(qm_image_options* options);

/* Starts LibreOffice (found in its standard folders or QUILLMARK_OFFICE_DIR) with the cached
 * engine profile, runs job(user), removes the engine's temporary folder, and returns job's
 * value. The engine is not shut down: the caller is expected to end the process soon after.
 * Returns -1 with result filled when the engine cannot start. */
QM_EXPORT int qm_engine_run(qm_job job, void* user, qm_result* result);

QM_EXPORT int qm_document_open(const char* path, qm_document** document, qm_result* result);
QM_EXPORT int qm_document_page_count(const qm_document* document);
/* Renders pages [first, first + count) into one multi-page TIFF at tiff_path. The file appears
 * under that name only when complete; on failure an older file there is left as it was. */
QM_EXPORT int qm_document_save_pages(qm_document* document, int first, int count,
                                     const char* tiff_path, const qm_image_options* options,
                                     qm_result* result);
QM_EXPORT void qm_document_close(qm_document* document);

/* 1 when a document loaded since the engine started brought fonts of its own, which the engine
 * keeps for the rest of the process: a caller converting further documents should start a
 * fresh engine, so those fonts cannot stand in for missing ones elsewhere. */
QM_EXPORT int qm_engine_holds_document_fonts(void);

/* Grows whenever the work moves on (engine up, document loaded, page rendered, page written). */
QM_EXPORT unsigned long long qm_progress(void);
/* Removes the half-written output and the engine's temporary folder, for a caller that is
 * about to end the process while the engine still runs. */
QM_EXPORT void qm_abandon(void);

#ifdef __cplusplus
}
#endif

#endif
