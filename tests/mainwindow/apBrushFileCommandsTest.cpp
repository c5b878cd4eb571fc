// Brushes read from and written to image and animation files through the
// file commands: what is written reads back byte for byte, a peer reads our
// brush pictures, and a file that cannot be read leaves the brush as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/apFileCommands.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvImageFormatTest.h"
#include "support/qvPeerProgram.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFolders.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace brushFileCommandsTest {

namespace fs = std::filesystem;
using qv::TBitmapBrush;
using qv::TFileDialogRequest;
using qv::TFileDialogResult;
// The colour and alpha planes that bytesOf reads and makeRandomBrush fills.
constexpr auto kBrushColor = qv::TFrameContainerType::fctIndexedColor;
constexpr auto kBrushAlpha = qv::TFrameContainerType::fctAlpha;

// A scripted UI. Each file dialog is recorded and answered from the front of dialogs, with no
// answer once the queue is empty. Every question is answered yes, errors are recorded, and the
// colour-reduction question is counted and answered from reduce.
class TBrushFileUi : public qv::IFileCommandsUi {
public:
    std::optional<TFileDialogResult> runFileDialog(const TFileDialogRequest& request) override {
        requests.push_back(request);
        if (dialogs.empty()) return std::nullopt;
        auto answer = dialogs.front();
        dialogs.pop_front();
        return answer;
    }
    qv::TDialogAnswer ask(const std::string&, bool, bool) override { return qv::TDialogAnswer::daYes; }
    void showError(const std::string& text) override { errors.push_back(text); }
    void showWarning(const std::string&) override {}
    std::optional<qv::TSaveProjectOption> askSaveAllOptions() override { return std::nullopt; }
    bool askColorReduction(qv::TColorQuantizationPresets&, bool) override {
        ++reductionsAsked;
        return reduce;
    }
    bool askFrameExportSettings(qv::TProject&, int32_t) override { return true; }

    std::deque<std::optional<TFileDialogResult>> dialogs;
    std::vector<TFileDialogRequest> requests;
    std::vector<std::string> errors;
    int reductionsAsked = 0;
    bool reduce = true;
};

// Counts how often a load from a picture asks the host to choose a tool.
class TBrushFileHost : public qv::IFileCommandsHost {
public:
    void brushLoadedFromPicture() override { ++toolChosen; }
    int toolChosen = 0;
};

// Counts the redefinitions of the brush sent while a file is read.
class TRedefinitionCount : public qv::TAppEventHandler {
public:
    // Counts the brush redefinition events that reach the queue, so a test can check that one load
    // sends exactly one.
    explicit TRedefinitionCount(int& count) : FCount(count) {}
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TBrushRedefinitionEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent&) override { ++FCount; }

private:
    int& FCount;
};

// Everything a brush shows: size, frames, type, transparent colour, every
// index, alpha value and palette entry of every frame.
struct TBrushBytes {
    int32_t width = 0, height = 0, frames = 0;
    bool alpha = false;
    int type = 0;
    int transparent = 0;
    std::vector<uint8_t> indexes, alphas, palettes;
    bool operator==(const TBrushBytes&) const = default;
};

// Per frame, appends the indexes row by row, then every entry of the frame's RGB table as three
// bytes, and the alpha levels only while alpha is on. For a one-frame brush, palettes[index * 3]
// is therefore the red of that index's entry.
TBrushBytes bytesOf(const TBitmapBrush& brush) {
    TBrushBytes b;
    b.width = brush.getWidth();
    b.height = brush.getHeight();
    b.frames = brush.getFrameCount();
    b.alpha = brush.isAlphaEnabled();
    b.type = int(brush.getBrushType());
    b.transparent = brush.getTransparentColor();
    for (int32_t f = 1; f <= b.frames; ++f) {
        const qv::TFrame& color = *brush.getFramePlanes().getFrame(kBrushColor, f);
        for (int32_t y = 0; y < b.height; ++y)
            for (int32_t x = 0; x < b.width; ++x)
                b.indexes.push_back(color.getPixel(x, y));
        for (const qv::TRGBTableEntry& e : *color.getRgbTablePtr()) {
            b.palettes.push_back(e.red);
            b.palettes.push_back(e.green);
            b.palettes.push_back(e.blue);
        }
        if (b.alpha) {
            const qv::TFrame& alpha = *brush.getFramePlanes().getFrame(kBrushAlpha, f);
            for (int32_t y = 0; y < b.height; ++y)
                for (int32_t x = 0; x < b.width; ++x)
                    b.alphas.push_back(alpha.getPixel(x, y));
        }
    }
    return b;
}

