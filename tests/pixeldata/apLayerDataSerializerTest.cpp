/*
 * Round-trips layer pixel records through a block-compressed memory stream. TLayerDataSerializer
 * writes one record per plane of a frame for a rectangle. TLayerDataDeserializer reads the records
 * back, asking a callback for the frame planes of each layer id. A record holds a UTF-16 tag, its
 * total length, the id, frame index, plane code, the area, two 1024-byte colour tables and the
 * area's pixels row by row. The tests pin this layout, the clipping of areas, the skipping of
 * records with no target, and the refusal of corrupt input without touching pixels.
 */
#include "pixeldata/apLayerDataSerializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apStreams.h"
#include "support/qvTestBytes.h"

using namespace qv;

namespace {

using TBytes = std::vector<uint8_t>;
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
// Small blocks, so that records cross block borders.
constexpr int32_t kBlockSize = 700;

// A layer: frame planes of 12 x 9 pixels and 3 frames with noise pixels and tables.
struct TLayer {
    // The seed fixes the noise, so the same seed rebuilds the same layer and different seeds give
    // an original and a target that differ.
    explicit TLayer(uint32_t seed, bool withAlpha = true) {
        TPlaneTypeSet planes{kColor};
        if (withAlpha) planes.include(kAlpha);
        EXPECT_TRUE(FPlanes.setDimensions(planes, 12, 9, 3));
        std::mt19937 random(seed);
        for (TFrameContainerType type : kAllPlaneTypes) {
            if (!FPlanes.contains(type)) continue;
            for (int32_t index = 1; index <= 3; ++index) {
                TFrame& frame = *FPlanes.getFrame(type, index);
                for (int64_t i = 0; i < 12 * 9; ++i)
                    frame.Picture.getPointer()[i] = uint8_t(random());
                TRGBTable8 table, backup;
                for (int i = 0; i < 256; ++i) {
                    table[size_t(i)] = {uint8_t(random()), uint8_t(random()), uint8_t(random()),
                                        uint8_t(random())};
                    backup[size_t(i)] = {uint8_t(random()), uint8_t(random()), uint8_t(random()),
                                         uint8_t(random())};
                }
                // The backup table is set first; the second call, with fpsOnlyWriteCurrent, then
                // sets the current table, so each frame carries two distinct tables for the
                // records to hold.
                frame.setPalette(backup, TFramePaletteStorageMode::fpsOverrideBackup);
                frame.setPalette(table, TFramePaletteStorageMode::fpsOnlyWriteCurrent);
            }
        }
    }
    TFramePlanes FPlanes{false};
};

// Copies width * height bytes from the start of the picture, treating rows as packed, as the byte
// offsets in the tests also do.
TBytes pixels(const TFrame& frame) {
    return TBytes(frame.Picture.getPointer(),
                  frame.Picture.getPointer() + frame.getWidth() * frame.getHeight());
}

// Writes records into a block stream and reads them back.
class LayerDataRecords : public ::testing::Test {
protected:
    // The writer seeks to the end first, so successive writes within one test append records to
    // FStream rather than replacing them.
    std::string write(const std::string& id, const TLayer& layer, TPlaneTypeSet planes, TRectangle area,
                      int32_t frameIndex) {
        TCompressedFileWriter writer(kBlockSize);
        writer.attachStream(&FStream);
        writer.seekToEnd();
        TLayerDataSerializer serializer(writer);
        const std::string result = serializer.write(id, layer.FPlanes, planes, area, frameIndex);
        EXPECT_TRUE(writer.flush());
        return result;
    }

    // Each id the deserializer asks for is logged in FAskedFor; unknown ids map to nullptr, which
    // makes the reader skip that record.
    std::string read(std::map<std::string, TFramePlanes*> layers) {
        TCompressedFileReader reader(kBlockSize);
        reader.attachStream(&FStream, true);
        TLayerDataDeserializer deserializer(reader);
        return deserializer.read([&](const std::string& id) -> TFramePlanes* {
            FAskedFor.push_back(id);
            auto found = layers.find(id);
            return found == layers.end() ? nullptr : found->second;
        });
    }

