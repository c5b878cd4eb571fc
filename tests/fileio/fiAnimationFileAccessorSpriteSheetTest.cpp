// Sprite-sheet animations ("sbmp", "sbmp24", "spng", "spng24"): random
// animations through all four types and back, the side file's grid, delays
// and key frames, the legacy side file, the grid question for a picture
// without side file, hostile side files (every cut, grids that do not fit,
// absurd counts), and the peers: PIL and ImageMagick read each cell as the
// frame, and a sheet ImageMagick's montage makes opens as its frames.

#include "fileio/fiAnimationFileAccessorSpriteSheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "fileio/apBaseSpriteSheet.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvImageFormatTest.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFlc.h"

namespace spriteSheetAccessorTest {

namespace fs = std::filesystem;
using namespace qv;
using namespace qvtest;

const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
const TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// Dialogs that return answers set by the test, count how often each question was asked and keep
// the sheet size offered for the cell-size question.
class TScriptedSheetDialogs : public ISpriteSheetDialogs {
public:
    // A positive `rowsAnswer` is returned as given, 0 answers one row per frame, and a negative
    // answer cancels; -1 returns false with rows set to frameCount.
    bool askFrameRows(int32_t frameCount, int32_t, int32_t& rows) override {
        ++rowsAsked;
        rows = rowsAnswer > 0 ? rowsAnswer : frameCount;
        return rowsAnswer >= 0;
    }
    // A cell width of 0 means cancel; any positive width accepts the answer.
    bool askFrameSize(int32_t width, int32_t height, int32_t& frameWidth, int32_t& frameHeight) override {
        ++sizeAsked;
        sheetWidth = width;
        sheetHeight = height;
        frameWidth = sizeAnswerWidth;
        frameHeight = sizeAnswerHeight;
        return sizeAnswerWidth > 0;
    }
    int rowsAsked = 0, sizeAsked = 0;
    int32_t rowsAnswer = 0;
    int32_t sizeAnswerWidth = 0, sizeAnswerHeight = 0;
    int32_t sheetWidth = 0, sheetHeight = 0;
};

// Reads the file in binary mode into a string; a missing file gives an empty string.
std::string textOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode keeps "\n" as written, so JSON and legacy bytes reach the file unchanged.
void writeText(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

class TSpriteSheetAccessors : public TScratchFolderTest {
protected:
    // Installs the scripted dialogs for the sprite-sheet code; TearDown removes them so no pointer
    // to this fixture is left behind.
    void SetUp() override { setSpriteSheetDialogs(&FDialogs); }
    void TearDown() override { setSpriteSheetDialogs(nullptr); }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // A 4 x 2 grid of 8 frames of 5 x 3 pixels: frame k is filled with
    // index k + 1 of a grey table.
    void writeEightCellPng(const std::string& name) {
        // Each pixel gets (y / 3) * 4 + x / 5 + 1: for example x = 12, y = 4 gives 1 * 4 + 2 + 1 =
        // 7, the third cell of the second row.
        TFrame picture;
        ASSERT_TRUE(picture.resize(20, 6));
        TRGBTable8 table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = TRGBTableEntry{uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7), 0};
        picture.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 20; ++x)
                picture.setPixel(x, y, uint8_t((y / 3) * 4 + x / 5 + 1));
        TImageFileAccessor* png = FRegistry.getImageFileAccessor("png", false, true);
        png->reset();
        png->setFilename(path(name));
        ASSERT_EQ(png->writeImage(&picture, nullptr, ""), "");
    }

    // Opens a sheet the way the main window does: the accessor the registry
    // picks, getFileInfo, planes of its size, loadAnimation.
    std::unique_ptr<TFramePlanes> open(const std::string& file, TProject& project, std::string& error,
                                       bool forceAnimation = true, std::string* typeId = nullptr) {
        // The registry picks the reader from the file itself; `forceAnimation` is passed on
        // unchanged.
        TAnimationFileAccessor* reader = FRegistry.getMatchingAnimationFileAccessor(file, forceAnimation, error);
        if (reader == nullptr) {
            if (error.empty()) error = "no reader";
            return nullptr;
        }
        if (typeId != nullptr) *typeId = reader->getFileTypeId();
        // No project while the header is read; the project is set only after the time line has
        // been given the frame count.
        reader->setProject(nullptr);
        reader->reset();
        reader->setFilename(file);
        error = reader->getFileInfo();
        if (!error.empty()) return nullptr;
        // The planes get the size of one cell, not the size of the whole sheet.
        auto planes = makeFlcPlanes(reader->getWidth(), reader->getHeight(), reader->getNumberOfFrames(),
                                    reader->isAlphaEnabled());
        project.getTimeLine().setFrameCount(reader->getNumberOfFrames());
        reader->setProject(&project);
        error = reader->loadAnimation(*planes);
        if (!error.empty()) return nullptr;
        return planes;
    }

