// A stand-in for the converter in the run's tests. It takes the converter's two arguments and
// does what the input document asks, one instruction per line:
//   sleep <ms>            pause
//   hold <file>           wait until <file> exists, then remove it (the test's release)
//   noise <bytes>         write that many bytes to the error stream first
//   fail <status> <text>  write <text> as one line to the error stream and end with <status>
//   crash                 end by the signal SIGABRT
//   nooutput              end with status 0 without writing the output
// Otherwise it writes the output file: its two arguments, each followed by a NUL byte.
// With QM_FAKE_LOG set it appends its first argument and a NUL to that file when it starts.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cout << "Usage: QUILLMARK.exe <msg_file> <output_file>\n";
        return 0;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    if (const char* log = std::getenv("QM_FAKE_LOG")) {
        std::ofstream(log, std::ios::app | std::ios::binary) << input << '\0';
    }
    // The real converter cannot work without its library beside it.
    if (!Exists(FolderOf(argv[0]) + "/DocumentLibrary.dll")) {
        std::cerr << "fake: DocumentLibrary.dll is not beside the converter\n";
        return 3;
    }
    std::ifstream script(input);
    if (!script) {
        std::cerr << "fake: " << input << ": cannot open\n";
        return 2;
    }
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "sleep") {
            int ms = 0;
            words >> ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else if (verb == "hold") {
            std::string release;
            std::getline(words >> std::ws, release);
            while (::unlink(release.c_str()) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (verb == "noise") {
            long bytes = 0;
            words >> bytes;
            const std::string chunk(1024, 'n');
            for (long k = 0; k < bytes; k += 1024)
                std::cerr << chunk.substr(0, static_cast<size_t>(std::min(1024L, bytes - k)));
            std::cerr << '\n';
        } else if (verb == "fail") {
            int status = 1;
            words >> status;
            std::string text;
            std::getline(words >> std::ws, text);
            std::cerr << text << '\n';
            return status;
        } else if (verb == "crash") {
            std::signal(SIGABRT, SIG_DFL);
            std::abort();
        } else if (verb == "nooutput") {
            return 0;
        }
    }
    std::ofstream out(output, std::ios::binary);
    out << input << '\0' << output << '\0';
    return out ? 0 : 4;
}
