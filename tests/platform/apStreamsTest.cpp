/*
 * Tests TMemoryStream and TFileStream through their shared read, write, seek and size calls. read
 * returns a short count at the end of the data, while readBuffer and writeBuffer throw
 * EStreamError when they cannot transfer the full count. Failures to open a file throw
 * EStreamError with the file name in the message.
 */
#include "platform/apStreams.h"

#include "support/qvTestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using qv::EStreamError;
using qv::TFileStream;
using qv::TMemoryStream;
using qv::TSeekOrigin;

TEST(TMemoryStream, readsWritesAndSeeks) {
    TMemoryStream stream;
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(stream.write(bytes, 5), 5);
    EXPECT_EQ(stream.getSize(), 5);
    EXPECT_EQ(stream.getPosition(), 5);
    stream.setPosition(3);
    uint8_t back[5] = {};
    // From position 3 of 5 only two bytes remain, so the count is 2 and back[0] gets the fourth
    // byte, 4.
    EXPECT_EQ(stream.read(back, 5), 2);
    EXPECT_EQ(back[0], 4);
    EXPECT_EQ(stream.read(back, 5), 0);
    // Writing past the end fills the gap with zeros.
    stream.seek(2, TSeekOrigin::soEnd);
    EXPECT_EQ(stream.write(bytes, 1), 1);
    EXPECT_EQ(stream.getSize(), 8);
    EXPECT_EQ(stream.getMemory()[6], 0);
    EXPECT_EQ(stream.getMemory()[7], 1);
    EXPECT_THROW(stream.seek(-1, TSeekOrigin::soBeginning), EStreamError);
    // The position is at the end, so readBuffer cannot supply the full byte and throws instead of
    // returning a count.
    EXPECT_THROW(stream.readBuffer(back, 1), EStreamError);
    stream.setSize(2);
    // Shrinking to 2 bytes pulls the position back from 8 to 2.
    EXPECT_EQ(stream.getPosition(), 2);
    stream.clear();
    EXPECT_EQ(stream.getSize(), 0);
}

TEST(TFileStream, failuresRaiseWithTheFileName) {
    const qvtest::TScratchFolder scratch("qv_stream");
    const auto missing = scratch.path() / "no-such-folder" / "f.bin";
    try {
        TFileStream stream(missing, TFileStream::TMode::fmOpenRead);
        FAIL();
    } catch (const EStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("f.bin"), std::string::npos);
    }
    // Creating the file fails because its parent folder does not exist.
    EXPECT_THROW(TFileStream(missing, TFileStream::TMode::fmCreate), EStreamError);
    // Opening a folder as a file also fails.
    EXPECT_THROW(TFileStream(scratch.path(), TFileStream::TMode::fmOpenRead), EStreamError);
}

TEST(TFileStream, createWriteAndReadBack) {
    const qvtest::TScratchFolder scratch("qv_stream");
    const auto path = scratch.file("stream.bin");
    {
        TFileStream stream(path, TFileStream::TMode::fmCreate);
        const uint8_t bytes[4] = {9, 8, 7, 6};
        stream.writeBuffer(bytes, 4);
        EXPECT_EQ(stream.getSize(), 4);
        stream.setPosition(1);
        uint8_t back[3];
        stream.readBuffer(back, 3);
        EXPECT_EQ(back[2], 6);
        EXPECT_EQ(stream.read(back, 3), 0);
    }
    {
        TFileStream stream(path, TFileStream::TMode::fmOpenRead);
        uint8_t byte = 1;
        // A stream opened read-only rejects writes.
        EXPECT_THROW(stream.writeBuffer(&byte, 1), EStreamError);
        // seek returns the new position, which equals the size of 4 bytes.
        EXPECT_EQ(stream.seek(0, TSeekOrigin::soEnd), 4);
    }
}
