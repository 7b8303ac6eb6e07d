// tilconv --info --json: one JSON object a file, in the order given, with the header fields, the
// palette file, whether it decodes and the row counts of a type-3 file; hostile files give an
// "error" object or their true counts, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_harness.h"

using namespace cli_test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::vector<json> Lines(const std::string& out) {
    std::vector<json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(
            json::parse(line));  // throws, failing the test, on a line that is not JSON
        EXPECT_TRUE(objects.back().is_object()) << line;
    }
    return objects;
}

// A sprite 6 wide whose rows exercise every count: in offset mode row 1 reaches past the right
// edge and row 2 left of column 0; row 3's record lies past the end of the file.
TilBuilder CountedSprite() {
    return TilBuilder()
        .type(3)
        .size(6, 5)
        .paletteInside(LetterPalette())
        .row(4, {1, 2, 3})
        .anchorRow(1, {1, 2})
        .row(9, {1})
        .rowOffset(0xFFFFFFF0)
        .anchorRow(0, {});
}

struct Expected {
    std::string name;
    TilBuilder builder;
    json fields;  // every field the object must hold with exactly these values
};

TEST(InfoJson, FieldsOfEveryKindAndOfHostileFiles) {
    TempDir dir;
    WritePaletteFile(dir.Path("7.spl"), LetterPalette());
    const std::vector<Expected> files = {
        {"flat8.til",
         TilBuilder().type(1).size(7, 5).indices(LetterIndices()).paletteInside(LetterPalette()),
         {{"type", 1},
          {"sub", 1},
          {"width", 7},
          {"height", 5},
          {"palette_file", nullptr},
          {"decodes", true}}},
        {"flat16.til",
         TilBuilder().type(1).size(3, 1).pixels16({1, 2, 3}),
         {{"size", 32}, {"type", 1}, {"sub", 0}, {"width", 3}, {"height", 1}, {"decodes", true}}},
        {"sprite.til",
         CountedSprite(),
         {{"type", 3},
          {"sub", 1},
          {"decodes", true},
          {"align", 1},
          {"rows_past_end", 1},
          {"anchored_rows", 2},
          {"clipped_rows", 2}}},
        {"ball.til",
         TilBuilder().type(3).size(2, 1).paletteNumber(6).row(2, {1, 2}),
         {{"sub", 0},
          {"palette_file", dir.Path("7.spl")},
          {"decodes", true},
          {"rows_past_end", 0},
          {"anchored_rows", 0},
          {"clipped_rows", 0}}},
        {"unknown.til",
         TilBuilder().type(7).size(4, 4),
         {{"type", 7}, {"sub", nullptr}, {"decodes", false}}},
        // A short file decodes: what it does not hold reads as 0.
        {"truncated.til",
         TilBuilder().type(1).size(7, 5).indices(LetterIndices()).flag8(1).truncate(30),
         {{"size", 30}, {"decodes", true}}},
        // 65535 x 65535 announced by a header alone: no surface is made for it.
        {"huge.til",
         TilBuilder().type(1).size(65535, 65535).flag8(1),
         {{"size", 26}, {"width", 65535}, {"height", 65535}, {"decodes", false}}},
        // Every one of 65535 rows points at the end of the 26-byte file.
        {"huge-rows.til",
         TilBuilder().type(3).size(65535, 65535).flag16(1),
         {{"decodes", false}, {"rows_past_end", 65535}, {"anchored_rows", 0}, {"clipped_rows", 0}}},
        {"far.til",
         TilBuilder()
             .type(3)
             .size(4, 3)
             .paletteInside(LetterPalette())
             .rowOffset(0xFFFFFFFF)
             .rowOffset(1u << 31)
             .row(0, {1}),
         {{"decodes", true}, {"rows_past_end", 2}}},
    };
    std::vector<std::string> arguments = {"--info", "--json"};
    for (const Expected& f : files) arguments.push_back(dir.Write(f.name, f.builder.Bytes()));
    const RunResult run = RunTilconv(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<json> objects = Lines(run.out);
    ASSERT_EQ(objects.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        const json& object = objects[i];
        EXPECT_EQ(object.at("file"), dir.Path(files[i].name));
        EXPECT_EQ(object.at("size"), fs::file_size(dir.Path(files[i].name)));
        EXPECT_FALSE(object.contains("error"));
        EXPECT_EQ(object.contains("decode_error"), !object.at("decodes").get<bool>());
        for (const auto& [key, value] : files[i].fields.items()) {
            EXPECT_EQ(object.at(key), value) << key;
        }
        EXPECT_EQ(object.contains("rows_past_end"), object.at("type") == 3);
    }
}

// The clipped count follows the chosen alignment; the other counts do not depend on it.
TEST(InfoJson, ClippedRowsFollowTheAlignment) {
    TempDir dir;
    const std::string til = dir.Write("sprite.til", CountedSprite().Bytes());
    const std::vector<std::pair<std::string, int>> cases = {
        {"left", 1}, {"offset", 2}, {"right", 1}};
    for (const auto& [align, clipped] : cases) {
        SCOPED_TRACE(align);
        const RunResult run = RunTilconv({"--info", "--json", "-a", align, til});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<json> objects = Lines(run.out);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].at("clipped_rows"), clipped);
        EXPECT_EQ(objects[0].at("anchored_rows"), 2);
        EXPECT_EQ(objects[0].at("rows_past_end"), 1);
    }
}

TEST(InfoJson, FilesThatCannotBeReadAreErrorObjects) {
    TempDir dir;
    const std::string good =
        dir.Write("good.til", TilBuilder().type(1).size(3, 1).pixels16({1, 2, 3}).Bytes());
    // A name that is not UTF-8 (and holds a quote and a newline): still one line of valid JSON.
    const std::string odd =
        dir.Write("odd\xff\"\n.til", TilBuilder().type(1).size(3, 1).pixels16({1, 2, 3}).Bytes());
    const std::string nopal = dir.Write(
        "nopal.til", TilBuilder().type(3).size(2, 1).paletteNumber(41).row(1, {1}).Bytes());
    fs::create_directories(dir.Path("folder.til"));
    const RunResult run = RunTilconv(
        {"--info", "--json", dir.Path("missing.til"), good, dir.Path("folder.til"), odd, nopal});
    EXPECT_EQ(run.status, 1);  // some files could not be read
    const std::vector<json> objects = Lines(run.out);
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0].at("file"), dir.Path("missing.til"));
    EXPECT_EQ(objects[0].at("error"), "No such file or directory");
    EXPECT_EQ(objects[0].size(), 2u);
    EXPECT_EQ(objects[1].at("decodes"), true);
    EXPECT_EQ(objects[2].at("error"), "is a folder");
    // The byte that is not UTF-8 becomes U+FFFD; the quote and the newline are escaped.
    EXPECT_EQ(objects[3].at("file"), dir.Path("odd\xEF\xBF\xBD\"\n.til"));
    EXPECT_EQ(objects[3].at("decodes"), true);
    EXPECT_EQ(objects[4].at("palette_file"), dir.Path("42.spl"));
    EXPECT_EQ(objects[4].at("decodes"), false);
    EXPECT_NE(objects[4].at("decode_error").get<std::string>().find("42.spl"), std::string::npos);
}

TEST(InfoJson, JsonOnlyWithInfo) {
    TempDir dir;
    const std::string til =
        dir.Write("good.til", TilBuilder().type(1).size(3, 1).pixels16({1, 2, 3}).Bytes());
    const RunResult run = RunTilconv({"--json", til});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--json goes with --info"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path("good.tga")));
}

}  // namespace
