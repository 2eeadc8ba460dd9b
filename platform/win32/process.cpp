/*
 * Gives the program Windows-style process calls on top of POSIX: splitting and joining command
 * lines, starting a child, waiting for it, reading its exit code, and ending this process on a
 * signal. CreateProcessW splits its line, spawns the child and hands a shared record to both a
 * detached reaper thread and the handle table. The reaper fills in the record, and the wait and
 * exit-code calls look it up by handle and read it under its own mutex. Ending on a signal is
 * separate: the handler only sets a flag and posts a semaphore, and a watcher thread does the
 * rest.
 */
#include "platform/win32/process.h"

#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/files.h"

extern char** environ;

namespace {

// One started process: a reaper thread waits for it so that it never lingers as a zombie,
// and the handles read its state.
struct Child {
    // Set before the reaper starts and not changed afterwards, so the reaper reads it without the
    // mutex.
    pid_t pid = 0;
    // Guards done and status; status means something only once done is true.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int status = 0;
};

// Guards the handle table and the counter. It is not recursive, so nothing that holds it may call
// CloseHandle, ChildOf or NewHandle.
std::mutex handleMutex;
std::map<HANDLE, std::shared_ptr<Child>> handles;  // process and thread handles alike
std::uintptr_t nextHandle = 0x5000;

// The shared pointer is copied out and the table unlocked before the caller uses the child, so a
// long wait does not block other handle calls, and closing the handle meanwhile does not destroy
// the record.
std::shared_ptr<Child> ChildOf(HANDLE h) {
    std::lock_guard lock(handleMutex);
    auto it = handles.find(h);
    return it == handles.end() ? nullptr : it->second;
}

HANDLE NewHandle(const std::shared_ptr<Child>& child) {
    std::lock_guard lock(handleMutex);
    HANDLE h = reinterpret_cast<HANDLE>(nextHandle);
    // Numbers are not reused after a close, so a stale handle does not come to name a later child.
    // The first child gets 0x5000 and 0x5004.
    nextHandle += 4;
    handles.emplace(h, child);
    return h;
}

}  // namespace

namespace platform::process {

std::vector<WString> SplitCommandLine(WStringView line) {
    std::vector<WString> args;
    std::size_t i = 0, n = line.size();
    // The program name: up to the closing quote, or up to the first blank; no escapes.
    WString first;
    if (i < n && line[i] == u'"') {
        ++i;
        while (i < n && line[i] != u'"') first.push_back(line[i++]);
        // Text right behind the closing quote starts the next argument: "a"b gives a and b.
        if (i < n) ++i;
    } else {
        while (i < n && line[i] != u' ' && line[i] != u'\t') first.push_back(line[i++]);
    }
    // Only an empty line gives no arguments. A line that starts with a blank gives an empty
    // program name first.
    if (!line.empty()) args.push_back(first);
    for (;;) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= n) break;
        // Pushed even when it stays empty, so a bare pair of quotes yields an empty argument.
        WString arg;
        bool quoted = false;
        while (i < n && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
            if (line[i] == u'\\') {
                std::size_t slashes = 0;
                while (i < n && line[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote. Four give
                // two backslashes, and the quote is left for the next round, where it opens or
                // closes a group.
                if (i < n && line[i] == u'"') {
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2) {
                        arg.push_back(u'"');
                        ++i;
                    }
                } else {
                    arg.append(slashes, u'\\');
                }
            } else if (line[i] == u'"') {
                // "" inside quotes is one literal quote.
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    arg.push_back(u'"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.push_back(line[i++]);
            }
        }
        args.push_back(arg);
    }
    return args;
}

namespace {
std::mutex lineMutex;
WString commandLine;
bool commandLineSet = false;
}  // namespace

WString JoinCommandLine(const std::vector<WString>& args) {
    WString line;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const WString& a = args[k];
        if (k) line.push_back(u' ');
        if (k == 0) {
            // The program name takes no escapes: it is quoted whole when it holds a blank.
            bool quote = a.find_first_of(u" \t") != WString::npos || a.empty();
            line += quote ? u"\"" + a + u"\"" : a;
            continue;
        }
        // Backslashes need no care here: with no quote in the argument and none added around it,
        // the split takes them literally.
        if (!a.empty() && a.find_first_of(u" \t\"") == WString::npos) {
            line += a;
            continue;
        }
        line.push_back(u'"');
        std::size_t slashes = 0;
        for (char16_t c : a) {
            // Backslashes are held back until the next character shows whether they stand before a
            // quote. One backslash and a quote become three backslashes and a quote.
            if (c == u'\\') {
                ++slashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped.
            line.append(c == u'"' ? slashes * 2 + 1 : slashes, u'\\');
            slashes = 0;
            line.push_back(c);
        }
        // Trailing backslashes now stand before the closing quote, so they are doubled; otherwise
        // an odd count would turn that quote into a literal one.
        line.append(slashes * 2, u'\\');
        line.push_back(u'"');
    }
    return line;
}

void SetCommandLine(int argc, const char* const* argv) {
    std::vector<WString> args;
    for (int i = 0; i < argc; ++i) args.push_back(Utf8ToUtf16(argv[i] ? argv[i] : ""));
    std::lock_guard lock(lineMutex);
    commandLine = JoinCommandLine(args);
    commandLineSet = true;
}

}  // namespace platform::process

