#pragma once
// LibreOffice, started once per process through LibreOfficeKit. The engine's own main loop runs
// on its own thread; our calls come from the caller's thread.
#include <condition_variable>
#include <mutex>
#include <string>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKit.hxx>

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

    // Updates every field of the document as printing does (page counts, cross-references,
    // tables of contents), and waits until the engine has done it. Links are not updated.
    void UpdateFieldsAsPrinting(lok::Document& document);

    // "Language=..." for loading: the engine otherwise lays out documents that name no paper
    // size on US Letter, while LibreOffice itself uses the system's paper (A4 here).
    static std::string LocaleOptionForSystemPaper();

    // Removes the engine's temporary folder (also from another thread, before a quick exit).
    void RemoveTemporaryFolder();

private:
    Engine() = default;
    static void OnOfficeEvent(int type, const char* payload, void* self);
    static void OnDocumentEvent(int type, const char* payload, void* self);

    lok::Office* office_ = nullptr;
    std::string temp_folder_;
    std::string loading_url_;
    bool password_asked_ = false;
    bool started_ = false;

    std::mutex mutex_;
    std::condition_variable command_done_;
    bool fields_updated_ = false;
};

}  // namespace qm
