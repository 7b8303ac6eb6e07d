// The whole of a tilconv run: the command line read, every file converted (or reported on) by a
// pool of workers, the failures printed, and the exit status.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/folder_walk.h"

constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitMisuse = 2;

// What a run takes from the system that a test may replace, given when the run starts.
struct RunSeams {
    // How --recursive reads a folder; empty: ReadFolder.
    FolderReader readFolder;
};

// `arguments` are those after the program name. Reports go to `out`; failures, the usage line and
// the progress line go to `err`. `terminal`: `err` is a terminal, so the progress line is drawn
// (unless --quiet).
int RunTilconv(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
               bool terminal, const RunSeams& seams = {});