    TScriptedSheetDialogs FDialogs;
    TFileAccessorManager FRegistry;
};

TEST_F(TSpriteSheetAccessors, theFourTypesAreRegisteredAndClaimTheirPictures) {
    for (const char* id : {"sbmp", "sbmp24", "spng", "spng24"}) {
        TAnimationFileAccessor* accessor = FRegistry.getAnimationFileAccessor(id, true, true);
        ASSERT_NE(dynamic_cast<TAnimationFileAccessorSpriteSheet*>(accessor), nullptr) << id;
        // Each of the four types supports appending, whatever its colour depth.
        EXPECT_TRUE(accessor->isAppendingSupported());
    }
    // Only the 24-bit PNG type writes true colour.
    EXPECT_TRUE(FRegistry.getAnimationFileAccessor("spng24", false, true)->isWriteTrueColorSupported());
    EXPECT_FALSE(FRegistry.getAnimationFileAccessor("spng", false, true)->isWriteTrueColorSupported());
    EXPECT_EQ(FRegistry.getAnimationFileAccessor("sbmp", true, true)->getFileBoxDescription(),
              "BMP - Sprite Sheet Bitmap");

    // Without conversion only a picture with a side file is a sheet; with
    // it the first sheet type of the extension claims any picture.
    writeEightCellPng("walk.png");
    std::string error;
    EXPECT_EQ(FRegistry.getAnimationFileReadAccessor(path("walk.png"), false, error), nullptr);
    // The matching lookup finds no sheet reader for a plain picture, even with true.
    EXPECT_EQ(FRegistry.getMatchingAnimationFileAccessor(path("walk.png"), true, error), nullptr);
    // The upper-case extension is still matched, so the extension comparison ignores case.
    TAnimationFileAccessor* claimed = FRegistry.getAnimationFileReadAccessor(path("walk.PNG"), true, error);
    ASSERT_NE(claimed, nullptr);
    EXPECT_EQ(claimed->getFileTypeId(), "spng");
    EXPECT_EQ(FRegistry.getAnimationFileReadAccessor(path("walk.bmp"), true, error)->getFileTypeId(), "sbmp");
    // No sheet type is registered for the GIF extension.
    EXPECT_EQ(FRegistry.getAnimationFileReadAccessor(path("walk.gif"), true, error), nullptr);
    writeText(path("walk.asd.json"), "{\"columns\": 4, \"rows\": 2}");
    // Once the side file exists, the matching lookup finds the PNG sheet reader and leaves the
    // error empty.
    ASSERT_NE(FRegistry.getMatchingAnimationFileAccessor(path("walk.png"), true, error), nullptr);
    EXPECT_EQ(FRegistry.getMatchingAnimationFileAccessor(path("walk.png"), true, error)->getFileTypeId(), "spng");
    EXPECT_EQ(error, "");
}

TEST_F(TSpriteSheetAccessors, aSideFileGivesTheGridDelaysAndKeyFrames) {
    writeEightCellPng("walk.png");
    // The second "columns" follows the frame list, where reading stops, so the grid stays 4 by 2;
    // unknown keys and nested values are skipped.
    writeText(path("walk.asd.json"), R"({
    "version": "1.0", "fileName": "walk.png", "width": 20, "height": 6,
    "columns": 4, "rows": 2,
    "frames": [
        {"duration": 100}, {"caption": "run", "color": 255, "duration": 120}, {"color": 65280},
        {"duration": 40, "other": [1, {"x": 2}]}, {"duration": 50}, {"duration": 60},
        {"duration": 70}, {"duration": 65537}
    ],
    "columns": 99
})");
    TProject project;
    std::string error;
    auto planes = open(path("walk.png"), project, error);
    ASSERT_NE(planes, nullptr) << error;
    // The side file supplies the grid, so the cell-size question is never asked.
    EXPECT_EQ(FDialogs.sizeAsked, 0);
    ASSERT_EQ(planes->getFrameCount(), 8);
    EXPECT_EQ(planes->getWidth(), 5);
    EXPECT_EQ(planes->getHeight(), 3);
    for (int32_t f = 1; f <= 8; ++f) {
        const TFrame& frame = *planes->getFrame(kColor, f);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                ASSERT_EQ(frame.getPixel(x, y), f) << "frame " << f;
        // Frame f holds index f everywhere, and table entry f gives red 3f, green 5f and blue 7f.
        EXPECT_EQ(colourAt(frame, 0, 0), uint32_t(f * 3) << 16 | uint32_t(f * 5) << 8 | uint32_t(f * 7));
    }
    // A frame without "duration" waits 0 ms; numbers keep their low 16 bits.
    const std::vector<int32_t> delays{100, 120, 0, 40, 50, 60, 70, 1};
    for (int32_t f = 1; f <= 8; ++f)
        EXPECT_EQ(project.delays[size_t(f)], delays[size_t(f - 1)]) << f;
    // The row count from the side file is kept in the project for the next save.
    EXPECT_EQ(project.spriteSheetRows, 2);
    TTimeLine& timeLine = project.getTimeLine();
    ASSERT_NE(timeLine.getKeyFrame(2, false), nullptr);
    EXPECT_EQ(timeLine.getKeyFrame(2, false)->title, "run");
    EXPECT_EQ(timeLine.getKeyFrame(2, false)->color.value, 255u);
    // "color" without "caption": a key frame with an empty title.
    ASSERT_NE(timeLine.getKeyFrame(3, false), nullptr);
    EXPECT_EQ(timeLine.getKeyFrame(3, false)->title, "");
    EXPECT_EQ(timeLine.getKeyFrame(3, false)->color.value, 65280u);
    // Frame 1 has only a duration, so it gets no key frame.
    EXPECT_EQ(timeLine.getKeyFrame(1, false), nullptr);
    EXPECT_EQ(timeLine.getKeyFrame(4, false), nullptr);
}

