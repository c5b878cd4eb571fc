/*
 * Runs the whole program through runProgram and checks the results: the recorded step trace, exit
 * codes, caught message boxes and the files the main form opened. The fixture points the documents
 * and config folders into a scratch folder through environment variables, resets the global
 * settings store around each test and turns off splash, tips and update checks. Tests reach into a
 * run through onMainWindowShown. With runEventLoop false, start and shutdown follow each other at
 * once; otherwise the hook ends the loop with QApplication::exit or the exit command. Hand-over
 * tests meet on FOptions.socketPath through a thread, a fake listening instance or a second
 * process.
 */
#include "appframe/ui/apProgramMain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "appframe/apSystemPresets.h"
#include "appframe/apSystemUtils.h"
#include "appframe/ui/apHintDisplay.h"
#include "appframe/ui/apTheme.h"
#include "appframe/ui/suBaseForm.h"
#include "appframe/ui/suToolingForm.h"
#include "mainwindow/apWindowLayoutManager.h"
#include "mainwindow/ui/apMainForm.h"
#include "platform/apInstanceChannel.h"
#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"

namespace qvtest_program_main_ui {

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Closes every message box that opens while it lives and keeps its text.
class TMessageBoxCatcher {
public:
    // Polling works only while events are processed, for example inside a message box's own exec
    // during runProgram. Every 20 ms the active modal widget is checked, and a box found there has
    // its text stored and is closed, so a box shown during a run never blocks the test.
    TMessageBoxCatcher() {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                // done() makes the box's exec return with Ok as its result, as if the user had
                // pressed the button.
                box->done(QMessageBox::Ok);
            }
        });
        FTimer.start();
    }
    // Texts are kept in the order the boxes were caught, so tests can check that exactly one
    // message was shown and what it said.
    std::vector<std::string> texts;

private:
    // The timer is a member, so polling stops when the catcher is destroyed at the end of its
    // scope.
    QTimer FTimer;
};

// Runs the event loop until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class TProgramMainTest : public qvtest::TScratchFolderTest {
protected:
    TProgramMainTest() : TScratchFolderTest("qv_start") {}

    // The scratch folder holds the instance socket, and in one test the runtime folder too; chmod
    // 0700 makes it accessible to its owner only.
    void SetUp() override {
        ::chmod(FFolder.c_str(), 0700);
        fs::create_directories(FFolder / "docs");
        FDocs.set((FFolder / "docs").string());
        FConfig.set((FFolder / "config").string());
        // This comes after the environment variables are set and before the preference writes, so
        // a store left by an earlier test is not reused.
        TSettingsStore::resetGlobal();
        // No splash window and no update check: the runs stay quick and offline.
        writeSettingsInteger("Preferences", "showSplashScreen", 0);
        writeSettingsInteger("Preferences", "showStartupTips", 0);
        writeSettingsInteger("Preferences", "checkForUpdates", 0);
        // Each test gets its own socket inside its own scratch folder, so instances from different
        // tests cannot reach each other.
        FOptions.socketPath = FFolder / "instance.socket";
    }
    void TearDown() override { TSettingsStore::resetGlobal(); }

    // Openers that take every file as an image and note what they opened.
    void recordOpenings(TMainForm& form) {
        // Only the matching and opening functions are replaced, and the form's other openers are
        // kept. Every name is taken as an image and never as an animation, and openImage reports
        // success after noting the name. Tests call this in onMainWindowShown, before any file
        // from the command line or a hand-over is processed.
        TPendingFileOpeners openers = form.getFileOpeners();
        openers.matchesAnimation = [](const std::string&, bool, std::string&) { return false; };
        openers.matchesImage = [](const std::string&, std::string&) { return true; };
        openers.openImage = [this](const std::string& name) {
            FOpened.push_back(name);
            return true;
        };
        form.setFileOpeners(openers);
    }

    // The scoped variables put back their earlier value when the fixture ends; FDocs can also be
    // set again in the middle of a test.
    qvtest::TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    TProgramOptions FOptions;
    std::vector<std::string> FOpened;
};

// Turns the trace into lines that can be compared. For example, phase "start", number 2, skipped
// gives "start 2 skipped".
std::vector<std::string> describe(const std::vector<TProgramStep>& steps) {
    std::vector<std::string> lines;
    for (const TProgramStep& step : steps)
        lines.push_back(step.phase + " " + std::to_string(step.number) + (step.skipped ? " skipped" : ""));
    return lines;
}

} // namespace