LPWSTR GetCommandLineW() {
    using namespace platform::process;
    std::lock_guard lock(lineMutex);
    if (!commandLineSet) {
        // The system ends each argument with a zero byte, so two zeros in a row mark an empty
        // argument.
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<WString> args;
        std::size_t start = 0;
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (raw[i] == '\0') {
                args.push_back(platform::Utf8ToUtf16(raw.substr(start, i - start)));
                start = i + 1;
            }
        commandLine = JoinCommandLine(args);
        commandLineSet = true;
    }
    // Points into the shared string, so a later SetCommandLine can invalidate it.
    return commandLine.data();
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, SECURITY_ATTRIBUTES*,
                    SECURITY_ATTRIBUTES*, BOOL, DWORD, LPVOID, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
    if ((!applicationName && !commandLine) || currentDirectory) {
        // Running a program in another folder is not offered.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<WString> args = platform::process::SplitCommandLine(platform::WideOf(commandLine));
    WString program = applicationName ? platform::WideOf(applicationName)
                      : args.empty()  ? WString()
                                      : args.front();
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // With only an application name, the program itself becomes argv[0].
    if (args.empty()) args.push_back(program);

    // Any separator or colon makes the name a Windows path; TranslatePath sets the error itself
    // when it fails.
    bool search = program.find_first_of(u"\\/:") == WString::npos;
    std::string path;
    if (search)
        path = platform::Utf16ToUtf8(program);
    else if (!platform::files::TranslatePath(program, &path))
        return FALSE;

    // All strings are in place before their pointers are taken, since growing the vector would
    // move them.
    std::vector<std::string> utf8;
    for (const WString& a : args) utf8.push_back(platform::Utf16ToUtf8(a));
    std::vector<char*> argv;
    for (std::string& a : utf8) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // The spawn calls return the error number instead of setting errno.
    int error = search ? posix_spawnp(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ)
                       : posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        SetLastError(error == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto child = std::make_shared<Child>();
    child->pid = pid;
    // The thread shares ownership of the record, so it can still store the result after both
    // handles are closed.
    std::thread([child] {
        int status = 0;
        while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(child->mutex);
        child->status = status;
        child->done = true;
        child->ended.notify_all();
    }).detach();
    // Both handles name the same child, and each must be closed on its own.
    HANDLE process = NewHandle(child), thread = NewHandle(child);
    if (info) {
        *info = PROCESS_INFORMATION{process, thread, DWORD(pid), DWORD(pid)};
    } else {
        CloseHandle(process);
        CloseHandle(thread);
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto child = ChildOf(handle);
    if (!child) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock lock(child->mutex);
    if (milliseconds == INFINITE) {
        child->ended.wait(lock, [&] { return child->done; });
        return WAIT_OBJECT_0;
    }
    // Zero milliseconds just polls the state. An ended child stays ended, so repeated waits
    // succeed at once.
    return child->ended.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [&] { return child->done; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    auto child = ChildOf(process);
    if (!child || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(child->mutex);
    // An exit status is at most 255, so it cannot be mistaken for STILL_ACTIVE (259). A child
    // killed by signal 9 reports 137.
    if (!child->done)
        *exitCode = STILL_ACTIVE;
    else if (WIFEXITED(child->status))
        *exitCode = DWORD(WEXITSTATUS(child->status));
    else
        *exitCode = DWORD(128 + WTERMSIG(child->status));
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    std::lock_guard lock(handleMutex);
    // Forgets the handle only; the child keeps running.
    if (!handles.erase(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

namespace platform::process {
namespace {
// Lock-free, so the handler may set it.
std::atomic<bool> endSignalled{false};
// A lock inside a signal handler could deadlock with the very thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);
// Posted by the handler (sem_post may be called there) for the thread that ends the process,
// once that thread waits on it.
sem_t endPosted;
std::atomic<bool> endWatcherReady{false};

void OnEndSignal(int) {
    // sem_post may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    // The exchange lets only the first signal post; later ones find the flag already set.
    if (!endSignalled.exchange(true, std::memory_order_relaxed) &&
        endWatcherReady.load(std::memory_order_acquire))
        sem_post(&endPosted);
    errno = saved;
}

// Waits for the first end signal, gives the program's loop EndGrace to end the process as
// input ends it, then ends it here: output flushed, the quick-exit handlers run (they remove
// the sound copies and the process's temporary folder, as the exit handlers do) and the
// status is 0. A frame or a load that takes longer than the grace cannot hold the process.
void EndAfterGrace() {
    while (sem_wait(&endPosted) != 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(EndGrace);
    // Done by hand because quick_exit does not promise to flush C streams.
    std::fflush(nullptr);
    std::quick_exit(0);
}

void StartEndWatcher() {
    // The static initialiser runs once, however often watching is switched on. The ready flag is
    // stored after sem_init, so the handler cannot post to an uninitialised semaphore.
    static const bool started = [] {
        if (sem_init(&endPosted, 0, 0) != 0) return false;
        std::thread(EndAfterGrace).detach();
        endWatcherReady.store(true, std::memory_order_release);
        return true;
    }();
    (void)started;
}
}  // namespace

void WatchEndSignals(bool watch) {
    // Comes before the handler is installed, so that the first signal finds the semaphore ready.
    if (watch) StartEndWatcher();
    struct sigaction action {};
    action.sa_handler = watch ? OnEndSignal : SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Lets restartable system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// Stays true once set; switching the watch off does not clear it.
bool EndSignalled() { return endSignalled.load(std::memory_order_relaxed); }

}  // namespace platform::process
