// The Colors menu's palette, brush and constraint commands without the
// window: palette replacement on one layer or every layer and its undo back
// to every byte, palettes loaded from a palette file and from an image (the
// pixels keep their indexes), hostile files refused without a change,
// palettes saved under the writer's extension, the colour count against an
// independent count, the brush remap and swap, and the indicator switch.

#include "mainwindow/apColorMenuCommands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiImageFileAccessorBmp.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "mainwindow/prProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace qvtest_color_menu_commands {

// Every test reads and writes only the indexed colour plane.
constexpr TFrameContainerType kColorMenuPlane = TFrameContainerType::fctIndexedColor;

// Answers each frame-range request with the whole range from 1 to the project's frame count, keeps
// the request in asked and returns answer; the other dialogs decline or do nothing.
class TColorMenuDialogs : public IProcessingDialogs {
public:
    bool askFrameRange(TFrameRangeRequest& request) override {
        asked = request;
        request.firstFrame = 1;
        request.lastFrame = request.project->getFrameCount();
        return answer;
    }
    bool askReduceColors(TReduceColorsRequest&) override { return false; }
    bool askSpriteSheetRows(int32_t, int32_t&) override { return false; }
    void switchToProject(TProject&) override {}
    TFrameRangeRequest asked;
    bool answer = true;
};

// Every colour table and pixel of every layer's frames.
struct TColorMenuShot {
    std::vector<TRGBTable8> tables;
    std::vector<uint8_t> pixels;
    // Compares tables and then pixels in recorded order, so two shots match only byte for byte.
    bool operator==(const TColorMenuShot&) const = default;
};

// For each frame of each layer with frames it records the current table, then the backup table,
// then the pixels row by row, so an undo has to restore backups too to compare equal.
TColorMenuShot shotOf(const TProject& project) {
    TColorMenuShot shot;
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        for (int32_t f = 1; f <= layer->getFramePlanes()->getFrameCount(); ++f) {
            const TFrame* frame = layer->getFramePlanes()->getFrame(kColorMenuPlane, f);
            shot.tables.push_back(*frame->getRgbTablePtr());
            shot.tables.push_back(*frame->getBackupRgbTablePtr());
            for (int32_t y = 0; y < frame->getHeight(); ++y)
                for (int32_t x = 0; x < frame->getWidth(); ++x)
                    shot.pixels.push_back(frame->getPixel(x, y));
        }
    }
    return shot;
}

// Each channel is the low byte of one generator output, and the fourth component is always zero.
TRGBTable8 randomTable(std::mt19937& random) {
    TRGBTable8 table{};
    for (auto& entry : table)
        entry = TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    return table;
}

// SetUp creates the global services in order and TearDown frees them in reverse, with the project
// made current only once it is complete.
class TColorMenuCommands : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createSettingsStore();
        createAppEventQueue();
        createDrawingFramework();
        createCurrentBrush();
        createFileAccessorManager();
        // The former dialogs are kept so TearDown can restore them.
        FFormerDialogs = setProcessingDialogs(&FDialogs);
        FProject = std::make_unique<TProject>();
        // One layer of three 12 by 9 frames with the indexed colour plane only.
        ASSERT_TRUE(FProject->getLayerStack().setDimensions(TPlaneTypeSet{kColorMenuPlane}, 12, 9, 3));
        // Seed 21 keeps every run identical; frame f gets pixels random() % 7 + f, so frame 1
        // holds 1 to 7 and frame 3 holds 3 to 9.
        std::mt19937 random(21);
        for (int32_t f = 1; f <= 3; ++f) {
            TFrame* frame =
                FProject->getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(kColorMenuPlane, f);
            frame->setPalette(randomTable(random), TFramePaletteStorageMode::fpsOverrideBackup);
            for (int32_t y = 0; y < 9; ++y)
                for (int32_t x = 0; x < 12; ++x)
                    frame->setPixel(x, y, uint8_t(random() % 7 + f));
        }
        // Frames with tables of their own, as a loaded project finds them.
        TProjectLayer* layer = FProject->getLayerStack().getActiveLayer();
        // A rescan sets the layer's shared-table flag from the data; three random tables differ,
        // so it is false, and the stack-wide flag follows.
        layer->setIndexedColorTablesEqual(layer->scanIfIndexedColorTablesEqual());
        ASSERT_FALSE(layer->isIndexedColorTablesEqual());
        FProject->getLayerStack().updateLayerColorPalettesEqualByScan();
        ASSERT_FALSE(FProject->getLayerStack().isLayerColorPalettesEqual());
        FProject->backupActiveFrameData();
        setCurrentProject(FProject.get());
    }
    void TearDown() override {
        // The project stops being current before it is destroyed.
        setCurrentProject(nullptr);
        FProject.reset();
        setProcessingDialogs(FFormerDialogs);
        freeFileAccessorManager();
        freeCurrentBrush();
        freeDrawingFramework();
        freeAppEventQueue();
        freeSettingsStore();
        TSettingsFolderTest::TearDown();
    }
    TFrame& activeFrame() { return *FProject->getSelectedFramePlane(kColorMenuPlane); }

    TColorMenuDialogs FDialogs;
    IProcessingDialogs* FFormerDialogs = nullptr;
    std::unique_ptr<TProject> FProject;
};

