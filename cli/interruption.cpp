/*
 * Holds what the signal thread reports, in atomics and one string guarded by a mutex, all set by
 * the run. EndCleanlyOnSignals blocks the three ending signals and starts WaitAndEnd. WaitAndEnd
 * sleeps in sigwait, then abandons outputs, removes the scratch folder, writes the closing line
 * and exits.
 */
#include "cli/interruption.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "output/atomic_file.h"

namespace {

std::atomic<std::size_t> g_total{0};
std::atomic<bool> g_progressShown{false};
std::atomic<bool> g_thumbnail{false};
std::mutex g_scratchLock;
std::string g_scratch;  // under g_scratchLock

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Continues through partial writes; a failed or zero-length write gives up and leaves the rest
// unwritten.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

[[noreturn]] void WaitAndEnd(int errFd) {
    const sigset_t set = EndingSignals();
    int signal = 0;
    // sigwait returns nonzero on failure, and the loop retries until a signal is actually taken.
    while (sigwait(&set, &signal) != 0) {
    }
    const std::size_t converted = AbandonAllOutputs();
    {
        const std::lock_guard<std::mutex> hold(g_scratchLock);
        if (!g_scratch.empty()) {
            std::error_code error;
            std::filesystem::remove_all(g_scratch, error);
        }
    }
    // A carriage return and ESC[K erase the progress line before the message is written over it.
    std::string line = g_progressShown.load() ? "\r\x1b[K" : "";
    const char* name = strsignal(signal);
    line += "tilconv: stopped by " + std::string(name != nullptr ? name : "a signal") + " (" +
            std::to_string(signal) + "): ";
    if (g_thumbnail.load()) {
        line += converted > 0 ? "the thumbnail was written\n" : "no thumbnail was written\n";
    } else {
        line += std::to_string(converted) + " of " + std::to_string(g_total.load()) +
                " files converted\n";
    }
    WriteAll(errFd, line);
    // _exit runs no atexit handlers and flushes no stdio while the workers still run; SIGINT (2)
    // ends the process with 130.
    _exit(128 + signal);
}

}  // namespace

void EndCleanlyOnSignals(int errFd) {
    const sigset_t set = EndingSignals();
    // The mask is set before the thread starts, so it and every later thread inherit it and the
    // signals reach only sigwait.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        std::thread(WaitAndEnd, errFd).detach();
    } catch (const std::system_error&) {
        // Without the thread the signals keep their usual effect.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

void SetInterruptedRun(std::size_t total, bool progressShown) {
    g_total.store(total);
    g_progressShown.store(progressShown);
}

void SetInterruptedScratch(const std::string& folder) {
    const std::lock_guard<std::mutex> hold(g_scratchLock);
    g_scratch = folder;
}

void SetInterruptedThumbnail() { g_thumbnail.store(true); }
