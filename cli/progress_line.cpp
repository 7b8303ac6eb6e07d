/*
 * Draws one status line on a stream and redraws it in place with a carriage return and an
 * erase-to-end escape. The drawing state is guarded by lock_. FileStarted and FileDone come from
 * the workers, and Position comes from each worker's LineProgress. Position only tries the lock,
 * so a percentage never makes a worker wait. Only the worker that started a file last moves the
 * percentage. PrintLine clears the line, prints, and redraws; Finish clears it for good.
 */
#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/output_paths.h"

namespace {

// Redraws closer together than this are skipped: a terminal that is written to for every row of
// every file would slow the run down.
constexpr std::chrono::milliseconds kRedrawInterval{100};

// The terminal's width; the line is kept one column short of it, so it never wraps.
std::size_t Columns(std::FILE* stream) {
    // When the stream is no terminal or reports a width of 0 or 1, 79 is used. A 120-column
    // terminal gives 119.
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        return static_cast<std::size_t>(size.ws_col) - 1;
    }
    return 79;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* stream, bool enabled, std::size_t total)
    : stream_(stream), enabled_(enabled), total_(total) {}

std::string ProgressLine::Pace(std::size_t done, std::size_t total, double seconds) {
    // 500 of 2250 files after 2 s: the rate is 250, and (1750 / 250 + 0.5) truncates to 7 s,
    // giving "250 files/s, 0:07 left".
    if (seconds < 1.0 || done == 0 || done > total) return {};
    const double rate = static_cast<double>(done) / seconds;
    const auto left = static_cast<std::uint64_t>(static_cast<double>(total - done) / rate + 0.5);
    char text[96];
    // Below 10 files/s one decimal is kept, so "2.5 files/s" does not round to "3".
    if (rate >= 10) {
        std::snprintf(text, sizeof text, "%.0f files/s", rate);
    } else {
        std::snprintf(text, sizeof text, "%.1f files/s", rate);
    }
    std::string pace = text;
    // From an hour on, hours are shown: 3725 s gives "1:02:05".
    if (left >= 3600) {
        std::snprintf(text, sizeof text, ", %llu:%02llu:%02llu left",
                      static_cast<unsigned long long>(left / 3600),
                      static_cast<unsigned long long>(left / 60 % 60),
                      static_cast<unsigned long long>(left % 60));
    } else {
        std::snprintf(text, sizeof text, ", %llu:%02llu left",
                      static_cast<unsigned long long>(left / 60),
                      static_cast<unsigned long long>(left % 60));
    }
    return pace + text;
}

std::string ProgressLine::Text(std::size_t done, std::size_t total, const std::string& current,
                               int percent, std::size_t columns, const std::string& pace) {
    std::string text = "tilconv: ";
    text.append(std::to_string(done)).append("/").append(std::to_string(total)).append(" files");
    // Once every file is done, only the count remains: the pace and the file name are dropped.
    if (!pace.empty() && done < total) text.append(", ").append(pace);
    if (!current.empty() && done < total) {
        text.append(", ").append(PrintableText(current));
        if (percent >= 0) text.append(" ").append(std::to_string(percent)).append("%");
    }
    if (text.size() > columns) text.resize(columns);
    return text;
}

void ProgressLine::FileStarted(const void* worker, const std::string& name) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> hold(lock_);
    current_ = name;
    currentWorker_.store(worker);
    // A percentage of -1 hides the percentage until the new file's first position arrives.
    percent_.store(-1);
    Redraw(false);
}

void ProgressLine::FileDone() {
    if (!enabled_) return;
    std::lock_guard<std::mutex> hold(lock_);
    ++done_;
    // The last file forces its redraw past the interval, so the final count is always shown.
    Redraw(done_ == total_);
}

void ProgressLine::Position(const void* worker, std::uint32_t position, std::uint32_t range) {
    if (!enabled_ || worker != currentWorker_.load(std::memory_order_relaxed)) return;
    // The product is taken in 64 bits so that position * 100 cannot overflow: 50 of 200 gives 25.
    // A range of 0 counts as done.
    const int percent = range == 0 ? 100 : static_cast<int>(std::uint64_t{position} * 100 / range);
    // An unchanged percentage draws nothing; exchange both stores and compares in one step.
    if (percent_.exchange(percent, std::memory_order_relaxed) == percent) return;
    // A busy lock skips this redraw; the next change of percentage tries again.
    std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
    if (hold.owns_lock()) Redraw(false);
}

void ProgressLine::PrintLine(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    Clear();
    std::fprintf(stream_, "%s\n", PrintableText(text).c_str());
    // Forced, so the progress line is back under the printed line at once.
    if (enabled_) Redraw(true);
    std::fflush(stream_);
}

void ProgressLine::Finish() {
    if (!enabled_) return;
    std::lock_guard<std::mutex> hold(lock_);
    Clear();
    std::fflush(stream_);
}

void ProgressLine::Redraw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    // The first draw after a Clear is never held back, since shown_ is false then.
    if (!force && shown_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const std::string text = Text(done_, total_, current_, percent_.load(std::memory_order_relaxed),
                                  Columns(stream_), Pace(done_, total_, seconds));
    // Back to the start of the line, the new text, and the rest of the old one erased.
    std::fprintf(stream_, "\r%s\x1b[K", text.c_str());
    std::fflush(stream_);
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stream_);
    shown_ = false;
}

void LineProgress::SetRange(std::int64_t high) {
    // Setting a range resets this worker's percentage to 0, and later SetPosition calls are
    // measured against it.
    range_ = static_cast<std::uint32_t>(high);
    line_.Position(this, 0, range_);
}

void LineProgress::SetPosition(std::uint64_t position) {
    line_.Position(this, static_cast<std::uint32_t>(position), range_);
}
