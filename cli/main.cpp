// tilconv: converts .til pictures from the command line with the viewer's decoders and writers.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/interruption.h"
#include "cli/run.h"

int main(int argc, char** argv) {
    // A picture's surface and buffers are blocks of up to a few hundred megabytes that come and
    // go once per file. Kept in the heap instead of being handed back to the system, the pages of
    // one block serve the next one without being mapped and cleared again.
    constexpr int kKeepBlocksUpTo = 1 << 30;
    mallopt(M_MMAP_THRESHOLD, kKeepBlocksUpTo);
    mallopt(M_TRIM_THRESHOLD, kKeepBlocksUpTo);

    EndCleanlyOnSignals(STDERR_FILENO);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunTilconv(arguments, stdout, stderr, isatty(STDERR_FILENO) == 1);
}
