// The whole of a tilconv run: the command line read, every file converted (or reported on) by a
// pool of workers, the failures printed, and the exit status.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch_sync.h"

constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitMisuse = 2;

// The calls into the system that a run makes and a caller may replace (tests do, to count or fail
// them); the defaults are the real ones.
struct RunSystemCalls {
    FileSystemSync syncFileSystem = syncfs;  // the flush of --sync
};

// `arguments` are those after the program name. Reports go to `out`; failures, the usage line and
// the progress line go to `err`. `terminal`: `err` is a terminal, so the progress line is drawn
// (unless --quiet).
int RunTilconv(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
               bool terminal, const RunSystemCalls& system = {});