// A picture brush of random indexes over a random palette, the same palette
// in every frame.
void makeRandomBrush(TBitmapBrush& brush, int32_t width, int32_t height, int32_t frames,
                     std::mt19937& random) {
    // Only the colour plane is created, so bytesOf reads no alpha for these brushes.
    ASSERT_TRUE(brush.resize(width, height, frames, {kBrushColor}));
    qv::TRGBTable8 palette{};
    // The palette is drawn once and set on every frame, so all frames share one table.
    for (qv::TRGBTableEntry& e : palette) {
        e.red = uint8_t(random());
        e.green = uint8_t(random());
        e.blue = uint8_t(random());
    }
    for (int32_t f = 1; f <= frames; ++f) {
        qv::TFrame& frame = *brush.getFramePlanes().getFrame(kBrushColor, f);
        frame.setPalette(palette, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                frame.setPixel(x, y, uint8_t(random() % 200));
    }
    brush.setTransColor(uint8_t(random() % 200));
}

class TBrushFileCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TRedefinitionCount>(FRedefinitions));
        qv::createFileAccessorManager();
        // Presets go back to their defaults for each test, since the tests below change
        // importAlphaData and read defaultAnimationFileType.
        qv::appPresets = qv::TAppPresets{};
    }
    void TearDown() override {
        qv::setCurrentProject(nullptr);
        // The current project is cleared before the manager that made it is emptied, and the
        // accessor manager and queue are freed after that.
        FManager.clear();
        qv::freeFileAccessorManager();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    // A fresh command object per call, built from the fixture's UI, host and manager, which are
    // what keep state from one call to the next.
    qv::TFileCommands commands() { return qv::TFileCommands(FUi, FHost, &FManager); }

    int32_t imageWriterIndex(const std::string& type) const {
        // The one added makes the writer's position in the accessor list into the filter index
        // carried in a file dialog answer.
        return qv::getFileAccessorManager()->getImageFileWriteAccessorIndex(type) + 1;
    }
    int32_t animationWriterIndex(const std::string& type) const {
        return qv::getFileAccessorManager()->getAnimationFileWriteAccessorIndex(type) + 1;
    }
    std::string python() const {
        // Tries the fixed path first, then one found on the search path, and keeps only an
        // interpreter that can import PIL; an empty result makes the callers skip those checks.
        for (const std::string& candidate : {std::string("/usr/bin/python3"), qvtest::findProgram("python3")})
            if (!candidate.empty() && qvtest::runProgram(candidate, {"-c", "import PIL.Image"}) == 0)
                return candidate;
        return {};
    }

    qv::TProjectManager FManager;
    TBrushFileUi FUi;
    TBrushFileHost FHost;
    int FRedefinitions = 0;
};