// The order of the start and of the end, as the program's design fixes it;
// services this program does not have (yet) are marked as passed over.
TEST_F(TProgramMainTest, startAndShutDownRunInTheirFixedOrder) {
    // Without the event loop, runProgram goes straight from the shown main window into shutdown.
    FOptions.runEventLoop = false;
    bool shown = false;
    // The hook notes visibility at the moment it is called, which proves the form was really shown
    // before shutdown.
    FOptions.onMainWindowShown = [&shown](TMainForm& form) { shown = form.isVisible(); };
    EXPECT_EQ(runProgram({}, FOptions), 0);
    EXPECT_TRUE(shown);

    // The list must match exactly, order and repeats included: entry 13 is recorded twice and
    // entry 16 three times.
    const std::vector<std::string> expected = {
        "entry 1", "entry 2", "entry 3", "entry 4", "entry 5",
        // The start-up sequence.
        "start 1", "start 2 skipped", "start 3", "start 4", "start 5", "start 6", "start 7", "start 8",
        "start 9", "start 10", "start 11", "start 12", "start 13", "start 14", "start 15", "start 16",
        "start 17", "start 18", "start 19", "start 20", "start 21", "start 22", "start 23",
        "start 24", "start 25", "start 26", "start 27", "start 28 skipped",
        "start 29", "start 30", "start 31", "start 32", "start 33", "start 34", "start 35",
        "start 36", "start 37", "start 38", "start 39", "start 40", "start 41 skipped",
        "start 42",
        // After the start: the old log went at start step 1 already.
        "entry 6", "entry 7 skipped", "entry 8 skipped", "entry 9", "entry 10", "entry 11", "entry 12",
        "entry 13", "entry 13", "entry 14 skipped", "entry 15", "entry 16",
        // The shut-down: settings first, then the services in their own order.
        "end 0", "end 1", "end 2", "end 3", "end 4", "end 5", "end 6", "end 7", "end 8",
        "end 9", "end 10", "end 11", "end 12", "end 13 skipped", "end 14", "end 15",
        "end 16", "end 17", "end 18", "end 19", "end 20", "end 21", "end 22", "end 23", "end 24",
        "end 25", "end 26", "end 27", "end 28", "end 29", "end 30", "end 31", "end 32 skipped",
        // Learned texts, then the translation map as the very last step.
        "entry 16", "entry 16"};
    EXPECT_EQ(describe(programTrace()), expected);
    // The window layouts were made at their start step and are freed again.
    EXPECT_EQ(getWindowLayoutManager(), nullptr);
    ASSERT_FALSE(programTrace().empty());
    EXPECT_EQ(programTrace().back().name, "translation map freed");
    EXPECT_EQ(MainForm, nullptr);
    // The settings were written at the end.
    EXPECT_EQ(readSettingsString("Directories", "AppDir", ""), programFolder().string());
}

// The run uses "-l", and the test expects the log file in the documents folder to be started fresh
// rather than added to.
TEST_F(TProgramMainTest, theOldLogIsGoneBeforeTheFirstStepIsLogged) {
    const fs::path log = FFolder / "docs" / "quilvan.log";
    // An old line is written first, so its absence later proves the file was replaced.
    std::ofstream(log) << "an old line that must not survive";
    FOptions.runEventLoop = false;
    EXPECT_EQ(runProgram({"-l"}, FOptions), 0);
    std::ifstream in(log, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find("an old line"), std::string::npos);
    // Logged in UTF-16: the first step's text is in the new file.
    EXPECT_NE(content.find(std::string("s\0t\0a\0r\0t\0", 10)), std::string::npos);
}

// A regular file stands where the documents folder should be, so no folder can be created below
// it. The run must fail before the window is shown, show exactly one message naming the folder it
// tried to make, and leave start step 5 as the last step of the trace.
TEST_F(TProgramMainTest, anUnwritableUserDataFolderEndsTheStartWithAMessage) {
    // A file where the documents folder should be: nothing can be made in it.
    const fs::path blocked = FFolder / "blocked";
    std::ofstream(blocked) << "x";
    FDocs.set(blocked.string());
    TMessageBoxCatcher boxes;
    FOptions.runEventLoop = false;
    bool shown = false;
    FOptions.onMainWindowShown = [&shown](TMainForm&) { shown = true; };
    EXPECT_NE(runProgram({}, FOptions), 0);
    EXPECT_FALSE(shown);
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The message must name the data folder's full path below the blocked file.
    EXPECT_NE(boxes.texts[0].find((blocked / "Quillavine - V8").string()), std::string::npos)
        << boxes.texts[0];
    ASSERT_FALSE(programTrace().empty());
    EXPECT_EQ(programTrace().back().phase, "start");
    EXPECT_EQ(programTrace().back().number, 5);
}

