/*
 * Tests the system helpers: a timer that waits while running event-processing passes and can stop
 * on Escape, the program-folder lookup with the shared timer's lifetime, and executeProgram, which
 * starts a program with an argument vector. Hooks stand in for event processing and Escape-key
 * polling, so tests can count passes and script key presses. The ExecuteProgram tests write
 * scripts into a scratch folder, and those scripts write their output relative to their working
 * folder.
 */
#include "appframe/apSystemUtils.h"

#include "appframe/laLanguageManagement.h"
#include "support/qvScratchFolderTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace qv;

namespace {

class ProgramFolder : public qvtest::TScratchFolderTest {
protected:
    ProgramFolder() : TScratchFolderTest("qv_exec") {}

    // Clears both hooks after each fixture test, so a hook installed by one test is not called by
    // the next.
    void TearDown() override {
        setProcessPendingEventsHook(nullptr);
        setEscapeKeyStateHook(nullptr);
    }
    // The executable flag picks mode 0755 or 0644, so a test can check whether a script runs
    // without execute right.
    fs::path writeScript(const std::string& name, const std::string& text, bool executable) {
        const fs::path file = FFolder / name;
        qvtest::writeTextFile(file, text);
        ::chmod(file.c_str(), executable ? 0755 : 0644);
        return file;
    }
};

// Prints each argument on its own line, then its working folder.
const char kArgumentScript[] = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\n"
                               "pwd >> args.txt\n";

} // namespace

TEST(TMessageProcessingTimer, waitsUntilTheTargetWhileProcessingEvents) {
    int passes = 0;
    setProcessPendingEventsHook([&] { ++passes; });
    TMessageProcessingTimer timer;
    timer.start();
    EXPECT_TRUE(timer.isRunning());
    // With a 300 ms target and 50 as the third argument, the test asks for at least 4 passes,
    // leaving slack below the 6 that 300/50 would give.
    timer.waitUntil(static_cast<uint32_t>(timer.getMs() + 300), false, 50);
    const int64_t elapsed = timer.getMs();
    EXPECT_GE(elapsed, 300);
    EXPECT_GE(passes, 4);
    // A target already passed returns after one pass of event processing.
    passes = 0;
    // getMs is already at least 300, so a target of 10 has passed.
    timer.waitUntil(10, false, 50);
    EXPECT_EQ(passes, 1);
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    const int64_t stopped = timer.getMs();
    // getMs staying equal shows that the stopped clock no longer advances.
    timer.waitUntil(static_cast<uint32_t>(stopped + 10000), false, 50); // a stopped watch does not wait
    EXPECT_EQ(timer.getMs(), stopped);
    setProcessPendingEventsHook(nullptr);
}

TEST(TMessageProcessingTimer, escapeEndsTheWait) {
    bool escape = false;
    int passes = 0;
    // The third pass turns Escape on, so the 60 s wait with stopOnEscape must end within 5 s.
    setProcessPendingEventsHook([&] {
        if (++passes == 3) escape = true;
    });
    setEscapeKeyStateHook([&] { return escape; });
    TMessageProcessingTimer timer;
    timer.start();
    timer.waitUntil(60000, true, 10);
    EXPECT_LT(timer.getMs(), 5000);
    timer.waitUntil(static_cast<uint32_t>(timer.getMs() + 30), false,
                    10); // Escape ignored without stopOnEscape
    setProcessPendingEventsHook(nullptr);
    setEscapeKeyStateHook(nullptr);
}

// The folder ends in '/' and holds the test binary. It stays the same across createSystemUtils,
// and the shared timer exists only between create and free.
TEST(ProgramFolderPath, isTheExecutablesFolder) {
    const fs::path folder = programFolder();
    EXPECT_EQ(folder.string().back(), '/');
    EXPECT_TRUE(fs::exists(folder / "qv_appframe_tests"));
    createSystemUtils();
    EXPECT_NE(sharedMessageProcessingTimer(), nullptr);
    EXPECT_EQ(programFolder(), folder);
    freeSystemUtils();
    EXPECT_EQ(sharedMessageProcessingTimer(), nullptr);
}

using ExecuteProgram = ProgramFolder;