// The grid stands as the side file gives it: 5 frames in 4 columns and 2
// rows (a layout the width limit makes) are cut by the stored columns, not
// by the 3 columns that 5 frames in 2 rows would otherwise have.
TEST_F(TSpriteSheetAccessors, theStoredGridIsCutAsItStands) {
    writeEightCellPng("wide.png");
    writeText(path("wide.asd.json"), "{\"columns\": 4, \"rows\": 2, \"frames\": [{}, {}, {}, {}, {}]}");
    TProject project;
    std::string error;
    auto planes = open(path("wide.png"), project, error);
    ASSERT_NE(planes, nullptr) << error;
    // The frame list has 5 entries although the grid has 8 cells; the count follows the list.
    ASSERT_EQ(planes->getFrameCount(), 5);
    // Frame 5 is the first cell of the second row (index 5 of the picture).
    for (int32_t f = 1; f <= 5; ++f)
        EXPECT_EQ(planes->getFrame(kColor, f)->getPixel(2, 1), f) << f;
}

TEST_F(TSpriteSheetAccessors, aPictureWithoutSideFileAsksForTheCellSize) {
    writeEightCellPng("plain.png");
    // A 10 x 3 cell splits the 20 x 6 picture into 2 columns and 2 rows, 4 frames in all.
    FDialogs.sizeAnswerWidth = 10;
    FDialogs.sizeAnswerHeight = 3;
    TProject project;
    std::string error;
    std::string type;
    auto planes = open(path("plain.png"), project, error, false, &type);
    ASSERT_NE(planes, nullptr) << error;
    EXPECT_EQ(type, "spng");
    EXPECT_EQ(FDialogs.sizeAsked, 1) << "asked once, not again while reading";
    EXPECT_EQ(FDialogs.sheetWidth, 20);
    EXPECT_EQ(FDialogs.sheetHeight, 6);
    ASSERT_EQ(planes->getFrameCount(), 4);
    EXPECT_EQ(planes->getFrame(kColor, 1)->getPixel(0, 0), 1);
    // Frame 1 spans sheet columns 0 to 9, which cover picture cells 1 and 2, so x = 9 reads 2.
    EXPECT_EQ(planes->getFrame(kColor, 1)->getPixel(9, 0), 2);
    // Frame 4's (0, 2) is sheet point (10, 5): (5 / 3) * 4 + 10 / 5 + 1 = 7.
    EXPECT_EQ(planes->getFrame(kColor, 4)->getPixel(0, 2), 7);
    for (int32_t f = 1; f <= 4; ++f)
        EXPECT_EQ(project.delays[size_t(f)], 80);
    // Cancelled, the file is not read.
    FDialogs.sizeAnswerWidth = 0;
    TProject other;
    EXPECT_EQ(open(path("plain.png"), other, error, false), nullptr);
    // After a cancelled question the open fails with the cancel text.
    EXPECT_EQ(error, getText("STRING_CONST.0037"));
}