    // The whole stream as plain bytes.
    TBytes plainBytes() {
        // Reading one byte at a time until isAtEnd yields the decompressed contents regardless of
        // block borders.
        TCompressedFileReader reader(kBlockSize);
        reader.attachStream(&FStream, true);
        TBytes bytes;
        uint8_t byte;
        while (!reader.isAtEnd() && reader.read(&byte, 1))
            bytes.push_back(byte);
        return bytes;
    }

    // Replaces the stream by blocks of these plain bytes.
    void setPlainBytes(const TBytes& bytes) {
        // Clearing first drops the old blocks, so the stream then holds exactly these bytes,
        // recompressed.
        FStream.clear();
        TCompressedFileWriter writer(kBlockSize);
        writer.attachStream(&FStream);
        ASSERT_TRUE(writer.write(bytes.data(), int64_t(bytes.size())));
        ASSERT_TRUE(writer.flush());
    }

    TMemoryStream FStream;
    std::vector<std::string> FAskedFor;
};

} // namespace

TEST_F(LayerDataRecords, aTenByFourRecordHasItsHeaderAndPixels) {
    TLayer layer(1);
    // Layout traced for this 10 x 4 area: tag at 0, length at 8, id from 12, frame at 116, plane
    // at 120, and left, top, width and height at 124 to 136. The current table is at 140, the
    // backup table at 1164, and 40 pixel bytes at 2188, ending at 2228.
    ASSERT_EQ(write("{layer-a}", layer, {kColor}, TRectangle::fromValues(1, 5, 10, 4), 2), "");
    const TBytes bytes = plainBytes();
    ASSERT_EQ(bytes.size(), 2228u);
    EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 8), (TBytes{'F', 0, 'R', 0, 'A', 0, 'M', 0}));
    EXPECT_EQ(qvtest::littleEndian32(bytes, 8), 2228u);
    const std::string id = "{layer-a}";
    for (size_t i = 0; i < id.size(); ++i) {
        EXPECT_EQ(bytes[12 + 2 * i], uint8_t(id[i]));
        EXPECT_EQ(bytes[13 + 2 * i], 0);
    }
    // The id ends with a zero UTF-16 unit.
    EXPECT_EQ(bytes[12 + 2 * id.size()], 0);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 116), 2u);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 120), 0u);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 124), 1u);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 128), 5u);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 132), 10u);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 136), 4u);
    const TFrame& frame = *layer.FPlanes.getFrame(kColor, 2);
    EXPECT_EQ(std::memcmp(bytes.data() + 140, frame.getRgbTablePtr()->data(), 1024), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 1164, frame.getBackupRgbTablePtr()->data(), 1024), 0);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(
            std::memcmp(bytes.data() + 2188 + 10 * r, frame.Picture.getPointer() + (5 + r) * 12 + 1, 10), 0);
}

