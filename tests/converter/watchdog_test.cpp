// The watchdog ends a conversion that stopped moving, and one asked to stop, after telling the
// library to clean up; a conversion that keeps moving is left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "exit_status.h"
#include "watchdog.h"

namespace {

std::atomic<unsigned long long> g_progress {0};
std::atomic<bool> g_abandoned {false};

unsigned long long Progress() { return g_progress.load(); }
void Abandon()
{
    g_abandoned = true;
    std::fputs("abandoned\n", stderr);  // seen in the death test's output
}

DocumentLibraryApi FakeLibrary()
{
    DocumentLibraryApi api;
    api.progress = &Progress;
    api.abandon = &Abandon;
    return api;
}

using WatchdogDeathTest = testing::Test;

TEST_F(WatchdogDeathTest, NoProgressForTheTimeoutEndsWithItsStatusAndMessage)
{
    EXPECT_EXIT(
        {
            CatchStopSignals();
            StartWatchdog(FakeLibrary(), {1, false}, 0, "/in/stuck \"doc\".docx", STDERR_FILENO);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(0);
        },
        testing::ExitedWithCode(kExitTimeout),
        "abandoned\n.*gave up on .*stuck .*no progress for 1 seconds "
        "\\(QUILLMARK_TIMEOUT_SECONDS\\)");
}

class StopSignalDeathTest : public testing::TestWithParam<int> {};

// The engine puts its own handlers in place and unblocks the signals when it starts; catching
// them again afterwards, as the job does first, brings every stop signal back to the watchdog.
TEST_P(StopSignalDeathTest, EndsWithItsStatusAfterCleaningUpAlsoAfterTheEngineTookTheSignals)
{
    const int signal_number = GetParam();
    EXPECT_EXIT(
        {
            CatchStopSignals();
            StartWatchdog(FakeLibrary(), {600, false}, 0, "/in/long.docx", STDERR_FILENO);
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                std::signal(s, s == SIGHUP ? SIG_IGN : SIG_DFL);
            CatchStopSignals();
            std::thread([signal_number] { ::kill(::getpid(), signal_number); }).join();
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(0);
        },
        testing::ExitedWithCode(kExitInterrupted),
        "abandoned\n.*stopped while converting .*long.docx.*signal " +
            std::to_string(signal_number));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalDeathTest, testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST_F(WatchdogDeathTest, ProgressDoesNotExtendALimitTheCallerSet)
{
    EXPECT_EXIT(
        {
            CatchStopSignals();
            StartWatchdog(FakeLibrary(), {2, true}, 0, "/in/endless.rtf", STDERR_FILENO);
            for (int i = 0; i < 40; ++i) {  // ten seconds, moving every quarter second
                ++g_progress;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(kExitTimeout),
        "abandoned\n.*gave up on .*endless.rtf.*not converted within 2 seconds "
        "\\(QUILLMARK_TIMEOUT_SECONDS\\)");
}

TEST_F(WatchdogDeathTest, ProgressKeepsTheConversionAlive)
{
    EXPECT_EXIT(
        {
            CatchStopSignals();
            StartWatchdog(FakeLibrary(), {1, false}, 0, "/in/moving.docx", STDERR_FILENO);
            for (int i = 0; i < 16; ++i) {  // four seconds, moving every quarter second
                ++g_progress;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            std::_Exit(g_abandoned ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