TEST_F(TSpriteSheetAccessors, theLegacySideFileWinsAndSavingReplacesIt) {
    writeEightCellPng("old.png");
    writeText(path("old.asd.json"), "{\"columns\": 1, \"rows\": 1, \"frames\": [{\"duration\": 5}]}");
    // The legacy layout is the tag "ASDE" and two 16-bit little-endian values; here 2 and 2 give a
    // 2 x 2 grid, and the trailing bytes are not read.
    std::string legacy = "ASDE";
    legacy += char(2);
    legacy += char(0);
    legacy += char(2);
    legacy += char(0);
    legacy += "ignored";
    writeText(path("old.asd"), legacy);
    TProject project;
    std::string error;
    auto planes = open(path("old.png"), project, error);
    ASSERT_NE(planes, nullptr) << error;
    ASSERT_EQ(planes->getFrameCount(), 4);
    // The legacy 2 x 2 grid wins over the JSON's 1 x 1, so a cell is 20 / 2 = 10 pixels wide.
    EXPECT_EQ(planes->getWidth(), 10);
    for (int32_t f = 1; f <= 4; ++f)
        EXPECT_EQ(project.delays[size_t(f)], 80);

    // Saving writes the JSON side file and deletes the legacy one.
    TAnimationFileAccessor* writer = FRegistry.getAnimationFileAccessor("spng", false, true);
    writer->setProject(&project);
    writer->reset();
    writer->setFilename(path("old.png"));
    ASSERT_EQ(writer->writeAnimation(*planes), "");
    EXPECT_FALSE(fs::exists(path("old.asd")));
    const std::string json = textOf(path("old.asd.json"));
    // The JSON is written with four-space indentation and the version as the first key.
    EXPECT_EQ(json.substr(0, 24), "{\n    \"version\": \"1.0\",\n");
    EXPECT_NE(json.find("\"fileName\": \"old.png\""), std::string::npos) << json;
    // Four frames in the 2 rows taken from the legacy file give 2 columns.
    EXPECT_NE(json.find("\"columns\": 2"), std::string::npos) << json;

    // A legacy file with the wrong tag or too short is refused.
    writeText(path("old.asd"), std::string("ASDX\2\0\2\0", 8));
    TProject again;
    EXPECT_EQ(open(path("old.png"), again, error), nullptr);
    // A bad legacy file is not skipped in favour of the JSON written above; the open fails
    // instead.
    EXPECT_EQ(error, getText("STRING_CONST.100A"));
    writeText(path("old.asd"), "ASDE\2");
    EXPECT_EQ(open(path("old.png"), again, error), nullptr);
    EXPECT_EQ(error, getText("STRING_CONST.100A"));
}

struct TSavedAnimation {
    std::unique_ptr<TFramePlanes> planes;
    std::vector<uint16_t> delays;
};

// Random animations (frame counts, cell sizes, rows, alpha) written through
// each type, read back through the registry's reader: the same colours and
// alpha levels, delays and key frames, and the rows remembered.
TEST_F(TSpriteSheetAccessors, randomAnimationsComeBackThroughEveryType) {
    std::mt19937 random(77);
    int round = 0;
    for (const char* id : {"sbmp", "sbmp24", "spng", "spng24"})
        for (int k = 0; k < 6; ++k, ++round) {
            const int32_t width = 1 + int32_t(random() % 11);
            const int32_t height = 1 + int32_t(random() % 7);
            const int32_t frames = 1 + int32_t(random() % 12);
            std::vector<int32_t> divisors;
            for (int32_t r = 1; r <= frames; ++r)
                if (frames % r == 0) divisors.push_back(r);
            const int32_t rows = divisors[random() % divisors.size()];
            // Odd rounds carry alpha, and rounds 4 and 5 of the 24-bit types are written through
            // the true-colour path.
            const bool alpha = k % 2 == 1;
            const bool deep = std::string(id).ends_with("24");
            const bool trueColor = k >= 4 && deep;
            auto planes = makeFlcPlanes(width, height, frames, alpha);
            fillAnimation(*planes->getPlane(kColor), random, false);
            // Few colours, so that a true-colour file reads back without loss.
            for (int32_t f = 1; f <= frames; ++f)
                fillWithRuns(*planes->getFrame(kColor, f), random, 30);
            if (alpha)
                for (int32_t f = 1; f <= frames; ++f) {
                    planes->getFrame(kAlpha, f)->setGrayPalette(8);
                    fillWithRuns(*planes->getFrame(kAlpha, f), random);
                    // Opaque colour pixels keep their colour in every format.
                }
            TProject project;
            project.getTimeLine().setFrameCount(frames);
            for (int32_t f = 1; f <= frames; ++f)
                project.delays[size_t(f)] = uint16_t(10 + random() % 2000);
            // The title holds a non-ASCII letter to check that UTF-8 survives the side file.
            project.getTimeLine().getKeyFrame(1, true)->title = "start é";
            project.getTimeLine().getKeyFrame(1, true)->color = TColorBGR(0x00123456);
            // Stored rows make the writer skip the question, which the check below confirms.
            project.spriteSheetRows = rows;

            const std::string file = path("anim" + std::to_string(round) + "." +
                                          (std::string(id).starts_with("sbmp") ? "bmp" : "png"));
            TAnimationFileAccessor* writer = FRegistry.getAnimationFileAccessor(id, false, true);
            writer->setProject(&project);
            writer->reset();
            writer->setFilename(file);
            ASSERT_EQ(trueColor ? writer->writeAnimationTrueColor(*planes, "") : writer->writeAnimation(*planes),
                      "")
                << id;
            EXPECT_EQ(FDialogs.rowsAsked, 0);
            // The side file's name is derived from the picture's name.
            ASSERT_TRUE(fs::exists(TAnimationFileAccessorSpriteSheet::getSideFileName(file)));

            TProject target;
            std::string error;
            auto back = open(file, target, error);
            ASSERT_NE(back, nullptr) << id << ": " << error;
            ASSERT_EQ(back->getFrameCount(), frames) << id;
            ASSERT_EQ(back->getWidth(), width);
            ASSERT_EQ(back->getHeight(), height);
            EXPECT_EQ(target.spriteSheetRows, rows);
            for (int32_t f = 1; f <= frames; ++f) {
                EXPECT_EQ(target.delays[size_t(f)], project.delays[size_t(f)]) << id << " frame " << f;
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x) {
                        // Without alpha every pixel counts as fully opaque (255).
                        const uint8_t level = alpha ? levelAt(*planes->getFrame(kAlpha, f), x, y) : 255;
                        if (alpha) {
                            ASSERT_TRUE(back->contains(kAlpha)) << id;
                            ASSERT_EQ(levelAt(*back->getFrame(kAlpha, f), x, y), level)
                                << id << " frame " << f << " at " << x << "," << y;
                        }
                        // A true-colour file keeps no colour under full transparency.
                        if (level == 0 && deep) continue;
                        ASSERT_EQ(colourAt(*back->getFrame(kColor, f), x, y),
                                  colourAt(*planes->getFrame(kColor, f), x, y))
                            << id << " frame " << f << " at " << x << "," << y;
                    }
            }
            ASSERT_NE(target.getTimeLine().getKeyFrame(1, false), nullptr);
            EXPECT_EQ(target.getTimeLine().getKeyFrame(1, false)->title, "start é");
            EXPECT_EQ(target.getTimeLine().getKeyFrame(1, false)->color.value, 0x00123456u);
        }
}

