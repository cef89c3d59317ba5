// A stand-in for the conversion worker in the pool's and the run's tests. It says "ready", then
// for each job does what the input document asks, one instruction per line:
//   sleep <ms>            pause, telling the driver it moves on
//   hold <file>           wait until <file> exists, then remove it (the test's release)
//   fail <status> <text>  answer with that status and message
//   crash                 end by the signal SIGABRT in the middle of the job
//   hang                  stop answering (no progress, no result)
//   grow <MB>             take that much memory, then hang
//   retire                ask to be replaced after this document
//   first                 hand the document back (status 12) unless it is this worker's first
//   partial               leave a file as the library names its unfinished output, then hang
//   nooutput              answer "converted" without writing the output
// Otherwise it writes the output file: its input (as the user named it) and output paths, each
// followed by a NUL.
// QM_FAKE_LOG: each job's input (as the user named it) and a NUL are appended when it starts.
// QM_FAKE_READ_LOG: the path each job's document was read from, and a NUL.
// QM_FAKE_JOBS: each job's page choices are appended when it starts, one line:
//   "<color> <x dpi> <y dpi> <fax> <bw>", an empty choice as "-".
// QM_FAKE_STARTS: one line is appended at each start of a worker, with the folders it may read.
// QM_FAKE_EVENTS: "start" is appended when a worker starts, "end" just before it ends.
// QM_FAKE_END_MS: how long a worker takes to end once its input has ended.
#include "worker_protocol.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void Send(const std::string& line) { std::cout << line << std::flush; }

[[noreturn]] void Hang()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

int gJobs = 0;  // documents this worker was given

worker_protocol::Result Run(const worker_protocol::Job& job)
{
    ++gJobs;
    worker_protocol::Result result;
    const std::string& shown = job.shown.empty() ? job.input : job.shown;
    if (const char* log = std::getenv("QM_FAKE_LOG"))
        std::ofstream(log, std::ios::app | std::ios::binary) << shown << '\0';
    if (const char* log = std::getenv("QM_FAKE_READ_LOG"))
        std::ofstream(log, std::ios::app | std::ios::binary) << job.input << '\0';
    if (const char* jobs = std::getenv("QM_FAKE_JOBS")) {
        const PageOptions& page = job.page;
        std::ofstream(jobs, std::ios::app) << (page.color ? ColorModeName(*page.color) : "-") << ' '
                                           << (page.resolution ? page.resolution->x_dpi : 0) << ' '
                                           << (page.resolution ? page.resolution->y_dpi : 0) << ' '
                                           << (page.fax ? FaxCodingName(*page.fax) : "-") << ' '
                                           << (page.bw ? BwMethodName(*page.bw) : "-") << '\n';
    }
    std::ifstream script(job.input);
    if (!script) {
        result.exit_status = 5;
        result.message = "cannot open the document \"" + shown + "\": the file does not exist";
        return result;
    }
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "sleep") {
            int ms = 0;
            words >> ms;
            for (int slept = 0; slept < ms; slept += 50) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                Send(worker_protocol::Line({"progress"}));
            }
        } else if (verb == "hold") {
            std::string release;
            std::getline(words >> std::ws, release);
            while (::unlink(release.c_str()) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (verb == "fail") {
            words >> result.exit_status;
            std::getline(words >> std::ws, result.message);
            return result;
        } else if (verb == "crash") {
            std::signal(SIGABRT, SIG_DFL);
            std::abort();
        } else if (verb == "hang") {
            Hang();
        } else if (verb == "grow") {
            long megabytes = 0;
            words >> megabytes;
            const size_t bytes = static_cast<size_t>(megabytes) << 20;
            auto* block = static_cast<volatile char*>(std::malloc(bytes));
            for (size_t i = 0; block && i < bytes; i += 4096)
                block[i] = 1;  // touched page by page, so it is really taken
            Hang();
        } else if (verb == "first") {
            if (gJobs > 1) {
                result.exit_status = 12;
                result.retire = true;
                result.message = "wants a fresh worker";
                return result;
            }
        } else if (verb == "retire") {
            result.retire = true;
        } else if (verb == "partial") {
            const size_t slash = job.output.rfind('/');
            const std::string folder = job.output.substr(0, slash);
            std::ofstream(folder + "/." + job.output.substr(slash + 1) + ".x1Y2z3.part") << "half";
            Hang();
        } else if (verb == "nooutput") {
            return result;
        }
    }
    std::ofstream out(job.output, std::ios::binary);
    out << shown << '\0' << job.output << '\0';
    if (!out) {
        result.exit_status = 7;
        result.message = "cannot write the output \"" + job.output + "\"";
    }
    return result;
}

}  // namespace

int main()
{
    if (const char* starts = std::getenv("QM_FAKE_STARTS"))
        std::ofstream(starts, std::ios::app)
            << "start "
            << (std::getenv("QUILLMARK_WORKER_READ") ? std::getenv("QUILLMARK_WORKER_READ") : "")
            << '\n';
    const char* events = std::getenv("QM_FAKE_EVENTS");
    if (events)
        std::ofstream(events, std::ios::app) << "start\n";
    Send(worker_protocol::Line({"ready"}));
    std::string line;
    while (std::getline(std::cin, line)) {
        worker_protocol::Result result;
        if (const auto job = worker_protocol::ParseJob(worker_protocol::Fields(line)))
            result = Run(*job);
        else
            result = {1, 0, 0, false, "a line the fake does not understand"};
        Send(worker_protocol::ResultLine(result));
    }
    if (const char* end = std::getenv("QM_FAKE_END_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(end)));
    if (events)
        std::ofstream(events, std::ios::app) << "end\n";
    return 0;
}
