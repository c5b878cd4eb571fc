#pragma once

// A watchdog for the widget test programs. A test that is still running after
// a few minutes is almost always waiting on a window nobody answers; instead
// of sitting there until the test runner kills the process without a word,
// the watchdog
//   1. (in the main thread, which keeps turning its event loop inside a modal
//      dialog) lists every visible window, names the modal one and the text
//      of any message box, fails the test and closes the modal windows so
//      that it can end;
//   2. (from a thread of its own, if the main thread is not turning its
//      event loop at all) prints the stack of every thread through gdb.
// QV_UI_TEST_WATCHDOG_SECONDS sets the first limit (0 switches it off); the
// second comes 30 seconds later.

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace qvtest {

class TUiTestWatchdog : public ::testing::EmptyTestEventListener {
public:
    TUiTestWatchdog() {
        const QByteArray limit = qgetenv("QV_UI_TEST_WATCHDOG_SECONDS");
        bool ok = false;
        const int seconds = limit.toInt(&ok);
        FSeconds = ok && seconds >= 0 ? seconds : 240;
        if (FSeconds > 0) FStackPrinter = std::thread([this] { watchStacks(); });
    }

    ~TUiTestWatchdog() override {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FQuit = true;
        }
        FWake.notify_all();
        if (FStackPrinter.joinable()) FStackPrinter.join();
    }

    void OnTestStart(const ::testing::TestInfo& info) override {
        if (FSeconds == 0) return;
        FTestName = std::string(info.test_suite_name()) + "." + info.name();
        delete FTimer;
        FTimer = new QTimer();
        FTimer->setSingleShot(true);
        QObject::connect(FTimer, &QTimer::timeout, [this] { unwindStuckTest(); });
        FTimer->start(FSeconds * 1000);
        {
            std::lock_guard<std::mutex> lock(FMutex);
            ++FTestNumber;
            FDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(FSeconds + 30);
            FRunning = true;
        }
        FWake.notify_all();
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        if (FSeconds == 0) return;
        delete FTimer;
        FTimer = nullptr;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FRunning = false;
        }
        FWake.notify_all();
    }

private:
    static std::string describe(QWidget* widget) {
        if (!widget) return "none";
        std::ostringstream text;
        text << widget->metaObject()->className() << " '" << widget->objectName().toStdString()
             << "' titled '" << widget->windowTitle().toStdString() << "'";
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            text << " saying '" << box->text().toStdString() << "'";
        return text.str();
    }

    void unwindStuckTest() {
        std::ostringstream report;
        report << FTestName << " still runs after " << FSeconds
               << " s. Modal window: " << describe(QApplication::activeModalWidget())
               << "; pop-up: " << describe(QApplication::activePopupWidget()) << "; visible windows:";
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) report << "\n  " << describe(window);
        ADD_FAILURE() << report.str();
        std::fprintf(stderr, "%s\n", report.str().c_str());
        std::fflush(stderr);
        // Close what waits for an answer, innermost first, so that the
        // test's own waits return and it ends.
        for (int round = 0; round < 20; ++round) {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
                continue;
            }
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) break;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            QApplication::processEvents();
        }
    }

    void watchStacks() {
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FQuit) {
            if (!FRunning) {
                FWake.wait(lock);
                continue;
            }
            const int test = FTestNumber;
            if (FWake.wait_until(lock, FDeadline, [&] { return FQuit || !FRunning || FTestNumber != test; }))
                continue;
            lock.unlock();
            printStacks();
            lock.lock();
            // Once per test.
            FWake.wait(lock, [&] { return FQuit || FTestNumber != test; });
        }
    }

    static void printStacks() {
        std::fprintf(stderr, "The test's main thread has not answered; the stacks of every thread follow.\n");
        std::fflush(stderr);
        const std::string pid = std::to_string(::getpid());
        const char* argv[] = {"gdb", "-p",  pid.c_str(),           "-batch",
                              "-nx", "-ex", "thread apply all bt", nullptr};
        pid_t child = 0;
        if (::posix_spawnp(&child, "gdb", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            std::fprintf(stderr, "(gdb is not installed: no stacks)\n");
            return;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }

    int FSeconds = 240;
    std::string FTestName;
    QTimer* FTimer = nullptr;
    std::thread FStackPrinter;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::chrono::steady_clock::time_point FDeadline;
    int FTestNumber = 0;
    bool FRunning = false;
    bool FQuit = false;
};

} // namespace qvtest