TEST_F(TSpriteSheetAccessors, writingAsksForTheRowsAndRefusesMixedPalettes) {
    std::mt19937 random(5);
    auto planes = makeFlcPlanes(4, 4, 10, false);
    fillAnimation(*planes->getPlane(kColor), random, false);
    TProject project;
    project.getTimeLine().setFrameCount(10);
    project.spriteSheetRows = 3;
    TAnimationFileAccessor* writer = FRegistry.getAnimationFileAccessor("spng", false, true);
    writer->setProject(&project);
    writer->reset();
    writer->setFilename(path("ten.png"));
    FDialogs.rowsAnswer = 2;
    ASSERT_EQ(writer->writeAnimation(*planes), "");
    // With 3 rows stored for 10 frames the writer still asks once, and the answer 2 replaces the
    // stored rows.
    EXPECT_EQ(FDialogs.rowsAsked, 1);
    EXPECT_EQ(project.spriteSheetRows, 2);
    // Cancelled: nothing is written.
    FDialogs.rowsAnswer = -1;
    project.spriteSheetRows = 0;
    writer->reset();
    writer->setFilename(path("none.png"));
    EXPECT_EQ(writer->writeAnimation(*planes), getText("STRING_CONST.001F"));
    EXPECT_FALSE(fs::exists(path("none.png")));
    EXPECT_FALSE(fs::exists(path("none.asd.json")));
    // Frames of different palettes make no indexed sheet.
    TRGBTable8 other = *planes->getFrame(kColor, 4)->getRgbTablePtr();
    other[9].red ^= 0xFF;
    planes->getFrame(kColor, 4)->setPalette(other, TFramePaletteStorageMode::fpsOverrideBackup);
    project.spriteSheetRows = 5;
    writer->reset();
    writer->setFilename(path("mixed.png"));
    EXPECT_EQ(writer->writeAnimation(*planes), getText("STRING_CONST.saving.error.animStripColorDepth"));
    EXPECT_FALSE(fs::exists(path("mixed.png")));
}

// Saving frames 5 to 10 fills cells 0 to 5 with them, with their delays and
// key frames.
TEST_F(TSpriteSheetAccessors, aFrameRangeFillsTheFirstCells) {
    std::mt19937 random(8);
    auto planes = makeFlcPlanes(3, 2, 10, false);
    fillAnimation(*planes->getPlane(kColor), random, false);
    TProject project;
    project.getTimeLine().setFrameCount(10);
    for (int32_t f = 1; f <= 10; ++f)
        project.delays[size_t(f)] = uint16_t(f * 11);
    project.getTimeLine().getKeyFrame(6, true)->title = "six";
    project.spriteSheetRows = 2;
    TAnimationFileAccessor* writer = FRegistry.getAnimationFileAccessor("sbmp", false, true);
    writer->setProject(&project);
    writer->reset();
    writer->setFilename(path("range.bmp"));
    // First frame 4 and 6 frames select frames 5 to 10, so cell 1 gets frame 5 with delay 5 * 11 =
    // 55.
    writer->setFirstFrame(4);
    writer->setFramesToProcess(6);
    ASSERT_EQ(writer->writeAnimation(*planes), "");
    TProject target;
    std::string error;
    auto back = open(path("range.bmp"), target, error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(back->getFrameCount(), 6);
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(target.delays[size_t(k + 1)], (k + 5) * 11);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                ASSERT_EQ(colourAt(*back->getFrame(kColor, k + 1), x, y),
                          colourAt(*planes->getFrame(kColor, k + 5), x, y));
    }
    ASSERT_NE(target.getTimeLine().getKeyFrame(2, false), nullptr);
    // The key frame on frame 6 moves with it to cell 2.
    EXPECT_EQ(target.getTimeLine().getKeyFrame(2, false)->title, "six");
}