// The second start runs on its own thread, because it waits for the running instance's answer
// while the first instance serves it from its event loop.
TEST_F(TProgramMainTest, aSecondStartHandsItsFileToTheRunningOneAndEnds) {
    std::atomic<bool> handedOver{false};
    std::thread secondStart;
    FOptions.onMainWindowShown = [&](TMainForm& form) {
        recordOpenings(form);
        // The second start runs beside the first one's event loop.
        secondStart = std::thread([&] {
            handedOver = handOverToRunningInstance(FOptions.socketPath, {"/pictures/second start.png"}) ==
                         THandOverResult::horHandedOver;
        });
        // A zero-delay timer fires once the loop is running. waitUntil then pumps events until the
        // handed-over name has been opened, or for at most 5 s, and the loop is ended either way.
        QTimer::singleShot(0, [&] {
            waitUntil([&] { return !FOpened.empty(); });
            QApplication::exit(0);
        });
    };
    EXPECT_EQ(runProgram({}, FOptions), 0);
    // The thread may still be alive after runProgram returns, so it is joined before its result is
    // read.
    secondStart.join();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(FOpened, std::vector<std::string>{"/pictures/second start.png"});
}

// A fake running instance listens on the fixture's socket and answers every message, while
// runProgram is started with a file name.
TEST_F(TProgramMainTest, aStartWhileAnInstanceAnswersEndsAtOnce) {
    // A running instance that answers every message.
    std::string error;
    const int listenFd = openInstanceListenSocket(FOptions.socketPath, error);
    ASSERT_GE(listenFd, 0) << error;
    std::atomic<bool> stop{false};
    std::string received;
    std::thread instance([&] {
        int fd = -1;
        // Polling in 20 ms steps lets the stop flag end the wait if no connection ever comes; one
        // connection is accepted at most.
        while (!stop && fd < 0) {
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) fd = ::accept(listenFd, nullptr, nullptr);
        }
        // Messages are 3 bytes long. recv may deliver fewer, so bytes are gathered until a full
        // message is there. For a character message, byte 1 is added to the received name, and
        // every full message is answered with one byte.
        uint8_t message[3];
        size_t have = 0;
        while (fd >= 0) {
            // A return of 0 means the peer closed the connection; that, or an error, ends the
            // loop.
            ssize_t n = ::recv(fd, message + have, 3 - have, 0);
            if (n <= 0) break;
            have += size_t(n);
            if (have < 3) continue;
            have = 0;
            if (message[0] == cHandOverCharacter) received += char(message[1]);
            const uint8_t answer = cHandOverAnswer;
            ::send(fd, &answer, 1, MSG_NOSIGNAL);
        }
        if (fd >= 0) ::close(fd);
    });
    bool shown = false;
    FOptions.onMainWindowShown = [&shown](TMainForm&) { shown = true; };
    // The program must hand the name over one character per message, get the answers, return 0
    // without showing a window, and stop after entry step 2.
    EXPECT_EQ(runProgram({"/x/y.png"}, FOptions), 0);
    // stop is set only after runProgram returns, so an accept loop still waiting for a connection
    // ends too.
    stop = true;
    instance.join();
    ::close(listenFd);
    EXPECT_FALSE(shown);
    EXPECT_EQ(received, "/x/y.png");
    EXPECT_EQ(describe(programTrace()), (std::vector<std::string>{"entry 1", "entry 2"}));
}

