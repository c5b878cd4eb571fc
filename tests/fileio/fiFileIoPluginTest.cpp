// Format plug-in libraries: loading from a plugins folder (and what is
// refused), the formats in the registry, round trips of pictures and
// animations through a library, and hostile answers of a library. The
// libraries are the test plug-ins of tests/fileio/plugins/, copied into a
// plugins folder of each test's own.

#include "fileio/fiFileIoPlugin.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiFileIoPluginAnimation.h"
#include "fileio/fiFileIoPluginImage.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvTestFlc.h"
#include "support/qvTestFolders.h"
#include "support/qvTestFixtures.h"

namespace fileIoPluginTest {

namespace fs = std::filesystem;
using namespace qv;

// The plane kinds used to reach a frame's colour and alpha pictures in a planes set.
constexpr TFrameContainerType kPluginTestColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kPluginTestAlpha = TFrameContainerType::fctAlpha;

using TImageList = std::vector<std::unique_ptr<TImageFileAccessor>>;
using TAnimationList = std::vector<std::unique_ptr<TAnimationFileAccessor>>;

// Records every progress report.
struct TProgressRecorder : IProgressSink {
    std::vector<std::pair<int32_t, int32_t>> reports;
    // Records the pair and always answers 0.
    intptr_t progressMessage(int32_t source, int32_t value) override {
        reports.emplace_back(source, value);
        return 0;
    }
    // Counts reports that match both source and value. For example, count(source, -1) is the
    // number of end reports so far.
    int32_t count(int32_t source, int32_t value) const {
        return int32_t(std::count(reports.begin(), reports.end(), std::make_pair(source, value)));
    }
};

// A raw test file laid out by hand (the test plug-in's format).
struct TRawFrame {
    // Written low byte first as two bytes per frame.
    uint16_t delay = 0;
    std::vector<uint8_t> rgb;    // 768
    std::vector<uint8_t> pixels; // width * height
    std::vector<uint8_t> levels; // 256 with alpha
    std::vector<uint8_t> alpha;  // width * height with alpha
};

// Writes least significant byte first, so 0x01020304 becomes 04 03 02 01.
void putLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Builds the test plug-in's file format: the four characters QVRW, then width, height, frame count
// and transparent index as 32-bit values, then one alpha flag byte. Each frame follows as a 2-byte
// delay, the colour table and the pixels. One 3x2 frame without alpha gives 21 + 2 + 768 + 6 = 797
// bytes.
std::vector<uint8_t> rawFile(uint32_t width, uint32_t height, int32_t transparent, bool alpha,
                             const std::vector<TRawFrame>& frames) {
    std::vector<uint8_t> out = {'Q', 'V', 'R', 'W'};
    putLe32(out, width);
    putLe32(out, height);
    putLe32(out, uint32_t(frames.size()));
    // The cast keeps the bit pattern, so -1 is written as FF FF FF FF.
    putLe32(out, uint32_t(transparent));
    out.push_back(alpha ? 1 : 0);
    for (const TRawFrame& f : frames) {
        out.push_back(uint8_t(f.delay));
        out.push_back(uint8_t(f.delay >> 8));
        out.insert(out.end(), f.rgb.begin(), f.rgb.end());
        out.insert(out.end(), f.pixels.begin(), f.pixels.end());
        // Levels and alpha are written only when the header flag is set, so alpha bytes in a frame
        // are ignored otherwise.
        if (alpha) {
            out.insert(out.end(), f.levels.begin(), f.levels.end());
            out.insert(out.end(), f.alpha.begin(), f.alpha.end());
        }
    }
    return out;
}

// Keeps the low 8 bits of each generator output. Fixed seeds make every run produce the same
// bytes.
std::vector<uint8_t> randomBytes(std::mt19937& random, size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// Draws values in a fixed order (delay, table, pixels, then levels and alpha), so a seed always
// yields the same frame.
TRawFrame randomRawFrame(std::mt19937& random, int32_t width, int32_t height, bool alpha) {
    TRawFrame f;
    // The cast keeps only the low 16 bits of the draw.
    f.delay = uint16_t(random());
    f.rgb = randomBytes(random, 768);
    f.pixels = randomBytes(random, size_t(width) * size_t(height));
    if (alpha) {
        f.levels = randomBytes(random, 256);
        f.alpha = randomBytes(random, size_t(width) * size_t(height));
    }
    return f;
}

// Copies width times height bytes from the start of the picture, one byte per pixel.
std::vector<uint8_t> pixelsOf(const TFrame& frame) {
    const size_t n = size_t(frame.getWidth()) * size_t(frame.getHeight());
    return std::vector<uint8_t>(frame.Picture.getPointer(), frame.Picture.getPointer() + n);
}

// Three bytes per table entry in table order, the same layout setRgb reads, so written and read
// tables compare directly.
std::vector<uint8_t> rgbOf(const TFrame& frame) {
    std::vector<uint8_t> rgb;
    for (const TRGBTableEntry& e : *frame.getRgbTablePtr()) {
        rgb.push_back(e.red);
        rgb.push_back(e.green);
        rgb.push_back(e.blue);
    }
    return rgb;
}

// Takes only the red channel, because setLevels puts each level into all three channels.
std::vector<uint8_t> levelsOf(const TFrame& frame) {
    std::vector<uint8_t> levels;
    for (const TRGBTableEntry& e : *frame.getRgbTablePtr())
        levels.push_back(e.red);
    return levels;
}

// Needs at least 768 bytes: three per entry for all 256 entries. The fourth field of each entry is
// 0.
void setRgb(TFrame& frame, const std::vector<uint8_t>& rgb) {
    TRGBTable8 table{};
    for (size_t i = 0; i < 256; ++i)
        table[i] = TRGBTableEntry{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
}

// Writes each of the 256 levels as a grey entry.
void setLevels(TFrame& frame, const std::vector<uint8_t>& levels) {
    TRGBTable8 table{};
    for (size_t i = 0; i < 256; ++i)
        table[i] = TRGBTableEntry{levels[i], levels[i], levels[i], 0};
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
}

class TFileIoPluginTest : public qvtest::TScratchFolderTest {
protected:
    // The scratch folder is named "qv_plugins".
    TFileIoPluginTest() : TScratchFolderTest("qv_plugins") {}
    // The plugins subfolder gets mode 0755, so the loader's check against folders others may write
    // to passes. The recorder is installed so every report of a test is counted.
    void SetUp() override {
        FPlugins = FFolder / "plugins";
        fs::create_directory(FPlugins);
        fs::permissions(FPlugins, fs::perms(0755));
        setProgressSink(&FProgress);
    }
    // Clears the sink so the queue keeps no pointer to this fixture's recorder after the test.
    void TearDown() override { setProgressSink(nullptr); }

    // Copies a test plug-in (image, animation, hostile, incomplete) into the folder.
    fs::path install(const std::string& variant, const std::string& name = {},
                     fs::perms mode = fs::perms(0755)) {
        // Copies the built test library of the given variant. The default name keeps the library's
        // own name, and the mode is set after the copy so each case chooses the bits the loader
        // checks.
        const fs::path source = fs::path(qvtest::testPluginFolder()) / ("qvtest_" + variant + ".so");
        const fs::path target = FPlugins / (name.empty() ? "qvtest_" + variant + ".so" : name);
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, mode);
        return target;
    }
    // Loads into the fixture's lists and returns the collected error text, one line per refused
    // library.
    std::string load() { return loadPluginsFromFolder(FPlugins, FImages, FAnimations); }
    std::string file(const std::string& name) const { return (FFolder / name).string(); }

    // Returns nullptr when k is past the end or the entry is not a plug-in image adapter.
    TImageFileIoPlugin* image(size_t k = 0) const {
        return k < FImages.size() ? dynamic_cast<TImageFileIoPlugin*>(FImages[k].get()) : nullptr;
    }
    TAnimationFileIoPlugin* animation(size_t k = 0) const {
        return k < FAnimations.size() ? dynamic_cast<TAnimationFileIoPlugin*>(FAnimations[k].get()) : nullptr;
    }

    fs::path FPlugins;
    TImageList FImages;
    TAnimationList FAnimations;
    TProgressRecorder FProgress;
    // Sets the variable that picks the hostile library's behaviour. Each test sets it before the
    // library is loaded.
    qvtest::TScopedEnvironmentVariable FMode{"QV_TEST_PLUGIN_MODE"};
};

// ---------------------------------------------------------------------------
// Loading

TEST_F(TFileIoPluginTest, anEmptyOrMissingFolderLoadsNothingAndSaysNothing) {
    // An empty folder gives no accessors and no error text.
    EXPECT_EQ(load(), "");
    EXPECT_TRUE(FImages.empty());
    EXPECT_TRUE(FAnimations.empty());
    // A folder that does not exist is no error either.
    EXPECT_EQ(loadPluginsFromFolder(FFolder / "nowhere", FImages, FAnimations), "");
    // Other files than shared objects are not libraries of ours.
    qvtest::writeWholeFile(FPlugins / "readme.txt", {'h', 'i'});
    // A real library whose name begins with a dot is skipped.
    install("image", ".hidden.so");
    EXPECT_EQ(load(), "");
    EXPECT_TRUE(FImages.empty());
}

TEST_F(TFileIoPluginTest, eachLibraryBecomesAnAccessorOfTheKindItDeclares) {
    install("image");
    install("animation");
    ASSERT_EQ(load(), "");
    ASSERT_EQ(FImages.size(), 1u);
    ASSERT_EQ(FAnimations.size(), 1u);
    ASSERT_NE(image(), nullptr);
    ASSERT_NE(animation(), nullptr);
    EXPECT_EQ(image()->getFileTypeId(), "qvtestraw");
    EXPECT_EQ(image()->getFileExtension(), "qvtr");
    EXPECT_EQ(image()->getFileBoxDescription(), "Test raw image (plug-in)");
    EXPECT_TRUE(image()->isReadSupported());
    EXPECT_TRUE(image()->isWriteSupported());
    EXPECT_TRUE(image()->isWriteTrueColorSupported());
    EXPECT_TRUE(image()->isFileIoPlugin());
    EXPECT_EQ(animation()->getFileTypeId(), "qvtestanim");
    EXPECT_EQ(animation()->getFileExtension(), "qvta");
    EXPECT_TRUE(animation()->isAppendingSupported());
    // The animation adapter never offers the flattened true-colour route.
    EXPECT_FALSE(animation()->isWriteTrueColorSupported());
}

TEST_F(TFileIoPluginTest, eachFailingLibraryIsReportedOnItsOwnLineAndTheNextIsStillTried) {
    // The a_, b_ and c_ prefixes fix the order of the two expected error lines. The valid library
    // after them still loads.
    qvtest::writeWholeFile(FPlugins / "a_junk.so", {'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'b'});
    install("incomplete", "b_incomplete.so");
    install("image", "c_image.so");
    const std::string errors = load();
    EXPECT_EQ(errors, "Can not load library (" + (FPlugins / "a_junk.so").string() + ")\n" +
                          "Invalid plugin dll (" + (FPlugins / "b_incomplete.so").string() + ")\n");
    EXPECT_EQ(FImages.size(), 1u);
}

TEST_F(TFileIoPluginTest, librariesOthersMayChangeAreNotLoaded) {
    struct TCase {
        const char* what;
        fs::perms fileMode;
        const char* reason;
    };
    const TCase cases[] = {
        {"world-writable file", fs::perms(0757), "writable by other users"},
        {"group-writable file", fs::perms(0775), "writable by other users"},
    };
    for (const TCase& c : cases) {
        const fs::path library = install("image", "open.so", c.fileMode);
        ::chmod(library.c_str(), mode_t(c.fileMode));
        // Fresh lists per case, so a library from an earlier case cannot remain.
        TImageList images;
        TAnimationList animations;
        const std::string errors = loadPluginsFromFolder(FPlugins, images, animations);
        EXPECT_TRUE(images.empty()) << c.what;
        // The error text names both the reason and the library's path.
        EXPECT_NE(errors.find(c.reason), std::string::npos) << c.what << ": " << errors;
        EXPECT_NE(errors.find(library.string()), std::string::npos) << c.what;
        // Removed so the next case's "open.so" is the only library in the folder.
        fs::remove(library);
    }

    // A symbolic link is not followed, even to a good library.
    const fs::path real = FFolder / "elsewhere.so";
    fs::copy_file(fs::path(qvtest::testPluginFolder()) / "qvtest_image.so", real);
    fs::permissions(real, fs::perms(0755));
    fs::create_symlink(real, FPlugins / "link.so");
    EXPECT_NE(load().find("symbolic link"), std::string::npos);
    EXPECT_TRUE(FImages.empty());
    fs::remove(FPlugins / "link.so");

    // A folder others may write to loads nothing at all.
    install("image");
    ::chmod(FPlugins.c_str(), 0777);
    // With the folder open to others, even the valid library is refused.
    const std::string errors = load();
    EXPECT_TRUE(FImages.empty());
    EXPECT_NE(errors.find("writable by other users"), std::string::npos) << errors;
    ::chmod(FPlugins.c_str(), 0755);
    // Back at 0755 the same library loads with no errors, so only the folder mode caused the
    // refusal.
    EXPECT_EQ(load(), "");
    EXPECT_EQ(FImages.size(), 1u);
}

TEST_F(TFileIoPluginTest, aLibraryThatRefusesOrNamesAnUnknownVersionIsUnloaded) {
    struct TCase {
        const char* mode;
        bool reported;
        const char* text;
    };
    // "reported" cases must produce exactly one error line naming the library. The others must be
    // refused silently.
    const TCase cases[] = {
        {"refuseInit", true, "This plug-in does not start today."},
        {"refuseInitNoText", true, "Plug-in refused to start"},
        // Silently: the library did not say it speaks one of our versions.
        {"versionUntouched", false, ""},
        {"version2", false, ""},
        {"takenTypeId", true, "file type id \"png\" is taken"},
        {"badTypeId", true, "invalid file type id"},
        {"badDescription", true, "invalid file box description"},
    };
    for (const TCase& c : cases) {
        FMode.set(c.mode);
        const fs::path library = install("hostile", std::string(c.mode) + ".so");
        // A built-in format is in the list before the plug-ins come.
        TImageList images;
        // The built-in PNG accessor comes first, so "takenTypeId" collides with an id already in
        // the list. The count staying at 1 shows the plug-in was not added and the built-in was
        // not removed.
        images.push_back(std::make_unique<TImageFileAccessorPng>());
        TAnimationList animations;
        const std::string errors = loadPluginsFromFolder(FPlugins, images, animations);
        EXPECT_EQ(images.size(), 1u) << c.mode;
        EXPECT_TRUE(animations.empty()) << c.mode;
        if (c.reported) {
            EXPECT_NE(errors.find(c.text), std::string::npos) << c.mode << ": " << errors;
            EXPECT_NE(errors.find("(" + library.string() + ")\n"), std::string::npos)
                << c.mode << ": " << errors;
            // One refused library gives exactly one newline.
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.mode;
        } else {
            EXPECT_EQ(errors, "") << c.mode;
        }
        fs::remove(library);
    }
}

// ---------------------------------------------------------------------------
// The registry

std::vector<std::string> imageIds(const std::vector<TImageFileAccessor*>& list) {
    std::vector<std::string> ids;
    for (const TImageFileAccessor* a : list)
        ids.push_back(a->getFileTypeId());
    return ids;
}

std::vector<std::string> animationIds(const std::vector<TAnimationFileAccessor*>& list) {
    std::vector<std::string> ids;
    for (const TAnimationFileAccessor* a : list)
        ids.push_back(a->getFileTypeId());
    return ids;
}

// Removes every copy of the id and returns the rest in their original order.
std::vector<std::string> without(std::vector<std::string> ids, const std::string& id) {
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    return ids;
}

TEST_F(TFileIoPluginTest, theFormatsJoinTheRegistryListsAndFiltersAndTheBuiltInOnesStay) {
    install("image");
    install("animation");
    // The same registry without plug-ins, kept as the reference.
    const TFileAccessorManager plain;
    const TFileAccessorManager withPlugins([this](TImageList& images, TAnimationList& animations) {
        return loadPluginsFromFolder(FPlugins, images, animations);
    });
    EXPECT_EQ(withPlugins.getPluginLoadErrors(), "");
    EXPECT_EQ(withPlugins.getImageFileAccessorCount(), plain.getImageFileAccessorCount() + 1);
    EXPECT_EQ(withPlugins.getAnimationFileAccessorCount(), plain.getAnimationFileAccessorCount() + 1);

    // Sorted in with the rest; everything else in its place.
    EXPECT_EQ(without(imageIds(withPlugins.imageReadFileAccessors()), "qvtestraw"),
              imageIds(plain.imageReadFileAccessors()));
    EXPECT_EQ(without(imageIds(withPlugins.imageWriteFileAccessors()), "qvtestraw"),
              imageIds(plain.imageWriteFileAccessors()));
    EXPECT_EQ(without(animationIds(withPlugins.animationReadFileAccessors()), "qvtestanim"),
              animationIds(plain.animationReadFileAccessors()));

    const std::string imageEntry = "Test raw image (plug-in)|*.qvtr|";
    const std::string animationEntry = "Test raw animation (plug-in)|*.qvta|";
    EXPECT_NE(withPlugins.imageReadFileFilter().find(imageEntry), std::string::npos);
    // The plug-in's pattern is also in the supported pattern list, after a ';'.
    EXPECT_NE(withPlugins.imageReadFileFilter().find(";*.qvtr"), std::string::npos);
    EXPECT_NE(withPlugins.imageWriteFileFilter().find(imageEntry), std::string::npos);
    EXPECT_NE(withPlugins.animationReadFileFilter().find(animationEntry), std::string::npos);
    EXPECT_NE(withPlugins.animationWriteFileFilter().find(animationEntry), std::string::npos);
    EXPECT_NE(withPlugins.animationAppendFileFilter().find(animationEntry), std::string::npos);
    EXPECT_EQ(plain.imageReadFileFilter().find("qvtr"), std::string::npos);
    EXPECT_NE(withPlugins.getImageFileAccessor("qvtestraw", true, true), nullptr);
    EXPECT_NE(withPlugins.getAnimationFileAccessorByExtension("qvta", true, false), nullptr);
}

TEST_F(TFileIoPluginTest, contentDetectionFindsThePluginFormatWhateverTheFileIsCalled) {
    install("image");
    install("animation");
    TFileAccessorManager registry([this](TImageList& images, TAnimationList& animations) {
        return loadPluginsFromFolder(FPlugins, images, animations);
    });
    // Seed 5 gives a fixed 3x2 single-frame file, whose ".dat" name hints at no format.
    std::mt19937 random(5);
    const std::string name = file("picture.dat");
    qvtest::writeWholeFile(name, rawFile(3, 2, -1, false, {randomRawFrame(random, 3, 2, false)}));
    std::string error;
    // Animation libraries are asked first: the animation format takes it.
    EXPECT_EQ(registry.detectFileType(name, false, false, error), "qvtestanim");
    EXPECT_EQ(error, "");
    // The image look-up asks only image accessors, so it reaches the image plug-in for the same
    // file.
    TImageFileAccessor* reader = registry.getMatchingImageFileAccessor(name, error);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->getFileTypeId(), "qvtestraw");
    // A file of no known format stays unknown.
    qvtest::writeWholeFile(file("other.dat"), {'x', 'y', 'z', 'w', 0, 0, 0, 0});
    EXPECT_EQ(registry.detectFileType(file("other.dat"), false, false, error), "");
}

// ---------------------------------------------------------------------------
// Round trips

// Reads a picture as the registry does for an opened file.
std::string readPicture(TImageFileAccessor& accessor, const std::string& name, std::unique_ptr<TFrame>& color,
                        std::unique_ptr<TFrame>& alpha) {
    accessor.setProject(nullptr);
    accessor.reset();
    accessor.setFilename(name);
    std::string error = accessor.getFileInfo();
    if (!error.empty()) return error;
    color = std::make_unique<TFrame>();
    if (!color->resize(accessor.getWidth(), accessor.getHeight())) return "no memory";
    // Dropped first, so an alpha frame from an earlier call never survives a read without alpha.
    alpha.reset();
    if (accessor.isAlphaEnabled()) {
        alpha = std::make_unique<TFrame>();
        if (!alpha->resize(accessor.getWidth(), accessor.getHeight())) return "no memory";
    }
    return accessor.loadImage(color.get(), alpha.get());
}

TEST_F(TFileIoPluginTest, aPictureWrittenThroughTheLibraryReadsBackByteForByte) {
    install("image");
    ASSERT_EQ(load(), "");
    TImageFileIoPlugin& accessor = *image();
    std::mt19937 random(77);
    // Ten rounds with seed 77: widths 1 to 37, heights 1 to 23, alpha in odd rounds. The
    // transparent index is -1 in rounds 0, 3, 6 and 9, and otherwise a random value from 0 to 255.
    for (int round = 0; round < 10; ++round) {
        const int32_t width = 1 + int32_t(random() % 37);
        const int32_t height = 1 + int32_t(random() % 23);
        const bool withAlpha = round % 2 == 1;
        const int32_t transparent = round % 3 == 0 ? -1 : int32_t(random() % 256);
        TFrame color, alpha;
        ASSERT_TRUE(color.resize(width, height));
        // The alpha frame is always filled, but writeImage receives it only in alpha rounds.
        ASSERT_TRUE(alpha.resize(width, height));
        const std::vector<uint8_t> pixels = randomBytes(random, size_t(width) * size_t(height));
        const std::vector<uint8_t> alphaPixels = randomBytes(random, size_t(width) * size_t(height));
        const std::vector<uint8_t> rgb = randomBytes(random, 768);
        const std::vector<uint8_t> levels = randomBytes(random, 256);
        std::memcpy(color.Picture.getPointer(), pixels.data(), pixels.size());
        std::memcpy(alpha.Picture.getPointer(), alphaPixels.data(), alphaPixels.size());
        setRgb(color, rgb);
        setLevels(alpha, levels);

        const std::string name = file("round" + std::to_string(round) + ".qvtr");
        accessor.reset();
        accessor.setFilename(name);
        accessor.setTransparentColor(transparent);
        ASSERT_EQ(accessor.writeImage(&color, withAlpha ? &alpha : nullptr, ""), "") << "round " << round;
        // The library holds alpha in the file itself: no side file.
        EXPECT_FALSE(fs::exists(file("round" + std::to_string(round) + ".alpha.qvtr")));

        std::unique_ptr<TFrame> readColor, readAlpha;
        ASSERT_EQ(readPicture(accessor, name, readColor, readAlpha), "") << "round " << round;
        // The transparent index round-trips through the file, -1 included.
        EXPECT_EQ(accessor.getTransparentColor(), transparent);
        EXPECT_EQ(pixelsOf(*readColor), pixels) << "round " << round;
        EXPECT_EQ(rgbOf(*readColor), rgb) << "round " << round;
        // An alpha frame comes back exactly when one was written.
        ASSERT_EQ(readAlpha != nullptr, withAlpha) << "round " << round;
        if (withAlpha) {
            EXPECT_EQ(pixelsOf(*readAlpha), alphaPixels) << "round " << round;
            EXPECT_EQ(levelsOf(*readAlpha), levels) << "round " << round;
        }
    }
}

TEST_F(TFileIoPluginTest, aFlattenedTrueColourPictureGoesToTheLibraryInItsOwnLayout) {
    install("image");
    ASSERT_EQ(load(), "");
    TImageFileIoPlugin& accessor = *image();
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(4, 3));
    // Twelve distinct colours: red 10x, green 20y, blue 7, and alpha 0 in column 0 but 255
    // elsewhere.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            bitmap.setPixel(x, y, TPixelARGB::fromChannels(x == 0 ? 0 : 255, 10 * x, 20 * y, 7));
    accessor.reset();
    accessor.setFilename(file("flat.qvtr"));
    ASSERT_EQ(accessor.writeImageTrueColor(bitmap, ""), "");
    std::unique_ptr<TFrame> color, alpha;
    ASSERT_EQ(readPicture(accessor, file("flat.qvtr"), color, alpha), "");
    // The flattened bitmap's alpha comes back as a separate alpha frame.
    ASSERT_NE(alpha, nullptr);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const TRGBTableEntry e = color->getRgbTableEntry(color->getPixel(x, y));
            EXPECT_EQ(e.red, 10 * x);
            EXPECT_EQ(e.green, 20 * y);
            EXPECT_EQ(e.blue, 7);
            // For example, (3,2) reads red 30, green 40, blue 7 and alpha 255.
            EXPECT_EQ(alpha->getPixel(x, y), x == 0 ? 0 : 255);
        }

    // More colours than the format holds: the library's own text, never success.
    TBaseBitmap many;
    ASSERT_TRUE(many.resize(32, 9));
    // The 32x9 grid has 288 distinct red and green pairs.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 32; ++x)
            many.setPixel(x, y, TPixelARGB::fromChannels(255, x, y, 0));
    // The library's own message is returned as given.
    EXPECT_EQ(accessor.writeImageTrueColor(many, ""), "More than 256 colours.");
}

TEST_F(TFileIoPluginTest, anAnimationWrittenThroughTheLibraryReadsBackWithPalettesAndDelays) {
    install("animation");
    ASSERT_EQ(load(), "");
    TAnimationFileIoPlugin& accessor = *animation();
    std::mt19937 random(19);
    // Six rounds with seed 19: sizes 1 to 20 on each side, 1 to 6 frames, alpha in even rounds,
    // and the round number as transparent index.
    for (int round = 0; round < 6; ++round) {
        const int32_t width = 1 + int32_t(random() % 20);
        const int32_t height = 1 + int32_t(random() % 20);
        const int32_t count = 1 + int32_t(random() % 6);
        const bool withAlpha = round % 2 == 0;
        auto planes = qvtest::makeFlcPlanes(width, height, count, withAlpha);
        // The delays are taken from the project, indexed by frame number from 1.
        TProject project;
        for (int32_t f = 1; f <= count; ++f) {
            TFrame& frame = *planes->getFrame(kPluginTestColor, f);
            const std::vector<uint8_t> pixels = randomBytes(random, size_t(width) * size_t(height));
            std::memcpy(frame.Picture.getPointer(), pixels.data(), pixels.size());
            setRgb(frame, randomBytes(random, 768));
            if (withAlpha) {
                TFrame& alpha = *planes->getFrame(kPluginTestAlpha, f);
                const std::vector<uint8_t> levels = randomBytes(random, size_t(width) * size_t(height));
                std::memcpy(alpha.Picture.getPointer(), levels.data(), levels.size());
                setLevels(alpha, randomBytes(random, 256));
            }
            // Each frame gets a random 16-bit delay.
            project.delays[size_t(f)] = uint16_t(random());
        }
        const std::string name = file("anim" + std::to_string(round) + ".qvta");
        accessor.reset();
        accessor.setProject(&project);
        accessor.setFilename(name);
        accessor.setTransparentColor(round);
        ASSERT_EQ(accessor.writeAnimation(*planes), "") << "round " << round;

        // A separate project receives the read delays, so matching values must come from the file.
        TProject target;
        accessor.setProject(&target);
        accessor.reset();
        accessor.setFilename(name);
        ASSERT_EQ(accessor.getFileInfo(), "");
        EXPECT_EQ(accessor.getWidth(), width);
        EXPECT_EQ(accessor.getHeight(), height);
        EXPECT_EQ(accessor.getNumberOfFrames(), count);
        EXPECT_EQ(accessor.getTransparentColor(), round);
        auto back = qvtest::makeFlcPlanes(width, height, count, withAlpha);
        ASSERT_EQ(accessor.loadAnimation(*back), "") << "round " << round;
        for (int32_t f = 1; f <= count; ++f) {
            EXPECT_EQ(pixelsOf(*back->getFrame(kPluginTestColor, f)),
                      pixelsOf(*planes->getFrame(kPluginTestColor, f)));
            EXPECT_EQ(rgbOf(*back->getFrame(kPluginTestColor, f)),
                      rgbOf(*planes->getFrame(kPluginTestColor, f)));
            if (withAlpha) {
                EXPECT_EQ(pixelsOf(*back->getFrame(kPluginTestAlpha, f)),
                          pixelsOf(*planes->getFrame(kPluginTestAlpha, f)));
                EXPECT_EQ(levelsOf(*back->getFrame(kPluginTestAlpha, f)),
                          levelsOf(*planes->getFrame(kPluginTestAlpha, f)));
            }
            EXPECT_EQ(target.delays[size_t(f)], project.delays[size_t(f)]) << "frame " << f;
        }
    }
}

TEST_F(TFileIoPluginTest, everyReadAndWriteEndsWithOneEndOfProgress) {
    install("image");
    ASSERT_EQ(load(), "");
    TImageFileIoPlugin& accessor = *image();
    // Every plug-in accessor reports under this one shared source.
    const int32_t source = TGraphicsFileIoPlugin::getProgressSource();
    TFrame color;
    ASSERT_TRUE(color.resize(5, 5));
    accessor.reset();
    accessor.setFilename(file("p.qvtr"));
    ASSERT_EQ(accessor.writeImage(&color, nullptr, ""), "");
    // The write ended with exactly one end report.
    EXPECT_EQ(FProgress.count(source, -1), 1);
    std::unique_ptr<TFrame> readColor, readAlpha;
    ASSERT_EQ(readPicture(accessor, file("p.qvtr"), readColor, readAlpha), "");
    // The library's own reports reach the display under the shared source.
    EXPECT_EQ(FProgress.count(source, 1), 1);
    EXPECT_EQ(FProgress.count(source, 100), 1);
    // The read added the second end report.
    EXPECT_EQ(FProgress.count(source, -1), 2);
}

// ---------------------------------------------------------------------------
// Hostile answers

TEST_F(TFileIoPluginTest, sizesBeyondTheLimitsAreRefusedBeforeAnythingIsAllocated) {
    std::mt19937 random(3);
    const std::string name = file("small.qvtr");
    // A valid 2x2 file, so only the library's hostile answers can cause a refusal.
    qvtest::writeWholeFile(name, rawFile(2, 2, -1, false, {randomRawFrame(random, 2, 2, false)}));
    // The expected text comes from the language table, so the test follows its wording.
    const std::string refused = getText("STRING_CONST.fileIoPlugin.error.sizeOutOfRange");
    for (const char* mode : {"hugeSize", "wideSize", "negativeSize"}) {
        FMode.set(mode);
        install("hostile", std::string(mode) + ".so");
        TImageList images;
        TAnimationList animations;
        ASSERT_EQ(loadPluginsFromFolder(FPlugins, images, animations), "");
        ASSERT_EQ(images.size(), 1u);
        TImageFileAccessor& accessor = *images[0];
        std::unique_ptr<TFrame> color, alpha;
        // The refusal comes from getFileInfo. readPicture returns before it makes a frame, which
        // is why color stays null.
        EXPECT_EQ(readPicture(accessor, name, color, alpha), refused) << mode;
        EXPECT_EQ(color, nullptr) << mode;
        // Removed so the next mode's library is the only one loaded.
        fs::remove(FPlugins / (std::string(mode) + ".so"));
    }
    FMode.set("animManyFrames");
    install("hostile", "many.so");
    TImageList images;
    TAnimationList animations;
    ASSERT_EQ(loadPluginsFromFolder(FPlugins, images, animations), "");
    ASSERT_EQ(animations.size(), 1u);
    animations[0]->setFilename(name);
    // An animation header with too many frames is refused by getFileInfo with the same text.
    EXPECT_EQ(animations[0]->getFileInfo(), refused);
}

// A picture imported into a project of another size: the library still
// fills a frame of the file's size, and the project's frame takes the part
// it has room for.
TEST_F(TFileIoPluginTest, framesOfAnotherSizeTakeThePartOfThePictureTheyHaveRoomFor) {
    install("image");
    ASSERT_EQ(load(), "");
    std::mt19937 random(4);
    const std::string name = file("four.qvtr");
    const TRawFrame source = randomRawFrame(random, 4, 3, false);
    qvtest::writeWholeFile(name, rawFile(4, 3, -1, false, {source}));
    TImageFileIoPlugin& accessor = *image();
    // Each size is filled with 9 first. Only pixels inside both the 4x3 file and the frame are
    // replaced: at 6x5, (3,2) takes source pixel 11 while (5,4) stays 9.
    for (const auto& [width, height] : std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {6, 5}, {4, 1}}) {
        accessor.reset();
        accessor.setFilename(name);
        ASSERT_EQ(accessor.getFileInfo(), "");
        TFrame frame;
        ASSERT_TRUE(frame.resize(width, height));
        frame.fill(9);
        ASSERT_EQ(accessor.loadImage(&frame, nullptr), "") << width << "x" << height;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                EXPECT_EQ(frame.getPixel(x, y), x < 4 && y < 3 ? source.pixels[size_t(y * 4 + x)] : 9)
                    << width << "x" << height << " at " << x << "," << y;
        // The whole colour table is taken, whatever the frame's size.
        EXPECT_EQ(rgbOf(frame), source.rgb);
    }
}