// ---------------------------------------------------------------------------
// Hostile side files

TEST(TSpriteSheetSideFile, everyCutOfASideFileIsAnErrorOrTheWholeFile) {
    const std::string whole = R"({
    "version": "1.0",
    "fileName": "walk.png",
    "width": 20,
    "height": 6,
    "columns": 4,
    "rows": 2,
    "frames": [
        {
            "caption": "a\u00e9",
            "color": 255,
            "duration": 100
        },
        {
            "duration": 120
        }
    ]
})";
    TSpriteSheetSideFile full;
    ASSERT_EQ(full.parse(whole), "");
    ASSERT_EQ(full.frames.size(), 2u);
    EXPECT_EQ(full.frames[0].title, "a\xC3\xA9");
    // Cutting at or after the frame list's closing bracket leaves everything the parser reads.
    const size_t framesEnd = whole.rfind(']') + 1;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        TSpriteSheetSideFile read;
        // A value no valid parse would leave, so any partial write into the result shows up.
        read.columns = -5;
        const std::string error = read.parse(std::string_view(whole).substr(0, cut));
        if (cut < framesEnd) {
            EXPECT_NE(error, "") << "cut at " << cut;
            EXPECT_EQ(read.columns, -5) << "a failed read changes nothing";
        } else {
            // The walk ends with the frame list: the rest is not read.
            EXPECT_EQ(error, "");
            EXPECT_EQ(read.frames.size(), 2u);
        }
    }
}

TEST(TSpriteSheetSideFile, hostileContentGivesAClearError) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // 10000 empty frame objects, one more than the parser accepts, as the 9999 case below shows.
    std::string many = "{\"frames\": [";
    for (int i = 0; i < 10000; ++i)
        many += std::string(i ? "," : "") + "{}";
    many += "]}";
    // Wrong top-level types, non-integer and overflowing numbers, wrong member types, a missing
    // colon, and invalid UTF-8 in an unterminated text are each refused.
    const char* refused[] = {
        "",
        "[]",
        "12",
        "\"text\"",
        "{\"columns\": 2.5}",
        "{\"columns\": \"4\"}",
        "{\"rows\": null}",
        "{\"rows\": 1e400}",
        "{\"frames\": {}}",
        "{\"frames\": 3}",
        "{\"frames\": [{\"duration\": true}]}",
        "{\"frames\": [{\"caption\": 12}]}",
        "{\"frames\": [{\"color\": \"red\"}]}",
        "{\"frames\": [{\"color\": [1]}]}",
        "{\"columns\": 4, \"columns\" 4}",
        "{\"a\": \"\xFF\xFE\"",
    };
    for (const char* text : refused) {
        TSpriteSheetSideFile read;
        EXPECT_NE(read.parse(text), "") << text;
    }
    // The deep nesting is refused both at the top level and inside an unknown key's value, which
    // the parser otherwise skips.
    for (const std::string& text : {deep, "{\"x\": " + deep + "}", many}) {
        TSpriteSheetSideFile read;
        EXPECT_NE(read.parse(text), "") << text.substr(0, 40);
    }
    // One frame fewer is fine.
    many.replace(many.find("{},"), 3, "");
    TSpriteSheetSideFile read;
    EXPECT_EQ(read.parse(many), "");
    EXPECT_EQ(read.frames.size(), 9999u);
}

