// The exported C functions: argument checks, and every failure turned into a status and a
// message, because no exception may cross into the caller.
#include "document_library.h"

#include <cstdio>
#include <new>

#include "document.h"
#include "engine.h"
#include "failure.h"
#include "output_note.h"
#include "progress.h"
#include "tiff_output_file.h"

namespace {

// Writes nothing when the caller passed no result; a message longer than the buffer is cut short
// by snprintf and still ends in a terminator.
void SetResult(qm_result* result, int status, const std::string& message)
{
    if (!result)
        return;
    result->status = status;
    std::snprintf(result->message, sizeof result->message, "%s", message.c_str());
}

// Runs body and turns its outcome into one status, stored in result and returned: QM_OK when it
// returns, a Failure's own status and text, or failure_status for anything else thrown.
// std::bad_alloc is caught before std::exception, from which it derives, so it gets its own
// message.
template <typename Body>
int Guarded(qm_result* result, int failure_status, Body body)
{
    try {
        body();
        SetResult(result, QM_OK, "");
        return QM_OK;
    } catch (const qm::Failure& failure) {
        SetResult(result, failure.status(), failure.what());
        return failure.status();
    } catch (const std::bad_alloc&) {
        SetResult(result, failure_status, "out of memory");
        return failure_status;
    } catch (const std::exception& error) {
        SetResult(result, failure_status, error.what());
        return failure_status;
    } catch (...) {
        SetResult(result, failure_status, "unexpected error in the engine");
        return failure_status;
    }
}

}  // namespace

extern "C" {

int qm_abi_version(void) { return QM_ABI_VERSION; }

void qm_image_options_init(qm_image_options* options)
{
    if (!options)
        return;
    *options = qm::DefaultImageOptions();
}

int qm_engine_run(qm_job job, void* user, qm_result* result)
{
    // Stays -1 unless Run returns, so the caller gets -1 for a missing job or any failure and
    // reads why from result.
    int value = -1;
    const int status = Guarded(result, QM_ENGINE_UNAVAILABLE, [&] {
        if (!job)
            throw qm::Failure(QM_BAD_ARGUMENT, "no work given to the engine");
        value = qm::Engine::Instance().Run(job, user);
    });
    return status == QM_OK ? value : -1;
}

int qm_document_open(const char* path, qm_document** document, qm_result* result)
{
    return Guarded(result, QM_CANNOT_OPEN, [&] {
        // Once both pointers are given, *document is set to null before the open, so a failed open
        // leaves the caller holding null; on success the caller owns the document and frees it
        // with qm_document_close.
        if (!path || !document)
            throw qm::Failure(QM_BAD_ARGUMENT, "no document given");
        *document = nullptr;
        *document = qm::OpenDocument(path).release();
    });
}

int qm_document_page_count(const qm_document* document)
{
    // A null document counts as zero pages.
    return document ? static_cast<int>(document->pages.size()) : 0;
}

int qm_document_save_pages(qm_document* document, int first, int count, const char* tiff_path,
                           const qm_image_options* options, qm_result* result)
{
    return Guarded(result, QM_RENDER_FAILED, [&] {
        if (!document || !tiff_path || !options)
            throw qm::Failure(QM_BAD_ARGUMENT, "no document, file name or options given");
        qm::SavePages(*document, first, count, tiff_path, *options);
    });
}

// Null is accepted, as delete of null does nothing; the engine document goes with its unique_ptr.
void qm_document_close(qm_document* document) { delete document; }

int qm_engine_holds_document_fonts(void)
{
    try {
        return qm::Engine::Instance().HoldsDocumentFonts() ? 1 : 0;
    } catch (...) {
        return 1;  // unknown: the caller had better start afresh
    }
}

unsigned long long qm_progress(void) { return qm::ProgressCounter().load(); }

void qm_abandon(void)
{
    qm::RemovePartialOutput();
    qm::Engine::Instance().RemoveTemporaryFolder();
}

}  // extern "C"