TEST_F(TFileIoPluginTest, aFailingLibraryNeverPassesForSuccess) {
    std::mt19937 random(6);
    const std::string name = file("x.qvtr");
    qvtest::writeWholeFile(name, rawFile(3, 3, -1, false, {randomRawFrame(random, 3, 3, false)}));
    // The text used when a failing library gives no message of its own.
    const std::string withoutText = getText("STRING_CONST.fileIoPlugin.error.failedWithoutText");
    struct TCase {
        const char* mode;
        bool write;
        std::string expected;
    };
    const TCase cases[] = {
        {"failBasicData", false, "The header is broken."},
        {"failBasicDataNoText", false, withoutText},
        {"failLoadNoText", false, withoutText},
        {"failBeginWrite", true, "The disk is full."},
        {"failWriteNoText", true, withoutText},
    };
    for (const TCase& c : cases) {
        FMode.set(c.mode);
        const fs::path library = install("hostile", std::string(c.mode) + ".so");
        TImageList images;
        TAnimationList animations;
        ASSERT_EQ(loadPluginsFromFolder(FPlugins, images, animations), "");
        ASSERT_EQ(images.size(), 1u);
        // The recorder keeps every report of the test, so each case counts from this snapshot.
        const int32_t ends = FProgress.count(TGraphicsFileIoPlugin::getProgressSource(), -1);
        if (c.write) {
            TFrame color;
            ASSERT_TRUE(color.resize(3, 3));
            images[0]->reset();
            images[0]->setFilename(file("out.qvtr"));
            EXPECT_EQ(images[0]->writeImage(&color, nullptr, ""), c.expected) << c.mode;
        } else {
            std::unique_ptr<TFrame> color, alpha;
            EXPECT_EQ(readPicture(*images[0], name, color, alpha), c.expected) << c.mode;
        }
        // Reads and writes that reached the library end with one finish; a header read alone needs none.
        const bool reachedFileWork = c.write || std::string(c.mode) == "failLoadNoText";
        EXPECT_EQ(FProgress.count(TGraphicsFileIoPlugin::getProgressSource(), -1) - ends,
                  reachedFileWork ? 1 : 0)
            << c.mode;
        fs::remove(library);
    }
}