TEST(TSpriteSheetSideFile, byteOrderMarksChooseTheEncodingAndOtherTextIsLatin1) {
    auto utf16 = [](const std::u16string& text, bool little) {
        // The byte order mark comes first, then each 16-bit unit in the chosen byte order; U+1F600
        // takes two units as a surrogate pair.
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t unit : text) {
            const char high = char(unit >> 8), low = char(unit & 0xFF);
            bytes += little ? std::string{low, high} : std::string{high, low};
        }
        return bytes;
    };
    const std::u16string json = u"{\"columns\": 3, \"frames\": [{\"caption\": \"\u00e9\U0001F600\", \"color\": 1}]}";
    for (const bool little : {true, false}) {
        TSpriteSheetSideFile read;
        ASSERT_EQ(read.parse(utf16(json, little)), "");
        EXPECT_EQ(read.columns, 3);
        ASSERT_EQ(read.frames.size(), 1u);
        // The surrogate pair becomes one four-byte UTF-8 sequence, after the two bytes for é.
        EXPECT_EQ(read.frames[0].title, "\xC3\xA9\xF0\x9F\x98\x80");
        // A frame with a colour is a key frame even though its title is not empty or set by colour
        // alone.
        EXPECT_TRUE(read.frames[0].keyFrame);
    }
    TSpriteSheetSideFile read;
    // A UTF-8 byte order mark is skipped before parsing.
    ASSERT_EQ(read.parse("\xEF\xBB\xBF{\"rows\": 7}"), "");
    EXPECT_EQ(read.rows, 7);
    // The lone byte E9 is not valid UTF-8, so the text is read as Latin-1 and é becomes C3 A9.
    ASSERT_EQ(read.parse("{\"frames\": [{\"caption\": \"caf\xE9\", \"color\": 1}]}"), "");
    EXPECT_EQ(read.frames[0].title, "caf\xC3\xA9");
    // An unpaired surrogate is no text.
    EXPECT_NE(read.parse(std::string("\xFF\xFE\x00\xD8", 4)), "");
}

TEST_F(TSpriteSheetAccessors, sideFilesThatDoNotFitThePictureAreRefused) {
    writeEightCellPng("walk.png");
    struct TCase {
        const char* json;
        bool fits;
    };
    // Against the 20 x 6 picture: 21 columns or 7 rows do not fit, 5 frames exceed a 2 x 2 grid,
    // an empty list with 20 x 6 cells fits, and -1 columns is refused.
    const TCase cases[] = {
        {"{\"columns\": 21, \"rows\": 1}", false},
        {"{\"columns\": 1, \"rows\": 7}", false},
        {"{\"columns\": 65556, \"rows\": 2}", true},   // low 16 bits: 20 columns of 1 pixel
        {"{\"columns\": 2, \"rows\": 2, \"frames\": [{},{},{},{},{}]}", false},
        {"{\"columns\": 20, \"rows\": 6, \"frames\": []}", true},
        {"{\"columns\": -1, \"rows\": 2}", false},
    };
    for (const TCase& c : cases) {
        writeText(path("walk.asd.json"), c.json);
        TProject project;
        std::string error;
        auto planes = open(path("walk.png"), project, error);
        if (c.fits) {
            EXPECT_NE(planes, nullptr) << c.json << ": " << error;
        } else {
            EXPECT_EQ(planes, nullptr) << c.json;
            EXPECT_NE(error.find(getText("STRING_CONST.100A")), std::string::npos) << c.json << ": " << error;
        }
        // A side file that is present but unusable never falls back to the cell-size question.
        EXPECT_EQ(FDialogs.sizeAsked, 0);
    }
    // The side file's name comes from the picture's name, whatever it says.
    writeText(path("walk.asd.json"), "{\"fileName\": \"/etc/passwd\", \"columns\": 4, \"rows\": 2}");
    TProject project;
    std::string error;
    EXPECT_NE(open(path("walk.png"), project, error), nullptr) << error;
}

// ---------------------------------------------------------------------------
// Peers

class TSpriteSheetPeers : public TSpriteSheetAccessors {
protected:
    void SetUp() override {
        TSpriteSheetAccessors::SetUp();
        FConvert = findProgram("convert");
        FMontage = findProgram("montage");
        // PIL is looked for only at one fixed interpreter path; the test is skipped unless all
        // three tools are found.
        if (runProgram("/usr/bin/python3", {"-c", "import PIL.Image"}) == 0) FPython = "/usr/bin/python3";
        if (FConvert.empty() || FMontage.empty() || FPython.empty())
            GTEST_SKIP() << "ImageMagick or PIL is not installed";
    }
    // The picture as 0xAARRGGBB pixels, read by ImageMagick or PIL.
    std::vector<uint32_t> peerPixels(const std::string& file, bool pil, int32_t& width, int32_t& height) {
        // Each tool writes raw RGBA bytes and a "width height" text next to the picture, and these
        // are read back here.
        const std::string raw = file + (pil ? ".pil.rgba" : ".im.rgba");
        const std::string sizeFile = file + (pil ? ".pil.size" : ".im.size");
        if (pil) {
            const std::string script = "import sys, PIL.Image as I\n"
                                       "p = I.open(sys.argv[1]).convert('RGBA')\n"
                                       "open(sys.argv[2], 'wb').write(p.tobytes())\n"
                                       "open(sys.argv[3], 'w').write('%d %d' % p.size)\n";
            if (runProgram(FPython, {"-c", script, file, raw, sizeFile}) != 0) return {};
        } else {
            // ImageMagick writes 8-bit raw RGBA, and its identify tool writes the size with the
            // given format.
            if (runProgram(FConvert, {file, "-depth", "8", "RGBA:" + raw}) != 0) return {};
            if (runProgramToFile(findProgram("identify"), {"-format", "%w %h", file}, sizeFile) != 0) return {};
        }
        std::istringstream size(textOf(sizeFile));
        size >> width >> height;
        const std::vector<uint8_t> bytes = readFileBytes(raw);
        std::vector<uint32_t> pixels;
        // Bytes arrive in R, G, B, A order and are packed as 0xAARRGGBB; a partial final pixel is
        // dropped.
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            pixels.push_back(uint32_t(bytes[i + 3]) << 24 | uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 |
                             bytes[i + 2]);
        return pixels;
    }
    std::string FConvert, FMontage, FPython;
};

