#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// The folder of the running executable, ending with "/": the base of every
// file that ships with the program.
std::filesystem::path programFolder();

// Start step: records the program folder and creates the shared timer. End
// step: frees the timer and clears the folder.
void createSystemUtils();
void freeSystemUtils();

// The window layer installs how pending window events are processed and how
// the Escape key is read; without them waits only sleep and Escape is never down.
void setProcessPendingEventsHook(std::function<void()> hook);
void setEscapeKeyStateHook(std::function<bool()> hook);
void processPendingEvents();
bool isEscapeKeyDown();

// A stopwatch whose waits keep the user interface alive.
class TMessageProcessingTimer {
public:
    void start();
    void stop();
    bool isRunning() const { return FRunning; }
    int64_t getMs() const;
    // Returns when the stopwatch reaches targetMs (an absolute stopwatch time),
    // when it is stopped, or with stopOnEscape when Escape is down; pending
    // events are processed every messageProcessInterval ms.
    void waitUntil(uint32_t targetMs, bool stopOnEscape, int32_t messageProcessInterval);

private:
    using TClock = std::chrono::steady_clock;
    TClock::time_point FStarted{};
    int64_t FElapsedWhenStopped = 0;
    bool FRunning = false;
};

// The shared timer between createSystemUtils and freeSystemUtils, else none.
TMessageProcessingTimer* sharedMessageProcessingTimer();

// Starts a program with the given arguments, each passed intact as one
// argument (no shell reads them), in the program's own folder; a script runs
// through the interpreter its first line names. With `wait`, waits while
// keeping the user interface alive until the program ends or Escape is
// pressed. The result is an error text, empty when the program was started.
std::string executeProgram(const std::string& exePath, const std::vector<std::string>& arguments, bool wait);

} // namespace qv