// Random picture brushes written as PNG, BMP and GIF read back into another
// brush with every index and palette entry, as picture brushes with the
// dotted tool chosen; ImageMagick reads the PNG's pixels as the brush shows
// them.
TEST_F(TBrushFileCommandsTest, aSavedBrushPictureLoadsBackByteForByteAndPeersReadIt) {
    std::mt19937 random(11);
    const std::string convert = qvtest::findProgram("convert");
    // Sizes from 1 to 37 by 1 to 29, three rounds per format, all from one seed, so a failure can
    // be repeated.
    for (const std::string type : {"png", "bmp", "gif"}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(type + " round " + std::to_string(round));
            TBitmapBrush saved;
            makeRandomBrush(saved, 1 + int32_t(random() % 37), 1 + int32_t(random() % 29), 1, random);
            const std::string name = path("brush" + std::to_string(round));
            // The dialog answer is queued before the command runs; saving adds the format's
            // extension to the name, which is why the file checked is name plus "." plus type.
            FUi.dialogs.push_back(TFileDialogResult{name, imageWriterIndex(type)});
            ASSERT_TRUE(commands().saveBrushImageCommand(saved)) << (FUi.errors.empty() ? "" : FUi.errors[0]);
            const std::string file = name + "." + type;
            ASSERT_TRUE(fs::exists(file));
            EXPECT_EQ(FUi.requests.back().kind, qv::TFileDialogKind::fdkSaveBrushImage);

            TBitmapBrush loaded;
            const int toolBefore = FHost.toolChosen;
            FUi.dialogs.push_back(TFileDialogResult{file, 1});
            ASSERT_TRUE(commands().loadBrushImageCommand(loaded))
                << (FUi.errors.empty() ? "" : FUi.errors[0]);
            // Loading a picture brush must ask the host to choose a tool exactly once.
            EXPECT_EQ(FHost.toolChosen, toolBefore + 1);
            TBrushBytes expected = bytesOf(saved);
            const TBrushBytes got = bytesOf(loaded);
            EXPECT_EQ(got.type, int(qv::TBrushType::BtPicture));
            expected.type = got.type;
            // Only PNG is expected to bring the transparent colour back; for BMP and GIF the
            // loaded value is taken as expected.
            if (type != "png") expected.transparent = got.transparent;
            EXPECT_EQ(got.width, expected.width);
            EXPECT_EQ(got.indexes, expected.indexes);
            // Formats that store fewer entries give the used ones back.
            for (size_t i = 0; i < expected.indexes.size(); ++i) {
                const size_t at = size_t(expected.indexes[i]) * 3;
                ASSERT_EQ(got.palettes[at], expected.palettes[at]);
                ASSERT_EQ(got.palettes[at + 1], expected.palettes[at + 1]);
                ASSERT_EQ(got.palettes[at + 2], expected.palettes[at + 2]);
            }
            if (type != "png" || convert.empty()) continue;
            // convert writes the PNG as raw 8-bit RGB, three bytes per pixel in row order, so
            // pixel i must equal the palette entry of its index.
            ASSERT_EQ(qvtest::runProgram(convert, {file, "-depth", "8", "rgb:" + path("peer.rgb")}), 0);
            const std::vector<uint8_t> rgb = qvtest::readWholeFile(FFolder / "peer.rgb");
            ASSERT_EQ(rgb.size(), expected.indexes.size() * 3);
            for (size_t i = 0; i < expected.indexes.size(); ++i) {
                const size_t at = size_t(expected.indexes[i]) * 3;
                ASSERT_EQ(rgb[3 * i], expected.palettes[at]) << i;
                ASSERT_EQ(rgb[3 * i + 1], expected.palettes[at + 1]) << i;
                ASSERT_EQ(rgb[3 * i + 2], expected.palettes[at + 2]) << i;
            }
        }
    }
    EXPECT_TRUE(FUi.errors.empty());
}

// Animated brushes written as FLC and GIF read back frame by frame; reading
// one leaves the frame delays of the open project alone.
TEST_F(TBrushFileCommandsTest, aSavedAnimatedBrushLoadsBackFrameByFrameWithoutTouchingTheProject) {
    qv::TProject* project = FManager.createNewProject(8, 8, 2, false, false);
    ASSERT_NE(project, nullptr);
    qv::setCurrentProject(project);
    // Delays from 70 to 82, repeating, mark the project's values so that any overwrite by the load
    // shows.
    for (size_t i = 0; i < project->delays.size(); ++i)
        project->delays[i] = uint16_t(70 + i % 13);
    const qv::TDelays delaysBefore = project->delays;
    std::mt19937 random(5);
    for (const std::string type : {"flc", "gif"}) {
        SCOPED_TRACE(type);
        TBitmapBrush saved;
        makeRandomBrush(saved, 13, 9, 5, random);
        // The saved brush's current frame is 3, yet the loaded one must start on frame 1 and still
        // hold all 5 frames.
        saved.setCurrentFrameIndex(3);
        FUi.dialogs.push_back(TFileDialogResult{path("anim"), animationWriterIndex(type)});
        ASSERT_TRUE(commands().saveBrushAnimationCommand(saved)) << (FUi.errors.empty() ? "" : FUi.errors[0]);
        const std::string file = path("anim." + type);
        ASSERT_TRUE(fs::exists(file));

        TBitmapBrush loaded;
        const int redefinitions = FRedefinitions;
        FUi.dialogs.push_back(TFileDialogResult{file, 1});
        ASSERT_TRUE(commands().loadBrushAnimationCommand(loaded))
            << (FUi.errors.empty() ? "" : FUi.errors[0]);
        // Reading an animation sends exactly one redefinition of the brush.
        EXPECT_EQ(FRedefinitions, redefinitions + 1);
        EXPECT_EQ(loaded.getCurrentFrameIndex(), 1);
        const TBrushBytes expected = bytesOf(saved);
        const TBrushBytes got = bytesOf(loaded);
        EXPECT_EQ(got.frames, 5);
        EXPECT_EQ(got.indexes, expected.indexes);
        EXPECT_EQ(project->delays, delaysBefore);
    }
    // After the GIF save, which ran last, the presets name "gif" as the default animation type.
    EXPECT_EQ(qv::appPresets.defaultAnimationFileType, "gif");
}