TEST_F(LayerDataRecords, recordsRestoreTheirAreaAndTablesExactly) {
    TLayer original(2);
    // Two planes give two records of the same size; the colour record comes first, even though
    // alpha is listed first in the set.
    ASSERT_EQ(write("{a}", original, {kAlpha, kColor}, TRectangle::fromValues(2, 5, 10, 4), 3), "");
    const TBytes bytes = plainBytes();
    ASSERT_EQ(bytes.size(), 2u * 2228u);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 120), 0u); // the indexed colour first
    EXPECT_EQ(qvtest::littleEndian32(bytes, 2228 + 120), 1u);

    TLayer target(3);
    TBytes before[2] = {pixels(*target.FPlanes.getFrame(kColor, 3)),
                        pixels(*target.FPlanes.getFrame(kAlpha, 3))};
    const TBytes otherFrame = pixels(*target.FPlanes.getFrame(kColor, 2));
    EXPECT_EQ(read({{"{a}", &target.FPlanes}}), "");
    int plane = 0;
    for (TFrameContainerType type : kAllPlaneTypes) {
        const TFrame& restored = *target.FPlanes.getFrame(type, 3);
        const TFrame& source = *original.FPlanes.getFrame(type, 3);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                // The area at 2,5 sized 10 x 4 reaches the right and bottom edges, so x >= 2 and y
                // >= 5 describe it fully; pixels outside it keep the target's own values.
                const bool inside = x >= 2 && y >= 5;
                ASSERT_EQ(restored.getPixel(x, y),
                          inside ? source.getPixel(x, y) : before[plane][size_t(y * 12 + x)])
                    << x << ", " << y;
            }
        EXPECT_EQ(std::memcmp(restored.getRgbTablePtr(), source.getRgbTablePtr(), 1024), 0);
        EXPECT_EQ(std::memcmp(restored.getBackupRgbTablePtr(), source.getBackupRgbTablePtr(), 1024), 0);
        ++plane;
    }
    // Frame 2 was not in any record and stays untouched.
    EXPECT_EQ(pixels(*target.FPlanes.getFrame(kColor, 2)), otherFrame);
}

TEST_F(LayerDataRecords, theWriterCutsTheAreaToTheFrameAndNeedsTheFrame) {
    TLayer layer(4);
    ASSERT_EQ(write("{a}", layer, {kColor}, TRectangle::fromValues(-3, 7, 10, 10), 1), "");
    const TBytes bytes = plainBytes();
    // The area starting at -3 is cut to left 0 and width 7, and the one starting at top 7 to
    // height 2, so 14 pixel bytes follow the 2188 bytes of header and tables.
    EXPECT_EQ(bytes.size(), 2188u + 7u * 2u);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 124), 0u);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 128), 7u);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 132), 7u);
    EXPECT_EQ(qvtest::littleEndian32(bytes, 136), 2u);

    // Frames 4 and 0 lie outside the layer's frames 1..3 and return the text under that key
    // instead of an empty string.
    EXPECT_EQ(write("{a}", layer, {kColor}, TRectangle::fromValues(0, 0, 2, 2), 4),
              getText("STRING_CONST.028D"));
    EXPECT_EQ(write("{a}", layer, {kColor}, TRectangle::fromValues(0, 0, 2, 2), 0),
              getText("STRING_CONST.028D"));
    // A plane the layer lacks is no record.
    TLayer colourOnly(5, false);
    FStream.clear();
    ASSERT_EQ(write("{b}", colourOnly, {kColor, kAlpha}, TRectangle::fromValues(0, 0, 3, 2), 1), "");
    // Only the colour record is written: 2188 bytes plus 3 x 2 pixels.
    EXPECT_EQ(plainBytes().size(), 2188u + 6u);
}

TEST_F(LayerDataRecords, writerErrorsAreReported) {
    TLayer layer(6);
    TCompressedFileWriter writer(kBlockSize);
    // No stream is attached to this writer.
    TLayerDataSerializer serializer(writer);
    // Bytes are buffered until the block is full; a full block finds no stream.
    const std::string result =
        serializer.write("{a}", layer.FPlanes, {kColor}, layer.FPlanes.getSizeAsRectangle(), 1);
    EXPECT_EQ(result, getText("STRING_CONST.general.error.fileNotOpened"));
}