TEST_F(TFileIoPluginTest, anAnimationThatFailsOnFrameThreeKeepsTheFramesBefore) {
    FMode.set("animFailFrame3");
    install("hostile");
    ASSERT_EQ(load(), "");
    ASSERT_EQ(FAnimations.size(), 1u);
    std::mt19937 random(8);
    std::vector<TRawFrame> frames;
    // Four 3x2 frames with seed 8. The library in this mode fails on the third.
    for (int k = 0; k < 4; ++k)
        frames.push_back(randomRawFrame(random, 3, 2, false));
    const std::string name = file("four.qvta");
    qvtest::writeWholeFile(name, rawFile(3, 2, -1, false, frames));
    TAnimationFileAccessor& accessor = *FAnimations[0];
    TProject project;
    accessor.setProject(&project);
    accessor.reset();
    accessor.setFilename(name);
    ASSERT_EQ(accessor.getFileInfo(), "");
    auto planes = qvtest::makeFlcPlanes(3, 2, 4, false);
    const int32_t ends = FProgress.count(TGraphicsFileIoPlugin::getProgressSource(), -1);
    EXPECT_EQ(accessor.loadAnimation(*planes), "Frame 3 is damaged.");
    // Even the failed read ends with exactly one end report.
    EXPECT_EQ(FProgress.count(TGraphicsFileIoPlugin::getProgressSource(), -1) - ends, 1);
    // Frames 1 and 2 keep their pixels, tables and delays.
    for (int32_t f = 1; f <= 2; ++f) {
        EXPECT_EQ(pixelsOf(*planes->getFrame(kPluginTestColor, f)), frames[size_t(f - 1)].pixels);
        EXPECT_EQ(rgbOf(*planes->getFrame(kPluginTestColor, f)), frames[size_t(f - 1)].rgb);
        EXPECT_EQ(project.delays[size_t(f)], frames[size_t(f - 1)].delay);
    }
    // Frame 3's six pixels stay zero.
    EXPECT_EQ(pixelsOf(*planes->getFrame(kPluginTestColor, 3)), std::vector<uint8_t>(6, 0));
}

