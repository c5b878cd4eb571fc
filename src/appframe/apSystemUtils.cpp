/*
 * Gives the rest of the program process-wide services guarded by one mutex: the program folder, a
 * shared stopwatch, and two hooks through which the window layer supplies event processing and the
 * Escape key state. TMessageProcessingTimer::waitUntil and executeProgram build on these hooks, so
 * their waits keep windows responsive once the hooks are installed. executeProgram starts a child
 * with posix_spawn and runs a script through the interpreter on its first line. It then either
 * polls the child until it ends or hands it to a detached thread that reaps it. createSystemUtils
 * comes before any use of the shared timer, and freeSystemUtils comes after the last one.
 */
#include "appframe/apSystemUtils.h"

#include "appframe/laLanguageManagement.h"

#include <cerrno>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The child receives this process's environment unchanged through posix_spawn.
extern char** environ;

namespace qv {

namespace fs = std::filesystem;

namespace {

// Guards the four globals below; every function that touches them holds it only while reading or
// writing them.
std::mutex gLock;
fs::path gProgramFolder;
std::unique_ptr<TMessageProcessingTimer> gSharedTimer;
std::function<void()> gProcessEvents;
std::function<bool()> gEscapeDown;

// Resolves the running binary through the Linux /proc link and falls back to the working folder
// when that fails; both branches give a folder ending in a slash.
fs::path executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string() + "/";
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return fs::path(folder);
}

// The interpreter line of a script ("#!/bin/sh" or "#!/usr/bin/env python3"),
// split into the program and its optional single argument.
std::vector<std::string> interpreterOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[2] = {0, 0};
    // Only files that begin with the two bytes "#!" are scripts; any other file, or one that
    // cannot be read, gives an empty list and is started directly.
    if (!in.read(head, 2) || head[0] != '#' || head[1] != '!') return {};
    std::string line;
    std::getline(in, line);
    // An interpreter line longer than 4096 characters is not used at all.
    if (line.size() > 4096) return {};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    size_t pos = line.find_first_not_of(" \t");
    if (pos == std::string::npos) return {};
    size_t end = line.find_first_of(" \t", pos);
    // The first blank-separated word is the interpreter; everything after it, trailing blanks
    // trimmed, becomes one argument, so "#!/bin/sh -e -x" yields "/bin/sh" and "-e -x".
    words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end != std::string::npos) {
        size_t argStart = line.find_first_not_of(" \t", end);
        if (argStart != std::string::npos) {
            size_t argEnd = line.find_last_not_of(" \t");
            words.push_back(line.substr(argStart, argEnd - argStart + 1));
        }
    }
    return words;
}

// Maps a posix_spawn error number to a user text; ENOENT chooses between two texts by
// folderMissing, and unlisted errors share one generic text.
std::string startErrorText(int error, bool folderMissing) {
    switch (error) {
    case ENOMEM:
        return getText("STRING_CONST.0016");
    case ENOENT:
        return getText(folderMissing ? "STRING_CONST.01A2" : "STRING_CONST.01A1");
    case ENOTDIR:
        return getText("STRING_CONST.01A2");
    case ENOEXEC:
    case EACCES:
        return getText("STRING_CONST.01A0");
    default:
        return getText("STRING_CONST.01A6");
    }
}

