// An end signal ends the process while it is held in work that never returns to its loop (a
// frame or a load that takes too long): within the grace the loop is given, with exit status 0
// and the sound copies and their folder removed, as a clean exit leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/process.h"
#include "player/TempFile.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Run as a new process by the test: makes a sound copy, reports its folder on the descriptor
// given, watches the end signals and then works without end.
const bool busyChild = [] {
    const char* fd = std::getenv("VX_END_SIGNAL_CHILD");
    if (!fd) return false;
    TempFile copy;
    const char bytes[] = "RIFF";
    if (!copy.Write(bytes, sizeof bytes, u"tone.wav")) std::_Exit(2);
    const std::string folder = TempFile::FolderForTesting();
    platform::process::WatchEndSignals(true);
    if (write(std::atoi(fd), folder.data(), folder.size()) < 0) std::_Exit(3);
    std::atomic<unsigned long> work{0};
    for (;;) work.fetch_add(1, std::memory_order_relaxed);
}();

TEST(EndSignals, EndABusyProcessWithinTheGraceRemovingItsSoundCopies) {
    const fs::path tmp = fs::absolute("end-signal-temp");
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            setenv("TMPDIR", tmp.c_str(), 1);
            unsetenv("XDG_RUNTIME_DIR");
            setenv("VX_END_SIGNAL_CHILD", std::to_string(report[1]).c_str(), 1);
            execl("/proc/self/exe", "end_signal_child", nullptr);
            _exit(4);
        }
        close(report[1]);
        char buffer[4096] = {};
        ASSERT_GT(read(report[0], buffer, sizeof buffer - 1), 0);
        close(report[0]);
        const std::string folder = buffer;
        ASSERT_TRUE(fs::exists(folder)) << folder;
        ASSERT_FALSE(fs::is_empty(folder));

        const auto asked = std::chrono::steady_clock::now();
        kill(child, signal);
        int status = -1;
        bool ended = false;
        // Far more than the grace: a loaded machine may keep the child's threads waiting.
        for (int i = 0; i < 1000 && !(ended = waitpid(child, &status, WNOHANG) == child); ++i)
            std::this_thread::sleep_for(10ms);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "still running " << seconds << " s after the signal";
        }
        std::printf("signal %d: ended %.3f s after it\n", signal, seconds);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_GE(seconds, std::chrono::duration<double>(platform::process::EndGrace).count() * 0.9)
            << "the loop is given its grace first";
        EXPECT_FALSE(fs::exists(folder));
    }
    fs::remove_all(tmp);
}

}  // namespace
