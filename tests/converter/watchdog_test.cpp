// The watchdog ends a conversion that stopped moving, and one asked to stop, after telling the
// library to clean up; a conversion that keeps moving is left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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
            BlockStopSignals();
            StartWatchdog(FakeLibrary(), 1, "/in/stuck \"doc\".docx", STDERR_FILENO);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(0);
        },
        testing::ExitedWithCode(kExitTimeout),
        "abandoned\n.*gave up on .*stuck .*no progress for 1 seconds \\(QUILLMARK_TIMEOUT_SECONDS\\)");
}

TEST_F(WatchdogDeathTest, StopSignalEndsWithItsStatusAfterCleaningUp)
{
    EXPECT_EXIT(
        {
            BlockStopSignals();
            StartWatchdog(FakeLibrary(), 600, "/in/long.docx", STDERR_FILENO);
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(0);
        },
        testing::ExitedWithCode(kExitInterrupted),
        "abandoned\n.*stopped while converting .*long.docx.*signal 15");
}

TEST_F(WatchdogDeathTest, ProgressKeepsTheConversionAlive)
{
    EXPECT_EXIT(
        {
            BlockStopSignals();
            StartWatchdog(FakeLibrary(), 1, "/in/moving.docx", STDERR_FILENO);
            for (int i = 0; i < 16; ++i) {  // four seconds, moving every quarter second
                ++g_progress;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            std::_Exit(g_abandoned ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