// Each replacement (default palette, brush palette, shared-table reset) must keep pixel indexes,
// mark unsaved changes, add one step, and undo back to the whole shot.
TEST_F(TColorMenuCommands, aReplacedPaletteIsOneUndoStepThatBringsBackEveryByte) {
    const TColorMenuShot before = shotOf(*FProject);
    TOperationHistory& history = FProject->getOperationHistory();
    const int32_t start = history.getPosition();
    ASSERT_TRUE(resetPaletteToDefault(*FProject));
    EXPECT_EQ(*activeFrame().getRgbTablePtr(), getDefaultPalette());
    EXPECT_EQ(shotOf(*FProject).pixels, before.pixels) << "the pixels keep their indexes";
    EXPECT_TRUE(FProject->getUnsavedChanges());
    EXPECT_EQ(history.getPosition(), start + 1);
    ASSERT_TRUE(history.undo(nullptr));
    EXPECT_TRUE(shotOf(*FProject) == before);

    // From the brush: the table of its current frame.
    std::mt19937 random(8);
    const TRGBTable8 brushTable = randomTable(random);
    TBitmapBrush& brush = *getCurrentBrush();
    // A 3 by 3 brush with one frame, whose frame table is the one takePaletteFromBrush must copy.
    ASSERT_TRUE(brush.resize(3, 3, 1, TPlaneTypeSet{kColorMenuPlane}));
    brush.getFrame(kColorMenuPlane, 1)->setPalette(brushTable, TFramePaletteStorageMode::fpsOverrideBackup);
    ASSERT_TRUE(takePaletteFromBrush(*FProject));
    EXPECT_EQ(*activeFrame().getRgbTablePtr(), brushTable);
    ASSERT_TRUE(history.undo(nullptr));
    EXPECT_TRUE(shotOf(*FProject) == before);

    // Frames that share one table all take the new one, and get theirs back.
    TProjectLayer* layer = FProject->getLayerStack().getActiveLayer();
    const TRGBTable8 shared = randomTable(random);
    for (int32_t f = 1; f <= 3; ++f)
        layer->getFramePlanes()
            ->getFrame(kColorMenuPlane, f)
            ->setPalette(shared, TFramePaletteStorageMode::fpsOverrideBackup);
    // All three frames now hold one table, so the rescan sets the shared flag and the reset must
    // reach every frame, not just the active one.
    layer->setIndexedColorTablesEqual(layer->scanIfIndexedColorTablesEqual());
    FProject->getLayerStack().updateLayerColorPalettesEqualByScan();
    ASSERT_TRUE(layer->isIndexedColorTablesEqual());
    const TColorMenuShot sharing = shotOf(*FProject);
    ASSERT_TRUE(resetPaletteToDefault(*FProject));
    for (int32_t f = 1; f <= 3; ++f)
        EXPECT_EQ(*layer->getFramePlanes()->getFrame(kColorMenuPlane, f)->getRgbTablePtr(),
                  getDefaultPalette())
            << "frame " << f;
    ASSERT_TRUE(history.undo(nullptr));
    EXPECT_TRUE(shotOf(*FProject) == sharing);
}

