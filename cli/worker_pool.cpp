/*
 * Spreads `count` files over at most `workers` threads, and the calling thread is one of them.
 * Each worker claims indices with fetch_add and stores its outcome in that index's slot under
 * `order`. It then emits the unbroken run of finished outcomes starting at `emitted`, so emit
 * always runs under the lock and in index order.
 */
#include "cli/worker_pool.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

void RunOnWorkers(std::size_t count, int workers, ProgressLine& line,
                  const std::function<std::string(std::size_t index)>& nameOf,
                  const std::function<FileOutcome(std::size_t index, Progress&)>& work,
                  const std::function<void(std::size_t index, const FileOutcome&)>& emit) {
    std::atomic<std::size_t> next{0};
    std::mutex order;
    // A slot is filled by its worker and reset once emitted. The only outcomes held are finished
    // ones waiting behind a slower earlier file.
    std::vector<std::optional<FileOutcome>> outcomes(count);
    std::size_t emitted = 0;

    auto worker = [&] {
        LineProgress progress(line);
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            line.FileStarted(&progress, nameOf(i));
            FileOutcome outcome = work(i, progress);
            line.FileDone();
            std::lock_guard<std::mutex> hold(order);
            outcomes[i] = std::move(outcome);
            // Everything that is now complete from the front is handed on, in order.
            while (emitted < count && outcomes[emitted].has_value()) {
                emit(emitted, *outcomes[emitted]);
                outcomes[emitted].reset();
                ++emitted;
            }
        }
    };

    // There are never more threads than files, and a non-positive `workers` means one. For
    // example, count 3 with workers 8 gives 3 threads: the caller plus two started ones. Count 0
    // gives 0 threads, and the caller's worker finds nothing to do.
    const std::size_t threads =
        std::min<std::size_t>(count, workers > 0 ? static_cast<std::size_t>(workers) : 1);
    if (threads <= 1) {
        worker();
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        // A thread the system will not give only means fewer workers.
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break;
        }
    }
    // The calling thread works as well, and only then waits for the threads it started.
    worker();
    for (std::thread& t : pool) t.join();
}