TEST_F(TFileIoPluginTest, anEndlessErrorTextIsCutAndAnImpossibleTransparentIndexIsNone) {
    FMode.set("endlessError");
    install("hostile");
    ASSERT_EQ(load(), "");
    ASSERT_EQ(FImages.size(), 1u);
    const std::string text = image()->getFileIoPlugin().getErrorMessage();
    // However long the library's text is, the kept message is exactly kMaxErrorBytes long.
    EXPECT_EQ(text.size(), TGraphicsFileIoPlugin::kMaxErrorBytes);

    FMode.set("badTransparent");
    install("hostile", "transparent.so");
    // The first library is removed so only the badTransparent one loads.
    fs::remove(FPlugins / "qvtest_hostile.so");
    TImageList images;
    TAnimationList animations;
    ASSERT_EQ(loadPluginsFromFolder(FPlugins, images, animations), "");
    ASSERT_EQ(images.size(), 1u);
    std::mt19937 random(1);
    // The file itself names index 7.
    qvtest::writeWholeFile(file("t.qvtr"), rawFile(2, 1, 7, false, {randomRawFrame(random, 2, 1, false)}));
    images[0]->setFilename(file("t.qvtr"));
    ASSERT_EQ(images[0]->getFileInfo(), "");
    // Whatever the library reports in this mode, the accessor gives -1.
    EXPECT_EQ(images[0]->getTransparentColor(), -1);
}