// Collects the exit state of a program nobody waits for any more.
void reapLater(pid_t pid) {
    // waitpid blocks in a detached thread and is retried when a signal interrupts it, so the ended
    // child does not remain a zombie while nobody else waits for it.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

fs::path programFolder() {
    {
        std::lock_guard guard(gLock);
        // After createSystemUtils the cached folder is returned; before it or after
        // freeSystemUtils the folder is resolved anew on every call, outside the lock.
        if (!gProgramFolder.empty()) return gProgramFolder;
    }
    return executableFolder();
}

void createSystemUtils() {
    std::lock_guard guard(gLock);
    gProgramFolder = executableFolder();
    // From here on sharedMessageProcessingTimer returns this timer.
    gSharedTimer = std::make_unique<TMessageProcessingTimer>();
}

void freeSystemUtils() {
    std::lock_guard guard(gLock);
    // Pointers obtained from sharedMessageProcessingTimer must not be used after this reset.
    gSharedTimer.reset();
    gProgramFolder.clear();
}

TMessageProcessingTimer* sharedMessageProcessingTimer() {
    std::lock_guard guard(gLock);
    return gSharedTimer.get();
}

void setProcessPendingEventsHook(std::function<void()> hook) {
    std::lock_guard guard(gLock);
    gProcessEvents = std::move(hook);
}

void setEscapeKeyStateHook(std::function<bool()> hook) {
    std::lock_guard guard(gLock);
    gEscapeDown = std::move(hook);
}

void processPendingEvents() {
    std::function<void()> hook;
    {
        std::lock_guard guard(gLock);
        // The hook is copied under the lock and called outside it, so a hook that processes events
        // may install hooks or call back here without blocking on the non-recursive mutex.
        hook = gProcessEvents;
    }
    if (hook) hook();
}

bool isEscapeKeyDown() {
    std::function<bool()> hook;
    {
        std::lock_guard guard(gLock);
        hook = gEscapeDown;
    }
    // Without an installed hook Escape reads as not pressed.
    return hook && hook();
}

void TMessageProcessingTimer::start() {
    // Starting again restarts from zero and discards any value kept by stop.
    FStarted = TClock::now();
    FElapsedWhenStopped = 0;
    FRunning = true;
}

void TMessageProcessingTimer::stop() {
    if (!FRunning) return;
    // Freezes the elapsed time, so getMs keeps returning it until the next start.
    FElapsedWhenStopped = getMs();
    FRunning = false;
}

int64_t TMessageProcessingTimer::getMs() const {
    if (!FRunning) return FElapsedWhenStopped;
    // Milliseconds since start on the steady clock, unaffected by changes of the wall clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - FStarted).count();
}

void TMessageProcessingTimer::waitUntil(uint32_t targetMs, bool stopOnEscape,
                                        int32_t messageProcessInterval) {
    // Events are processed once even when the target has already passed.
    processPendingEvents();
    const int64_t target = targetMs;
    if (getMs() >= target) return;
    int64_t lastProcessing = getMs();
    // A stopped timer ends the wait at once, since isRunning is checked before each step.
    while (isRunning() && getMs() < target && !(stopOnEscape && isEscapeKeyDown())) {
        const int64_t now = getMs();
        if (now - lastProcessing >= messageProcessInterval) {
            processPendingEvents();
            lastProcessing = getMs();
        }
        // Sleep in 5 ms steps, but spin through the last stretch so the wait
        // ends close to the target.
        const int64_t rest = target - getMs() - 5;
        // Sleeps only while both the remaining time minus 5 and the interval exceed 5 ms; with
        // target 1000 and now 990, rest is 5, so the loop spins through the last 10 ms, and an
        // interval of 5 or less never sleeps.
        if (std::min<int64_t>(rest, messageProcessInterval) > 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Each check returns a text before anything is started: an empty path or one that cannot be made
// absolute, a folder that is not a directory, or a program that does not exist.
std::string executeProgram(const std::string& exePath, const std::vector<std::string>& arguments, bool wait) {
    if (exePath.empty()) return getText("STRING_CONST.01A1");
    std::error_code ec;
    fs::path exe = fs::absolute(fs::path(exePath), ec);
    if (ec) return getText("STRING_CONST.01A1");
    const fs::path folder = exe.parent_path();
    const bool folderMissing = !fs::is_directory(folder, ec);
    if (folderMissing) return getText("STRING_CONST.01A2");
    if (!fs::exists(exe, ec)) return getText("STRING_CONST.01A1");

    // The argument vector; no shell ever reads it.
    std::vector<std::string> argv = interpreterOf(exe.string());
    // For a script the interpreter and its argument come first and the script path follows, so
    // pointers[0] is the interpreter; otherwise it is the program itself.
    argv.push_back(exe.string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // The pointers refer into argv's strings, which must stay unchanged until posix_spawn has
    // returned.
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program runs in its own folder; this process keeps its folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // No handle of this process reaches the program beyond the standard three.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // posix_spawn uses pointers[0] as the path it is given and does not search PATH.
    const int error = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The folder was checked above, so ENOENT here gets the text for a missing program.
    if (error != 0) return startErrorText(error, false);

    bool ended = false;
    if (wait) {
        for (;;) {
            int status = 0;
            // WNOHANG returns at once; the child's end or any waitpid error other than an
            // interrupted call stops the wait.
            pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) {
                ended = true;
                break;
            }
            // Escape leaves the child running, and it is reaped in the background below.
            if (isEscapeKeyDown()) break;
            TMessageProcessingTimer timer;
            timer.start();
            // Waits about one second between polls while processing events every 100 ms; the fresh
            // timer starts near 0, so the target is about 1000.
            timer.waitUntil(static_cast<uint32_t>(timer.getMs() + 1000), false, 100);
        }
    }
    // Every child not collected here, including each one started without wait, goes to reapLater.
    if (!ended) reapLater(pid);
    return {};
}

} // namespace qv
