#include "core/suCompressedFileReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/apStreams.h"

using qv::TCompressedFileReader;
using qv::TMemoryStream;

namespace {

// A stored (unpacked) block of the bytes.
void appendStoredBlock(std::vector<uint8_t>& file, const std::vector<uint8_t>& bytes) {
    file.push_back(0);
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<uint8_t>(length >> (8 * i)));
    file.insert(file.end(), bytes.begin(), bytes.end());
}

} // namespace

// The end of a block stream is where no byte is left: between two reads that
// end on a block border, never inside a block. The writer never writes an
// empty block, so one is a broken file, not an end.
TEST(TCompressedFileReader, isAtEndOnlyWhenNoByteIsLeft) {
    std::vector<uint8_t> file;
    appendStoredBlock(file, {1, 2, 3});
    appendStoredBlock(file, {4});
    TMemoryStream stream;
    stream.write(file.data(), static_cast<int64_t>(file.size()));
    TCompressedFileReader reader(16);
    reader.attachStream(&stream, true);
    uint8_t bytes[4] = {};
    EXPECT_FALSE(reader.isAtEnd());
    ASSERT_TRUE(reader.read(bytes, 2));
    EXPECT_FALSE(reader.isAtEnd());
    ASSERT_TRUE(reader.read(bytes, 1));
    EXPECT_FALSE(reader.isAtEnd()); // on a block border, finds the next block
    ASSERT_TRUE(reader.read(bytes, 1));
    EXPECT_EQ(bytes[0], 4);
    EXPECT_TRUE(reader.isAtEnd());
    EXPECT_EQ(reader.getLatestErrorMessage(), "");
    EXPECT_FALSE(reader.read(bytes, 1));

    // Without a stream there is no end to find.
    TCompressedFileReader unattached(16);
    EXPECT_FALSE(unattached.isAtEnd());
}

TEST(TCompressedFileReader, anEmptyBlockIsNoEnd) {
    std::vector<uint8_t> file;
    appendStoredBlock(file, {1});
    appendStoredBlock(file, {});
    TMemoryStream stream;
    stream.write(file.data(), static_cast<int64_t>(file.size()));
    TCompressedFileReader reader(16);
    reader.attachStream(&stream, true);
    uint8_t byte = 0;
    ASSERT_TRUE(reader.read(&byte, 1));
    EXPECT_FALSE(reader.isAtEnd());
    EXPECT_NE(reader.getLatestErrorMessage(), "");
}

TEST(TCompressedFileReader, aBrokenBlockIsNoEnd) {
    std::vector<uint8_t> file;
    appendStoredBlock(file, {1, 2});
    file.push_back(0); // the header of the next block stops after its flag
    TMemoryStream stream;
    stream.write(file.data(), static_cast<int64_t>(file.size()));
    TCompressedFileReader reader(16);
    reader.attachStream(&stream, true);
    uint8_t bytes[2];
    ASSERT_TRUE(reader.read(bytes, 2));
    EXPECT_FALSE(reader.isAtEnd());
    EXPECT_NE(reader.getLatestErrorMessage(), "");
}
