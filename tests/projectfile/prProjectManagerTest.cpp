/*
 * Tests how the project manager saves and loads project files, checks the zip containers it
 * writes, and shows how it deals with damaged or hostile input. A saved project is a zip archive:
 * a descriptor, one member per layer, optional alpha, mask, spare-frame and brush members, and
 * optionally a thumbnail bitmap in front. Each test gets a scratch folder, a rescue folder for
 * emergency backups and a fresh application event queue. On that queue TMessageLog copies every
 * message box text into FMessages, so a test counts the errors a call reported by looking at that
 * vector. Helpers build projects with position-dependent pixels, compare pixels, and write raw
 * archives with libzip so that broken or crafted files can be passed to load. TearDown resets the
 * clock and zip hooks that single tests install, and a second fixture tests the zip packing and
 * unpacking tools on their own.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "colourui/apPaletteGenerator.h"
#include "core/apBooleanMap.h"
#include "core/apFileUtils.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "projectfile/prProjectDescriptor.h"
#include "projectfile/prProjectManager.h"
#include "projectfile/tlZipUtils.h"
#include "support/qvPeerProgram.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFolders.h"
#include "document/project/apPatternDrawProcessor.h"

namespace qvtest_project_manager {

namespace {

namespace fs = std::filesystem;
using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectManager;
using qv::TZipArchiveReader;
using qv::TZipTools;
using TLayerType = qv::TProjectLayer::TLayerType;
// Every pixel helper below reads and writes only the indexed-colour plane; alpha planes are
// checked separately, only in the tests that need them.
constexpr auto kColour = qv::TFrameContainerType::fctIndexedColor;

// The time returned by the clock that the backup test installs through TProject::setClock; the
// test moves it forward by hand between saves so that backup timing does not depend on the real
// clock, and TearDown removes that clock again.
uint64_t gNow = 0;

// Collects the error boxes that loading and saving show.
class TMessageLog : public qv::TAppEventHandler {
public:
    // Holds a reference to the fixture's FMessages, so that vector must outlive the handler;
    // TearDown frees the queue, and with it this handler, before the fixture's members are
    // destroyed.
    explicit TMessageLog(std::vector<std::string>& log) : FLog(log) {}
    // Accepts every message popup, whatever its dialog type, so confirmation questions are logged
    // as well as error boxes.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TMessagePopupEvent*>(&event) != nullptr;
    }
    // The static_cast is sound only because canProcess accepted the event as a TMessagePopupEvent
    // first.
    void process(qv::TAppEvent& event) override {
        FLog.push_back(static_cast<qv::TMessagePopupEvent&>(event).getText());
    }

private:
    std::vector<std::string>& FLog;
};

// Writes an archive with libzip itself: members in order, stored under the
// names given, whatever they are.
void writeRawZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& members) {
    int error = 0;
    // ZIP_TRUNCATE throws away any archive already at the path, so a test can rewrite the same
    // file name in a loop and always get exactly the listed members.
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The ASSERT macros in this void helper return only from the helper, not from the calling
    // test; the failure is still recorded, and the test then works on whatever file is there.
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : members) {
        // libzip keeps (and frees) no buffer for an empty member, so an empty
        // member gets none.
        void* copy = content.empty() ? nullptr : std::malloc(content.size());
        if (copy != nullptr) std::memcpy(copy, content.data(), content.size());
        // A last argument of 1 tells libzip to free the malloc'ed copy itself once the archive is
        // written; a null buffer of length zero has nothing to free, so it passes 0.
        zip_source_t* source = zip_source_buffer(zip, copy, content.size(), copy != nullptr ? 1 : 0);
        ASSERT_NE(source, nullptr);
        // With flags 0 the name is stored as given, including folders, '..' or backslashes, which
        // is what the hostile-name tests need; a name already in the archive makes zip_file_add
        // fail and the helper stop.
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, 0), 0);
    }
    // The archive is written to disk only at zip_close, so a file a test reads before this call
    // would be incomplete.
    ASSERT_EQ(zip_close(zip), 0);
}

// Lists member names in archive order. The offset lets a caller skip bytes placed in front of the
// archive, such as a thumbnail picture. A failed open is only an EXPECT failure, so the calling
// test goes on.
std::vector<std::string> memberNames(const fs::path& file, uint64_t offset = 0) {
    TZipArchiveReader reader;
    EXPECT_EQ(reader.open(file, offset), "");
    std::vector<std::string> names;
    for (const auto& member : reader.getMembers())
        names.push_back(member.name);
    return names;
}

// Reads one member whole, with a cap of 16 MiB (1 << 24); a member that is missing or larger than
// the cap fails the expectation.
std::string memberText(const fs::path& file, const std::string& name) {
    TZipArchiveReader reader;
    EXPECT_EQ(reader.open(file), "");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(reader.readMember(name, bytes, 1 << 24), "");
    return std::string(bytes.begin(), bytes.end());
}

class TProjectManagerTest : public qvtest::TSettingsFolderTest {
protected:
    // The queue has to exist before a handler can be added to it. The rescue folder is created so
    // that emergency backups in any test have a place to go.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TMessageLog>(FMessages));
        FManager.setEmergencyBackupFolder(FFolder / "rescue");
        fs::create_directories(FFolder / "rescue");
    }
    // The manager's projects are cleared while the queue still exists; the global clock and both
    // zip write hooks are reset so that a test that replaced them cannot change the behaviour of
    // the next test.
    void TearDown() override {
        FManager.clear();
        qv::freeAppEventQueue();
        TProject::setClock(nullptr);
        TZipTools::setWriteProgressHook({});
        TZipTools::setWriteCancelHook({});
        TSettingsFolderTest::TearDown();
    }

    // A project whose pixels tell frame, layer and position apart, with
    // delays 40, 80, ... per frame.
    TProject* makeProject(int32_t width, int32_t height, int32_t frames, bool alpha = false) {
        // The last argument false creates the project without asking for confirmation; a null
        // result is returned as it is so callers can ASSERT on it.
        TProject* project = FManager.createNewProject(width, height, frames, alpha, false);
        if (!project) return nullptr;
        fillPixels(*project);
        // Delays are indexed from 1, like frames: frame 1 gets 40, frame 3 gets 120.
        for (int32_t f = 1; f <= frames; ++f)
            project->delays[size_t(f)] = uint16_t(40 * f);
        return project;
    }
    // Each pixel becomes x*7 + y*3 + f*11 + l*29 truncated to 8 bits, so neighbouring pixels,
    // frames and layers differ; pixel (1, 2) of frame 1 in layer 0 holds 7 + 6 + 11 = 24. Layers
    // without frames are skipped, and any layer added later is filled by calling this again.
    static void fillPixels(TProject& project) {
        auto& stack = project.getLayerStack();
        for (int32_t l = 0; l < stack.getCount(); ++l) {
            TProjectLayer* layer = stack.getLayer(l);
            if (!layer->hasFrames()) continue;
            auto* planes = layer->getFramePlanes();
            for (int32_t f = 1; f <= planes->getFrameCount(); ++f)
                for (int32_t y = 0; y < planes->getHeight(); ++y)
                    for (int32_t x = 0; x < planes->getWidth(); ++x)
                        planes->getFrame(kColour, f)
                            ->setPixel(x, y, uint8_t(x * 7 + y * 3 + f * 11 + l * 29));
        }
    }
    // Compares layer counts, frame counts, which layers have frames, and every colour-plane pixel
    // of every frame. Alpha planes, palettes, delays and captions are not compared, and layers are
    // matched by position, so a reordered stack counts as different.
    static bool samePixels(const TProject& a, const TProject& b) {
        auto& sa = a.getLayerStack();
        auto& sb = b.getLayerStack();
        if (sa.getCount() != sb.getCount() || a.getFrameCount() != b.getFrameCount()) return false;
        for (int32_t l = 0; l < sa.getCount(); ++l) {
            if (sa.getLayer(l)->hasFrames() != sb.getLayer(l)->hasFrames()) return false;
            if (!sa.getLayer(l)->hasFrames()) continue;
            auto* pa = sa.getLayer(l)->getFramePlanes();
            auto* pb = sb.getLayer(l)->getFramePlanes();
            if (pa->getFrameCount() != pb->getFrameCount()) return false;
            for (int32_t f = 1; f <= pa->getFrameCount(); ++f)
                for (int32_t y = 0; y < pa->getHeight(); ++y)
                    for (int32_t x = 0; x < pa->getWidth(); ++x)
                        if (pa->getFrame(kColour, f)->getPixel(x, y) !=
                            pb->getFrame(kColour, f)->getPixel(x, y))
                            return false;
        }
        return true;
    }
    // Full path string of a file in the scratch folder, as the manager's load and save expect.
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    // Every file of the scratch folder and of the process's temporary folder.
    std::vector<std::string> filesEverywhere() const {
        std::vector<std::string> names;
        for (const fs::path& root : {fs::path(FFolder), qv::getTempFolder()})
            for (const auto& entry : fs::recursive_directory_iterator(root))
                names.push_back(entry.path().string());
        // Sorting makes two snapshots comparable whatever order the directory walk returns; tests
        // take one before and one after a load to prove that no unpacked member or temporary file
        // was left behind.
        std::sort(names.begin(), names.end());
        return names;
    }

    TProjectManager FManager;
    std::vector<std::string> FMessages;
};

// ---------------------------------------------------------------------------
// The container

TEST_F(TProjectManagerTest, aNewProjectListsExactlyItsMembersInOrderDeflated) {
    // One layer and three frames should give exactly three members, descriptor first and brushes
    // last, with no mask, alpha or spare-frame member.
    TProject* project = makeProject(64, 32, 3);
    ASSERT_NE(project, nullptr);
    // With true the saved file becomes the project's own file;
    // aCopyElsewhereLeavesTheOwnFilesVersion shows what false leaves unchanged.
    ASSERT_EQ(FManager.save(*project, path("new.qvp"), true), "");

    // A plain archive begins with the zip local-header signature 'PK' at byte 0, with nothing in
    // front of it when no thumbnail is asked for.
    const auto bytes = qvtest::readWholeFile(path("new.qvp"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 'P');
    EXPECT_EQ(bytes[1], 'K');
    TZipArchiveReader reader;
    ASSERT_EQ(reader.open(path("new.qvp")), "");
    std::vector<std::string> names;
    for (const auto& member : reader.getMembers()) {
        names.push_back(member.name);
        // Method 8 is deflate in the zip format, so every member must be compressed, none stored.
        EXPECT_EQ(member.method, 8) << member.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"~quilvan.qvp", "~quilvan.layer-0.qvd", "~quilvan.brc"}));
    // The descriptor text starts with the UTF-8 byte order mark.
    EXPECT_EQ(memberText(path("new.qvp"), "~quilvan.qvp").substr(0, 3), "\xEF\xBB\xBF");
}

// An independent zip reader sees the same names, order and method.
TEST_F(TProjectManagerTest, pythonsZipReaderAgreesOnTheMembers) {
    // findProgram gives an empty string when python3 cannot be found, and the test is then skipped
    // instead of failed.
    const std::string python = qvtest::findProgram("python3");
    if (python.empty()) GTEST_SKIP() << "python3 is not installed";
    // Alpha, a pixel selection and a spare frame together add the alpha, mask and both spare-frame
    // members, so this checks the longest member list a single-layer project can have.
    TProject* project = makeProject(8, 8, 2, true);
    ASSERT_TRUE(project->enablePixelSelection(true));
    ASSERT_TRUE(project->createSpareFrame());
    ASSERT_EQ(FManager.save(*project, path("peer.qvp"), true), "");
    // The script writes one line per member with its name and compression type, and appends BAD
    // when testzip finds a member whose data fails its check, which makes the comparison below
    // fail.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "open(sys.argv[2], 'w').write('\\n'.join('%s %d' % (i.filename, i.compress_type)"
        " for i in z.infolist()) + ('\\nBAD' if bad else ''))\n";
    qvtest::writeTextFile(FFolder / "list.py", script);
    ASSERT_EQ(qvtest::runProgram(python, {path("list.py"), path("peer.qvp"), path("list.txt")}), 0);
    EXPECT_EQ(qvtest::readTextFile(FFolder / "list.txt"),
              "~quilvan.qvp 8\n~quilvan.layer-0.qvd 8\n~quilvan.layer-0.alpha.qvd 8\n~quilvan.msk 8\n"
              "~spare-frame.png 8\n~spare-frame.alpha.png 8\n~quilvan.brc 8");
}

// Saving, loading and saving again must give the same descriptor and layer data, with captions,
// ids, opacity and visibility kept.
TEST_F(TProjectManagerTest, saveLoadSaveKeepsTheDescriptorAndThePixels) {
    TProject* project = makeProject(64, 32, 3);
    // A caption holding '=', a line break and square brackets collides with the descriptor's
    // key=value lines and section headers; it must still come back exactly as set.
    project->getLayerStack().getLayer(0)->setCaption("back=ground\r\n[evil]");
    // The appended layer is the second of the stack; fillPixels runs again so it also gets its own
    // distinct pixels.
    TProjectLayer* top = project->getLayerStack().appendLayer(TLayerType::ltMultiFrame);
    ASSERT_NE(top, nullptr);
    fillPixels(*project);
    top->setOpacity(100);
    top->setIsVisible(false);
    ASSERT_EQ(FManager.save(*project, path("first.qvp"), true), "");

    TProject* loaded = FManager.load(path("first.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    // FMessages.front() is only evaluated when the expectation fails, that is, when the vector is
    // not empty.
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
    // A clean load must not leave the project marked as changed.
    EXPECT_FALSE(loaded->getUnsavedChanges());
    EXPECT_TRUE(samePixels(*project, *loaded));
    for (int32_t f = 1; f <= 3; ++f)
        EXPECT_EQ(loaded->delays[size_t(f)], 40 * f) << f;
    EXPECT_EQ(loaded->getLayerStack().getLayer(0)->getCaption(), "back=ground\r\n[evil]");
    EXPECT_EQ(loaded->getLayerStack().getLayer(1)->getId(), top->getId());
    EXPECT_EQ(loaded->getLayerStack().getLayer(1)->getOpacity(), 100);
    EXPECT_FALSE(loaded->getLayerStack().getLayer(1)->isVisible());

    ASSERT_EQ(FManager.save(*loaded, path("second.qvp"), true), "");
    // The descriptor written from the loaded project must equal the first one byte for byte, so
    // every value read is written back the same way; the layer member must be equal too.
    EXPECT_EQ(memberText(path("first.qvp"), "~quilvan.qvp"), memberText(path("second.qvp"), "~quilvan.qvp"));
    EXPECT_TRUE(memberText(path("first.qvp"), "~quilvan.layer-1.qvd") ==
                memberText(path("second.qvp"), "~quilvan.layer-1.qvd"));
}

// Random projects come back whole: every layer's colour and alpha pixels
// and colour tables, the delays, the pixel selection and the spare frame.
TEST_F(TProjectManagerTest, randomProjectsComeBackWhole) {
    constexpr auto kAlpha = qv::TFrameContainerType::fctAlpha;
    // A fixed seed makes all 12 rounds reproducible, and the round number in each message
    // identifies a failing one.
    std::mt19937 random(20261212);
    for (int round = 0; round < 12; ++round) {
        // Width 1 to 40, height 1 to 30 and 1 to 5 frames, so one-pixel and one-frame projects are
        // covered too.
        const int32_t width = 1 + int32_t(random() % 40);
        const int32_t height = 1 + int32_t(random() % 30);
        const int32_t frames = 1 + int32_t(random() % 5);
        const bool alpha = random() % 2 == 0;
        TProject* project = FManager.createNewProject(width, height, frames, alpha, false);
        ASSERT_NE(project, nullptr);
        auto& stack = project->getLayerStack();
        const int32_t extra = int32_t(random() % 4);
        for (int32_t i = 0; i < extra; ++i)
            ASSERT_NE(stack.appendLayer(TLayerType(random() % 3)), nullptr);
        for (int32_t l = 0; l < stack.getCount(); ++l) {
            TProjectLayer* layer = stack.getLayer(l);
            if (!layer->hasFrames()) continue;
            // Most layers with alpha have a transparent colour for what alpha hides.
            if (alpha) layer->setTransparentColor(random() % 3 == 0 ? -1 : int32_t(random() % 256));
            auto* planes = layer->getFramePlanes();
            for (int32_t f = 1; f <= planes->getFrameCount(); ++f) {
                // Each frame gets its own random palette of 256 entries; only red, green and blue
                // are compared after loading.
                qv::TRGBTable8 table{};
                for (auto& entry : table)
                    entry = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
                planes->getFrame(kColour, f)
                    ->setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x) {
                        planes->getFrame(kColour, f)->setPixel(x, y, uint8_t(random()));
                        if (alpha) planes->getFrame(kAlpha, f)->setPixel(x, y, uint8_t(random()));
                    }
            }
        }
        // Delays range from 1 to 64000, within uint16_t and never zero.
        for (int32_t f = 1; f <= frames; ++f)
            project->delays[size_t(f)] = uint16_t(1 + random() % 64000);
        const bool selection = random() % 2 == 0;
        if (selection) {
            ASSERT_TRUE(project->enablePixelSelection(true));
            auto* map = project->getPixelSelection().getMap();
            // About half the selection map is set, so both set and clear values are checked.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (random() % 2) map->setValue(x, y);
        }
        const bool spare = random() % 2 == 0;
        if (spare) {
            ASSERT_TRUE(project->createSpareFrame());
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    project->getSpareFrame(kColour)->setPixel(x, y, uint8_t(random()));
                    if (alpha) project->getSpareFrame(kAlpha)->setPixel(x, y, uint8_t(random()));
                }
        }
        const std::string file = path("random" + std::to_string(round) + ".qvp");
        ASSERT_EQ(FManager.save(*project, file, true), "") << round;
        // Both projects stay in the manager's list until the end of the round, where they are
        // deleted so later rounds start from an empty list.
        TProject* loaded = FManager.load(file, false);
        ASSERT_NE(loaded, nullptr) << round;
        // ASSERT rather than EXPECT: FMessages.front() is only reached when the vector is not
        // empty.
        ASSERT_TRUE(FMessages.empty()) << round << ": " << FMessages.front();
        SCOPED_TRACE("round " + std::to_string(round));
        // Pixels that alpha hides come back in their layer's transparent
        // colour; every other pixel as it was.
        if (!alpha) {
            // Without alpha no pixel can be hidden, so every colour pixel must match exactly.
            EXPECT_TRUE(samePixels(*project, *loaded));
        }
        auto& loadedStack = loaded->getLayerStack();
        ASSERT_EQ(loadedStack.getCount(), stack.getCount());
        for (int32_t l = 0; l < stack.getCount(); ++l) {
            EXPECT_EQ(loadedStack.getLayer(l)->getLayerType(), stack.getLayer(l)->getLayerType());
            if (!stack.getLayer(l)->hasFrames()) continue;
            auto* a = stack.getLayer(l)->getFramePlanes();
            auto* b = loadedStack.getLayer(l)->getFramePlanes();
            for (int32_t f = 1; f <= a->getFrameCount(); ++f) {
                // All 256 entries of each frame's palette must survive, not just the ones its
                // pixels use.
                for (int32_t i = 0; i < 256; ++i) {
                    const auto& ea = (*a->getFrame(kColour, f)->getRgbTablePtr())[size_t(i)];
                    const auto& eb = (*b->getFrame(kColour, f)->getRgbTablePtr())[size_t(i)];
                    ASSERT_TRUE(ea.red == eb.red && ea.green == eb.green && ea.blue == eb.blue)
                        << f << " " << i;
                }
                if (!alpha) continue;
                ASSERT_TRUE(b->contains(kAlpha));
                // (A layer without one may take the project's older background index.)
                const int32_t transparent = loadedStack.getLayer(l)->getTransparentColor();
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x) {
                        // A pixel counts as hidden only when its alpha is 0 and the loaded layer
                        // has a transparent colour. For example, alpha 0 with transparent colour
                        // 12 means the loaded colour pixel must be 12 whatever was stored; with -1
                        // it must match exactly.
                        const bool hidden = a->getFrame(kAlpha, f)->getPixel(x, y) == 0 && transparent >= 0;
                        ASSERT_EQ(b->getFrame(kColour, f)->getPixel(x, y),
                                  hidden ? transparent : a->getFrame(kColour, f)->getPixel(x, y))
                            << l << " " << f << " " << x << "," << y;
                    }
                // Alpha itself must come back unchanged, including the zero values that hid colour
                // pixels.
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x)
                        ASSERT_EQ(a->getFrame(kAlpha, f)->getPixel(x, y),
                                  b->getFrame(kAlpha, f)->getPixel(x, y));
            }
        }
        for (int32_t f = 1; f <= frames; ++f)
            EXPECT_EQ(loaded->delays[size_t(f)], project->delays[size_t(f)]) << f;
        EXPECT_EQ(loaded->isPixelSelectionEnabled(), selection);
        if (selection) {
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    ASSERT_EQ(loaded->getPixelSelection().getMap()->getValue(x, y),
                              project->getPixelSelection().getMap()->getValue(x, y));
        }
        EXPECT_EQ(loaded->isSpareFrameEnabled(), spare);
        if (spare && loaded->isSpareFrameEnabled()) {
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    ASSERT_EQ(loaded->getSpareFrame(kColour)->getPixel(x, y),
                              project->getSpareFrame(kColour)->getPixel(x, y));
                    if (alpha) {
                        ASSERT_EQ(loaded->getSpareFrame(kAlpha)->getPixel(x, y),
                                  project->getSpareFrame(kAlpha)->getPixel(x, y));
                    }
                }
        }
        // Deleting both projects keeps the manager's list from growing over the rounds.
        FManager.deleteProject(loaded);
        FManager.deleteProject(project);
    }
}

// A group layer has no frames, so it gets no member, and the member numbers keep the position of
// each layer.
TEST_F(TProjectManagerTest, aGroupLeavesItsGapInTheMemberNumbers) {
    TProject* project = makeProject(6, 4, 2);
    auto& stack = project->getLayerStack();
    TProjectLayer* group = stack.appendLayer(TLayerType::ltGroup);
    TProjectLayer* inner = stack.appendLayer(TLayerType::ltSingleFrame);
    ASSERT_TRUE(group && inner);
    inner->setParentId(group->getId());
    fillPixels(*project);
    ASSERT_EQ(FManager.save(*project, path("groups.qvp"), true), "");
    // The group, second of the three layers, leaves no layer-1 member, so the numbers run 0, then
    // 2.
    EXPECT_EQ(memberNames(path("groups.qvp")),
              (std::vector<std::string>{"~quilvan.qvp", "~quilvan.layer-0.qvd", "~quilvan.layer-2.qvd",
                                        "~quilvan.brc"}));

    TProject* loaded = FManager.load(path("groups.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(FMessages.empty());
    auto& loadedStack = loaded->getLayerStack();
    ASSERT_EQ(loadedStack.getCount(), 3);
    EXPECT_EQ(loadedStack.getLayer(1)->getLayerType(), TLayerType::ltGroup);
    EXPECT_EQ(loadedStack.getLayer(2)->getLayerType(), TLayerType::ltSingleFrame);
    // The inner layer's parent link still names the group by its id after the load.
    EXPECT_EQ(loadedStack.getLayer(2)->getParentId(), group->getId());
    EXPECT_TRUE(samePixels(*project, *loaded));
}

// The longer side becomes 256 and the shorter side is scaled in proportion.
TEST_F(TProjectManagerTest, thumbnailSizesKeepTheLongerSideAt256) {
    struct TCase {
        int32_t width, height, thumbWidth, thumbHeight;
    };
    // Cases: 10 x 1000 gives 256 * 10 / 1000 = 2.56, kept as 2; 100 x 50 gives 256 x 128; 512 x
    // 512 shrinks to 256 x 256; 1000 x 3 gives 0.768, kept at 1.
    for (const TCase& c : {TCase{10, 1000, 2, 256}, TCase{100, 50, 256, 128}, TCase{64, 32, 256, 128},
                           TCase{512, 512, 256, 256}, TCase{1000, 3, 256, 1}}) {
        int32_t w = 0, h = 0;
        TProjectManager::getThumbnailSize(c.width, c.height, w, h);
        EXPECT_EQ(w, c.thumbWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.thumbHeight) << c.width << "x" << c.height;
    }
}

TEST_F(TProjectManagerTest, theThumbnailPrefixIsABitmapFollowedByTheArchiveAndLoads) {
    TProject* project = makeProject(64, 32, 3);
    // With this setting the save writes a bitmap picture in front of the zip archive.
    project->getProjectSettings().setStoreThumbnail(true);
    ASSERT_EQ(FManager.save(*project, path("thumb.qvp"), true), "");
    const auto bytes = qvtest::readWholeFile(path("thumb.qvp"));
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Bytes 2 to 5 of a BMP header hold the picture's total size in little-endian order, which is
    // also where the archive must start.
    const uint32_t pictureSize = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | uint32_t(bytes[5]) << 24;
    // Both signature bytes at pictureSize and pictureSize + 1 must lie inside the file before they
    // are read.
    ASSERT_LT(pictureSize + 1, bytes.size());
    EXPECT_EQ(bytes[pictureSize], 'P');
    EXPECT_EQ(bytes[pictureSize + 1], 'K');
    auto le32 = [&](size_t at) {
        return int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    // A BMP header keeps width at offset 18, height at 22 and bits per pixel at 28: a 64 x 32
    // project gives a 256 x 128 picture of 32-bit pixels.
    EXPECT_EQ(le32(18), 256);
    EXPECT_EQ(le32(22), 128);
    EXPECT_EQ(bytes[28], 32);
    // 54 header bytes plus 256 * 128 pixels of 4 bytes each makes 131126 bytes, with no palette or
    // row padding.
    EXPECT_EQ(pictureSize, 54u + 256u * 128u * 4u);

    std::string error;
    // scanType tells a file with a picture in front apart from a plain archive.
    EXPECT_EQ(TProjectManager::scanType(path("thumb.qvp"), error), "qvp.zip.thumbnail.prefix");
    TProject* loaded = FManager.load(path("thumb.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(FMessages.empty());
    // The project keeps the name it was loaded from, even though its archive starts behind the
    // picture.
    EXPECT_EQ(loaded->getFileName(), path("thumb.qvp"));
    EXPECT_TRUE(samePixels(*project, *loaded));
}

// The picture shows the active frame of the visible layers, enlarged.
TEST_F(TProjectManagerTest, theThumbnailShowsTheActiveFrame) {
    TProject* project = makeProject(20, 10, 2);
    auto* planes = project->getLayerStack().getLayer(0)->getFramePlanes();
    qv::TRGBTable8 table{};
    table[5] = qv::TRGBTableEntry{10, 20, 30, 0};
    table[6] = qv::TRGBTableEntry{200, 100, 50, 0};
    // Frame 1 is filled with colour 5 and frame 2 with colour 6; only pixel (0, 0) of frame 2 is
    // set to 5, so the picture of the active frame 2 shows one enlarged block of colour 5 and
    // colour 6 everywhere else.
    for (int32_t f = 1; f <= 2; ++f) {
        planes->getFrame(kColour, f)->setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        planes->getFrame(kColour, f)->fill(f == 1 ? 5 : 6);
    }
    // Transparent colour -1 keeps colours 5 and 6 from being drawn as transparent, so every
    // picture pixel has alpha 255.
    project->getLayerStack().getLayer(0)->setTransparentColor(-1);
    planes->getFrame(kColour, 2)->setPixel(0, 0, 5);
    project->setActiveFrameIndex(2);
    // createThumbnailFile writes the picture into the given folder and returns the file's name,
    // empty when nothing was written.
    const std::string name = TProjectManager::createThumbnailFile(*project, FFolder);
    ASSERT_FALSE(name.empty());
    const auto bytes = qvtest::readWholeFile(name);
    ASSERT_EQ(bytes.size(), 54u + 256u * 128u * 4u);
    // Rows bottom-up, blue, green, red, alpha: the top left 12.8 x 12.8
    // pixels show project pixel (0, 0), the rest the frame's colour 6.
    auto pixel = [&](int x, int y) {
        // The picture is stored bottom-up, so y = 0 is stored row 127; each pixel takes 4 bytes
        // after the 54-byte header.
        const size_t at = 54 + (size_t(127 - y) * 256 + size_t(x)) * 4;
        return std::vector<int>{bytes[at + 2], bytes[at + 1], bytes[at], bytes[at + 3]};
    };
    // The scale is 256 / 20 = 12.8: picture x 11 maps to project x 0 (11 / 12.8 = 0.86) and shows
    // colour 5, while x 13 maps to project x 1 (1.02), which holds colour 6.
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(pixel(11, 11), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(pixel(13, 0), (std::vector<int>{200, 100, 50, 255}));
    EXPECT_EQ(pixel(255, 127), (std::vector<int>{200, 100, 50, 255}));
}

// ---------------------------------------------------------------------------
// Backups

TEST_F(TProjectManagerTest, fourSavesWithThreeBackupsGiveBackupsOneToThree) {
    // The clock starts at 1 000 000 and moves on 61 000 units after each save.
    TProject::setClock([] { return gNow; });
    gNow = 1'000'000;
    TProject* project = makeProject(4, 4, 1);
    // Three rotating backups with the backup time set to 1; with the clock steps below the test
    // expects a new backup from every save after the first.
    project->getProjectSettings().setAutoBackupFiles(3);
    project->getProjectSettings().setAutoBackupTime(1);
    const std::string file = path("art.qvp");
    std::vector<std::vector<uint8_t>> saved;
    for (int i = 0; i < 4; ++i) {
        // Each save changes pixel (0, 0) to the round number, so the four saved files all differ.
        project->getLayerStack()
            .getLayer(0)
            ->getFramePlanes()
            ->getFrame(kColour, 1)
            ->setPixel(0, 0, uint8_t(i));
        ASSERT_EQ(FManager.save(*project, file, true), "");
        saved.push_back(qvtest::readWholeFile(file));
        gNow += 61'000;
    }
    auto backup = [&](int n) { return path("art-backup#" + std::to_string(n) + ".qvp"); };
    // Each save moves the previous file into backup #1 and older backups up by one: after the
    // fourth save #1 holds the third file, #2 the second, #3 the first, and no #4 is kept.
    EXPECT_EQ(qvtest::readWholeFile(backup(1)), saved[2]);
    EXPECT_EQ(qvtest::readWholeFile(backup(2)), saved[1]);
    EXPECT_EQ(qvtest::readWholeFile(backup(3)), saved[0]);
    EXPECT_FALSE(fs::exists(backup(4)));
}

TEST_F(TProjectManagerTest, anOlderFileGetsItsOneTimeBackupOnlyOnceAndOnlyAfterSuccess) {
    TProject* project = makeProject(4, 4, 1);
    const std::string file = path("old.qvp");
    // The old file's bytes are only compared later, so any text stands in for its content.
    qvtest::writeTextFile(file, "older content");
    project->setFileName(file);
    // Version 7 marks the file as older than what a save writes; a successful save below sets it
    // to 8.
    project->setFileVersion(7.0f);

    // A save that fails keeps the old version, so the copy is still made by
    // the next save that succeeds.
    TZipTools::setWriteCancelHook([] { return true; });
    EXPECT_NE(FManager.save(*project, file, true), "");
    EXPECT_EQ(project->getFileVersion(), 7.0f);
    EXPECT_EQ(qvtest::readTextFile(file), "older content");
    TZipTools::setWriteCancelHook({});
    // Removing any copy a failed save may have left means the check below can only pass if the
    // successful save makes the copy.
    fs::remove(path("old.backup.qvp"));

    ASSERT_EQ(FManager.save(*project, file, true), "");
    EXPECT_EQ(qvtest::readTextFile(path("old.backup.qvp")), "older content");
    // A successful save raises the project's file version to 8.
    EXPECT_EQ(project->getFileVersion(), 8.0f);
    // Even with version 7 set again, the existing copy still holds the original text and is not
    // replaced by the version 8 archive.
    project->setFileVersion(7.0f);
    ASSERT_EQ(FManager.save(*project, file, true), "");
    EXPECT_EQ(qvtest::readTextFile(path("old.backup.qvp")), "older content");
}

// Copies and emergency backups are written elsewhere: the project's own
// older file still gets its one-time copy at its next save.
TEST_F(TProjectManagerTest, aCopyElsewhereLeavesTheOwnFilesVersion) {
    TProject* project = makeProject(4, 4, 1);
    const std::string file = path("own.qvp");
    qvtest::writeTextFile(file, "version seven");
    project->setFileName(file);
    project->setFileVersion(7.0f);
    project->setUnsavedChanges(true);
    // Saving a copy with false must neither change the project's version nor make a
    // copy.backup.qvp.
    ASSERT_EQ(FManager.save(*project, path("copy.qvp"), false), "");
    // setUnsavedChanges(true) makes the project eligible for the emergency backup, which goes to
    // the rescue folder and must not make a one-time copy there either.
    ASSERT_EQ(FManager.emergencyBackup().size(), 1u);
    EXPECT_EQ(project->getFileVersion(), 7.0f);
    EXPECT_FALSE(fs::exists(path("copy.backup.qvp")));
    EXPECT_FALSE(fs::exists(FFolder / "rescue" / "emergency_backup_0.backup.qvp"));
    ASSERT_EQ(FManager.save(*project, file, true), "");
    EXPECT_EQ(qvtest::readTextFile(path("own.backup.qvp")), "version seven");
}

TEST_F(TProjectManagerTest, aFailedSaveAsKeepsTheOldNameAndTheFile) {
    TProject* project = makeProject(4, 4, 1);
    ASSERT_EQ(FManager.save(*project, path("kept.qvp"), true), "");
    const auto before = qvtest::readWholeFile(path("kept.qvp"));
    project->setUnsavedChanges(true);
    // A save into a folder that does not exist fails, and the project keeps its old name and its
    // unsaved mark.
    EXPECT_NE(FManager.save(*project, path("missing-folder/new.qvp"), true), "");
    EXPECT_EQ(project->getFileName(), path("kept.qvp"));
    EXPECT_TRUE(project->getUnsavedChanges());

    // A cancelled write over the existing file leaves its bytes and the unsaved mark as they were.
    TZipTools::setWriteCancelHook([] { return true; });
    EXPECT_NE(FManager.save(*project, path("kept.qvp"), true), "");
    EXPECT_EQ(qvtest::readWholeFile(path("kept.qvp")), before);
    EXPECT_TRUE(project->getUnsavedChanges());
}

// A process killed half way through writing the archive leaves the previous
// file as it was.
TEST_F(TProjectManagerTest, aWriterStoppedMidSaveLeavesThePreviousFileIntact) {
    // The threadsafe style runs the child in a fresh run of the test binary instead of a plain
    // fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TProject* project = makeProject(200, 150, 20);
    ASSERT_EQ(FManager.save(*project, path("safe.qvp"), true), "");
    const auto before = qvtest::readWholeFile(path("safe.qvp"));
    fillPixels(*project);
    // Filling frame 1 with 9 makes the interrupted save differ from the file on disk, so any
    // overwrite would show in the comparison.
    project->getLayerStack().getLayer(0)->getFramePlanes()->getFrame(kColour, 1)->fill(9);
    EXPECT_EXIT(
        {
            TZipTools::setWriteProgressHook([](double done) {
                // _Exit ends the child at once, with no destructors or cleanup, like a killed
                // process; exit code 7 tells this apart from a save that got to the end and exits
                // 0.
                if (done > 0.3) std::_Exit(7);
            });
            FManager.save(*project, path("safe.qvp"), true);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(7), "");
    // The parent finds the earlier file byte for byte, and it still loads with no message.
    EXPECT_EQ(qvtest::readWholeFile(path("safe.qvp")), before);
    TProject* loaded = FManager.load(path("safe.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(FMessages.empty());
}

// ---------------------------------------------------------------------------
// Loading hostile files

TEST_F(TProjectManagerTest, aNewerVersionIsRefusedWithItsVersionText) {
    // Versions above 8 are refused, and the one message quotes the version text in parentheses,
    // such as '(8.5)'.
    for (const char* version : {"8.5", "9"}) {
        FMessages.clear();
        writeRawZip(FFolder / "newer.qvp",
                    {{"~quilvan.qvp", std::string("[_ident_qv_project]\r\nversion=") + version + "\r\n"}});
        EXPECT_EQ(FManager.load(path("newer.qvp"), true), nullptr);
        ASSERT_EQ(FMessages.size(), 1u);
        EXPECT_NE(FMessages[0].find(std::string("(") + version + ")"), std::string::npos) << FMessages[0];
        // A refused file adds no project to the manager's list.
        EXPECT_EQ(FManager.getCount(), 0);
    }
    // '7,5' with a comma is read as 7.5 as well, so both decimal separators are accepted.
    for (const char* version : {"8", "7.5", "7,5"}) {
        FMessages.clear();
        writeRawZip(FFolder / "ok.qvp",
                    {{"~quilvan.qvp", std::string("[_ident_qv_project]\r\nversion=") + version +
                                          "\r\n[settings]\r\nwidth=5\r\nheight=3\r\n"}});
        TProject* loaded = FManager.load(path("ok.qvp"), true);
        ASSERT_NE(loaded, nullptr) << version;
        EXPECT_EQ(loaded->getWidth(), 5);
        EXPECT_EQ(loaded->getFileVersion(), std::string(version) == "8" ? 8.0f : 7.5f);
    }
}

// A member name that points outside the target folder refuses the whole archive, in load and in
// unzipFiles, and nothing is written anywhere.
TEST_F(TProjectManagerTest, memberNamesWithFoldersAreRefusedAndNothingIsWrittenOutside) {
    const std::string descriptor =
        "[_ident_qv_project]\r\nversion=8\r\n[settings]\r\nwidth=4\r\nheight=4\r\n";
    const auto before = filesEverywhere();
    // Each name tries to leave the target folder: parent steps, an absolute path, a sub folder, a
    // backslash step, or a valid member name followed by a path.
    for (const char* evil : {"../evil.qvd", "../../evil.qvd", "/tmp/evil.qvd", "sub/~quilvan.brc",
                             "..\\evil.qvd", "~quilvan.layer-0.qvd/../../evil"}) {
        FMessages.clear();
        writeRawZip(FFolder / "slip.qvp", {{"~quilvan.qvp", descriptor}, {evil, "payload"}});
        // Load refuses each file with exactly one message.
        EXPECT_EQ(FManager.load(path("slip.qvp"), true), nullptr) << evil;
        EXPECT_EQ(FMessages.size(), 1u) << evil;
        fs::remove(FFolder / "slip.qvp");
        // Nothing may appear in the scratch or temp folders or in their parent folders.
        EXPECT_EQ(filesEverywhere(), before) << evil;
        EXPECT_FALSE(fs::exists(qv::getTempFolder().parent_path() / "evil.qvd"));
        EXPECT_FALSE(fs::exists(FFolder.parent_path() / "evil.qvd"));

        fs::create_directories(FFolder / "out");
        writeRawZip(FFolder / "slip.zip", {{"~quilvan.qvp", descriptor}, {evil, "payload"}});
        // unzipFiles called directly must refuse the same archive and leave the output folder
        // empty.
        EXPECT_NE(TZipTools::unzipFiles(path("slip.zip"), path("out"), nullptr), "") << evil;
        EXPECT_TRUE(fs::is_empty(FFolder / "out")) << evil;
        fs::remove_all(FFolder / "out");
        fs::remove(FFolder / "slip.zip");
    }
}

// Member names are checked against the fixed patterns of project members.
TEST_F(TProjectManagerTest, memberNamesOfProjectFiles) {
    // Accepted: the descriptor, numbered layer members with an optional .alpha part, tilemap
    // members with or without a layer prefix, brushes and the spare frame.
    for (const char* good : {"~quilvan.qvp", "~quilvan.layer-0.qvd", "~quilvan.layer-12.alpha.qvd",
                             "~layer-3~tilemap-17.stm", "~tilemap-2.stm", "~quilvan.brc", "~spare-frame.png"})
        EXPECT_TRUE(TZipTools::isProjectMemberName(good)) << good;
    // Refused: an empty name, a missing, malformed or negative number, text before the tilde, a
    // trailing slash, a number without its layer, an extra extension, and a ten-digit number.
    for (const char* bad :
         {"", "~quilvan.layer-.qvd", "~quilvan.layer-1x.qvd", "~quilvan.layer--1.qvd", "x~quilvan.qvp",
          "~quilvan.qvp/", "~layer-~tilemap-1.stm", "~tilemap-1.stm.sh", "~quilvan.layer-1234567890.qvd"})
        EXPECT_FALSE(TZipTools::isProjectMemberName(bad)) << bad;
}

// Every cut of a project file either loads in part (marked as changed) or
// is refused; never a crash, and nothing is left behind.
TEST_F(TProjectManagerTest, truncatedArchivesAreRefusedOrLoadedInPart) {
    TProject* project = makeProject(16, 8, 3);
    ASSERT_EQ(FManager.save(*project, path("whole.qvp"), true), "");
    const auto bytes = qvtest::readWholeFile(path("whole.qvp"));
    const auto before = filesEverywhere();
    // The step is a 97th of the file size but at least 1, so about 97 cuts from 0 bytes up to just
    // short of the whole file are tried.
    for (size_t cut = 0; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 97)) {
        qvtest::writeWholeFile(FFolder / "cut.qvp",
                               std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        FMessages.clear();
        TProject* loaded = FManager.load(path("cut.qvp"), true);
        if (loaded) {
            // A project loaded from a cut file must be marked as changed.
            EXPECT_TRUE(loaded->getUnsavedChanges()) << cut;
            FManager.deleteProject(loaded);
        }
        // A cut file is reported at most once, not once per member.
        EXPECT_LE(FMessages.size(), 1u);
        fs::remove(FFolder / "cut.qvp");
        // Neither the cut file nor any unpacked member may remain in the scratch or temp folders.
        EXPECT_EQ(filesEverywhere(), before) << cut;
    }
}

// A member that holds more than the project's size allows is not unpacked.
TEST_F(TProjectManagerTest, oversizedMembersAreNotUnpacked) {
    // The descriptor describes one 4 x 4 layer of one frame, while its layer member holds 8 MiB of
    // zeros, far more than such a layer needs.
    const std::string descriptor =
        "[_ident_qv_project]\r\nversion=8\r\n[settings]\r\nwidth=4\r\nheight=4\r\nframeCount=1\r\n"
        "[layers]\r\nlayerCount=1\r\nlayer0.layerType=0\r\n";
    writeRawZip(FFolder / "bomb.qvp",
                {{"~quilvan.qvp", descriptor}, {"~quilvan.layer-0.qvd", std::string(size_t(8) << 20, '\0')}});
    // The project still loads, marked changed and loaded with errors, and the oversized member is
    // reported once.
    TProject* loaded = FManager.load(path("bomb.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->getUnsavedChanges());
    EXPECT_TRUE(FManager.wasLoadedWithErrors(loaded));
    ASSERT_EQ(FMessages.size(), 1u);

    std::vector<uint8_t> content;
    TZipArchiveReader reader;
    ASSERT_EQ(reader.open(FFolder / "bomb.qvp"), "");
    // With a 1 MiB cap readMember refuses the 8 MiB member and leaves the output empty; with a 16
    // MiB cap it reads it whole.
    EXPECT_NE(reader.readMember("~quilvan.layer-0.qvd", content, 1 << 20), "");
    EXPECT_TRUE(content.empty());
    EXPECT_EQ(reader.readMember("~quilvan.layer-0.qvd", content, 16 << 20), "");
    EXPECT_EQ(content.size(), size_t(8) << 20);
}

TEST_F(TProjectManagerTest, aMissingLayerMemberMarksTheProjectAsChanged) {
    TProject* project = makeProject(6, 5, 2);
    ASSERT_NE(project->getLayerStack().appendLayer(TLayerType::ltMultiFrame), nullptr);
    ASSERT_EQ(FManager.save(*project, path("two.qvp"), true), "");
    TZipArchiveReader reader;
    ASSERT_EQ(reader.open(FFolder / "two.qvp"), "");
    std::vector<uint8_t> descriptor, layer0;
    ASSERT_EQ(reader.readMember("~quilvan.qvp", descriptor, 1 << 20), "");
    ASSERT_EQ(reader.readMember("~quilvan.layer-0.qvd", layer0, 1 << 20), "");
    // The archive is rebuilt with only the descriptor and layer 0, so the layer-1 member is gone.
    writeRawZip(FFolder / "partial.qvp",
                {{"~quilvan.qvp", std::string(descriptor.begin(), descriptor.end())},
                 {"~quilvan.layer-0.qvd", std::string(layer0.begin(), layer0.end())}});
    TProject* loaded = FManager.load(path("partial.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(FMessages.size(), 1u);
    // The one message names the missing member.
    EXPECT_NE(FMessages[0].find("~quilvan.layer-1.qvd"), std::string::npos) << FMessages[0];
    EXPECT_TRUE(loaded->getUnsavedChanges());
    EXPECT_TRUE(FManager.wasLoadedWithErrors(loaded));
    // The bottom layer, number 0 of the file, was read.
    EXPECT_EQ(loaded->getLayerStack().getLayer(1)->getFramePlanes()->getFrame(kColour, 2)->getPixel(3, 4),
              project->getLayerStack().getLayer(1)->getFramePlanes()->getFrame(kColour, 2)->getPixel(3, 4));
    // Saving it under its own name clears the mark.
    ASSERT_EQ(FManager.save(*loaded, path("partial.qvp"), true), "");
    // Saving over its own file clears the loaded-with-errors mark.
    EXPECT_FALSE(FManager.wasLoadedWithErrors(loaded));
}

// A project with alpha whose file lost one layer's alpha member: that layer
// reads fully opaque, and the load says so and marks the project changed;
// the other layer keeps its alpha.
TEST_F(TProjectManagerTest, aMissingAlphaMemberIsReportedAndMarksTheProjectChanged) {
    TProject* project = makeProject(6, 5, 2, true);
    ASSERT_NE(project->getLayerStack().appendLayer(TLayerType::ltMultiFrame), nullptr);
    auto& stack = project->getLayerStack();
    // Alpha values depend on x, y, frame and layer, so each layer's alpha differs and wrapping to
    // 8 bits still gives varied values.
    for (int32_t l = 0; l < 2; ++l)
        for (int32_t f = 1; f <= 2; ++f)
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t x = 0; x < 6; ++x)
                    stack.getLayer(l)
                        ->getFramePlanes()
                        ->getFrame(qv::TFrameContainerType::fctAlpha, f)
                        ->setPixel(x, y, uint8_t(x * 40 + y * 9 + f + l * 3));
    ASSERT_EQ(FManager.save(*project, path("alpha.qvp"), true), "");
    TZipArchiveReader reader;
    ASSERT_EQ(reader.open(FFolder / "alpha.qvp"), "");
    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& member : reader.getMembers()) {
        // Member 0 of the file is the bottom layer, number 1 of the stack.
        if (member.name == "~quilvan.layer-0.alpha.qvd") continue;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(reader.readMember(member.name, bytes, 1 << 20), "");
        kept.emplace_back(member.name, std::string(bytes.begin(), bytes.end()));
    }
    // Exactly one member was dropped.
    ASSERT_EQ(kept.size(), reader.getMembers().size() - 1);
    writeRawZip(FFolder / "lost.qvp", kept);

    TProject* loaded = FManager.load(path("lost.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_NE(FMessages[0].find("~quilvan.layer-0.alpha.qvd"), std::string::npos) << FMessages[0];
    EXPECT_TRUE(loaded->getUnsavedChanges());
    EXPECT_TRUE(FManager.wasLoadedWithErrors(loaded));
    auto alphaOf = [](TProject& p, int32_t l, int32_t f) {
        return p.getLayerStack().getLayer(l)->getFramePlanes()->getFrame(qv::TFrameContainerType::fctAlpha,
                                                                         f);
    };
    for (int32_t f = 1; f <= 2; ++f)
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                // Stack layer 0 keeps its alpha; stack layer 1 lost its alpha member and reads 255
                // everywhere.
                EXPECT_EQ(alphaOf(*loaded, 0, f)->getPixel(x, y), alphaOf(*project, 0, f)->getPixel(x, y));
                EXPECT_EQ(alphaOf(*loaded, 1, f)->getPixel(x, y), 255);
            }
}

// A layer count no project can have refuses the file: nothing of it is read
// and no project is left behind.
TEST_F(TProjectManagerTest, aLayerCountOutOfRangeRefusesTheFile) {
    // Each of these counts refuses the whole file, and the message quotes key and value, such as
    // 'layerCount=257'.
    for (const char* count : {"2000000000", "257", "-1"}) {
        FMessages.clear();
        writeRawZip(
            FFolder / "many.qvp",
            {{"~quilvan.qvp", std::string("[_ident_qv_project]\r\nversion=8\r\n[settings]\r\nwidth=4\r\n"
                                          "height=4\r\n[layers]\r\nlayerCount=") +
                                  count + "\r\n"}});
        EXPECT_EQ(FManager.load(path("many.qvp"), true), nullptr) << count;
        EXPECT_EQ(FManager.getCount(), 0) << count;
        ASSERT_EQ(FMessages.size(), 1u) << count;
        EXPECT_NE(FMessages[0].find(std::string("layerCount=") + count), std::string::npos) << FMessages[0];
    }
    // The older rules count the layers of the light table.
    FMessages.clear();
    // A version 6 descriptor keeps the count under [lighttable]; 70000 must be refused there as
    // well.
    writeRawZip(FFolder / "older.qvp",
                {{"~quilvan.qvp", "[_ident_qv_project]\r\nversion=6\r\n[lighttable]\r\n"
                                  "layerCount=70000\r\n"}});
    EXPECT_EQ(FManager.load(path("older.qvp"), true), nullptr);
    EXPECT_EQ(FMessages.size(), 1u);
    // Every count a project can have still loads.
    for (const char* count : {"0", "3"}) {
        FMessages.clear();
        writeRawZip(
            FFolder / "fine.qvp",
            {{"~quilvan.qvp", std::string("[_ident_qv_project]\r\nversion=8\r\n[settings]\r\nwidth=4\r\n"
                                          "height=4\r\n[layers]\r\nlayerCount=") +
                                  count + "\r\n"}});
        TProject* loaded = FManager.load(path("fine.qvp"), true);
        ASSERT_NE(loaded, nullptr) << count;
        // A count of 0 still gives one layer, so the expected count is max(1, count): 0 gives 1, 3
        // gives 3.
        EXPECT_EQ(loaded->getLayerStack().getCount(), std::max(1, std::atoi(count))) << count;
        // Clearing the list makes each round start with no projects.
        FManager.clear();
    }
}

// A descriptor far beyond what any project writes is refused before it is
// unpacked or read, from an archive and as a plain-text file.
TEST_F(TProjectManagerTest, anOversizedDescriptorIsRefusedUnread) {
    // 40 MiB of ';' compress to less than 1 MiB, so the archive stays small while its member is
    // huge.
    const std::string big = "[_ident_qv_project]\r\nversion=8\r\n[settings]\r\nwidth=4\r\nheight=4\r\n" +
                            std::string(size_t(40) << 20, ';');
    writeRawZip(FFolder / "big.qvp", {{"~quilvan.qvp", big}});
    ASSERT_LT(fs::file_size(FFolder / "big.qvp"), uint64_t(1) << 20);
    const auto before = filesEverywhere();
    EXPECT_EQ(FManager.load(path("big.qvp"), true), nullptr);
    EXPECT_EQ(FManager.getCount(), 0);
    ASSERT_EQ(FMessages.size(), 1u);
    // The message quotes the member's full size in bytes.
    EXPECT_NE(FMessages[0].find(std::to_string(big.size())), std::string::npos) << FMessages[0];
    // Nothing of the refused archive was unpacked or left behind.
    EXPECT_EQ(filesEverywhere(), before);

    FMessages.clear();
    // The same text as a plain file is refused with a message holding the same size.
    qvtest::writeTextFile(FFolder / "plain.qvp", big);
    EXPECT_EQ(FManager.load(path("plain.qvp"), true), nullptr);
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_NE(FMessages[0].find(std::to_string(big.size())), std::string::npos) << FMessages[0];
}

// The animation of an older archive is unpacked only as far as the size and
// frame count its own header states allow.
TEST_F(TProjectManagerTest, anOlderArchivesAnimationIsBoundByItsHeader) {
    const std::string descriptor = "[_ident_qv_project]\r\nversion=6\r\n[settings]\r\n";
    // Builds a 128-byte FLC header: the type value at offset 4, then frame count, width, height
    // and a depth of 8 at offsets 6, 8, 10 and 12, all little-endian; the size field at 0 stays
    // zero.
    auto flcHeader = [](uint16_t frames, uint16_t width, uint16_t height) {
        std::string header(128, '\0');
        const auto put16 = [&](size_t at, uint16_t v) {
            header[at] = char(v & 0xFF);
            header[at + 1] = char(v >> 8);
        };
        put16(4, 0xAF12);
        put16(6, frames);
        put16(8, width);
        put16(10, height);
        put16(12, 8);
        return header;
    };
    // Stated 4 x 4 pixels and one frame, holding 64 MB.
    writeRawZip(FFolder / "bomb.qvp",
                {{"~quilvan.qvp", descriptor},
                 {"~quilvan.qvd", flcHeader(1, 4, 4) + std::string(size_t(64) << 20, '\0')}});
    // The archive stays under 1 MiB while its animation member is 64 MiB.
    ASSERT_LT(fs::file_size(FFolder / "bomb.qvp"), uint64_t(1) << 20);
    const auto before = filesEverywhere();
    TProject* loaded = FManager.load(path("bomb.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(FManager.wasLoadedWithErrors(loaded));
    EXPECT_TRUE(loaded->getUnsavedChanges());
    ASSERT_EQ(FMessages.size(), 1u);
    // The project loads with errors, and the one message names the animation member.
    EXPECT_NE(FMessages[0].find("~quilvan.qvd"), std::string::npos) << FMessages[0];
    FManager.clear();
    // Clearing the list must leave no unpacked animation behind.
    EXPECT_EQ(filesEverywhere(), before);

    // A header beyond what a project holds is refused by itself.
    FMessages.clear();
    // 12000 frames of 640 x 480 is more than a project may hold, so the header alone is refused;
    // the project still loads, and its one message quotes the frame count.
    writeRawZip(FFolder / "huge.qvp",
                {{"~quilvan.qvp", descriptor}, {"~quilvan.qvd", flcHeader(12000, 640, 480)}});
    loaded = FManager.load(path("huge.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_NE(FMessages[0].find("12000 frames"), std::string::npos) << FMessages[0];
    FManager.clear();

    // A real older archive still reads whole.
    TProject* source = makeProject(7, 5, 3);
    // A real animation written by the FLC accessor must load unchanged through the same path.
    qv::TAnimationFileAccessorFlc writer;
    writer.setProject(source);
    writer.setFilename(path("old.qvd"));
    ASSERT_EQ(writer.writeAnimation(*source->getLayerStack().getLayer(0)->getFramePlanes()), "");
    const auto animation = qvtest::readWholeFile(path("old.qvd"));
    FMessages.clear();
    writeRawZip(FFolder / "old.qvp", {{"~quilvan.qvp", descriptor},
                                      {"~quilvan.qvd", std::string(animation.begin(), animation.end())}});
    loaded = FManager.load(path("old.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
    EXPECT_TRUE(samePixels(*source, *loaded));
}

namespace {

// Answers every question box with the given modal result.
class TAnswering : public qv::TAppEventHandler {
public:
    explicit TAnswering(int32_t answer) : FAnswer(answer) {}
    bool canProcess(const qv::TAppEvent& event) override {
        auto* box = dynamic_cast<const qv::TMessagePopupEvent*>(&event);
        // Only confirmation boxes are answered; error boxes are still only logged by TMessageLog.
        return box && box->getMsgDlgType() == qv::TMsgDlgType::mtConfirmation;
    }
    void process(qv::TAppEvent& event) override {
        // Sets the dialog's result to FAnswer, the way a click on that button would.
        static_cast<qv::TMessagePopupEvent&>(event).setMsgDlgResult(FAnswer);
    }

private:
    int32_t FAnswer;
};

} // namespace

// Asked first, a new project is made only on Yes; any other answer (or no
// one to answer) says it was not made and leaves the list as it was.
TEST_F(TProjectManagerTest, aNewProjectThatAsksIsMadeOnlyOnYes) {
    constexpr int32_t kYes = 6, kNo = 7;
    // With no handler answering, both the question and a following notice are logged and no
    // project is made.
    EXPECT_EQ(FManager.createNewProject(320, 200, 10, false, true), nullptr);
    ASSERT_EQ(FMessages.size(), 2u);
    EXPECT_EQ(FMessages[0], "The size of the new project will be 320x200 with 10 frames! Continue?");
    EXPECT_EQ(FMessages[1], qv::getText("STRING_CONST.01D1"));
    EXPECT_EQ(FManager.getCount(), 0);

    for (const int32_t answer : {kNo, kYes}) {
        FMessages.clear();
        // The answering handler is added only around the call and removed by its raw pointer,
        // since the queue now owns it.
        auto handler = std::make_unique<TAnswering>(answer);
        qv::TAppEventHandler* installed = handler.get();
        qv::getAppEventQueue()->addHandler(std::move(handler));
        TProject* project = FManager.createNewProject(320, 200, 10, false, true);
        qv::getAppEventQueue()->removeHandler(installed);
        // kNo gives the same two messages as no answer; kYes logs only the question and adds the
        // project.
        if (answer == kNo) {
            EXPECT_EQ(project, nullptr);
            EXPECT_EQ(FManager.getCount(), 0);
            ASSERT_EQ(FMessages.size(), 2u);
            EXPECT_EQ(FMessages[1], qv::getText("STRING_CONST.01D1"));
        } else {
            ASSERT_NE(project, nullptr);
            EXPECT_EQ(FManager.getCount(), 1);
            EXPECT_EQ(project->getWidth(), 320);
            EXPECT_EQ(project->getFrameCount(), 10);
            EXPECT_EQ(FMessages.size(), 1u);
        }
    }
}

// A pattern project is stored as its cell and keeps drawing its pattern
// after the save.
TEST_F(TProjectManagerTest, aPatternProjectIsSavedAsItsCell) {
    // As the program does at start; the factories are restored at the end.
    const qv::TProjectPartFactories factories = qv::getProjectPartFactories();
    const qv::TCanvasModificationServices services = qv::getCanvasModificationServices();
    qv::registerPatternDrawProjectPart();
    // TRestore puts the saved factories and services back in its destructor, so they are restored
    // even when an ASSERT ends the test early.
    struct TRestore {
        qv::TProjectPartFactories factories;
        qv::TCanvasModificationServices services;
        ~TRestore() {
            qv::setProjectPartFactories(factories);
            qv::setCanvasModificationServices(services);
        }
    } restore{factories, services};
    TProject* project = makeProject(6, 4, 2);
    // Once the pattern part is registered, a new project gets a pattern draw processor.
    ASSERT_NE(project->getPatternDrawProcessor(), nullptr);
    const auto cellOf = [](TProject& p, int32_t f) {
        std::vector<uint8_t> pixels;
        const qv::TFrame& frame = *p.getLayerStack().getLayer(0)->getFramePlanes()->getFrame(kColour, f);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                pixels.push_back(frame.getPixel(x, y));
        return pixels;
    };
    // The cells are read before pattern drawing changes the project's size.
    const std::vector<uint8_t> cell1 = cellOf(*project, 1), cell2 = cellOf(*project, 2);
    // Enabling pattern drawing makes the project larger than its 6 x 4 cell; the save must store
    // the cell and leave the larger size and the mode in place.
    ASSERT_TRUE(project->enablePatternDrawing(true));
    const int32_t wideWidth = project->getWidth(), wideHeight = project->getHeight();
    ASSERT_GT(wideWidth, 6);
    ASSERT_EQ(FManager.save(*project, path("pattern.qvp"), true), "");
    EXPECT_TRUE(project->isPatternDrawingEnabled());
    EXPECT_EQ(project->getWidth(), wideWidth);
    EXPECT_EQ(project->getHeight(), wideHeight);

    const std::string descriptor = memberText(FFolder / "pattern.qvp", "~quilvan.qvp");
    // The descriptor stores the cell's size, 6 x 4, not the enlarged one.
    EXPECT_NE(descriptor.find("width=6\r\n"), std::string::npos) << descriptor;
    EXPECT_NE(descriptor.find("height=4\r\n"), std::string::npos) << descriptor;
    TProject* loaded = FManager.load(path("pattern.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getWidth(), 6);
    // The loaded project has the cell's size, and both frames hold the cells read before the save.
    EXPECT_EQ(cellOf(*loaded, 1), cell1);
    EXPECT_EQ(cellOf(*loaded, 2), cell2);
}

// Brushes in a project file cannot be read before the brush container has
// its store: the load says so and marks the project, so that saving it over
// its file (which would drop them) asks first. An empty member is no loss.
TEST_F(TProjectManagerTest, brushesThatCannotBeReadYetAreReported) {
    // A descriptor with no layers, so the brush member is the only content besides it.
    const std::string descriptor =
        "[_ident_qv_project]\r\nversion=8\r\n[settings]\r\nwidth=4\r\nheight=4\r\nframeCount=1\r\n"
        "[layers]\r\nlayerCount=0\r\n";
    writeRawZip(FFolder / "brushes.qvp", {{"~quilvan.qvp", descriptor}, {"~quilvan.brc", "brush data"}});
    TProject* loaded = FManager.load(path("brushes.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(FMessages.size(), 1u);
    // Brushes that cannot be read are reported once, and the project is marked loaded with errors
    // and changed.
    EXPECT_NE(FMessages[0].find("brushes"), std::string::npos) << FMessages[0];
    EXPECT_TRUE(FManager.wasLoadedWithErrors(loaded));
    EXPECT_TRUE(loaded->getUnsavedChanges());

    FMessages.clear();
    // An empty brush member is no loss: no message, and the project stays unchanged.
    writeRawZip(FFolder / "none.qvp", {{"~quilvan.qvp", descriptor}, {"~quilvan.brc", ""}});
    loaded = FManager.load(path("none.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(FMessages.empty());
    EXPECT_FALSE(loaded->getUnsavedChanges());
}

TEST_F(TProjectManagerTest, layerIdsThatAreNoIdentifiersAreReplaced) {
    // layer0.id is a path rather than an identifier and layer1.parentId points at it; layer1's
    // braced id is well formed and must be kept.
    const std::string descriptor =
        "[_ident_qv_project]\r\nversion=8\r\n[settings]\r\nwidth=4\r\nheight=4\r\nframeCount=1\r\n"
        "[layers]\r\nlayerCount=2\r\nlayer0.layerType=2\r\nlayer0.id=../../etc/x\r\n"
        "layer1.layerType=0\r\nlayer1.id={6F9619FF-8B86-D011-B42D-00C04FC964FF}\r\nlayer1.parentId=../../etc/"
        "x\r\n";
    writeRawZip(FFolder / "ids.qvp", {{"~quilvan.qvp", descriptor}});
    TProject* loaded = FManager.load(path("ids.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    auto& stack = loaded->getLayerStack();
    ASSERT_EQ(stack.getCount(), 2);
    for (int32_t i = 0; i < stack.getCount(); ++i) {
        const TProjectLayer* layer = stack.getLayer(i);
        EXPECT_TRUE(qv::TProjectDescriptor::isWellFormedLayerId(layer->getId())) << layer->getId();
        // A parent id must be empty or name a layer of the stack, so a replaced id cannot leave a
        // dangling link.
        EXPECT_TRUE(layer->getParentId().empty() || stack.getLayerById(layer->getParentId()) != nullptr)
            << layer->getParentId();
    }
    EXPECT_NE(stack.getLayerById("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), nullptr);
}

TEST_F(TProjectManagerTest, scanTypeRecognisesTheThreeKinds) {
    struct TCase {
        std::string name;
        std::string content;
        std::string type;
    };
    // The marker is found even after 3000 spaces and an INI without it still counts as qvp; 'PK'
    // starts an archive and 'BM' a picture prefix; unknown or empty content and a .txt name give
    // no type and no error.
    for (const TCase& c :
         {TCase{"a.qvp", "\xEF\xBB\xBF[_ident_qv_project]\r\nversion=8", "qvp"},
          TCase{"b.QVP", std::string(3000, ' ') + "[_ident_qv_project]", "qvp"},
          TCase{"c.qvp", "[settings]\r\nwidth=3", "qvp"}, TCase{"d.qvp", "PK\x03\x04", "qvpzip"},
          TCase{"e.qvp", "BM\x10\x00\x00\x00", "qvp.zip.thumbnail.prefix"}, TCase{"f.qvp", "xy", ""},
          TCase{"g.qvp", "", ""}, TCase{"h.txt", "[_ident_qv_project]", ""}}) {
        qvtest::writeTextFile(FFolder / c.name, c.content);
        // Starting from "stale" shows that scanType clears the error text on every recognised or
        // unrecognised file.
        std::string error = "stale";
        EXPECT_EQ(TProjectManager::scanType(path(c.name), error), c.type) << c.name;
        EXPECT_EQ(error, "") << c.name;
    }
    std::string error;
    // A missing file gives no type and a non-empty error.
    EXPECT_EQ(TProjectManager::scanType(path("missing.qvp"), error), "");
    EXPECT_NE(error, "");
    // A pipe or a folder under a project's name is no file to read (and a
    // pipe would block a reader).
    ASSERT_EQ(::mkfifo(path("pipe.qvp").c_str(), 0600), 0);
    fs::create_directories(FFolder / "folder.qvp");
    for (const char* name : {"pipe.qvp", "folder.qvp"}) {
        error.clear();
        EXPECT_EQ(TProjectManager::scanType(path(name), error), "") << name;
        EXPECT_NE(error.find(path(name)), std::string::npos) << name;
    }
}

// The older plain-text form keeps its pixels in an animation beside it.
TEST_F(TProjectManagerTest, olderPlainTextProjectsReadTheAnimationBesideThem) {
    TProject* source = makeProject(7, 5, 3);
    qv::TAnimationFileAccessorFlc writer;
    writer.setProject(source);
    writer.setFilename(path("level.qvd"));
    ASSERT_EQ(writer.writeAnimation(*source->getLayerStack().getLayer(0)->getFramePlanes()), "");
    // The text descriptor holds only the current frame; size and frame count come from level.qvd.
    qvtest::writeTextFile(FFolder / "level.qvp", "[settings]\r\ncurrentFrame=2\r\n");
    TProject* loaded = FManager.load(path("level.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(loaded->getWidth(), 7);
    EXPECT_EQ(loaded->getFrameCount(), 3);
    EXPECT_EQ(loaded->getActiveFrameIndex(), 2);
    EXPECT_TRUE(samePixels(*source, *loaded));

    // The first save writes the container and removes the animation.
    ASSERT_EQ(FManager.save(*loaded, path("level.qvp"), true), "");
    std::string error;
    // After the first save the file is an archive, the animation beside it is gone, and the old
    // text is kept as level.backup.qvp.
    EXPECT_EQ(TProjectManager::scanType(path("level.qvp"), error), "qvpzip");
    EXPECT_FALSE(fs::exists(FFolder / "level.qvd"));
    EXPECT_EQ(qvtest::readTextFile(path("level.backup.qvp")), "[settings]\r\ncurrentFrame=2\r\n");
}

// ---------------------------------------------------------------------------
// The list and emergency backups

// A new project takes the default palette, and its colour gradients take
// their colours from that palette, also after it was given its size.
TEST_F(TProjectManagerTest, aNewProjectsGradientsShowItsDefaultPalette) {
    // The default palette has to exist before projects are made from it.
    qv::createDefaultPalette();
    const qv::TRGBTable8& palette = qv::getDefaultPalette();
    // Entry 5 is not black, so a frame or gradient left all zeros would fail the comparisons.
    ASSERT_NE(palette[5].red + palette[5].green + palette[5].blue, 0);
    for (bool sized : {false, true}) {
        SCOPED_TRACE(sized);
        // Both the plain and the sized createNewProject must give the same palette and gradient.
        TProject* project = sized ? FManager.createNewProject(12, 7, 3, false, false) : FManager.createNewProject();
        ASSERT_NE(project, nullptr);
        const qv::TFrame* frame = project->getSelectedFramePlane(qv::TFrameContainerType::fctIndexedColor);
        ASSERT_NE(frame, nullptr);
        const qv::TGradient* gradient =
            project->getGradients(qv::TFrameContainerType::fctIndexedColor).getSelectedGradient();
        ASSERT_NE(gradient, nullptr);
        ASSERT_EQ(gradient->getLength(), 256);
        for (int32_t i = 0; i < 256; ++i) {
            const qv::TRGBTableEntry expected = palette[size_t(i)];
            ASSERT_EQ(frame->getRgbTableEntry(i).red, expected.red) << i;
            const qv::TGradientSlot& slot = *gradient->getSlot(i);
            // Each of the 256 gradient slots points at the palette index of its own position and
            // carries that entry's colour.
            ASSERT_EQ(slot.paletteIndex, i);
            ASSERT_EQ(slot.colorFromPalette.red, expected.red) << i;
            ASSERT_EQ(slot.colorFromPalette.green, expected.green) << i;
            ASSERT_EQ(slot.colorFromPalette.blue, expected.blue) << i;
        }
    }
}

TEST_F(TProjectManagerTest, theListMovesFindsAndForgets) {
    TProject* a = FManager.createNewProject();
    TProject* b = FManager.createNewProject();
    TProject* c = FManager.createNewProject();
    // moveBefore(1, 0) puts b first: b, a, c. moveBefore(0, 2) then moves b behind c: a, c, b.
    // Targets -1 and 3 leave a first.
    FManager.moveBefore(1, 0);
    EXPECT_EQ(FManager.getProject(0), b);
    EXPECT_EQ(FManager.getProject(1), a);
    FManager.moveBefore(0, 2);
    EXPECT_EQ(FManager.getProject(0), a);
    EXPECT_EQ(FManager.getProject(1), c);
    EXPECT_EQ(FManager.getProject(2), b);
    FManager.moveBefore(0, -1);
    FManager.moveBefore(0, 3);
    EXPECT_EQ(FManager.getProject(0), a);
    // getProject throws std::out_of_range for an index past the end of the list.
    EXPECT_THROW(FManager.getProject(3), std::out_of_range);

    EXPECT_EQ(FManager.findById(b->integerId), b);
    // An id that no project has gives null.
    EXPECT_EQ(FManager.findById(-5), nullptr);
    EXPECT_EQ(FManager.findByUid(c->getUid()), c);
    // An empty uid never matches, even when a project's own uid is empty.
    c->setUid("");
    EXPECT_EQ(FManager.findByUid(""), nullptr);
    a->setFileName("/x/Art.qvp");
    EXPECT_EQ(FManager.findByFilename("/x/Art.qvp"), a);
    // Lookup by file name is case-sensitive: 'art.qvp' does not find 'Art.qvp'.
    EXPECT_EQ(FManager.findByFilename("/x/art.qvp"), nullptr);

    TProject outsider;
    // Deleting a project the manager does not hold leaves the list at three.
    FManager.deleteProject(&outsider);
    EXPECT_EQ(FManager.getCount(), 3);
    // extractProject takes b out of the list and hands ownership to the caller; the unique_ptr
    // frees it at the end of the test.
    std::unique_ptr<TProject> taken = FManager.extractProject(b);
    EXPECT_EQ(taken.get(), b);
    EXPECT_FALSE(FManager.exists(b));
    FManager.deleteProject(a);
    EXPECT_EQ(FManager.getCount(), 1);
    EXPECT_EQ(FManager.indexOf(c), 0);
}

TEST_F(TProjectManagerTest, emergencyBackupsNeverReplaceAnEarlierRescueFile) {
    // Of three projects only the second is changed, and its rescue file is emergency_backup_1.qvp.
    FManager.createNewProject();
    TProject* changed = makeProject(4, 4, 1);
    FManager.createNewProject();
    for (int32_t i = 0; i < FManager.getCount(); ++i)
        FManager.getProject(i)->setUnsavedChanges(false);
    changed->setUnsavedChanges(true);
    changed->setFileName(path("mine.qvp"));

    const fs::path rescue = FFolder / "rescue";
    std::vector<std::string> written = FManager.emergencyBackup();
    ASSERT_EQ(written, std::vector<std::string>{(rescue / "emergency_backup_1.qvp").string()});
    // One message reports the emergency backup.
    EXPECT_EQ(FMessages.size(), 1u);
    // The project keeps its own name and stays marked changed, since the rescue file does not
    // count as a save.
    EXPECT_EQ(changed->getFileName(), path("mine.qvp"));
    EXPECT_TRUE(changed->getUnsavedChanges());
    const auto first = qvtest::readWholeFile(written[0]);

    written = FManager.emergencyBackup();
    // A second run finds emergency_backup_1.qvp and writes emergency_backup_1-2.qvp instead,
    // leaving the first file as it was.
    ASSERT_EQ(written, std::vector<std::string>{(rescue / "emergency_backup_1-2.qvp").string()});
    EXPECT_EQ(qvtest::readWholeFile(rescue / "emergency_backup_1.qvp"), first);
    // The rescue file loads like any project file and holds the changed project's pixels.
    TProject* loaded = FManager.load(written[0], false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(samePixels(*changed, *loaded));

    FMessages.clear();
    for (int32_t i = 0; i < FManager.getCount(); ++i)
        FManager.getProject(i)->setUnsavedChanges(false);
    // With no changed project nothing is written and nothing is reported.
    EXPECT_TRUE(FManager.emergencyBackup().empty());
    EXPECT_TRUE(FMessages.empty());
}

} // namespace

namespace {

// The zip tools are tested on plain files, with no project manager and no event queue.
class TZipToolsTest : public qvtest::TScratchFolderTest {};

// Packing keeps the order and the bare names and moves the files only on
// success; unpacking takes project members only and names a missing one.
TEST_F(TZipToolsTest, packsInOrderAndUnpacksOnlyProjectMembers) {
    const fs::path in = FFolder / "in";
    fs::create_directories(in);
    // notes.txt is packed too but is not a project member, so unpacking must skip it.
    const std::vector<std::string> names{"~quilvan.qvp", "notes.txt", "~quilvan.layer-3.qvd", "~quilvan.brc"};
    std::vector<std::string> files;
    for (const std::string& name : names) {
        qvtest::writeTextFile(in / name, "content of " + name);
        files.push_back((in / name).string());
    }
    const std::string archive = (FFolder / "a.zip").string();
    // With false the source files stay where they are.
    ASSERT_EQ(TZipTools::zipFiles(archive, files, false), "");
    EXPECT_EQ(memberNames(archive), names);
    for (const std::string& file : files)
        EXPECT_TRUE(fs::exists(file));

    const fs::path out = FFolder / "out";
    fs::create_directories(out);
    // Only the three project members come out; notes.txt is skipped.
    ASSERT_EQ(TZipTools::unzipFiles(archive, out.string(), nullptr), "");
    std::vector<std::string> unpacked;
    for (const auto& entry : fs::directory_iterator(out))
        unpacked.push_back(entry.path().filename().string());
    std::sort(unpacked.begin(), unpacked.end());
    EXPECT_EQ(unpacked, (std::vector<std::string>{"~quilvan.brc", "~quilvan.layer-3.qvd", "~quilvan.qvp"}));
    EXPECT_EQ(qvtest::readTextFile(out / "~quilvan.layer-3.qvd"), "content of ~quilvan.layer-3.qvd");

    // Unpacking never replaces a file that is already there.
    EXPECT_NE(TZipTools::unzipFiles(archive, out.string(), nullptr), "");
    const std::vector<std::string> missing{"~quilvan.msk"};
    // Asking for ~quilvan.msk, which the archive does not hold, also makes unzipFiles fail.
    EXPECT_NE(TZipTools::unzipFiles(archive, out.string(), &missing), "");

    // A file that cannot be packed fails the whole archive and moves nothing.
    files.push_back((in / "gone.qvd").string());
    // With true the sources would be moved into the archive; one missing source fails the call,
    // leaves no archive and removes no source.
    EXPECT_NE(TZipTools::zipFiles((FFolder / "b.zip").string(), files, true), "");
    EXPECT_FALSE(fs::exists(FFolder / "b.zip"));
    for (size_t i = 0; i + 1 < files.size(); ++i)
        EXPECT_TRUE(fs::exists(files[i]));
    files.pop_back();
    // A successful packing with true removes every source file.
    ASSERT_EQ(TZipTools::zipFiles((FFolder / "c.zip").string(), files, true), "");
    for (const std::string& file : files)
        EXPECT_FALSE(fs::exists(file));
}

// A member whose data was changed after packing fails its checksum.
TEST_F(TZipToolsTest, damagedMembersAreRefused) {
    // 5000 'a' make a member long enough that its deflated data reaches past the byte changed
    // below.
    qvtest::writeTextFile(FFolder / "~quilvan.qvp", std::string(5000, 'a') + "[_ident_qv_project]");
    const std::string archive = (FFolder / "d.zip").string();
    ASSERT_EQ(TZipTools::zipFiles(archive, {(FFolder / "~quilvan.qvp").string()}, false), "");
    auto bytes = qvtest::readWholeFile(archive);
    // The deflated data starts behind the 30-byte local header and the name.
    bytes[30 + 12 + 3] ^= 0x55;
    std::vector<uint8_t> content;
    TZipArchiveReader reader;
    // openMemory reads the archive from the changed buffer, so no file is involved.
    ASSERT_EQ(reader.openMemory(bytes.data(), bytes.size()), "");
    EXPECT_NE(reader.readMember("~quilvan.qvp", content, 1 << 20), "");
    // A refused member leaves the output empty rather than partly filled.
    EXPECT_TRUE(content.empty());
}

} // namespace

} // namespace qvtest_project_manager