// Collects the error boxes asked for.
class TPluginMessageLog : public TAppEventHandler {
public:
    explicit TPluginMessageLog(std::vector<std::string>& log) : FLog(log) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        // The cast holds only for events canProcess accepted.
        FLog.push_back(static_cast<TMessagePopupEvent&>(event).getText());
    }

private:
    std::vector<std::string>& FLog;
};

// A text the library leaves after a query is shown in an error box, and the
// query's answer stands; an empty text shows no empty box.
TEST_F(TFileIoPluginTest, aComplaintAfterAQueryIsShownAndTheAnswerStands) {
    std::vector<std::string> boxes;
    // The queue must exist before the handler is added, and it is freed at the end of the test.
    createAppEventQueue();
    getAppEventQueue()->addHandler(std::make_unique<TPluginMessageLog>(boxes));
    install("hostile", "complains.so");
    // The library takes its misdeed when it starts.
    FMode.set("alphaEmptyComplaint");
    TImageList images;
    TAnimationList animations;
    ASSERT_EQ(loadPluginsFromFolder(FPlugins, images, animations), "");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0]->isAlphaEnabled());
    EXPECT_EQ(boxes, std::vector<std::string>{});
    // The same library file is loaded again under the new mode.
    images.clear();
    FMode.set("alphaComplains");
    ASSERT_EQ(loadPluginsFromFolder(FPlugins, images, animations), "");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0]->isAlphaEnabled());
    // A non-empty complaint appears as exactly one box, and the answer still stands.
    EXPECT_EQ(boxes, std::vector<std::string>{"Alpha is odd here."});
    freeAppEventQueue();
}

} // namespace fileIoPluginTest
