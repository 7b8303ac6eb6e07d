// The progress line on a terminal: files done of the total and the file being worked on, redrawn
// in place on one line of standard error. Failure lines go through it too, so that they never end
// up in the middle of the line. A disabled line prints the failures and draws nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "til/progress.h"

class ProgressLine {
  public:
    // `enabled`: standard error is a terminal and the run is not quiet.
    ProgressLine(std::FILE* stream, bool enabled, std::size_t total);

    // A file was taken up by the worker whose progress target is `worker` / finished.
    void FileStarted(const void* worker, const std::string& name);
    void FileDone();

    // The position of `worker`'s current operation, from its progress messages. The line shows
    // the percentage of the file last started only.
    void Position(const void* worker, std::uint32_t position, std::uint32_t range);

    // Prints one whole line (a failure) above the progress line.
    void PrintLine(const std::string& text);

    // Removes the progress line, leaving the cursor at the start of an empty line.
    void Finish();

    // The text of the line for the given state, cut to `columns` characters. `pace`, when not
    // empty, follows the count of files (see Pace).
    static std::string Text(std::size_t done, std::size_t total, const std::string& current,
                            int percent, std::size_t columns, const std::string& pace = "");

    // The rate and the time left, once a run has gone on for a second and finished a file:
    // "250 files/s, 0:07 left". Empty before.
    static std::string Pace(std::size_t done, std::size_t total, double seconds);

  private:
    void Redraw(bool force);  // with lock_ held
    void Clear();             // with lock_ held

    std::FILE* stream_;
    const bool enabled_;
    const std::size_t total_;
    std::mutex lock_;
    std::size_t done_ = 0;
    std::string current_;
    std::atomic<const void*> currentWorker_{nullptr};
    std::atomic<int> percent_{-1};
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The progress of one worker: its positions move the line.
class LineProgress final : public Progress {
  public:
    explicit LineProgress(ProgressLine& line) : line_(line) {}
    void SetRange(std::int64_t high) override;
    void SetPosition(std::uint64_t position) override;

  private:
    ProgressLine& line_;
    std::uint32_t range_ = 0;
};
