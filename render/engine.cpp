#include "engine.h"

#include <LibreOfficeKit/LibreOfficeKitInit.h>

#include <dirent.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "engine_profile.h"
#include "failure.h"
#include "file_url.h"
#include "font_config.h"
#include "office_locator.h"
#include "progress.h"
#include "temp_folder.h"

namespace qm {

namespace {

// The engine's temporary folder, readable by a watchdog thread without locks.
char gTempFolder[4096];
std::atomic<bool> gHasTempFolder {false};

}  // namespace

Engine& Engine::Instance()
{
    static Engine engine;
    return engine;
}

void Engine::RemoveTemporaryFolder()
{
    if (gHasTempFolder.exchange(false))
        RemoveTree(gTempFolder);
}

bool Engine::HoldsDocumentFonts() const
{
    // The engine unpacks a document's own fonts here and registers them until it ends.
    const std::string folder = profile_dir_ + "/user/temp/embeddedfonts/fromdocs";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool any = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

int Engine::Run(qm_job job, void* user)
{
    if (started_)
        throw Failure(QM_ENGINE_UNAVAILABLE, "the engine can be started only once per process");
    started_ = true;

    const OfficeLocation office =
        LocateOffice(std::getenv("QUILLMARK_OFFICE_DIR"), StandardOfficeDirs());
    if (office.program_dir.empty())
        throw Failure(QM_ENGINE_UNAVAILABLE, office.error);

    // The engine leaves temporary folders behind on a quick exit: give it one of ours.
    temp_folder_ = MakePrivateTempFolder("quillmark-engine-");
    if (temp_folder_.size() < sizeof gTempFolder) {
        std::memcpy(gTempFolder, temp_folder_.c_str(), temp_folder_.size() + 1);
        gHasTempFolder.store(true);
    }
    try {
        const ProfileChoice profile =
            ChooseProfile(CacheRoot(), temp_folder_, InstalledOfficeVersion(office.program_dir));
        profile_dir_ = profile.dir;
        // Fonts an earlier process took from its documents are not this process's.
        RemoveTree(profile_dir_ + "/user/temp/embeddedfonts");
        ::setenv("TMPDIR", temp_folder_.c_str(), 1);
        ::setenv("SAL_LOK_OPTIONS", "unipoll", 1);
        UseEngineFontConfig(temp_folder_);

        LibreOfficeKit* kit =
            lok_init_2(office.program_dir.c_str(), FileUrlFromPath(profile.dir).c_str());
        if (!kit || kit->pClass->nSize == 0)
            throw Failure(QM_ENGINE_UNAVAILABLE,
                          "LibreOffice in \"" + office.program_dir + "\" did not start");
        office_ = new lok::Office(kit);  // never destroyed: the process ends instead
        BumpProgress();
        office_->setOptionalFeatures(LOK_FEATURE_DOCUMENT_PASSWORD |
                                     LOK_FEATURE_DOCUMENT_PASSWORD_TO_MODIFY |
                                     LOK_FEATURE_NO_TILED_ANNOTATIONS);
        office_->registerCallback(&Engine::OnOfficeEvent, this);
    } catch (...) {
        RemoveTemporaryFolder();
        throw;
    }

    // This thread becomes the engine's main loop; the job runs on a worker thread and its calls
    // into the engine interleave with the loop under the engine's own lock.
    int result = -1;
    std::thread worker([&] {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return loop_running_; });
        }
        result = job(user);
        std::lock_guard<std::mutex> lock(mutex_);
        job_done_ = true;
        changed_.notify_all();
    });
    job_thread_ = worker.get_id();
    office_->runLoop(&Engine::OnPoll, &Engine::OnWake, this);
    worker.join();
    RemoveTemporaryFolder();
    return result;
}

int Engine::OnPoll(void* self, int timeout_us)
{
    auto* engine = static_cast<Engine*>(self);
    if (std::this_thread::get_id() == engine->job_thread_)
        return 0;
    std::unique_lock<std::mutex> lock(engine->mutex_);
    if (!engine->loop_running_) {
        engine->loop_running_ = true;
        engine->changed_.notify_all();
    }
    if (engine->job_done_)
        return -1;  // ends the loop
    if (timeout_us == 0)
        return 0;  // the engine has work of its own
    // The engine would sleep now: it has nothing to do but wait for timers.
    if (engine->idle_ == Idle::kArmed) {
        engine->idle_ = Idle::kReached;
        engine->changed_.notify_all();
    }
    const auto limit =
        std::chrono::microseconds(timeout_us < 0 ? 100000 : std::min(timeout_us, 100000));
    engine->changed_.wait_for(lock, limit, [engine] {
        return engine->woken_ || engine->job_done_ || engine->idle_ == Idle::kRequested;
    });
    engine->woken_ = false;
    if (engine->idle_ == Idle::kRequested)
        engine->idle_ = Idle::kArmed;  // idle only after one more pass through the loop
    return engine->job_done_ ? -1 : 0;
}

