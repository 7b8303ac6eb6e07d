// Writes every file of the malformed-file table as FOLDER/<row name>.til, with the palette file
// 1.spl beside them that the table's row-record files expect, for the plugins' hostile-file runs.
//
//   write_malformed_files FOLDER
#include <cstdio>
#include <string>

#include "support/malformed_files.h"
#include "support/til_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_malformed_files FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const MalformedFile& file : MalformedFiles()) {
        if (!WriteFileBytes(folder + "/" + file.name + ".til", file.bytes)) {
            std::fprintf(stderr, "write_malformed_files: cannot write %s\n", file.name.c_str());
            return 1;
        }
    }
    return WritePaletteFile(folder + "/1.spl", DistinctPalette()) ? 0 : 1;
}