// Quotes, separators and command substitutions must each arrive as one line. The kept file y and
// the absent pwned show that none ran as a command, and the final pwd line shows that the child
// runs in the script's folder.
TEST_F(ExecuteProgram, passesEveryArgumentIntactWithoutAShell) {
    const fs::path script = writeScript("tool.sh", kArgumentScript, true);
    std::ofstream(FFolder / "y") << "keep me";
    const std::vector<std::string> arguments = {"a b", "it's \"q\"", "x;rm -rf y", "$(touch pwned)", "`id`"};
    // true makes the call wait for the script, so args.txt is complete when it is read.
    EXPECT_EQ(executeProgram(script.string(), arguments, true), "");
    EXPECT_EQ(qvtest::readTextFile(FFolder / "args.txt"),
              "[a b]\n[it's \"q\"]\n[x;rm -rf y]\n[$(touch pwned)]\n[`id`]\n" + FFolder.string() + "\n");
    EXPECT_TRUE(fs::exists(FFolder / "y"));
    EXPECT_FALSE(fs::exists(FFolder / "pwned"));
    // This process keeps its own working folder.
    EXPECT_NE(fs::current_path(), FFolder);
}

// Exactly three files must appear, one per argument, with names containing spaces and semicolons
// intact.
TEST_F(ExecuteProgram, aProgramReceivesTheVectorAsItIs) {
    // touch makes one file per argument: a shell would have split these.
    const std::vector<std::string> names = {"a b", "it's \"q\"", "x;rm -rf y"};
    std::vector<std::string> arguments;
    for (const std::string& name : names)
        arguments.push_back((FFolder / name).string());
    ASSERT_TRUE(fs::exists("/usr/bin/touch"));
    EXPECT_EQ(executeProgram("/usr/bin/touch", arguments, true), "");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(FFolder))
        ++files;
    EXPECT_EQ(files, 3);
    for (const std::string& name : names)
        EXPECT_TRUE(fs::exists(FFolder / name)) << name;
}

// The script has mode 0644 and an unusual extension, yet it still runs through its shebang line
// with the same output.
TEST_F(ExecuteProgram, runsAScriptWithoutExecuteRightThroughItsInterpreter) {
    const fs::path script = writeScript("Tool.CMD", kArgumentScript, false);
    EXPECT_EQ(executeProgram(script.string(), {"a b", "it's \"q\"", "x;rm -rf y"}, true), "");
    EXPECT_EQ(qvtest::readTextFile(FFolder / "args.txt"),
              "[a b]\n[it's \"q\"]\n[x;rm -rf y]\n" + FFolder.string() + "\n");
}

// An empty path, a missing file and a missing interpreter share one text. A missing parent folder
// gives another text. A file marked executable with content that cannot start, and a plain file
// without execute right, share a third.
TEST_F(ExecuteProgram, reportsStartFailuresAsErrorTexts) {
    EXPECT_EQ(executeProgram((FFolder / "missing").string(), {}, false), getText("STRING_CONST.01A1"));
    EXPECT_EQ(executeProgram((FFolder / "nofolder" / "x").string(), {}, false), getText("STRING_CONST.01A2"));
    EXPECT_EQ(executeProgram("", {}, false), getText("STRING_CONST.01A1"));
    const fs::path data = writeScript("data.bin",
                                      "\x7f"
                                      "ELFnot really",
                                      true);
    EXPECT_EQ(executeProgram(data.string(), {}, false), getText("STRING_CONST.01A0"));
    const fs::path plain = writeScript("notes.txt", "hello", false);
    EXPECT_EQ(executeProgram(plain.string(), {}, false), getText("STRING_CONST.01A0"));
    const fs::path badInterpreter = writeScript("bad.sh", "#!/nonexistent/interpreter\n", false);
    EXPECT_EQ(executeProgram(badInterpreter.string(), {}, false), getText("STRING_CONST.01A1"));
}

// Escape is held from the start, so the wait ends well before the 2 s sleep. The loop then polls
// up to 100 × 50 ms = 5 s for done.txt, to show that the program kept running.
TEST_F(ExecuteProgram, escapeEndsTheWaitButNotTheProgram) {
    const fs::path script = writeScript("slow.sh", "#!/bin/sh\nsleep 2\necho done > done.txt\n", true);
    setEscapeKeyStateHook([] { return true; });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(executeProgram(script.string(), {}, true), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    setEscapeKeyStateHook(nullptr);
    for (int i = 0; i < 100 && !fs::exists(FFolder / "done.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(FFolder / "done.txt"));
}
