// The cost of the library's look at a file's content before the engine sees it: per document,
// the median of many runs (the file in the page cache, as a converter finds a document it was
// just given), and once per process the load of the file-type database.
//
// Usage: content_check_bench RUNS FILE...   prints "NAME MEDIAN_MS VERDICT" a line, then totals.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content_check.h"
#include "failure.h"
#include "file_magic.h"

namespace {

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS FILE...\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const auto load_start = std::chrono::steady_clock::now();
    qm::GuessFileType(std::string("x"));
    const double load = Milliseconds(std::chrono::steady_clock::now() - load_start);

    std::vector<double> medians;
    for (int i = 2; i < argc; ++i) {
        std::vector<double> times;
        std::string verdict = "passes";
        for (int r = 0; r < runs; ++r) {
            const auto start = std::chrono::steady_clock::now();
            try {
                qm::CheckContent(argv[i]);
            } catch (const qm::Failure& failure) {
                verdict = std::string("refused: ") + failure.what();
            }
            times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        }
        medians.push_back(Median(times));
        const std::string name = argv[i];
        std::printf("%-40.40s %8.3f ms  %.70s\n", name.substr(name.rfind('/') + 1).c_str(),
                    medians.back(), verdict.c_str());
    }
    std::printf(
        "content check: median %.3f ms, largest %.3f ms per document over %zu; "
        "file-type database loaded in %.3f ms once per process\n",
        Median(medians), *std::max_element(medians.begin(), medians.end()), medians.size(), load);
    return 0;
}
