// Runs the files of a batch on a few threads. Each worker takes the next file by an atomic index
// and works on it alone; the outcomes are handed on in the order of the files, each as soon as it
// and every file before it are done, so what a run prints does not depend on how many workers
// it has.
#pragma once

#include <cstddef>
#include <functional>

#include "cli/convert.h"
#include "cli/progress_line.h"

// `work(index, progress)` does file `index`; `emit(index, outcome)` is called once for every file,
// in index order, never for two files at once.
void RunOnWorkers(std::size_t count, int workers, ProgressLine& line,
                  const std::function<std::string(std::size_t index)>& nameOf,
                  const std::function<FileOutcome(std::size_t index, Progress&)>& work,
                  const std::function<void(std::size_t index, const FileOutcome&)>& emit);
