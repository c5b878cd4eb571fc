#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TMainForm;
enum class THandOverResult;

// The exit codes of the program besides 0 (a normal end or a hand-over) and
// 1 (the start failed and the user was told why).
inline constexpr int cExitHandOverFailed = 2;
// Ended by a signal (SIGTERM, SIGHUP, SIGINT): 128 plus the signal number,
// as a shell reports it, once the orderly shut-down has run.
inline constexpr int cExitSignalBase = 128;

// What a second start says when its file did not reach the running instance.
std::string handOverFailureText(THandOverResult result, const std::string& fileName);

// One step of the program's start or end as it ran: its phase ("entry",
// "start" or "end"), its number in the fixed order of that phase, a short
// name and whether it was passed over because the service it starts is not
// part of this program (yet).
struct TProgramStep {
    std::string phase;
    int32_t number = 0;
    std::string name;
    bool skipped = false;
    friend bool operator==(const TProgramStep&, const TProgramStep&) = default;
};

// The steps of the last run of runProgram, in the order they ran.
const std::vector<TProgramStep>& programTrace();

struct TProgramOptions {
    // False ends the run right after the main window was shown (tests).
    bool runEventLoop = true;
    // Called once the main window is visible, before the event loop runs.
    std::function<void(TMainForm&)> onMainWindowShown;
    // The instance socket; empty for this user's default one.
    std::filesystem::path socketPath;
};

// The program: everything from the hand-over to a running instance to the
// end of the shut-down, on an application object that already exists. The
// result is the process's exit code: 0 after a normal end or a hand-over,
// 1 when the start failed (the user was told why), cExitHandOverFailed when
// a running instance did not get the file (the user was told why), and
// cExitSignalBase plus the signal number after an orderly end asked for by
// SIGTERM, SIGHUP or SIGINT.
int runProgram(const std::vector<std::string>& parameters, const TProgramOptions& options = {});

// The process entry: makes the application object (with the DPI choice of
// the settings applied first) and runs the program.
int programMain(int argc, char** argv);

// The steps of the start that stand on their own.
bool runStartUpSequence(const std::vector<std::string>& parameters);
void runShutDownSequence();
// Writes and deletes "writeCheck.txt" in the user data folder; on failure an
// error box names the folder and the result is false.
bool checkDocumentsFolderWritable();
// Copies the program's default palettes (but three), fonts, samples and
// patterns into the user data folder; newer user files stay.
void copyDefaultUserData();
void askDisableUpdateCheck();

// The command line holds the log switch: "-l" or "/l", either case.
bool hasLogSwitch(const std::vector<std::string>& parameters);

} // namespace qv
