/*
 * Tests for the animation file accessors and the accessor manager. They cover how per-plane file
 * names are derived, what reset clears and what it keeps, and how frame delays travel through a
 * bound project. They also cover how alpha frames are filled when no alpha file exists, how a
 * stale alpha file is removed, and the error for an export with no layers. The file-based cases
 * write FLC files into a scratch folder with one accessor and read them back with another. The
 * manager tests check the registered types, their sort order and detection of the type from file
 * content.
 */
#include "fileio/fiAnimationFileAccessor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFlc.h"

namespace qvtest_animation_file_accessor {

using qv::TAnimationFileAccessor;
using qv::TAnimationFileAccessorFlc;
using qv::TFrameContainerType;

namespace {

// Short aliases for the colour and alpha planes used by every case below.
const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
const TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

TEST(TAnimationFileAccessor, planeFileNamesInsertBeforeTheExtension) {
    struct TCase {
        const char* name;
        TFrameContainerType plane;
        const char* identifier;
        const char* expected;
    };
    // A non-empty identifier is joined to the stem with '-', and the alpha plane adds ".alpha"
    // before the extension. For example, "/a/b.c.flc" with alpha and "2" gives
    // "/a/b.c-2.alpha.flc", because only the last dot of the file name counts. A dot in a
    // directory, as in "/my.art/hero", is not taken as an extension.
    for (const TCase c : {TCase{"/art/hero.flc", kColor, "", "/art/hero.flc"},
                          TCase{"/art/hero.flc", kAlpha, "", "/art/hero.alpha.flc"},
                          TCase{"/art/hero.flc", kColor, "Sword", "/art/hero-Sword.flc"},
                          TCase{"/art/hero.flc", kAlpha, "Sword", "/art/hero-Sword.alpha.flc"},
                          TCase{"/art/hero", kAlpha, "", "/art/hero.alpha"},
                          TCase{"/my.art/hero", kAlpha, "", "/my.art/hero.alpha"},
                          TCase{"/a/b.c.flc", kAlpha, "2", "/a/b.c-2.alpha.flc"}}) {
        EXPECT_EQ(TAnimationFileAccessor::getPlaneFilename(c.name, c.plane, c.identifier), c.expected);
    }
}

TEST(TAnimationFileAccessor, resetKeepsFileFramesDelaysAndProject) {
    qv::TProject project;
    project.delays[3] = 77;
    project.getProjectSettings().setSaveImageWithLeastColors(true);
    project.getProjectSettings().setSaveTrueColorWithPalette(true);
    TAnimationFileAccessorFlc accessor;
    accessor.setFilename("/x.flc");
    accessor.setProject(&project);
    EXPECT_TRUE(accessor.getMinimizeColorDepth());
    accessor.setFirstFrame(2);
    accessor.setFramesToProcess(5);
    accessor.setTransparentColor(4);
    accessor.setQuantizeColorCount(16);
    accessor.setQuantizeDither(true);
    // Reset returns every per-operation setting to its default: -1 for no transparent colour, 256
    // quantize colours, no dither and zero size and depth. It keeps the file name and the project
    // binding.
    accessor.reset();
    EXPECT_EQ(accessor.getFilename(), "/x.flc");
    EXPECT_EQ(accessor.getProject(), &project);
    EXPECT_EQ(accessor.getFirstFrame(), 0);
    EXPECT_EQ(accessor.getFramesToProcess(), 0);
    EXPECT_EQ(accessor.getTransparentColor(), -1);
    EXPECT_EQ(accessor.getQuantizeColorCount(), 256);
    EXPECT_FALSE(accessor.getQuantizeDither());
    EXPECT_FALSE(accessor.getMinimizeColorDepth());
    EXPECT_EQ(accessor.getWidth(), 0);
    EXPECT_EQ(accessor.getColorBitDepth(), 0);
}

class TAnimationFileAccessorFiles : public qvtest::TScratchFolderTest {
protected:
    // Joins a bare file name onto the scratch folder FFolder.
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
};

// The delays written are the bound project's, or zeros without a project.
TEST_F(TAnimationFileAccessorFiles, delaysComeFromTheBoundProjectOnly) {
    auto planes = qvtest::makeFlcPlanes(3, 2, 2, false);
    qv::TProject project;
    project.delays[1] = 50;
    project.delays[2] = 60;
    TAnimationFileAccessorFlc accessor;
    accessor.setProject(&project);
    // Unbinding right after binding checks that setProject(nullptr) really drops the project, so
    // this write carries zero delays.
    accessor.setProject(nullptr);
    accessor.setFilename(path("none.flc"));
    ASSERT_EQ(accessor.writeAnimation(*planes), "");
    qv::TProject read;
    // Presetting these delays to 1 shows that the zeros read back came from the file and were not
    // values left untouched.
    read.delays[1] = read.delays[2] = 1;
    TAnimationFileAccessorFlc reader;
    reader.setProject(&read);
    reader.setFilename(path("none.flc"));
    ASSERT_EQ(reader.loadAnimation(*planes), "");
    EXPECT_EQ(read.delays[1], 0);
    EXPECT_EQ(read.delays[2], 0);

    // Rebinding the project makes the next write carry its 50 and 60, which the same reader then
    // picks up from the same file.
    accessor.setProject(&project);
    ASSERT_EQ(accessor.writeAnimation(*planes), "");
    ASSERT_EQ(reader.loadAnimation(*planes), "");
    EXPECT_EQ(read.delays[1], 50);
    EXPECT_EQ(read.delays[2], 60);
}

// Without an alpha file the frames read into the alpha plane stand fully
// opaque at the project's alpha depth (255 without a project); frames
// outside the range keep their levels.
TEST_F(TAnimationFileAccessorFiles, missingAlphaFileMeansOpaqueFramesRead) {
    // The colour-only file holds two frames, filled with 6 and 7, and has no alpha file beside it.
    auto colorOnly = qvtest::makeFlcPlanes(4, 3, 2, false);
    colorOnly->getFrame(kColor, 1)->fill(6);
    colorOnly->getFrame(kColor, 2)->fill(7);
    TAnimationFileAccessorFlc writer;
    writer.setFilename(path("solid.flc"));
    ASSERT_EQ(writer.writeAnimation(*colorOnly), "");

    // Each depth maps to a different expected opaque level. With 0 no project is bound, so the
    // level is 255. With 4 it is 15, the largest 4-bit level, and with 8 it is 255.
    for (int32_t bits : {0, 4, 8}) {
        // These planes have three frames while the file has two, so frame 3 lies outside the range
        // read.
        auto planes = qvtest::makeFlcPlanes(4, 3, 3, true);
        for (int32_t f = 1; f <= 3; ++f)
            planes->getFrame(kAlpha, f)->fill(1);
        qv::TProject project;
        project.getProjectSettings().setChannels(8, 8, 8, bits);
        TAnimationFileAccessorFlc reader;
        reader.setProject(bits == 0 ? nullptr : &project);
        reader.setFilename(path("solid.flc"));
        ASSERT_EQ(reader.getFileInfo(), "");
        ASSERT_EQ(reader.loadAnimation(*planes), "");
        const int expected = bits == 4 ? 15 : 255;
        EXPECT_EQ(planes->getFrame(kAlpha, 1)->getPixel(3, 2), expected) << bits << " bits";
        EXPECT_EQ(planes->getFrame(kAlpha, 2)->getPixel(0, 0), expected) << bits << " bits";
        // Frame 3 is beyond the file's two frames, so it keeps the prefilled level.
        EXPECT_EQ(planes->getFrame(kAlpha, 3)->getPixel(0, 0), 1) << bits << " bits";
        EXPECT_EQ(planes->getFrame(kColor, 2)->getPixel(1, 1), 7);
    }
}

// Writing only the colour plane removes an alpha file left from before, so
// that it is not read with the new colours.
TEST_F(TAnimationFileAccessorFiles, writingColourOnlyRemovesAStaleAlphaFile) {
    auto withAlpha = qvtest::makeFlcPlanes(4, 3, 1, true);
    TAnimationFileAccessorFlc accessor;
    accessor.setFilename(path("layer.flc"));
    // With identifier "L1", both plane files take the name "layer-L1", and the alpha file gets
    // ".alpha" before the extension.
    ASSERT_EQ(accessor.writeAnimation(*withAlpha, "L1"), "");
    EXPECT_TRUE(std::filesystem::exists(path("layer-L1.flc")));
    EXPECT_TRUE(std::filesystem::exists(path("layer-L1.alpha.flc")));
    // The instance overload derives the plane name from the accessor's own file name.
    EXPECT_TRUE(accessor.getPlaneFilename(kAlpha, "L1") == path("layer-L1.alpha.flc"));

    auto colourOnly = qvtest::makeFlcPlanes(4, 3, 1, false);
    // Writing the same name again without alpha deletes the alpha file left by the earlier write.
    ASSERT_EQ(accessor.writeAnimation(*colourOnly, "L1"), "");
    EXPECT_FALSE(std::filesystem::exists(path("layer-L1.alpha.flc")));

    accessor.setFilename(path("layer-L1.flc"));
    // isAlphaEnabled is false after the colour-only write and turns true once planes with alpha
    // are written.
    EXPECT_FALSE(accessor.isAlphaEnabled());
    ASSERT_EQ(accessor.writeAnimation(*withAlpha), "");
    EXPECT_TRUE(accessor.isAlphaEnabled());
}

// An export whose layer selection takes no layer, or without a project,
// writes nothing and says so.
TEST(TAnimationFileAccessor, exportWithoutLayersSaysSo) {
    qv::TProject project;
    project.frameExportSettings.layerSelection = qv::TFrameLayerSelection::flsVisible;
    // Hiding layer 0 leaves the visible selection empty, as the expected error confirms.
    project.getLayerStack().getLayer(0)->setIsVisible(false);
    TAnimationFileAccessorFlc accessor;
    accessor.setProject(&project);
    // The overload without planes exports from the bound project, and it reports the same error
    // with no project bound.
    EXPECT_EQ(accessor.writeAnimation(), qv::getText("STRING_CONST.error.noLayersToProcess"));
    accessor.setProject(nullptr);
    EXPECT_EQ(accessor.writeAnimation(), qv::getText("STRING_CONST.error.noLayersToProcess"));
}

class TFileAccessorManagerAnimations : public qvtest::TScratchFolderTest {};

TEST_F(TFileAccessorManagerAnimations, registersFlcFliAndGifSortedByDescription) {
    qv::TFileAccessorManager manager;
    // The sprite-sheet types ("BMP - ...", "PNG - ...") sort around them.
    // "ANI - ..." and "AVI - ..." sort first, "SPR - ..." last.
    ASSERT_EQ(manager.getAnimationFileAccessorCount(), 11);
    EXPECT_EQ(manager.getAnimationFileAccessor(0)->getFileTypeId(), "ani");
    EXPECT_EQ(manager.getAnimationFileAccessor(1)->getFileTypeId(), "avi");
    EXPECT_EQ(manager.getAnimationFileAccessor(4)->getFileTypeId(), "flc");
    EXPECT_EQ(manager.getAnimationFileAccessor(5)->getFileTypeId(), "fli");
    EXPECT_EQ(manager.getAnimationFileAccessor(6)->getFileTypeId(), "gif");
    EXPECT_EQ(manager.getAnimationFileAccessor(7)->getFileTypeId(), "iffani");
    EXPECT_EQ(manager.getAnimationFileAccessor(10)->getFileTypeId(), "spr");
    // An index one past the last accessor throws std::out_of_range.
    EXPECT_THROW(manager.getAnimationFileAccessor(11), std::out_of_range);
    // The two flags filter the lookup: fli is found with only the first flag set but not with only
    // the second, while flc passes with both.
    EXPECT_EQ(manager.getAnimationFileAccessor("fli", false, true), nullptr);
    EXPECT_EQ(manager.getAnimationFileAccessor("fli", true, false)->getFileTypeId(), "fli");
    EXPECT_EQ(manager.getAnimationFileAccessor("flc", true, true)->getFileTypeId(), "flc");
    EXPECT_TRUE(manager.isAnimationFile("fli"));
    EXPECT_FALSE(manager.isAnimationFile("png"));
}

// The FLIC magic word at offset 4 names the type, whatever the file's name.
TEST_F(TFileAccessorManagerAnimations, sniffsTheFlicMagic) {
    qv::TFileAccessorManager manager;
    auto planes = qvtest::makeFlcPlanes(3, 3, 1, false);
    TAnimationFileAccessorFlc writer;
    // The ".dat" name leaves nothing for the extension to decide, so detection must come from the
    // bytes.
    const std::string flc = (FFolder / "anim.dat").string();
    writer.setFilename(flc);
    ASSERT_EQ(writer.writeAnimation(*planes), "");
    std::string error;
    EXPECT_EQ(manager.detectFileType(flc, false, true, error), "flc");
    EXPECT_EQ(manager.getMatchingAnimationFileAccessor(flc, true, error)->getFileTypeId(), "flc");
    // The file does not match any image accessor, and the lookups leave the error string empty.
    EXPECT_EQ(manager.getMatchingImageFileAccessor(flc, error), nullptr);
    EXPECT_EQ(error, "");

    std::vector<uint8_t> bytes = qvtest::readWholeFile(flc);
    // Changing byte 4 alone makes detection report fli.
    bytes[4] = 0x11;
    // Naming the copy ".flc" shows that the content wins over the extension.
    const std::string fli = (FFolder / "anim.flc").string();
    qvtest::writeWholeFile(fli, bytes);
    EXPECT_EQ(manager.detectFileType(fli, false, true, error), "fli");
    EXPECT_EQ(manager.getMatchingAnimationFileAccessor(fli, true, error)->getFileTypeId(), "fli");
}

} // namespace

} // namespace qvtest_animation_file_accessor
