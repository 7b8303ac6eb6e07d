// tilconv: converts .til pictures from the command line with the viewer's decoders and writers.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunTilconv(arguments, stdout, stderr, isatty(STDERR_FILENO) == 1);
}
