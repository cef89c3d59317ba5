// A stand-in for QuillmarkWorker.exe that speaks its protocol and does what each input
// document says, on its first line:
//   hang                  never answers (the pool's time limit must end it)
//   fail <status> <text>  answers with that status and message
//   stopped-once <file>   the first time (while <file> does not exist): creates <file>, answers
//                         "stopped" as a worker ended by a signal would, and ends
//   pages <n>             writes the output and answers with n pages
//   busy <ms>             says it moves on every 100 ms for that long, then converts
// Anything else is converted as one page. With FAKE_WORKER_START_FAILS=<status> it says it
// could not start instead of "ready", as a worker without LibreOffice does.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "worker_protocol.h"

namespace {

void Send(const std::string& line) { std::cout << line << std::flush; }

void Answer(int status, int pages, const std::string& message)
{
    worker_protocol::Result result;
    result.exit_status = status;
    result.pages = pages;
    result.message = message;
    Send(worker_protocol::ResultLine(result));
}

}  // namespace

int main()
{
    if (const char* status = std::getenv("FAKE_WORKER_START_FAILS")) {
        Send(worker_protocol::Line({"failed", status, "LibreOffice is not available: fake"}));
        return std::atoi(status);
    }
    Send(worker_protocol::Line({"ready"}));
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto job = worker_protocol::ParseJob(worker_protocol::Fields(line));
        if (!job) {
            Answer(1, 0, "not a job");
            continue;
        }
        std::ifstream input(job->input);
        std::string first;
        std::getline(input, first);
        std::istringstream words(first);
        std::string verb;
        words >> verb;
        if (verb == "hang") {
            for (;;)
                ::pause();
        } else if (verb == "fail") {
            int status = 0;
            std::string text;
            words >> status;
            std::getline(words >> std::ws, text);
            Answer(status, 0, text);
        } else if (verb == "stopped-once") {
            std::string marker;
            std::getline(words >> std::ws, marker);
            if (::access(marker.c_str(), F_OK) != 0) {
                std::ofstream(marker) << "stopped once\n";
                Answer(10, 0, "stopped while converting \"" + job->input + "\" (signal 15)");
                return 10;
            }
            std::ofstream(job->output) << "converted\n";
            Answer(0, 1, "");
        } else {
            if (verb == "busy") {
                int ms = 0;
                words >> ms;
                for (int waited = 0; waited < ms; waited += 100) {
                    Send(worker_protocol::Line({"progress"}));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            int pages = 1;
            if (verb == "pages")
                words >> pages;
            const PageOptions& page = job->page;
            std::ofstream(job->output)
                << "converted " << (page.color ? ColorModeName(*page.color) : "") << ' '
                << (page.resolution ? page.resolution->x_dpi : 0) << 'x'
                << (page.resolution ? page.resolution->y_dpi : 0) << '\n';
            Answer(0, pages, "");
        }
    }
    return 0;
}