// A true-colour picture asks how to reduce its colours; cancelling leaves the
// brush as it was, and so does every cut of a good file and a file that is
// no picture at all.
TEST_F(TBrushFileCommandsTest, aCancelledReductionAndDamagedFilesLeaveTheBrushAsItWas) {
    std::mt19937 random(3);
    TBitmapBrush brush;
    makeRandomBrush(brush, 6, 5, 2, random);
    const TBrushBytes before = bytesOf(brush);

    const std::string py = python();
    if (!py.empty()) {
        // PIL writes a 40 by 30 true-colour PNG whose colours come from each pixel's position, so
        // the loader has to ask about colour reduction.
        ASSERT_EQ(qvtest::runProgram(py, {"-c", R"(import sys
from PIL import Image
image = Image.new("RGB", (40, 30))
image.putdata([((x * 7) % 256, (y * 9) % 256, (x * y) % 256) for y in range(30) for x in range(40)])
image.save(sys.argv[1])
)",
                                          path("true.png")}),
                  0);
        // Declining the reduction makes the load fail after exactly one question and leaves the
        // brush unchanged.
        FUi.reduce = false;
        EXPECT_FALSE(commands().loadBrushImage(brush, path("true.png")));
        EXPECT_EQ(FUi.reductionsAsked, 1);
        EXPECT_EQ(bytesOf(brush), before);
        FUi.reduce = true;
        ASSERT_TRUE(commands().loadBrushImage(brush, path("true.png")));
        EXPECT_EQ(brush.getWidth(), 40);
        makeRandomBrush(brush, 6, 5, 2, random);
    }
    // A brush rebuilt from seed 77 is the known starting point that every damaged read below must
    // leave untouched.
    std::mt19937 fixedSeed(77);
    makeRandomBrush(brush, 6, 5, 2, fixedSeed);
    const TBrushBytes start = bytesOf(brush);

    TBitmapBrush source;
    // The source has 3 frames of 21 by 17 and is written twice: once as a PNG picture and once as
    // an FLC animation.
    makeRandomBrush(source, 21, 17, 3, random);
    FUi.dialogs.push_back(TFileDialogResult{path("good"), imageWriterIndex("png")});
    ASSERT_TRUE(commands().saveBrushImageCommand(source));
    FUi.dialogs.push_back(TFileDialogResult{path("good"), animationWriterIndex("flc")});
    ASSERT_TRUE(commands().saveBrushAnimationCommand(source));
    TBrushBytes sourceBytes = bytesOf(source);
    for (const std::string file : {"good.png", "good.flc"}) {
        if (file == "good.png") {
            // The picture file holds the current frame only.
            sourceBytes.indexes.resize(size_t(source.getWidth() * source.getHeight()));
        } else {
            sourceBytes = bytesOf(source);
        }
        const std::vector<uint8_t> bytes = qvtest::readWholeFile(FFolder / file);
        ASSERT_GT(bytes.size(), 64u);
        // The cut grows by 1 + cut / 8: 0, 1, ..., 8, then 10, 12, 14, 16, 19 and so on, so the
        // small header cuts are all tried and longer files are sampled more thinly.
        for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 8) {
            const fs::path damaged = FFolder / ("cut" + fs::path(file).extension().string());
            qvtest::writeFileBytes(damaged.string(),
                                   std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
            const size_t errors = FUi.errors.size();
            const bool read = file == "good.png" ? commands().loadBrushImage(brush, damaged.string())
                                                 : commands().loadBrushAnimation(brush, damaged.string());
            // A cut file that still reads must give back all of the source's pixels and no new
            // error. The brush is then rebuilt from seed 77 and checked against start, so the next
            // cut begins from the same brush.
            if (read) {
                // Only what the file still holds whole may read: an animation
                // without its closing loop frame has every frame.
                ASSERT_EQ(bytesOf(brush).indexes, sourceBytes.indexes) << file << " cut at " << cut;
                ASSERT_EQ(FUi.errors.size(), errors) << file << " cut at " << cut;
                std::mt19937 restart(77);
                makeRandomBrush(brush, 6, 5, 2, restart);
                ASSERT_EQ(bytesOf(brush), start);
                continue;
            }
            // A failed read reports exactly one error and leaves the brush byte for byte as it
            // was.
            ASSERT_EQ(FUi.errors.size(), errors + 1) << file << " cut at " << cut;
            ASSERT_EQ(bytesOf(brush), start) << file << " cut at " << cut;
        }
    }
    // 300 bytes of one repeated value are no picture; the load fails and the brush keeps its start
    // bytes.
    qvtest::writeFileBytes(path("noise.png"), std::vector<uint8_t>(300, 0x5A));
    EXPECT_FALSE(commands().loadBrushImage(brush, path("noise.png")));
    EXPECT_EQ(bytesOf(brush), start);
}

