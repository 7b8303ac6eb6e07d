// Reads at offsets: from a file on the disk and from a stream over memory (as the fuzz targets
// read), the same bytes, with zeros for what the file does not hold.
#include "til/file_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

TEST(FileIo, ReadAtGivesTheSameBytesFromADiskFileAndFromMemory) {
    std::vector<unsigned char> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    std::FILE* disk = std::tmpfile();
    ASSERT_NE(disk, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), disk), data.size());
    ASSERT_EQ(std::fflush(disk), 0);
    std::FILE* memory = fmemopen(data.data(), data.size(), "rb");
    ASSERT_NE(memory, nullptr);

    struct Case {
        std::uint64_t offset;
        std::size_t count;
        std::size_t fromFile;
    };
    const Case cases[] = {{0, 4, 4},    {4990, 16, 10},   {4096, 100, 100},
                          {5000, 3, 0}, {1u << 31, 2, 0}, {1, 4999, 4999}};
    for (std::FILE* file : {disk, memory}) {
        for (const Case& c : cases) {
            std::vector<unsigned char> got(c.count, 0xEE);
            EXPECT_EQ(ReadAt(file, c.offset, got.data(), c.count), c.fromFile) << c.offset;
            for (std::size_t i = 0; i < c.count; ++i) {
                const unsigned char expected = i < c.fromFile ? data[c.offset + i] : 0;
                ASSERT_EQ(got[i], expected) << c.offset << "+" << i;
            }
        }
        EXPECT_EQ(ReadU32At(file, 8), std::uint32_t{data[8]} | (std::uint32_t{data[9]} << 8) |
                                          (std::uint32_t{data[10]} << 16) |
                                          (std::uint32_t{data[11]} << 24));
        EXPECT_EQ(FileLength(file), 5000);
    }
    std::fclose(disk);
    std::fclose(memory);
}

}  // namespace