TEST_F(TSpriteSheetPeers, peersReadEachCellAsItsFrame) {
    std::mt19937 random(12);
    for (const char* id : {"spng", "sbmp", "spng24", "sbmp24"}) {
        const int32_t width = 7, height = 5, frames = 6;
        auto planes = makeFlcPlanes(width, height, frames, false);
        fillAnimation(*planes->getPlane(kColor), random, false);
        TProject project;
        project.getTimeLine().setFrameCount(frames);
        project.spriteSheetRows = 2;
        const std::string file = path(std::string("peer-") + id + (std::string(id).find("bmp") != std::string::npos ? ".bmp" : ".png"));
        TAnimationFileAccessor* writer = FRegistry.getAnimationFileAccessor(id, false, true);
        writer->setProject(&project);
        writer->reset();
        writer->setFilename(file);
        ASSERT_EQ(writer->writeAnimation(*planes), "") << id;
        for (const bool pil : {false, true}) {
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> pixels = peerPixels(file, pil, w, h);
            // Six 7 x 5 frames in 2 rows make 3 columns: a sheet of 21 x 10 pixels.
            ASSERT_EQ(w, 21) << id << (pil ? " PIL" : " ImageMagick");
            ASSERT_EQ(h, 10);
            ASSERT_EQ(pixels.size(), size_t(w * h));
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    // The frame follows from the cell: x = 15, y = 7 gives 1 + 1 * 3 + 15 / 7 = 6.
                    const int32_t f = 1 + (y / height) * 3 + x / width;
                    // Alpha is masked off, since only the colour is compared.
                    ASSERT_EQ(pixels[size_t(y * w + x)] & 0xFFFFFF,
                              colourAt(*planes->getFrame(kColor, f), x % width, y % height))
                        << id << (pil ? " PIL" : " ImageMagick") << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(TSpriteSheetPeers, aMontageOfFramesWithASideFileOpensAsTheFrames) {
    // Six frames of 6 x 4 pixels in few colours, as PPM files.
    const int32_t width = 6, height = 4, frames = 6;
    auto colourOf = [](int32_t f, int32_t x, int32_t y) {
        // k runs from 0 to 8, so there are only nine colours; for example f = 1, x = 0, y = 0
        // gives k = 3 and the colour (97, 91, 186).
        const uint32_t k = uint32_t((x + 2 * y + 3 * f) % 9);
        return (k * 29 + 10) << 16 | (k * 17 + 40) << 8 | (255 - k * 23);
    };
    std::vector<std::string> arguments;
    for (int32_t f = 1; f <= frames; ++f) {
        // A binary PPM header: "P6", the width and height, and a maximum value of 255, followed by
        // RGB bytes.
        std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t c = colourOf(f, x, y);
                ppm += char(c >> 16);
                ppm += char((c >> 8) & 0xFF);
                ppm += char(c & 0xFF);
            }
        const std::string name = path("f" + std::to_string(f) + ".ppm");
        writeText(name, ppm);
        arguments.push_back(name);
    }
    // Three columns by two rows with no gap between cells give an 18 x 8 picture whose cells are
    // the six frames in order.
    for (const std::string& option :
         std::vector<std::string>{"-tile", "3x2", "-geometry", "+0+0", path("montage.png")})
        arguments.push_back(option);
    ASSERT_EQ(runProgram(FMontage, arguments), 0);
    // The side file gives the grid and the delays 10 to 60 ms.
    writeText(path("montage.asd.json"),
              "{\"columns\": 3, \"rows\": 2, \"frames\": [{\"duration\": 10}, {\"duration\": 20}, "
              "{\"duration\": 30}, {\"duration\": 40}, {\"duration\": 50}, {\"duration\": 60}]}");
    TProject project;
    std::string error;
    auto planes = open(path("montage.png"), project, error);
    ASSERT_NE(planes, nullptr) << error;
    ASSERT_EQ(planes->getFrameCount(), frames);
    ASSERT_EQ(planes->getWidth(), width);
    for (int32_t f = 1; f <= frames; ++f) {
        EXPECT_EQ(project.delays[size_t(f)], f * 10);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(colourAt(*planes->getFrame(kColor, f), x, y), colourOf(f, x, y))
                    << "frame " << f << " at " << x << "," << y;
    }
}

} // namespace spriteSheetAccessorTest
