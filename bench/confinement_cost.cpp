// The cost of the converter's confinement per process: forks ROUNDS children that confine
// themselves as Quillmark.exe does (network namespace, Landlock, the filter on Unix sockets)
// and end, against children that only end. Prints the median time of each and the difference.
//
// Usage: confinement_cost [rounds]   (a document and an output folder are made in TMPDIR)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "confinement.h"

namespace {

double Now()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + ts.tv_nsec / 1e6;
}

double MedianMs(int rounds, const std::function<void()>& inChild)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double start = Now();
        const pid_t child = ::fork();
        if (child == 0) {
            inChild();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        times.push_back(Now() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/confinement-cost-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return 2;
    const std::string document = folder + "/doc.docx";
    if (FILE* f = std::fopen(document.c_str(), "w"))
        std::fclose(f);
    const std::string output = folder + "/doc.tiff";

    const double bare = MedianMs(rounds, [] {});
    const double confined =
        MedianMs(rounds, [&] { ConfineConverter(document, output); });
    std::printf("confinement per process, median of %d: %.2f ms confined, %.2f ms bare, "
                "%.2f ms for the confinement%s%s\n",
                rounds, confined, bare, confined - bare,
                ConfinementNote().empty() ? "" : "; without ", ConfinementNote().c_str());
    ::unlink(document.c_str());
    ::rmdir(folder.c_str());
    return 0;
}