// A second start whose file name the channel cannot carry (not UTF-8, or
// too long) says so and ends with a non-zero code; the name is never
// dropped silently.
TEST_F(TProgramMainTest, aSecondStartWithANameThatCannotBeSentSaysSoAndFails) {
    // A lone 0xE9 byte has no continuation byte after it, so the name is not valid UTF-8.
    const std::string invalidUtf8 = std::string("/pictures/caf") + char(0xE9) + ".png";
    // The slash plus cMaxHandOverNameLength + 10 characters makes the name 11 characters over the
    // limit.
    const std::string tooLong = "/" + std::string(cMaxHandOverNameLength + 10, 'n');
    // Each name gets a fresh fake instance on the same socket path, and its listening socket is
    // closed at the end of the pass.
    for (const std::string& name : {invalidUtf8, tooLong}) {
        // A running instance that answers every message and notes the kinds.
        std::string error;
        const int listenFd = openInstanceListenSocket(FOptions.socketPath, error);
        ASSERT_GE(listenFd, 0) << error;
        std::atomic<bool> stop{false};
        std::atomic<int> characters{0};
        std::thread instance([&] {
            int fd = -1;
            while (!stop && fd < 0) {
                pollfd p{listenFd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) fd = ::accept(listenFd, nullptr, nullptr);
            }
            uint8_t message[3];
            size_t have = 0;
            while (fd >= 0) {
                ssize_t n = ::recv(fd, message + have, 3 - have, 0);
                if (n <= 0) break;
                have += size_t(n);
                if (have < 3) continue;
                have = 0;
                if (message[0] == cHandOverCharacter) ++characters;
                const uint8_t answer = cHandOverAnswer;
                ::send(fd, &answer, 1, MSG_NOSIGNAL);
            }
            if (fd >= 0) ::close(fd);
        });
        // A catcher per pass, so each pass must show its own single message.
        TMessageBoxCatcher boxes;
        bool shown = false;
        FOptions.onMainWindowShown = [&shown](TMainForm&) { shown = true; };
        EXPECT_EQ(runProgram({name}, FOptions), cExitHandOverFailed);
        stop = true;
        instance.join();
        ::close(listenFd);
        EXPECT_FALSE(shown) << "the second start must not become a program of its own";
        // No character message reaches the instance, so the name is rejected before any part of it
        // is sent.
        EXPECT_EQ(characters, 0);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts.front().find("cannot be passed"), std::string::npos) << boxes.texts.front();
    }
}

// A file handed over while a modal dialog is in exec must only be queued in getFilesToLoad, and
// opened once the main loop is idle again after the dialog closes.
TEST_F(TProgramMainTest, aFileHandedOverUnderAModalDialogWaitsUntilItCloses) {
    std::thread secondStart;
    std::atomic<bool> handedOver{false};
    bool openedWhileModal = false;
    bool queuedWhileModal = false;
    FOptions.onMainWindowShown = [&](TMainForm& form) {
        recordOpenings(form);
        QTimer::singleShot(0, [&] {
            QDialog dialog(&form);
            // With the dialog as context, this runs inside dialog.exec's own event loop, so the
            // hand-over happens while the dialog is modal.
            QTimer::singleShot(0, &dialog, [&] {
                secondStart = std::thread([&] {
                    handedOver = handOverToRunningInstance(FOptions.socketPath, {"/w/under modal.png"}) ==
                                 THandOverResult::horHandedOver;
                });
                // waitUntil processes events inside the modal loop, so the running instance can
                // answer the hand-over thread.
                waitUntil([&] { return handedOver.load(); });
                // Give the idle handler every chance to open it.
                waitUntil([] { return false; }, 300);
                openedWhileModal = !FOpened.empty();
                queuedWhileModal = form.getFilesToLoad().getFiles().size() == 1;
                dialog.accept();
            });
            // exec blocks until accept() is called above; the checks after it run in the main loop
            // again.
            dialog.exec();
            // Back in the main loop: its next idle moment opens the file.
            auto* poll = new QTimer(&form);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // end is captured by value because the lambda outlives this scope. The locals captured
            // by reference belong to the test body, which is still inside runProgram.
            QObject::connect(poll, &QTimer::timeout, [&, end] {
                if (!FOpened.empty() || std::chrono::steady_clock::now() > end) QApplication::exit(0);
            });
            poll->start(20);
        });
    };
    EXPECT_EQ(runProgram({}, FOptions), 0);
    secondStart.join();
    EXPECT_TRUE(handedOver);
    EXPECT_FALSE(openedWhileModal);
    EXPECT_TRUE(queuedWhileModal);
    EXPECT_EQ(FOpened, std::vector<std::string>{"/w/under modal.png"});
}

// Two runs: with two file names only the first is opened; with only "-l", nothing is opened.
TEST_F(TProgramMainTest, theCommandLineFileIsOpenedAndASwitchIsNot) {
    for (const std::vector<std::string>& parameters :
         {std::vector<std::string>{"/a/first.png", "/a/second.png"}, std::vector<std::string>{"-l"}}) {
        FOpened.clear();
        FOptions.onMainWindowShown = [&](TMainForm& form) {
            recordOpenings(form);
            QTimer::singleShot(0, [&] {
                // Waiting until post-start work is done and the queue is empty makes sure every
                // file that would be opened has been.
                waitUntil([&] { return form.isPostStartUpDone() && form.getFilesToLoad().isEmpty(); });
                QApplication::exit(0);
            });
        };
        EXPECT_EQ(runProgram(parameters, FOptions), 0);
        if (parameters.front() == "-l")
            EXPECT_TRUE(FOpened.empty());
        else
            EXPECT_EQ(FOpened, std::vector<std::string>{"/a/first.png"});
    }
}