TEST_F(TColorMenuCommands, aPaletteFileAndAnImagesPaletteLoadWithoutTouchingThePixels) {
    std::mt19937 random(3);
    const TRGBTable8 table = randomTable(random);
    TRGBPaletteFileAccessor writer;
    // Written by the palette accessor itself, so loading must reproduce the table exactly and
    // leave every pixel index alone.
    const std::string palFile = (FFolder / "colours.pal").string();
    ASSERT_TRUE(writer.saveToFile(palFile, table));
    const TColorMenuShot before = shotOf(*FProject);
    EXPECT_EQ(loadPaletteFromFile(*FProject, palFile), "");
    EXPECT_EQ(*activeFrame().getRgbTablePtr(), table);
    EXPECT_EQ(shotOf(*FProject).pixels, before.pixels);
    ASSERT_TRUE(FProject->getOperationHistory().undo(nullptr));
    EXPECT_TRUE(shotOf(*FProject) == before);

    // An 8-bit BMP carries its palette.
    const TRGBTable8 imageTable = randomTable(random);
    // A 5 by 4 frame saved as BMP with its own table; only red, green and blue are compared after
    // loading.
    TFrame picture;
    picture.resize(5, 4);
    picture.setPalette(imageTable, TFramePaletteStorageMode::fpsOverrideBackup);
    TImageFileAccessorBmp bmp;
    const std::string bmpFile = (FFolder / "picture.bmp").string();
    bmp.setFilename(bmpFile);
    ASSERT_EQ(bmp.writeImage(&picture, nullptr, ""), "");
    EXPECT_EQ(loadPaletteFromFile(*FProject, bmpFile), "");
    for (int i = 0; i < 256; ++i) {
        const TRGBTableEntry got = (*activeFrame().getRgbTablePtr())[size_t(i)];
        EXPECT_EQ(got.red, imageTable[size_t(i)].red) << i;
        EXPECT_EQ(got.green, imageTable[size_t(i)].green) << i;
        EXPECT_EQ(got.blue, imageTable[size_t(i)].blue) << i;
    }
    EXPECT_EQ(shotOf(*FProject).pixels, before.pixels);
}

TEST_F(TColorMenuCommands, hostilePaletteFilesChangeNothingAndRecordNoStep) {
    std::mt19937 random(4);
    TRGBPaletteFileAccessor writer;
    const std::string good = (FFolder / "good.pal").string();
    ASSERT_TRUE(writer.saveToFile(good, randomTable(random)));
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Candidates include an empty file, a header line with no entries, 5000 bytes of one value,
    // half a valid file, and the prefixes added below.
    std::vector<std::string> hostile{"", "JASC-PAL\n", std::string(5000, '\xff'),
                                     bytes.substr(0, bytes.size() / 2)};
    // The step is a seventeenth of the file, at least 1: for a 170-byte file the cuts are 1, 11,
    // 21 up to 161.
    for (size_t cut = 1; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 17))
        hostile.push_back(bytes.substr(0, cut));
    const TColorMenuShot before = shotOf(*FProject);
    const int32_t start = FProject->getOperationHistory().getPosition();
    int index = 0;
    for (const std::string& content : hostile) {
        const std::string name = (FFolder / ("hostile" + std::to_string(index++) + ".pal")).string();
        std::ofstream(name, std::ios::binary) << content;
        const std::string error = loadPaletteFromFile(*FProject, name);
        // A cut that still reads as a whole palette is a palette; anything
        // else is refused with a text and leaves the project alone.
        if (!error.empty()) {
            EXPECT_TRUE(shotOf(*FProject) == before) << "file " << index;
            EXPECT_EQ(FProject->getOperationHistory().getPosition(), start) << "file " << index;
        } else {
            // An accepted prefix is undone at once so every candidate starts from the same project
            // and history position.
            ASSERT_TRUE(FProject->getOperationHistory().undo(nullptr));
        }
    }
    // A missing file returns error text and leaves the project as it was.
    EXPECT_FALSE(loadPaletteFromFile(*FProject, (FFolder / "missing.pal").string()).empty());
    EXPECT_TRUE(shotOf(*FProject) == before);
}

TEST_F(TColorMenuCommands, aSavedPaletteTakesTheWritersExtensionAndReadsBack) {
    // The extension is replaced when present and appended when absent.
    EXPECT_EQ(withPaletteExtension("/a/b/colours.act", "pal"), "/a/b/colours.pal");
    EXPECT_EQ(withPaletteExtension("/a/b/colours", "pal"), "/a/b/colours.pal");
    const auto& writers = getFileAccessorManager()->paletteFileAccessors();
    ASSERT_FALSE(writers.empty());
    for (int32_t i = 0; i < int32_t(writers.size()); ++i) {
        std::string name = (FFolder / ("saved" + std::to_string(i) + ".xyz")).string();
        // The name is passed in with .xyz and rewritten by the call, which is why the extension
        // check reads name afterwards; each save also becomes the default palette type.
        ASSERT_EQ(savePaletteToFile(*FProject, name, i), "") << writers[size_t(i)]->getFileTypeId();
        EXPECT_EQ(std::filesystem::path(name).extension().string(),
                  "." + writers[size_t(i)]->getFileExtension());
        EXPECT_EQ(appPresets.defaultPaletteFileType, writers[size_t(i)]->getFileTypeId());
        TRGBTable8 back{};
        ASSERT_TRUE(writers[size_t(i)]->loadFromFile(name, back)) << writers[size_t(i)]->getFileTypeId();
        // Formats with fewer bits per channel keep the upper bits.
        for (int c = 0; c < 256; ++c)
            EXPECT_LE(
                std::abs(int(back[size_t(c)].red) - int((*activeFrame().getRgbTablePtr())[size_t(c)].red)), 7)
                << writers[size_t(i)]->getFileTypeId() << " entry " << c;
    }
}