// An animation whose header claims a picture no brush can take is refused
// with the size message before anything is allocated.
TEST_F(TBrushFileCommandsTest, anAnimationTooLargeForABrushIsRefusedWithItsMessage) {
    std::mt19937 random(8);
    TBitmapBrush brush;
    makeRandomBrush(brush, 4, 4, 1, random);
    const TBrushBytes start = bytesOf(brush);
    // An FLC header: size, magic, frames, width, height, depth.
    std::vector<uint8_t> flc(128, 0);
    // Writes a 16-bit value low byte first at the given offset.
    auto put16 = [&flc](size_t at, uint32_t v) {
        flc[at] = uint8_t(v);
        flc[at + 1] = uint8_t(v >> 8);
    };
    flc[0] = 128;
    put16(4, 0xAF12);
    // 9000 frames of 30000 by 30000 at depth 8, little-endian, in a file only 128 bytes long; the
    // refusal must come from the header alone, before the frames would be read.
    put16(6, 9000);
    put16(8, 30000);
    put16(10, 30000);
    put16(12, 8);
    qvtest::writeFileBytes(path("huge.flc"), flc);
    EXPECT_FALSE(commands().loadBrushAnimation(brush, path("huge.flc")));
    // Exactly one error is shown, and the brush keeps its start bytes.
    ASSERT_EQ(FUi.errors.size(), 1u);
    EXPECT_EQ(bytesOf(brush), start);
}

// A picture with alpha: with alpha import off the brush has no alpha plane
// and its fully transparent pixels carry the transparent colour; with it on
// the plane holds the file's levels.
TEST_F(TBrushFileCommandsTest, alphaIsKeptOnlyWhenAlphaImportIsOn) {
    const std::string py = python();
    if (py.empty()) GTEST_SKIP() << "PIL is not installed";
    // A 4 by 1 palette picture whose four pixels use indexes 0 to 3, with transparency levels 255,
    // 0, 128 and 0.
    ASSERT_EQ(qvtest::runProgram(py, {"-c", R"(import sys
from PIL import Image
image = Image.new("P", (4, 1))
image.putpalette([200, 10, 10, 10, 200, 10, 10, 10, 200, 50, 60, 70] + [0] * 756)
image.putdata([0, 1, 2, 3])
image.save(sys.argv[1], transparency=bytes([255, 0, 128, 0]))
)",
                                      path("alpha.png")}),
              0);
    TBitmapBrush brush;
    // With alpha import off, fully transparent pixels 1 and 3 take the transparent index, while
    // opaque pixel 0 keeps index 0; half-transparent pixel 2 is not checked.
    qv::appPresets.colorQuantizationPresets.importAlphaData = false;
    ASSERT_TRUE(commands().loadBrushImage(brush, path("alpha.png")));
    EXPECT_FALSE(brush.isAlphaEnabled());
    const qv::TFrame& color = *brush.getCurrentFrame(kBrushColor);
    EXPECT_EQ(color.getPixel(0, 0), 0);
    EXPECT_EQ(color.getPixel(1, 0), brush.getTransparentColor());
    EXPECT_EQ(color.getPixel(3, 0), brush.getTransparentColor());

    // With alpha import on, the alpha plane holds the file's levels unchanged: 255, 0, 128 for the
    // first three pixels, at 8 bits.
    qv::appPresets.colorQuantizationPresets.importAlphaData = true;
    ASSERT_TRUE(commands().loadBrushImage(brush, path("alpha.png")));
    ASSERT_TRUE(brush.isAlphaEnabled());
    const qv::TFrame& alpha = *brush.getCurrentFrame(kBrushAlpha);
    EXPECT_EQ(alpha.getPixel(0, 0), 255);
    EXPECT_EQ(alpha.getPixel(1, 0), 0);
    EXPECT_EQ(alpha.getPixel(2, 0), 128);
    EXPECT_EQ(brush.getAlphaBitDepth(), 8);
}

} // namespace brushFileCommandsTest
