// A project's brush container travels in its project file: saved and
// opened again, every brush comes back, the flags follow the save, and the
// container keeps the name the user gave it rather than the scratch member.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "projectfile/prProjectManager.h"
#include "projectfile/tlZipUtils.h"
#include "support/qvSettingsFolderTest.h"
#include "tools/framework/apBitmapBrush.h"
#include "toolwindows/apBrushContainer.h"
#include "toolwindows/apBrushContainerTestBrushes.h"

namespace qv {
namespace {

using namespace brushContainerTestBrushes;
namespace fs = std::filesystem;

// Collects the text of every message popup posted to the app event queue, so a test can check
// whether a load reported anything.
class TBcMessageLog : public TAppEventHandler {
public:
    explicit TBcMessageLog(std::vector<std::string>& log) : FLog(log) {}
    bool canProcess(const TAppEvent& event) override {
        // Only message popups are accepted, which is what lets process use a static_cast without
        // checking the type again.
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        FLog.push_back(static_cast<TMessagePopupEvent&>(event).getText());
    }

private:
    // Refers to the fixture's FMessages. TearDown frees the queue, and with it this handler,
    // before the fixture and the vector are destroyed.
    std::vector<std::string>& FLog;
};

class TBrushContainerProjectTest : public qvtest::TSettingsFolderTest {
protected:
    // The order matters: the settings folder comes first, then the event queue with the log
    // handler, then registering the brush container's project part so that saves and loads carry
    // it. The emergency backup folder is created as well so the manager has somewhere to write.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TBcMessageLog>(FMessages));
        registerBrushContainerProjectPart();
        FManager.setEmergencyBackupFolder(FFolder / "rescue");
        fs::create_directories(FFolder / "rescue");
    }
    // Projects are cleared while the event queue still exists, and the base class tears down the
    // settings folder last.
    void TearDown() override {
        FManager.clear();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    std::vector<std::string> FMessages;
    TProjectManager FManager;
    std::mt19937 FRandom{4711};
};

TEST_F(TBrushContainerProjectTest, aProjectsBrushesComeBackFromItsFile) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Rounds 0 to 3 hold 0, 2, 4 and 6 brushes, and the fourth argument alternates between
        // rounds.
        TProject* project = FManager.createNewProject(24, 16, 2, round % 2 == 1, false);
        ASSERT_NE(project, nullptr);
        TBrushContainer* container = project->getBrushContainer();
        ASSERT_NE(container, nullptr);
        std::vector<std::unique_ptr<TBitmapBrush>> brushes;
        for (int i = 0; i < round * 2; ++i) {
            brushes.push_back(bcRandomBrush(FRandom));
            ASSERT_NE(container->addEntry(*brushes.back()), nullptr);
        }
        // The project's flag is cleared, but a container that has entries still reports unsaved
        // changes through the project.
        project->setUnsavedChanges(false);
        // The container's changes are the project's.
        EXPECT_EQ(project->getUnsavedChanges(), round > 0);

        const std::string file = path("brushes" + std::to_string(round) + ".qvp");
        // An empty string from save means success, and a successful save clears both the project's
        // flag and the container's flag.
        ASSERT_EQ(FManager.save(*project, file, true), "");
        EXPECT_FALSE(project->getUnsavedChanges());
        EXPECT_FALSE(container->hasUnsavedChanges());
        // The member is a scratch file: the container's own name stays.
        EXPECT_EQ(container->getLatestFilename(), "");

        TProject* loaded = FManager.load(file, true);
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(FMessages.empty()) << FMessages.front();
        EXPECT_FALSE(loaded->getUnsavedChanges());
        TBrushContainer* back = loaded->getBrushContainer();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getLatestFilename(), "");
        // The count includes the empty entry at index 0, so the brush at i is compared with entry
        // i + 1.
        ASSERT_EQ(back->getNumberOfEntries(), int32_t(brushes.size()) + 1);
        for (size_t i = 0; i < brushes.size(); ++i)
            bcExpectSameBrush(*brushes[i], *back->getEntry(int32_t(i) + 1).getStoredBrush(),
                              "brush " + std::to_string(i));

        // Saved again, the member holds the same bytes.
        ASSERT_EQ(FManager.save(*loaded, path("again.qvp"), true), "");
        // Comparing the container member of both saves shows that loading and saving again
        // reproduces the same bytes.
        TZipArchiveReader first, second;
        ASSERT_EQ(first.open(file), "");
        ASSERT_EQ(second.open(path("again.qvp")), "");
        std::vector<uint8_t> a, b;
        ASSERT_EQ(first.readMember("~quilvan.brc", a, 1 << 26), "");
        ASSERT_EQ(second.readMember("~quilvan.brc", b, 1 << 26), "");
        EXPECT_EQ(a, b);
        // Even with no brushes the member holds at least the 12-byte container header chunk.
        EXPECT_GE(a.size(), 12u);
    }
}

TEST_F(TBrushContainerProjectTest, aDamagedContainerMemberIsReportedAndTheProjectStillOpens) {
    TProject* project = FManager.createNewProject(16, 16, 1, false, false);
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->getBrushContainer()->addEntry(*bcRandomBrush(FRandom, 1, 0)), nullptr);
    ASSERT_EQ(FManager.save(*project, path("good.qvp"), true), "");
    // The members unpacked, the container member cut in the middle of its
    // brush, and packed again in their order.
    TZipArchiveReader reader;
    ASSERT_EQ(reader.open(path("good.qvp")), "");
    fs::create_directories(FFolder / "members");
    std::vector<std::string> files;
    for (const auto& member : reader.getMembers()) {
        std::vector<uint8_t> bytes;
        ASSERT_EQ(reader.readMember(member.name, bytes, 1 << 26), "");
        // Only the container member is cut, to half its bytes, so it ends inside the brush data.
        // The other members are written back unchanged.
        if (member.name == "~quilvan.brc") bytes.resize(bytes.size() / 2);
        const fs::path target = FFolder / "members" / member.name;
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        files.push_back(target.string());
    }
    reader.close();
    ASSERT_EQ(TZipTools::zipFiles(path("cut.qvp"), files, false), "");

    TProject* loaded = FManager.load(path("cut.qvp"), true);
    ASSERT_NE(loaded, nullptr);
    // The damaged member produces at least one message popup, but the project still loads.
    ASSERT_FALSE(FMessages.empty());
    // Loaded with an error: saving over the file must not pass as nothing lost.
    EXPECT_TRUE(loaded->getUnsavedChanges() || FManager.wasLoadedWithErrors(loaded));
}

} // namespace
} // namespace qv