void Engine::OnWake(void* self)
{
    auto* engine = static_cast<Engine*>(self);
    std::lock_guard<std::mutex> lock(engine->mutex_);
    engine->woken_ = true;
    engine->changed_.notify_all();
}

void Engine::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_ = Idle::kRequested;
    changed_.notify_all();
    changed_.wait(lock, [this] { return idle_ == Idle::kReached; });
    idle_ = Idle::kNone;
}

std::string Engine::LocaleOptionForSystemPaper()
{
    // The order LibreOffice itself asks: PAPERSIZE, /etc/papersize, the locale's paper.
    std::string paper;
    if (const char* env = std::getenv("PAPERSIZE"))
        paper = env;
    if (paper.empty()) {
        std::ifstream in("/etc/papersize");
        std::string line;
        while (paper.empty() && std::getline(in, line))
            if (!line.empty() && line[0] != '#')
                paper = line;
    }
    for (char& c : paper)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    paper.erase(paper.find_last_not_of(" \t\r") + 1);
    bool letter = paper == "letter" || paper == "legal" || paper == "executive" ||
                  paper == "tabloid" || paper == "ledger";
    if (paper.empty()) {
        if (locale_t locale = ::newlocale(LC_PAPER_MASK, "", nullptr)) {
            // Letter is 216 mm wide; A4 210 mm.
            letter = reinterpret_cast<intptr_t>(::nl_langinfo_l(_NL_PAPER_WIDTH, locale)) == 216;
            ::freelocale(locale);
        }
    }
    return letter ? "Language=en-US" : "Language=en-GB";
}

void Engine::UpdateFieldsAsPrinting(lok::Document& document)
{
    // The command and the layout it causes run in the engine's loop.
    document.postUnoCommand(".uno:UpdateFields", nullptr, false);
    WaitUntilIdle();
}

void Engine::OnOfficeEvent(int type, const char*, void* self)
{
    auto* engine = static_cast<Engine*>(self);
    switch (type) {
    case LOK_CALLBACK_DOCUMENT_PASSWORD:
        engine->password_asked_ = true;
        [[fallthrough]];
    case LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY:
        // No password: a document that needs one to open fails; one that needs it only to
        // edit opens read-only. The payload is not always the loaded URL, so answer with ours.
        engine->office_->setDocumentPassword(engine->loading_url_.c_str(), nullptr);
        break;
    case LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE:
        BumpProgress();  // a long load still moves
        break;
    default:
        break;
    }
}

std::vector<AuthorEntry> Engine::AuthorTable(lok::Document& document)
{
    char* values = document.getCommandValues(".uno:TrackedChangeAuthors");
    std::vector<AuthorEntry> table = ParseAuthorTable(values ? values : "");
    std::free(values);
    return table;
}

void Engine::AlignAuthorTable()
{
    const size_t missing = (kAuthorColours - known_authors_ % kAuthorColours) % kAuthorColours;
    if (missing == 0)
        return;
    // A document of our own whose tracked changes have only authors no document has.
    const std::string path = temp_folder_ + "/authors.rtf";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << SpacerAuthorsRtf("Quillmark spacer", spacer_authors_ + 1, missing);
        if (!out.flush())
            return;
    }
    spacer_authors_ += missing;
    loading_url_ = FileUrlFromPath(path);
    std::unique_ptr<lok::Document> spacer(
        office_->documentLoad(loading_url_.c_str(), "Batch=true,EnableMacrosExecution=false"));
    if (spacer)
        known_authors_ = AuthorTable(*spacer).size();
    spacer.reset();
    ::unlink(path.c_str());
}

lok::Document* Engine::Load(const std::string& url, bool* password_asked)
{
    loading_url_ = url;
    password_asked_ = false;
    ++documents_loaded_;
    const std::string options = "Batch=true,EnableMacrosExecution=false,MacroSecurityLevel=3," +
                                LocaleOptionForSystemPaper();
    lok::Document* document = office_->documentLoad(url.c_str(), options.c_str());
    *password_asked = password_asked_;
    return document;
}

}  // namespace qm
