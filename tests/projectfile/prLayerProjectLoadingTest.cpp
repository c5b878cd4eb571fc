/*
 * Builds small 6 x 4 projects on disk whose active layer carries external-project effects, then
 * loads them through the project manager and checks which named files open, what the consent
 * callback is asked, what stays pending and which message popups appear. Each test gets a fresh
 * event queue and project manager from SetUp, with a TMessageLog handler collecting popup texts
 * into FMessages. askWith installs a consent callback that records every question in FQuestions
 * before returning a fixed answer. writeProject saves and then deletes each project, so every load
 * reads a file, and expectIntact and expectEffectDrawsNothing check the host afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apLayerRenderer.h"
#include "canvas/laLayerEffectRenderer.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFolders.h"

// Project files whose layers show other project files: which of those open
// when the project loads, and what a missing or damaged one does.

namespace {

namespace fs = std::filesystem;
using qv::TExternalProjectEffectRenderer;
using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectManager;

// Every frame written or read in these tests is the indexed-colour plane of frame 1.
constexpr auto kColour = qv::TFrameContainerType::fctIndexedColor;

// Collects the text of each message popup event into a vector owned by the caller; canProcess
// claims only message popup events, which is what lets process cast without a check.
class TMessageLog : public qv::TAppEventHandler {
public:
    explicit TMessageLog(std::vector<std::string>& log) : FLog(log) {}
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        FLog.push_back(static_cast<qv::TMessagePopupEvent&>(event).getText());
    }

private:
    // Held by reference, so the vector must outlive the handler: here it is the fixture's
    // FMessages, and the queue that owns the handler is freed in TearDown while the fixture still
    // exists.
    std::vector<std::string>& FLog;
};

// The active layer that has frames, dereferenced without a check, so every project passed here
// must have such a layer.
TProjectLayer& layerOf(TProject& project) {
    return *project.getLayerStack().getActiveLayerWithFrames();
}

// Returns the first external-project effect on that layer's effect stack, or nullptr when there is
// none; when writeProject added several effects, only the first is seen.
TExternalProjectEffectRenderer* effectOf(TProject& project) {
    for (const auto& renderer : layerOf(project).getEffectStack()->getEffectRenderers())
        if (auto* effect = dynamic_cast<TExternalProjectEffectRenderer*>(renderer.get())) return effect;
    return nullptr;
}

// One call to the consent callback: the project being loaded and the file it asks to open.
struct TConsentQuestion {
    std::string project, file;
};

class TLayerProjectLoadingTest : public qvtest::TSettingsFolderTest {
protected:
    // The message handler is registered before the manager exists, so every popup posted during
    // any load in the test lands in FMessages; the two folders separate files beside the project
    // from files outside it.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TMessageLog>(FMessages));
        qv::createProjectManager();
        FManager = qv::getProjectManager();
        fs::create_directories(FFolder / "projects");
        fs::create_directories(FFolder / "elsewhere");
    }
    // Frees in the reverse order of SetUp, the manager before the queue.
    void TearDown() override {
        qv::freeProjectManager();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Absolute path of a name under the test's settings folder; the tests compare file names as
    // strings, so every expected name is built through this same helper.
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // Saves a 6 x 4 project whose pixels depend on seed, showing the files
    // named (one effect each), and closes it.
    void writeProject(const std::string& name, int seed, const std::vector<std::string>& shows = {}) {
        TProject* project = FManager->createNewProject(6, 4, 1, false, false);
        ASSERT_NE(project, nullptr);
        // Pixel (x, y) gets seed + x + 6 * y cut to a byte: with seed 10, (0, 0) holds 10 and (5,
        // 3) holds 33, so a host and the files it shows are told apart by their seeds.
        qv::TFrame& frame = *layerOf(*project).getFramePlanes()->getFrame(kColour, 1);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                frame.setPixel(x, y, uint8_t(seed + x + 6 * y));
        TProjectLayer& layer = layerOf(*project);
        for (const std::string& file : shows) {
            // Each shown file gets its own enabled effect on the active layer, naming the file
            // exactly as given, which may be relative, a link or not a project file at all.
            auto* effect =
                dynamic_cast<TExternalProjectEffectRenderer*>(layer.getEffectStack()->addEffectRenderer(
                    TExternalProjectEffectRenderer::kTypeIdentifier, project, &layer));
            ASSERT_NE(effect, nullptr);
            effect->setEnabled(true);
            effect->setProjectFile(file);
        }
        // The stack's effects are switched on only when something is shown, so a project that
        // shows nothing is saved with effects off.
        layer.getEffectStack()->setEnableEffects(!shows.empty());
        // save returns an error text that is empty on success; deleting the project afterwards
        // makes the next load read the file instead of finding an open project.
        ASSERT_EQ(FManager->save(*project, path(name), true), "");
        FManager->deleteProject(project);
    }
    // Replaces the consent callback; a test that never calls this has no callback, the case the
    // tests call having nobody to ask.
    void askWith(bool answer) {
        FManager->setLayerProjectConsent([this, answer](const std::string& project, const std::string& file) {
            FQuestions.push_back({project, file});
            return answer;
        });
    }
    // Open means the manager finds a project under exactly this file name.
    bool isOpen(const std::string& name) const { return FManager->findByFilename(name) != nullptr; }
    // The host loaded in full: its own pixels, unchanged, its reference kept.
    void expectIntact(TProject* host, int seed, const std::string& shows) {
        ASSERT_NE(host, nullptr);
        EXPECT_FALSE(host->getUnsavedChanges());
        EXPECT_FALSE(FManager->wasLoadedWithErrors(host));
        const qv::TFrame& frame = *layerOf(*host).getFramePlanes()->getFrame(kColour, 1);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                ASSERT_EQ(frame.getPixel(x, y), uint8_t(seed + x + 6 * y));
        ASSERT_NE(effectOf(*host), nullptr);
        EXPECT_EQ(effectOf(*host)->getProjectFile(), shows);
    }
    // The host's picture is its own layer alone: the effect draws nothing.
    void expectEffectDrawsNothing(TProject& host) {
        // Renders frame 1 of the host twice into 6 x 4 bitmaps, first with effects on and then
        // off, and compares every pixel; equal pictures mean the effect added nothing.
        qv::TBaseBitmap with, without;
        for (qv::TBaseBitmap* bitmap : {&with, &without}) {
            ASSERT_TRUE(bitmap->resize(6, 4));
            // The pass into `with` is the only one with effects enabled.
            layerOf(host).getEffectStack()->setEnableEffects(bitmap == &with);
            qv::TLayerRenderer renderer(&host);
            renderer.frameIndex = 1;
            renderer.render(*bitmap, host.getSizeAsRectangle(), 0, 0);
        }
        // Effects are left on, the state writeProject saved for a host that shows files.
        layerOf(host).getEffectStack()->setEnableEffects(true);
        EXPECT_EQ(effectOf(host)->getExternalProject(), nullptr);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                qv::TPixelARGB a, b;
                with.getPixel(x, y, a);
                without.getPixel(x, y, b);
                ASSERT_EQ(a.value, b.value) << x << "," << y;
            }
    }

    // FQuestions holds every consent question since it was last cleared, in the order asked, so
    // its size counts the calls.
    TProjectManager* FManager = nullptr;
    std::vector<std::string> FMessages;
    std::vector<TConsentQuestion> FQuestions;
};

// Even beside the project, a file that a project names is a file the user
// did not choose: it opens only after a question.
TEST_F(TLayerProjectLoadingTest, aFileInTheProjectsFolderOpensOnlyWithConsent) {
    writeProject("projects/b.qvp", 40);
    writeProject("projects/a.qvp", 10, {path("projects/b.qvp")});
    // Without anyone to ask, and when the answer is no, nothing opens.
    for (const bool ask : {false, true}) {
        if (ask) askWith(false);
        TProject* a = FManager->load(path("projects/a.qvp"), true);
        expectIntact(a, 10, path("projects/b.qvp"));
        EXPECT_FALSE(isOpen(path("projects/b.qvp")));
        EXPECT_EQ(FManager->getPendingDependencies(), std::vector<std::string>{path("projects/b.qvp")});
        // Closes every project so the next pass loads a from its file again.
        FManager->clear();
    }
    ASSERT_EQ(FQuestions.size(), 1u);
    EXPECT_EQ(FQuestions[0].file, path("projects/b.qvp"));
    FQuestions.clear();

    // With a yes, b opens as a project of the manager and the effect points at that very project,
    // so nothing remains pending.
    askWith(true);
    TProject* a = FManager->load(path("projects/a.qvp"), true);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(FQuestions.size(), 1u);
    EXPECT_TRUE(isOpen(path("projects/b.qvp")));
    EXPECT_EQ(effectOf(*a)->getExternalProject(), FManager->findByFilename(path("projects/b.qvp")));
    EXPECT_TRUE(FManager->getPendingDependencies().empty());
    // A file that opened is not reported in any message.
    EXPECT_TRUE(FMessages.empty());
    // Only the file the user opened goes into the recent files.
    const std::vector<std::string>& recent = qv::getRecentFiles();
    EXPECT_NE(std::find(recent.begin(), recent.end(), path("projects/a.qvp")), recent.end());
    EXPECT_EQ(std::find(recent.begin(), recent.end(), path("projects/b.qvp")), recent.end());
}

// As for a file beside the project, but the file lies outside the projects folder; the question
// also names the loading project, and the effect reports that it still needs another project.
TEST_F(TLayerProjectLoadingTest, aFileOutsideOpensOnlyWithConsent) {
    writeProject("elsewhere/b.qvp", 40);
    writeProject("projects/a.qvp", 10, {path("elsewhere/b.qvp")});

    // Without anyone to ask, and when the answer is no, nothing opens and
    // the file stays pending.
    for (const bool ask : {false, true}) {
        if (ask) askWith(false);
        TProject* a = FManager->load(path("projects/a.qvp"), true);
        expectIntact(a, 10, path("elsewhere/b.qvp"));
        // Only the host is open.
        EXPECT_EQ(FManager->getCount(), 1);
        EXPECT_EQ(FManager->getPendingDependencies(), std::vector<std::string>{path("elsewhere/b.qvp")});
        EXPECT_TRUE(effectOf(*a)->requiresOtherProjectToLoad());
        FManager->clear();
    }
    ASSERT_EQ(FQuestions.size(), 1u);
    EXPECT_EQ(FQuestions[0].project, path("projects/a.qvp"));
    EXPECT_EQ(FQuestions[0].file, path("elsewhere/b.qvp"));

    askWith(true);
    TProject* a = FManager->load(path("projects/a.qvp"), true);
    expectIntact(a, 10, path("elsewhere/b.qvp"));
    EXPECT_TRUE(isOpen(path("elsewhere/b.qvp")));
    EXPECT_NE(effectOf(*a)->getExternalProject(), nullptr);
    EXPECT_TRUE(FManager->getPendingDependencies().empty());
}

// Names that lead out of the folder through ".." or a link are outside.
TEST_F(TLayerProjectLoadingTest, relativeNamesAndLinksLeadingOutAreAskedAbout) {
    writeProject("elsewhere/b.qvp", 40);
    // projects/link points at the elsewhere folder, so projects/link/b.qvp lies inside by its name
    // but outside once the link is followed.
    fs::create_directory_symlink(FFolder / "elsewhere", FFolder / "projects" / "link");
    // The relative name is resolved against a's folder, leading out through "..".
    writeProject("projects/a.qvp", 10, {"../elsewhere/b.qvp", path("projects/link/b.qvp")});
    askWith(false);
    TProject* a = FManager->load(path("projects/a.qvp"), true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FManager->getCount(), 1);
    // Both names are asked about, in the order of the effects, and after the no neither opens.
    ASSERT_EQ(FQuestions.size(), 2u);
    // The relative name is taken from the project's folder, not the process's.
    EXPECT_EQ(fs::weakly_canonical(FQuestions[0].file), fs::weakly_canonical(path("elsewhere/b.qvp")));
    // The name through the link is asked about as written, not resolved.
    EXPECT_EQ(FQuestions[1].file, path("projects/link/b.qvp"));
}

// A name from a file opens nothing but a project file: no program, no
// device, nothing written.
TEST_F(TLayerProjectLoadingTest, namesOfOtherFilesAreNeverOpened) {
    // A small script whose bytes are read before and after loading, to show loading leaves it
    // unwritten.
    qvtest::writeWholeFile(FFolder / "projects" / "run.sh", std::vector<uint8_t>{'e', 'x', 'i', 't'});
    // A script, two devices (one with a project suffix) and a program, with consent granted; none
    // is asked about and none opens.
    writeProject("projects/a.qvp", 10, {path("projects/run.sh"), "/dev/zero", "/dev/null.qvp", "/bin/sh"});
    askWith(true);
    const auto before = qvtest::readWholeFile(FFolder / "projects" / "run.sh");
    TProject* a = FManager->load(path("projects/a.qvp"), true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FManager->getCount(), 1);
    // No question at all: these names are turned away before consent is sought.
    EXPECT_TRUE(FQuestions.empty());
    EXPECT_EQ(qvtest::readWholeFile(FFolder / "projects" / "run.sh"), before);
}

// A shown file that does not exist: one message naming it, the host intact, nothing drawn by the
// effect, and the name still pending.
TEST_F(TLayerProjectLoadingTest, aMissingFileIsNamedInAMessageAndTheProjectLoadsWhole) {
    writeProject("projects/a.qvp", 10, {path("projects/gone.qvp")});
    askWith(true);
    TProject* a = FManager->load(path("projects/a.qvp"), true);
    expectIntact(a, 10, path("projects/gone.qvp"));
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_NE(FMessages[0].find(path("projects/gone.qvp")), std::string::npos) << FMessages[0];
    EXPECT_EQ(FManager->getCount(), 1);
    expectEffectDrawsNothing(*a);
    EXPECT_EQ(FManager->getPendingDependencies(), std::vector<std::string>{path("projects/gone.qvp")});
}

// Damaged files beside the project: each is reported, none is drawn, the
// loading project keeps everything.
TEST_F(TLayerProjectLoadingTest, aDamagedFileIsReportedAndDrawsNothing) {
    writeProject("projects/whole.qvp", 40);
    // The bytes of a valid project are kept and the file removed, so b.qvp below is only ever a
    // damaged copy of it.
    const auto bytes = qvtest::readWholeFile(FFolder / "projects" / "whole.qvp");
    fs::remove(FFolder / "projects" / "whole.qvp");
    // Half of the file, its first 30 bytes, an empty file, and 4096 bytes of one repeated value.
    const std::vector<std::vector<uint8_t>> damaged = {
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30),
        std::vector<uint8_t>{},
        std::vector<uint8_t>(4096, 0xA5),
    };
    writeProject("projects/a.qvp", 10, {path("projects/b.qvp")});
    askWith(true);
    // Each round rewrites the same name and clears the messages, so each damaged form must yield
    // exactly one message of its own.
    for (size_t i = 0; i < damaged.size(); ++i) {
        qvtest::writeWholeFile(FFolder / "projects" / "b.qvp", damaged[i]);
        FMessages.clear();
        TProject* a = FManager->load(path("projects/a.qvp"), true);
        expectIntact(a, 10, path("projects/b.qvp"));
        EXPECT_FALSE(isOpen(path("projects/b.qvp"))) << i;
        EXPECT_EQ(FManager->getCount(), 1) << i;
        ASSERT_EQ(FMessages.size(), 1u) << i;
        EXPECT_NE(FMessages[0].find("b.qvp"), std::string::npos) << FMessages[0];
        expectEffectDrawsNothing(*a);
        // Closes everything so the next round reads the newly damaged b.qvp.
        FManager->clear();
    }
}

// b shows a, and a shows b and itself; each opens once, the effects pointing at each other, and no
// message is posted.
TEST_F(TLayerProjectLoadingTest, projectsThatShowEachOtherOpenEachOnce) {
    writeProject("projects/b.qvp", 40, {path("projects/a.qvp")});
    // a naming itself adds no third project: the count stays 2.
    writeProject("projects/a.qvp", 10, {path("projects/b.qvp"), path("projects/a.qvp")});
    askWith(true);
    TProject* a = FManager->load(path("projects/a.qvp"), true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FManager->getCount(), 2);
    TProject* b = FManager->findByFilename(path("projects/b.qvp"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(effectOf(*b)->getExternalProject(), a);
    EXPECT_EQ(effectOf(*a)->getExternalProject(), b);
    EXPECT_TRUE(FMessages.empty());
}

// A file that moved is found under its name beside the project, and the
// effect takes the new name.
TEST_F(TLayerProjectLoadingTest, aMovedFileIsFoundBesideTheProject) {
    writeProject("projects/b.qvp", 40);
    // The named folder old/place does not exist; the file of the same name beside a is what opens.
    writeProject("projects/a.qvp", 10, {path("old/place/b.qvp")});
    askWith(true);
    TProject* a = FManager->load(path("projects/a.qvp"), true);
    ASSERT_NE(a, nullptr);
    // The question names the file that opens, not the one named.
    ASSERT_EQ(FQuestions.size(), 1u);
    EXPECT_EQ(FQuestions[0].file, path("projects/b.qvp"));
    // The effect's file name is rewritten to the path that opened.
    EXPECT_EQ(effectOf(*a)->getProjectFile(), path("projects/b.qvp"));
    EXPECT_EQ(effectOf(*a)->getExternalProject(), FManager->findByFilename(path("projects/b.qvp")));
}

// A long chain of projects in one folder opens only so deep.
TEST_F(TLayerProjectLoadingTest, aChainOfProjectsOpensOnlySoDeep) {
    // Four projects more than the depth limit, p0 to the last, each showing the next.
    const int32_t length = TProjectManager::kMaxLayerProjectDepth + 4;
    // Written from the end of the chain back to p0; the last project shows nothing.
    for (int32_t i = length - 1; i >= 0; --i)
        writeProject("projects/p" + std::to_string(i) + ".qvp", i,
                     i + 1 < length
                         ? std::vector<std::string>{path("projects/p" + std::to_string(i + 1) + ".qvp")}
                         : std::vector<std::string>{});
    askWith(true);
    ASSERT_NE(FManager->load(path("projects/p0.qvp"), true), nullptr);
    // The loaded p0 counts toward the limit, so exactly kMaxLayerProjectDepth projects open and
    // the next name in the chain stays pending.
    EXPECT_EQ(FManager->getCount(), TProjectManager::kMaxLayerProjectDepth);
    EXPECT_FALSE(FManager->getPendingDependencies().empty());
}

} // namespace