// Distinct colours across all three frames, each looked up in that frame's own table.
TEST_F(TColorMenuCommands, theColourCountMatchesAnIndependentCount) {
    std::set<uint32_t> colours;
    TProjectLayer& layer = *FProject->getLayerStack().getActiveLayer();
    for (int32_t f = 1; f <= 3; ++f) {
        const TFrame* frame = layer.getFramePlanes()->getFrame(kColorMenuPlane, f);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const TRGBTableEntry e = (*frame->getRgbTablePtr())[frame->getPixel(x, y)];
                // Packs a colour into one 24-bit key, red in bits 16 to 23, so equal RGB triples
                // collapse to one set entry.
                colours.insert(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
            }
    }
    EXPECT_EQ(countColorsUsed(*FProject), int32_t(colours.size()));
    // The command asks for its frame range with the countColors classifier, current layer, and a
    // changeable layer choice.
    EXPECT_EQ(FDialogs.asked.registryClassifier, "countColors");
    EXPECT_EQ(FDialogs.asked.layerSelection, TFrameLayerSelection::flsCurrent);
    EXPECT_TRUE(FDialogs.asked.allowLayerSelectionChange);
    FDialogs.answer = false;
    // Declining the frame-range dialog makes the count return -1.
    EXPECT_EQ(countColorsUsed(*FProject), -1);
}

// Brush pixels run 0, 1, 2, 0 with index 0 transparent; red (250, 10, 10) lies nearest project
// entry 40 and green nearest entry 90, the rest of the table being grey.
TEST_F(TColorMenuCommands, theBrushTakesTheNearestColoursAndSwapsTheDrawingColours) {
    TBitmapBrush& brush = *getCurrentBrush();
    ASSERT_TRUE(brush.resize(4, 1, 1, TPlaneTypeSet{kColorMenuPlane}));
    brush.setTransparentColor(0);
    TRGBTable8 brushTable{};
    brushTable[1] = TRGBTableEntry{250, 10, 10, 0};
    brushTable[2] = TRGBTableEntry{10, 250, 10, 0};
    TFrame* frame = brush.getFrame(kColorMenuPlane, 1);
    frame->setPalette(brushTable, TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t x = 0; x < 4; ++x)
        frame->setPixel(x, 0, uint8_t(x % 3));
    TRGBTable8 projectTable{};
    for (auto& entry : projectTable)
        entry = TRGBTableEntry{128, 128, 128, 0};
    projectTable[40] = TRGBTableEntry{255, 0, 0, 0};
    projectTable[90] = TRGBTableEntry{0, 255, 0, 0};
    activeFrame().setPalette(projectTable, TFramePaletteStorageMode::fpsOverrideBackup);
    remapBrushColors(*FProject, false);
    // The frame is fetched again after each brush operation rather than reusing the earlier
    // pointer.
    frame = brush.getFrame(kColorMenuPlane, 1);
    EXPECT_EQ(frame->getPixel(1, 0), 40);
    EXPECT_EQ(frame->getPixel(2, 0), 90);

    getSharedGlobalUIValues()->setColorPlaneForegroundDrawingColor(40);
    getSharedGlobalUIValues()->setColorPlaneBackgroundDrawingColor(90);
    // With foreground 40 and background 90, swapping exchanges exactly those indexes in the brush
    // pixels.
    swapBrushColors();
    frame = brush.getFrame(kColorMenuPlane, 1);
    EXPECT_EQ(frame->getPixel(1, 0), 90);
    EXPECT_EQ(frame->getPixel(2, 0), 40);
}

TEST_F(TColorMenuCommands, theIndicatorNeedsConstraintsAndSwitchesOff) {
    // Without constraint settings the toggle reports that and creates no indicator layer; once
    // enabled, the toggle reports it hidden and the indicator layer is gone.
    EXPECT_EQ(toggleColorConstraintIndication(*FProject), TConstraintIndication::ciNoSettings);
    EXPECT_EQ(FProject->getIndicatorLayer(), nullptr);
    FProject->enableIndicatorLayer(true);
    EXPECT_EQ(toggleColorConstraintIndication(*FProject), TConstraintIndication::ciHidden);
    EXPECT_EQ(FProject->getIndicatorLayer(), nullptr);
}

} // namespace qvtest_color_menu_commands