TEST_F(LayerDataRecords, longLayerIdsKeepTheirFirstFortyEightCharacters) {
    TLayer layer(7);
    const std::string id(60, 'x');
    // A 61-character id keeps its first 48 characters, and the terminator follows at 108 and 109.
    ASSERT_EQ(write(id + "y", layer, {kColor}, TRectangle::fromValues(0, 0, 1, 1), 1), "");
    const TBytes bytes = plainBytes();
    for (size_t i = 0; i < 48; ++i)
        ASSERT_EQ(bytes[12 + 2 * i], 'x');
    EXPECT_EQ(bytes[12 + 96], 0);
    EXPECT_EQ(bytes[13 + 96], 0);
    TLayer target(8);
    EXPECT_EQ(read({{std::string(48, 'x'), &target.FPlanes}}), "");
    // The reader asks once, with the shortened id, so a lookup must use the 48-character form.
    EXPECT_EQ(FAskedFor, std::vector<std::string>{std::string(48, 'x')});
    EXPECT_EQ(target.FPlanes.getFrame(kColor, 1)->getPixel(0, 0),
              layer.FPlanes.getFrame(kColor, 1)->getPixel(0, 0));

    // Characters beyond ASCII travel as UTF-16.
    FStream.clear();
    FAskedFor.clear();
    ASSERT_EQ(
        write("Ebene \xC3\xBC \xF0\x9F\x8E\xA8", layer, {kColor}, TRectangle::fromValues(0, 0, 1, 1), 1), "");
    EXPECT_EQ(read({}), "");
    // The non-ASCII id comes back byte for byte even though no layer is found for it.
    EXPECT_EQ(FAskedFor, std::vector<std::string>{"Ebene \xC3\xBC \xF0\x9F\x8E\xA8"});
}

TEST_F(LayerDataRecords, recordsOfMissingLayersPlanesAndFramesAreSkipped) {
    TLayer a(9), b(10);
    // Five records in all: two for {gone}, two for frame 3 of {b} and one for frame 2 of {b}. The
    // callback is asked once per record, hence the five entries checked below.
    ASSERT_EQ(write("{gone}", a, {kColor, kAlpha}, TRectangle::fromValues(0, 0, 12, 9), 1), "");
    ASSERT_EQ(write("{b}", b, {kColor, kAlpha}, TRectangle::fromValues(0, 0, 12, 9), 3), "");
    ASSERT_EQ(write("{b}", b, {kColor}, TRectangle::fromValues(0, 0, 12, 9), 2), "");
    TLayer fewer(11, false);
    // The target has no alpha plane and only frames 1 and 2, so of the {b} records only the colour
    // record of frame 2 applies.
    ASSERT_TRUE(fewer.FPlanes.setFrameCount(2));
    const TBytes frame2 = pixels(*fewer.FPlanes.getFrame(kColor, 2));
    EXPECT_EQ(read({{"{b}", &fewer.FPlanes}}), "");
    // Frame 3 and the alpha plane do not exist; frame 2 is restored.
    EXPECT_EQ(pixels(*fewer.FPlanes.getFrame(kColor, 2)), pixels(*b.FPlanes.getFrame(kColor, 2)));
    EXPECT_NE(pixels(*fewer.FPlanes.getFrame(kColor, 2)), frame2);
    EXPECT_EQ(FAskedFor.size(), 5u);
    // With no layers, or with a layer mapped to nullptr, every record is skipped and reading still
    // succeeds.
    EXPECT_EQ(read({}), "");
    EXPECT_EQ(read({{"{b}", nullptr}}), "");
}

TEST_F(LayerDataRecords, anEmptyStreamEndsCleanly) {
    // Reading nothing returns the empty string, not an end-of-file error.
    EXPECT_EQ(read({}), "");
}