// A real second process of the program is started with a file name. It must end with code 0 while
// the first process opens the file.
TEST_F(TProgramMainTest, aSecondProcessWithAFileEndsAtOnceAndTheFirstOpensTheFile) {
    // Both processes find the socket in the same private runtime folder.
    qvtest::TScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", FFolder.string());
    // The second process is started with the offscreen platform, so it needs no display.
    qvtest::TScopedEnvironmentVariable platform("QT_QPA_PLATFORM", "offscreen");
    // With an empty path, both this run and the second process use the program's own socket
    // location under the runtime folder.
    FOptions.socketPath.clear();
    QProcess second;
    int secondExit = -1;
    QProcess::ExitStatus secondStatus = QProcess::CrashExit;
    FOptions.onMainWindowShown = [&](TMainForm& form) {
        recordOpenings(form);
        QObject::connect(&second, &QProcess::finished, [&](int code, QProcess::ExitStatus status) {
            secondExit = code;
            secondStatus = status;
        });
        second.start(QString::fromStdString((programFolder() / "quilvan").string()),
                     {QStringLiteral("/pictures/from a second process.png")});
        auto* poll = new QTimer(&form);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The loop ends once the second process has finished and the file has been opened, or
        // after 120 s.
        QObject::connect(poll, &QTimer::timeout, [&, end] {
            if ((secondExit >= 0 && !FOpened.empty()) || std::chrono::steady_clock::now() > end)
                QApplication::exit(0);
        });
        poll->start(20);
    };
    EXPECT_EQ(runProgram({}, FOptions), 0);
    // A second process still running is killed and waited for, so that QProcess is not destroyed
    // while its child runs.
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished(2000);
    }
    EXPECT_EQ(secondStatus, QProcess::NormalExit);
    EXPECT_EQ(secondExit, 0);
    EXPECT_EQ(FOpened, std::vector<std::string>{"/pictures/from a second process.png"});
}

// The exit command, run from the first loop pass, must end the loop and lead into the full
// shutdown, which ends by freeing the translation map.
TEST_F(TProgramMainTest, theExitCommandEndsTheLoopAndTheProgramShutsDown) {
    FOptions.onMainWindowShown = [](TMainForm& form) {
        QTimer::singleShot(0, &form, [&form] { EXPECT_TRUE(form.executeCommand("miExit")); });
    };
    EXPECT_EQ(runProgram({}, FOptions), 0);
    ASSERT_FALSE(programTrace().empty());
    EXPECT_EQ(programTrace().back().name, "translation map freed");
    EXPECT_TRUE(applicationClosing);
}

// The hint time is checked inside the hook, while the started program's settings are still in
// effect.
TEST_F(TProgramMainTest, hintsStayFourSeconds) {
    FOptions.runEventLoop = false;
    FOptions.onMainWindowShown = [](TMainForm&) { EXPECT_EQ(getHintDisplayTime(), 4000); };
    EXPECT_EQ(runProgram({}, FOptions), 0);
}

// Two runs, light then dark: the colours set by the last run are read back after each one.
TEST_F(TProgramMainTest, theThemeFollowsTheDarkSkinPreference) {
    FOptions.runEventLoop = false;
    writeSettingsInteger("Preferences", "useDarkSkin", 0);
    EXPECT_EQ(runProgram({}, FOptions), 0);
    EXPECT_EQ(TToolingForm::titleColors().activeTitle, QColor(0, 134, 192));
    EXPECT_EQ(TToolingForm::titleColors().inactiveTitle, QColor(56, 56, 128));
    EXPECT_EQ(themeColors().timeLine1, QColor(Qt::black));

    writeSettingsInteger("Preferences", "useDarkSkin", 1);
    EXPECT_EQ(runProgram({}, FOptions), 0);
    // Dark skin means a dark window background and light window text, checked by lightness
    // thresholds.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 180);
    EXPECT_EQ(themeColors().timeLine1, QColor(Qt::white));
    EXPECT_EQ(themeColors().selectedEntry, QColor(55, 132, 168));
}

} // namespace qvtest_program_main_ui
