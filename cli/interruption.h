// Ending a run cleanly on SIGINT, SIGTERM or SIGHUP. The signals are taken by a thread of their
// own, never by a handler inside a worker: a worker may be anywhere, even waiting on a pipe that
// never answers. That thread removes the temporary files of every output not yet committed
// (and stops any new one), says on one line how many files were converted, and ends the process
// with 128 + the signal's number. Finished outputs are whole, as each one took its name by a
// rename. Further signals stay blocked meanwhile, so a second Ctrl-C cannot cut the clean-up
// short.
#pragma once

#include <cstddef>
#include <string>

// Blocks the three signals in the calling thread, and so in every thread it starts afterwards,
// and starts the thread that waits for them. Call once, before any other thread is started.
// `errFd`: where the closing line goes.
void EndCleanlyOnSignals(int errFd);

// What the closing line tells: the number of files of the run, and whether a progress line may
// stand on the terminal (it is erased first).
void SetInterruptedRun(std::size_t total, bool progressShown);

// A scratch folder of the run (empty: none), removed with what it holds when a signal ends it.
void SetInterruptedScratch(const std::string& folder);

// The closing line of a --thumbnail run: whether the thumbnail was written, not a count of files.
void SetInterruptedThumbnail();