TEST_F(LayerDataRecords, corruptRecordsAreRefused) {
    TLayer layer(12);
    ASSERT_EQ(write("{a}", layer, {kColor}, TRectangle::fromValues(1, 1, 10, 4), 1), "");
    const TBytes good = plainBytes();
    const std::string corrupt = getText("STRING_CONST.0037");
    struct TChange {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each change overwrites one 32-bit little-endian field: the tag, the length (one too long or
    // far too short), plane code 2, a negative width, or a huge width. Width 11 is also refused:
    // 11 x 4 pixels would need 2232 bytes, while the length gives 2228.
    const TChange changes[] = {
        {"tag", 0, 0x00520046u ^ 0x1},
        {"length", 8, 2229},
        {"short length", 8, 100},
        {"plane", 120, 2},
        {"negative width", 132, uint32_t(-10)},
        {"wider area", 132, 11},
        {"huge area", 132, 0x40000000u},
    };
    for (const TChange& change : changes) {
        TBytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[change.at + size_t(i)] = uint8_t(change.value >> (8 * i));
        setPlainBytes(bytes);
        TLayer target(13);
        const TBytes before = pixels(*target.FPlanes.getFrame(kColor, 1));
        EXPECT_EQ(read({{"{a}", &target.FPlanes}}), corrupt) << change.what;
        // A refused record leaves the target's pixels exactly as they were.
        EXPECT_EQ(pixels(*target.FPlanes.getFrame(kColor, 1)), before) << change.what;
    }
    // A stream that stops inside a record is an error, not its end.
    for (size_t length : {size_t(1), size_t(11), size_t(12), size_t(500), size_t(2188), good.size() - 1}) {
        setPlainBytes(TBytes(good.begin(), good.begin() + long(length)));
        TLayer target(14);
        EXPECT_EQ(read({{"{a}", &target.FPlanes}}), getText("STRING_CONST.general.error.unexpectedEOF"))
            << length;
    }
    // So is a block that does not hold together.
    setPlainBytes(good);
    // Overwriting the first raw byte damages the compressed block itself rather than a record
    // field, and reading fails with some non-empty error.
    FStream.getMemory()[0] = 7;
    TLayer target(15);
    EXPECT_NE(read({{"{a}", &target.FPlanes}}), "");
}

// Areas written by another size of the project, or by a hostile file, are
// cut to the frame: only pixels inside it are written.
TEST_F(LayerDataRecords, areasReachingOutsideTheFrameWriteOnlyTheirInside) {
    TLayer big(16);
    // Pixel i of the 40 x 30 frame holds i * 7 in 8 bits, so (x, y) holds (x + 40y) * 7 mod 256,
    // which is the value expected below.
    ASSERT_TRUE(big.FPlanes.setDimensions({kColor}, 40, 30, 1));
    for (int64_t i = 0; i < 40 * 30; ++i)
        big.FPlanes.getFrame(kColor, 1)->Picture.getPointer()[i] = uint8_t(i * 7);
    const TRectangle areas[] = {TRectangle::fromValues(5, 3, 20, 15), TRectangle::fromValues(0, 0, 40, 30),
                                TRectangle::fromValues(11, 8, 3, 3), TRectangle::fromValues(30, 20, 10, 10)};
    for (const TRectangle& area : areas) {
        FStream.clear();
        ASSERT_EQ(write("{a}", big, {kColor}, area, 1), "");
        // The record moved so that it starts left of and above the small frame.
        TBytes bytes = plainBytes();
        // Moving the record 8 left and 6 up maps small-frame pixel (x, y) onto big-frame pixel (x
        // + 8, y + 6). Area 11,8 sized 3 x 3 lands at 3,2, inside the frame. Area 30,20 lands at
        // 22,14, wholly outside, so nothing changes, yet reading succeeds. Area 0,0 starts at
        // -8,-6 and covers the whole small frame.
        for (auto [at, value] : {std::pair{124, area.left - 8}, std::pair{128, area.top - 6}})
            for (int i = 0; i < 4; ++i)
                bytes[size_t(at + i)] = uint8_t(uint32_t(value) >> (8 * i));
        setPlainBytes(bytes);
        TLayer small(17, false);
        const TFrame& frame = *small.FPlanes.getFrame(kColor, 1);
        const TBytes before = pixels(frame);
        EXPECT_EQ(read({{"{a}", &small.FPlanes}}), "");
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const int32_t sx = x + 8, sy = y + 6;
                // The inside test uses big-frame coordinates, against the area as it was written.
                const bool inside = sx >= area.left && sx < area.left + area.width && sy >= area.top &&
                                    sy < area.top + area.height;
                ASSERT_EQ(frame.getPixel(x, y),
                          inside ? uint8_t(sx * 7 + sy * 40 * 7) : before[size_t(y * 12 + x)])
                    << x << ", " << y;
            }
    }
}
