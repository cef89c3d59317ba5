#pragma once
// LibreOffice, started once per process through LibreOfficeKit.
//
// The engine runs in "unipoll" mode: the calling thread runs the engine's main loop, so we see
// when the loop has nothing left to do, and the job runs on a worker thread. After asking for
// deferred work (field updates and the layout they cause) the job waits until the loop is idle;
// without that, a page count read a moment too early is wrong.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include "author_table.h"
#include "document_library.h"

namespace qm {

class Engine {
public:
    static Engine& Instance();

    // Starts the engine and runs job(user); returns job's value. Throws
    // Failure(QM_ENGINE_UNAVAILABLE) when the engine cannot start. Once per process.
    int Run(qm_job job, void* user);

    // Valid inside the job only.
    lok::Office& office() { return *office_; }

    // Loads a document, answering a password request with "no password" so that a protected
    // document fails at once instead of waiting for an answer. Returns null on failure and
    // tells whether a password was asked for.
    lok::Document* Load(const std::string& url, bool* password_asked);

    // Updates every field of the document as printing does (page counts, cross-references),
    // which painting alone does not, and waits for the layout to settle. Links are not updated.
    void UpdateFieldsAsPrinting(lok::Document& document);

    // "Language=..." for loading: the engine otherwise lays out documents that name no paper
    // size on US Letter, while LibreOffice itself uses the system's paper (A4 here).
    static std::string LocaleOptionForSystemPaper();

    // Documents this engine was asked to load so far.
    int DocumentsLoaded() const { return documents_loaded_; }

    // The engine's table of authors (see author_table.h), read through any open document.
    std::vector<AuthorEntry> AuthorTable(lok::Document& document);
    // The table's length as last read.
    size_t KnownAuthors() const { return known_authors_; }
    void SetKnownAuthors(size_t count) { known_authors_ = count; }
    // True while no document has added an author to the table: only the engine's own name and
    // the authors of AlignAuthorTable are in it. A document's authors are coloured as alone
    // only then; once one added its authors, another could find some of its own there already.
    bool AuthorsClean() const { return authors_clean_; }
    void MarkAuthorsAdded() { authors_clean_ = false; }
    // Lengthens the table with authors of no document up to a multiple of the palette's size,
    // so that the next document's authors get the colours a fresh engine gives them. Leaves
    // the table as it is when that fails: the document is then checked and handed back.
    void AlignAuthorTable();

    // True when a loaded document registered fonts it carries (they stay for the process).
    bool HoldsDocumentFonts() const;

    // Removes the engine's temporary folder (also from another thread, before a quick exit).
    void RemoveTemporaryFolder();

private:
    Engine() = default;
    // Lets the engine's loop run until it has nothing left to do but wait. Job thread only.
    void WaitUntilIdle();

    static void OnOfficeEvent(int type, const char* payload, void* self);
    static int OnPoll(void* self, int timeout_us);
    static void OnWake(void* self);

    lok::Office* office_ = nullptr;
    std::string temp_folder_;
    std::string profile_dir_;
    std::string loading_url_;
    bool password_asked_ = false;
    bool started_ = false;
    int documents_loaded_ = 0;
    size_t known_authors_ = 0;
    bool authors_clean_ = true;
    size_t spacer_authors_ = 0;  // authors of no document added so far

    // kRequested by the job, kArmed once the loop has run again, kReached when it then idles.
    enum class Idle { kNone, kRequested, kArmed, kReached };
    std::mutex mutex_;
    std::condition_variable changed_;
    bool loop_running_ = false;
    bool job_done_ = false;
    bool woken_ = false;
    Idle idle_ = Idle::kNone;
    std::thread::id job_thread_;
};

}  // namespace qm
