/*
 * Checks how floating selections are written to and read back from a chunked file. On success
 * writeFloatingDataFile and readFloatingDataFile both answer an empty text; on failure the text is
 * non-empty. Randomly filled floats are written, read back into a fresh definition and compared.
 * The comparison covers the mask, the pixels of each layer and frame, colour tables, transparent
 * colours and tile maps. Other tests walk the raw bytes to pin the chunk order and sizes, the mask
 * layout and how ids are cut. Hand-built and truncated files must be refused with a text, without
 * the float growing beyond the shape its info gives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apRleCompression.h"
#include "document/selection/apFloatingDataFile.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvTestFolders.h"
#include "tilemap/tmTileMap.h"

namespace {

using qv::TBooleanMap;
using qv::TFloatingDataFileInfo;
using qv::TFloatingPixelData;
using qv::TFloatingPixelDefinition;
using qv::TFrame;
using qv::TFrameContainerType;
using qv::TFramePlanes;
using qv::TPlaneTypeSet;
using qv::TPoint;
using qv::TRectangle;
using qv::TTileMap;

// The two planes a float can carry; colour is always set up, alpha only when asked for.
constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// Reaches the source frame planes of one layer; at() throws when the layer index is out of range.
TFramePlanes& planesOf(const TFloatingPixelDefinition& definition, size_t layer) {
    return *definition.getPixelData()->getLayers().at(layer)->getFrameProvider()->getSourceFramePlanes();
}

// What fillRandomly builds. The area is in project coordinates and frameIndices are project
// frames. ids give one layer each, and tileSize is the tile map size in tiles, used only when
// tileMaps is set.
struct TFloatShape {
    TRectangle area;
    std::vector<int32_t> frameIndices;
    bool alpha = false;
    bool tileMaps = false;
    std::vector<std::string> ids;
    TPoint tileSize{0, 0};
};

// A floating selection of that shape with random mask, pixels, colour
// tables, transparent colours and tile maps.
void fillRandomly(TFloatingPixelDefinition& definition, const TFloatShape& shape, std::mt19937& random) {
    // Only the colour plane is always present; alpha frames come back null when the plane is left
    // out.
    TPlaneTypeSet planes{kColour};
    if (shape.alpha) planes.include(kAlpha);
    ASSERT_TRUE(definition.setup(shape.area, shape.frameIndices, planes, 3, 40));
    TFloatingPixelData& data = *definition.getPixelData();
    std::uniform_int_distribution<int> byte(0, 255);
    for (const std::string& id : shape.ids)
        ASSERT_TRUE(data.addLayer(id, byte(random) % 257 - 1));
    TBooleanMap& mask = *definition.getSelectionMap();
    for (int32_t y = 0; y < mask.getHeight(); ++y)
        for (int32_t x = 0; x < mask.getWidth(); ++x)
            if (byte(random) & 1) mask.setValue(x, y);
    for (size_t l = 0; l < shape.ids.size(); ++l) {
        TFramePlanes& layerPlanes = planesOf(definition, l);
        for (int32_t i = 1; i <= data.getFrameCount(); ++i) {
            // Both plane types are tried; a plane the float lacks gives null and is skipped.
            for (TFrameContainerType type : {kColour, kAlpha}) {
                TFrame* frame = layerPlanes.getFrame(type, i);
                if (frame == nullptr) continue;
                for (intptr_t b = 0; b < frame->Picture.getSize(); ++b)
                    frame->Picture.getPointer()[b] = uint8_t(byte(random) < 200 ? 7 : byte(random));
                qv::TRGBTable8 table{};
                for (auto& entry : table) {
                    entry.red = uint8_t(byte(random));
                    entry.green = uint8_t(byte(random));
                    entry.blue = uint8_t(byte(random));
                }
                // Each frame gets its own random table, so the test would notice tables being
                // swapped or shared.
                frame->setPalette(table, qv::TFramePaletteStorageMode::fpsOnlyWriteCurrent);
            }
            if (shape.tileMaps) {
                // Every cell gets a random packed reference, so the whole 32-bit value must
                // survive the file.
                TTileMap map(shape.tileSize.x, shape.tileSize.y);
                for (int32_t y = 0; y < map.getHeight(); ++y)
                    for (int32_t x = 0; x < map.getWidth(); ++x)
                        map.setTile(x, y, qv::TTileReference::fromPacked(uint32_t(random())));
                ASSERT_TRUE(data.getLayers()[l]->setTileMapData(
                    &map, i, TRectangle::fromValues(0, 0, map.getWidth(), map.getHeight())));
            }
        }
    }
}

// Copies the frame's whole picture buffer, so every stored byte is compared and not just the
// visible pixels.
std::vector<uint8_t> bytesOf(const TFrame& frame) {
    return {frame.Picture.getPointer(), frame.Picture.getPointer() + frame.Picture.getSize()};
}

// Ids are compared with storedIds rather than the original, since the file may cut long ids.
// Everything else must match the original exactly.
void expectSameFloat(const TFloatingPixelDefinition& expected, const TFloatingPixelDefinition& actual,
                     const std::vector<std::string>& storedIds) {
    ASSERT_TRUE(actual.isActive());
    EXPECT_EQ(actual.getProjectArea(), expected.getProjectArea());
    const TBooleanMap& a = *actual.getSelectionMap();
    const TBooleanMap& e = *expected.getSelectionMap();
    ASSERT_EQ(a.getWidth(), e.getWidth());
    ASSERT_EQ(a.getHeight(), e.getHeight());
    for (int32_t y = 0; y < e.getHeight(); ++y)
        for (int32_t x = 0; x < e.getWidth(); ++x)
            ASSERT_EQ(a.getValue(x, y), e.getValue(x, y)) << x << "," << y;
    const TFloatingPixelData& ad = *actual.getPixelData();
    const TFloatingPixelData& ed = *expected.getPixelData();
    EXPECT_EQ(ad.getFrameIndices(), ed.getFrameIndices());
    EXPECT_EQ(ad.getFirstProjectFrameIndex(), ed.getFirstProjectFrameIndex());
    ASSERT_EQ(ad.getLayers().size(), ed.getLayers().size());
    for (size_t l = 0; l < ed.getLayers().size(); ++l) {
        const auto& al = *ad.getLayers()[l];
        const auto& el = *ed.getLayers()[l];
        EXPECT_EQ(al.getLayerId(), storedIds[l]);
        EXPECT_EQ(al.getFrameProvider()->getTransparentColorIndex(),
                  el.getFrameProvider()->getTransparentColorIndex());
        // What the file does not keep comes back as a fresh layer has it.
        EXPECT_EQ(al.getCaption(), "");
        EXPECT_EQ(al.getBlendModeId(), "");
        EXPECT_EQ(al.getOpacity(), -1);
        for (int32_t i = 1; i <= ed.getFrameCount(); ++i) {
            for (TFrameContainerType type : {kColour, kAlpha}) {
                const TFrame* ef = planesOf(expected, l).getFrame(type, i);
                const TFrame* af = planesOf(actual, l).getFrame(type, i);
                ASSERT_EQ(ef == nullptr, af == nullptr);
                if (ef == nullptr) continue;
                EXPECT_EQ(bytesOf(*af), bytesOf(*ef)) << "layer " << l << " frame " << i;
                // Only red, green and blue of all 256 entries are compared.
                for (size_t c = 0; c < 256; ++c) {
                    ASSERT_EQ((*af->getRgbTablePtr())[c].red, (*ef->getRgbTablePtr())[c].red);
                    ASSERT_EQ((*af->getRgbTablePtr())[c].green, (*ef->getRgbTablePtr())[c].green);
                    ASSERT_EQ((*af->getRgbTablePtr())[c].blue, (*ef->getRgbTablePtr())[c].blue);
                }
            }
            // Tile maps are looked up by frame number, so the vector must be longer than i.
            if (el.containsTileMapData()) {
                ASSERT_LT(size_t(i), al.getTileMaps().size());
                const TTileMap& em = *el.getTileMaps()[size_t(i)];
                const TTileMap* am = al.getTileMaps()[size_t(i)].get();
                ASSERT_NE(am, nullptr);
                ASSERT_EQ(am->getWidth(), em.getWidth());
                ASSERT_EQ(am->getHeight(), em.getHeight());
                for (int32_t y = 0; y < em.getHeight(); ++y)
                    for (int32_t x = 0; x < em.getWidth(); ++x)
                        ASSERT_EQ(am->getTile(x, y)->toPacked(), em.getTile(x, y)->toPacked());
            } else {
                EXPECT_FALSE(al.containsTileMapData());
            }
        }
    }
}

class FloatingDataFile : public ::testing::Test {
protected:
    // Every test writes into its own scratch folder.
    qvtest::TScratchFolder FFolder{"qv_floatfile"};
    std::filesystem::path file() const { return FFolder.file("float.dat"); }

    // Writes a float and answers the info; the file holds it afterwards.
    TFloatingDataFileInfo write(const TFloatingPixelDefinition& definition) {
        TFloatingDataFileInfo info;
        EXPECT_EQ(qv::writeFloatingDataFile(file(), definition, info), "");
        return info;
    }
};

// Reads the chunk names and lengths of a file, as an independent walk.
std::vector<std::pair<std::string, uint32_t>> chunksOf(const std::vector<uint8_t>& bytes) {
    std::vector<std::pair<std::string, uint32_t>> chunks;
    size_t pos = 0;
    while (pos + 8 <= bytes.size()) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + pos + 4, 4);
        chunks.emplace_back(std::string(bytes.begin() + long(pos), bytes.begin() + long(pos) + 4), length);
        // A length under 8 could not move pos past its own header, so the walk stops instead of
        // looping.
        if (length < 8) break;
        pos += length;
    }
    return chunks;
}

TEST_F(FloatingDataFile, randomFloatsComeBackWhole) {
    std::mt19937 random(20261213);
    for (int round = 0; round < 25; ++round) {
        std::uniform_int_distribution<int> side(1, 41);
        TFloatShape shape;
        const int32_t w = side(random), h = side(random);
        // The origin falls in -20..29, so areas may start at negative project coordinates.
        shape.area = TRectangle::fromValues(int32_t(random() % 50) - 20, int32_t(random() % 50) - 20, w, h);
        int32_t frame = 0;
        const int frames = 1 + int(random() % 4);
        for (int i = 0; i < frames; ++i)
            shape.frameIndices.push_back(frame += 1 + int(random() % 3));
        shape.alpha = random() & 1;
        // Every third round carries tile maps.
        shape.tileMaps = round % 3 == 0;
        shape.tileSize =
            shape.tileMaps ? TPoint{1 + int32_t(random() % 5), 1 + int32_t(random() % 5)} : TPoint{0, 0};
        const int layers = 1 + int(random() % 3);
        for (int l = 0; l < layers; ++l)
            shape.ids.push_back("layer-" + std::to_string(random()));
        TFloatingPixelDefinition original("uid");
        fillRandomly(original, shape, random);
        const TFloatingDataFileInfo info = write(original);
        EXPECT_EQ(info.area, shape.area);
        EXPECT_EQ(info.frameIndices, shape.frameIndices);
        EXPECT_EQ(info.containsTileMaps, shape.tileMaps);

        TFloatingPixelDefinition restored("uid");
        // The read uses the info that the write answered, along with the same 40 and tile size
        // used to set the float up.
        EXPECT_EQ(qv::readFloatingDataFile(file(), restored, info, 40, shape.tileSize), "");
        expectSameFloat(original, restored, shape.ids);
    }
}

TEST_F(FloatingDataFile, chunksFollowTheLayerAndFrameOrder) {
    std::mt19937 random(7);
    TFloatingPixelDefinition original("uid");
    // A 9 x 5 float on frames 2 and 4 with alpha and tile maps, layers "a" and "b", and 2 x 1 tile
    // maps.
    TFloatShape shape{TRectangle::fromValues(0, 0, 9, 5), {2, 4}, true, true, {"a", "b"}, {2, 1}};
    fillRandomly(original, shape, random);
    write(original);
    const auto chunks = chunksOf(qvtest::readWholeFile(file()));
    std::vector<std::string> names;
    for (const auto& chunk : chunks)
        names.push_back(chunk.first);
    // One mask chunk first, then each layer's record. Each frame follows with its colour pixels,
    // the colour table, the alpha pixels, a second table and the tile map.
    std::vector<std::string> expected{"SELE"};
    for (int l = 0; l < 2; ++l) {
        expected.push_back("LAYR");
        for (int f = 0; f < 2; ++f)
            for (const char* name : {"CFRM", "RGB8", "AFRM", "RGB8", "TMAP"})
                expected.push_back(name);
    }
    EXPECT_EQ(names, expected);
    for (const auto& chunk : chunks) {
        if (chunk.first == "LAYR") {
            // 268 = 8 header bytes + 256 id bytes + 4 transparent-colour bytes.
            EXPECT_EQ(chunk.second, 268u);
        }
        if (chunk.first == "RGB8") {
            // 1032 = 8 header bytes + 256 entries of 4 bytes.
            EXPECT_EQ(chunk.second, 1032u);
        }
    }
}

// An 11-pixel-wide mask needs 2 bytes per row, so 3 rows make 6 bytes, plus 8 spare bytes. The
// buffer has 16 more bytes filled with 0xEE, so unpacking too much would show in the returned
// count.
TEST_F(FloatingDataFile, theMaskBlockIsPackedWithItsSpareBytes) {
    std::mt19937 random(3);
    TFloatingPixelDefinition original("uid");
    fillRandomly(original, {TRectangle::fromValues(0, 0, 11, 3), {1}, false, false, {"x"}, {}}, random);
    write(original);
    const std::vector<uint8_t> bytes = qvtest::readWholeFile(file());
    const auto chunks = chunksOf(bytes);
    ASSERT_FALSE(chunks.empty());
    ASSERT_EQ(chunks[0].first, "SELE");
    // Rows of 2 bytes, the leftmost pixel in the top bit, then 8 spare bytes.
    std::vector<uint8_t> raw(3 * 2 + 8 + 16, 0xEE);
    const int64_t n =
        qv::rleDecompress(bytes.data() + 8, chunks[0].second - 8, raw.data(), int64_t(raw.size()));
    ASSERT_EQ(n, 3 * 2 + 8);
    const TBooleanMap& mask = *original.getSelectionMap();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 11; ++x)
            EXPECT_EQ((raw[size_t(y * 2 + x / 8)] >> (7 - x % 8)) & 1, mask.getValue(x, y) ? 1 : 0);
}

TEST_F(FloatingDataFile, longIdsAreCutToTheField) {
    std::mt19937 random(5);
    // 300 one-byte characters come back as the first 255.
    const std::string longId(300, 'q');
    // 254 ASCII bytes and a two-byte character across the cut: the character goes whole.
    const std::string wideId = std::string(254, 'w') + "\xC3\xA9" + "tail";
    TFloatingPixelDefinition original("uid");
    fillRandomly(original, {TRectangle::fromValues(0, 0, 3, 3), {1}, false, false, {longId, wideId}, {}},
                 random);
    const TFloatingDataFileInfo info = write(original);
    TFloatingPixelDefinition restored("uid");
    EXPECT_EQ(qv::readFloatingDataFile(file(), restored, info, 40, {0, 0}), "");
    // The two-byte character would straddle the 255-byte limit, so it is dropped and only the 254
    // 'w's are kept.
    expectSameFloat(original, restored, {std::string(255, 'q'), std::string(254, 'w')});
}

// A file of chunks made by hand.
struct TChunkBuilder {
    std::vector<uint8_t> bytes;
    // Writes the name, then the length as 4 little-endian bytes (the data size plus 8 unless
    // overridden), then the data.
    void add(const std::string& name, const std::vector<uint8_t>& data, int64_t lengthOverride = -1) {
        bytes.insert(bytes.end(), name.begin(), name.end());
        const auto length = uint32_t(lengthOverride >= 0 ? lengthOverride : int64_t(data.size()) + 8);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(length >> (8 * i)));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    // A 260-byte layer record: the id zero-padded in 256 bytes, then the transparent colour as 4
    // little-endian bytes, so -1 is four 0xFF bytes.
    static std::vector<uint8_t> layer(const std::string& id, int32_t transparent) {
        std::vector<uint8_t> data(260, 0);
        std::memcpy(data.data(), id.data(), std::min<size_t>(id.size(), 256));
        for (int i = 0; i < 4; ++i)
            data[size_t(256 + i)] = uint8_t(uint32_t(transparent) >> (8 * i));
        return data;
    }
};

TEST_F(FloatingDataFile, damagedFilesAreRefusedWithAText) {
    // Each case is read against a 4 x 4 float on frames 1 and 2 with only a colour plane and no
    // tile maps.
    const TFloatingDataFileInfo info{
        TRectangle::fromValues(0, 0, 4, 4), {1, 2}, TPlaneTypeSet{kColour}, 1, false};
    std::vector<uint8_t> frame(4 * 4 + 8, 3), packedFrame(200);
    // Packs into a roomy buffer and then trims to the packed length that rleCompressInto answers.
    packedFrame.resize(size_t(qv::rleCompressInto(frame.data(), int64_t(frame.size()), packedFrame.data())));
    // 1024 bytes fill one colour-table chunk.
    const std::vector<uint8_t> colours(1024, 9);
    struct TCase {
        const char* what;
        std::function<void(TChunkBuilder&)> build;
    };
    const std::vector<TCase> cases = {
        {"a frame before any layer", [&](TChunkBuilder& b) { b.add("CFRM", packedFrame); }},
        {"more frames than the float has",
         [&](TChunkBuilder& b) {
             b.add("LAYR", TChunkBuilder::layer("l", -1));
             // Three frames where the info allows two.
             for (int i = 0; i < 3; ++i) {
                 b.add("CFRM", packedFrame);
                 b.add("RGB8", colours);
             }
         }},
        {"an alpha frame without an alpha plane",
         [&](TChunkBuilder& b) {
             b.add("LAYR", TChunkBuilder::layer("l", -1));
             b.add("CFRM", packedFrame);
             b.add("RGB8", colours);
             b.add("AFRM", packedFrame);
         }},
        {"a tile map without tile maps",
         [&](TChunkBuilder& b) {
             b.add("LAYR", TChunkBuilder::layer("l", -1));
             b.add("CFRM", packedFrame);
             b.add("RGB8", colours);
             b.add("TMAP", packedFrame);
         }},
        {"a short layer record", [&](TChunkBuilder& b) { b.add("LAYR", std::vector<uint8_t>(100, 65)); }},
        {"a long layer record", [&](TChunkBuilder& b) { b.add("LAYR", std::vector<uint8_t>(300, 65)); }},
        {"a transparent colour out of range",
         [&](TChunkBuilder& b) { b.add("LAYR", TChunkBuilder::layer("l", 256)); }},
        {"a chunk length below its header",
         [&](TChunkBuilder& b) {
             // A length of 4 is smaller than the 8-byte header itself.
             b.add("SELE", {1, 2, 3}, 4);
         }},
        {"a chunk length past the end",
         [&](TChunkBuilder& b) {
             // A length far past the end of the file.
             b.add("XXXX", {1, 2, 3}, 0x7FFFFFF0);
         }},
        {"a mask that unpacks short",
         [&](TChunkBuilder& b) {
             b.add("SELE", {0x82, 0xFF});
         }},
        {"frame pixels that unpack short",
         [&](TChunkBuilder& b) {
             b.add("LAYR", TChunkBuilder::layer("l", -1));
             b.add("CFRM", {0x85, 1});
         }},
        {"a truncated header", [&](TChunkBuilder& b) { b.bytes = {'S', 'E', 'L', 'E', 9, 0}; }},
        {"a truncated frame",
         [&](TChunkBuilder& b) {
             b.add("LAYR", TChunkBuilder::layer("l", -1));
             b.add("CFRM", packedFrame);
             // Drops the last two packed bytes of the frame chunk, so its stated length runs past
             // the end.
             b.bytes.resize(b.bytes.size() - 2);
         }},
    };
    for (const TCase& c : cases) {
        TChunkBuilder builder;
        c.build(builder);
        qvtest::writeWholeFile(file(), builder.bytes);
        TFloatingPixelDefinition restored("uid");
        // Every case must give a text. If the float was set up before the fault, each layer must
        // still hold exactly the two frames the info gives.
        EXPECT_NE(qv::readFloatingDataFile(file(), restored, info, 10, {0, 0}), "") << c.what;
        // What the float holds stays within its shape.
        if (restored.isActive()) {
            for (const auto& layer : restored.getPixelData()->getLayers())
                EXPECT_EQ(layer->getFrameProvider()->getSourceFramePlanes()->getFrameCount(), 2) << c.what;
        }
    }
}

TEST_F(FloatingDataFile, everyTruncationOfAGoodFileIsRefusedOrWhole) {
    std::mt19937 random(11);
    TFloatingPixelDefinition original("uid");
    TFloatShape shape{TRectangle::fromValues(2, 3, 6, 5), {1, 3}, true, true, {"a", "b"}, {2, 2}};
    fillRandomly(original, shape, random);
    const TFloatingDataFileInfo info = write(original);
    const std::vector<uint8_t> whole = qvtest::readWholeFile(file());
    std::vector<size_t> chunkEnds;
    // pos collects running sums, so chunkEnds holds the offset where each chunk ends.
    for (size_t pos = 0; const auto& chunk : chunksOf(whole))
        chunkEnds.push_back(pos += chunk.second);
    // Every cut near a chunk boundary (headers, packed data ends) and a
    // sample of those within the colour tables.
    auto nearBoundary = [&](size_t cut) {
        // Cuts within 16 bytes of a chunk end, or in the first 16 bytes, are all tried; elsewhere
        // only every 29th offset is.
        for (size_t end : chunkEnds)
            if (cut + 16 >= end && cut <= end + 16) return true;
        return cut < 16;
    };
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        if (!nearBoundary(cut) && cut % 29 != 0) continue;
        qvtest::writeWholeFile(file(), std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        TFloatingPixelDefinition restored("uid");
        const std::string text = qv::readFloatingDataFile(file(), restored, info, 40, shape.tileSize);
        // A cut at a chunk end, or an empty file, still parses as a shorter run of whole chunks,
        // so no result is required there.
        const bool atChunkEnd =
            cut == 0 || std::find(chunkEnds.begin(), chunkEnds.end(), cut) != chunkEnds.end();
        // A cut inside a chunk is always noticed; a cut between chunks reads what is there.
        if (!atChunkEnd) {
            EXPECT_NE(text, "") << "cut at " << cut;
        }
    }
}

TEST_F(FloatingDataFile, anIdFieldWithoutTerminatorIsCutToTheLimit) {
    const TFloatingDataFileInfo info{
        TRectangle::fromValues(0, 0, 2, 2), {1}, TPlaneTypeSet{kColour}, 1, false};
    TChunkBuilder builder;
    // An id field of 256 'z's with no zero byte, and transparent colour 4.
    std::vector<uint8_t> record = TChunkBuilder::layer("", 4);
    std::fill(record.begin(), record.begin() + 256, uint8_t('z'));
    builder.add("LAYR", record);
    qvtest::writeWholeFile(file(), builder.bytes);
    TFloatingPixelDefinition restored("uid");
    EXPECT_EQ(qv::readFloatingDataFile(file(), restored, info, 10, {0, 0}), "");
    ASSERT_EQ(restored.getPixelData()->getLayers().size(), 1u);
    // The id is cut to 255 bytes, and the transparent colour still reads back.
    EXPECT_EQ(restored.getPixelData()->getLayers()[0]->getLayerId(), std::string(255, 'z'));
    EXPECT_EQ(restored.getPixelData()->getLayers()[0]->getFrameProvider()->getTransparentColorIndex(), 4);
}

TEST_F(FloatingDataFile, tailBitsOfMaskRowsStayClear) {
    const TFloatingDataFileInfo info{
        TRectangle::fromValues(0, 0, 3, 2), {1}, TPlaneTypeSet{kColour}, 1, false};
    TChunkBuilder builder;
    // A 3-pixel row needs one byte, so 2 rows plus 8 spare bytes, all set to 0xFF.
    std::vector<uint8_t> raw(2 + 8, 0xFF), packed(64);
    packed.resize(size_t(qv::rleCompressInto(raw.data(), int64_t(raw.size()), packed.data())));
    builder.add("SELE", packed);
    qvtest::writeWholeFile(file(), builder.bytes);
    TFloatingPixelDefinition restored("uid");
    EXPECT_EQ(qv::readFloatingDataFile(file(), restored, info, 10, {0, 0}), "");
    const TBooleanMap& mask = *restored.getSelectionMap();
    // Only the top three bits of each row byte stay set (0xE0); the bits past the width come back
    // clear.
    EXPECT_EQ(mask.getBits()[0], 0xE0);
    EXPECT_EQ(mask.getBits()[1], 0xE0);
    // The smallest area holding set pixels is the whole 3 x 2 mask, so no stray tail bit widens
    // it.
    EXPECT_EQ(mask.getMinArea(mask.getSize()), TRectangle::fromValues(0, 0, 3, 2));
}

TEST_F(FloatingDataFile, aMissingFileIsAnError) {
    const TFloatingDataFileInfo info{
        TRectangle::fromValues(0, 0, 3, 2), {1}, TPlaneTypeSet{kColour}, 1, false};
    TFloatingPixelDefinition restored("uid");
    // A path with no file must give a text, not an empty answer.
    EXPECT_NE(qv::readFloatingDataFile(FFolder.file("none"), restored, info, 10, {0, 0}), "");
}

} // namespace
