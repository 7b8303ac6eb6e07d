// Files that are not .til files, given to tilconv as input or as the template of -f til: each is
// named for what it is (a PNG or TGA picture, a palette file, an empty file, another picture
// format) with what to do instead, not by the type number its first two bytes make.
#include <gtest/gtest.h>
#include <png.h>

#include "cli_harness.h"
#include "support/png_bytes.h"
#include "support/temp_dir.h"

using namespace cli_test;

namespace {

Bytes Png() { return PngBytes(2, 1, 8, PNG_COLOR_TYPE_RGB, {Bytes{1, 2, 3, 4, 5, 6}}); }

// An uncompressed 24-bit TGA file of 2 x 1 pixels, top row first.
Bytes Tga() { return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20, 1, 2, 3, 4, 5, 6}; }

Bytes Bytes0xEE(std::size_t n) { return Bytes(n, 0xEE); }

struct Foreign {
    const char* name;
    Bytes bytes;
    const char* what;  // as the input of a conversion
};

std::vector<Foreign> ForeignFiles() {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    return {
        {"ball.png", Png(), "a PNG picture, not a .til file (to turn it into one: -f til)"},
        {"ball.tga", Tga(), "a TGA picture, not a .til file (to turn it into one: -f til)"},
        {"7.spl", Bytes0xEE(1032),
         "a palette file, not a .til file (-p FILE shows a picture in its colours)"},
        {"pal.alt", Bytes0xEE(1032),
         "a palette file, not a .til file (-p FILE shows a picture in its colours)"},
        {"empty.til", {}, "an empty file, not a .til file"},
        {"photo.gif", gif,
         "a GIF picture, not a .til file (-f til turns PNG and TGA pictures into .til files)"},
        {"photo.til", jpeg,
         "a JPEG picture, not a .til file (-f til turns PNG and TGA pictures into .til files)"},
        // Nothing recognised: the type is all there is to say.
        {"ship.til", TilBuilder().type(2).size(7, 5).Bytes(), "unsupported type 2"},
    };
}

TEST(ForeignFiles, AsInputAreNamedForWhatTheyAre) {
    for (const Foreign& file : ForeignFiles()) {
        SCOPED_TRACE(file.name);
        TempDir dir;
        const std::string path = dir.Write(file.name, file.bytes);
        const RunResult run = RunTilconv({"-f", "png", "-o", dir.Path("out"), path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tilconv: " + path + ": " + file.what + "\n");
    }
}

TEST(ForeignFiles, AsTemplateAreNamedForWhatTheyAre) {
    const Bytes picture = Png();
    for (const Foreign& file : ForeignFiles()) {
        SCOPED_TRACE(file.name);
        TempDir dir;
        const std::string like = dir.Write(file.name, file.bytes);
        const std::string input = dir.Write("picture.png", picture);
        const RunResult run =
            RunTilconv({"-f", "til", "--like", like, "-o", dir.Path("out"), input});
        EXPECT_EQ(run.status, 1);
        std::string what = file.what;
        what = what.substr(0, what.find(" ("));
        if (what == "unsupported type 2") {
            what = "the template has type 2, which no decoder reads";
        } else {
            what += " (the template is the .til file the picture was exported from)";
        }
        EXPECT_EQ(run.err, "tilconv: " + input + ": original " + like + ": " + what + "\n");
    }
}

}  // namespace
