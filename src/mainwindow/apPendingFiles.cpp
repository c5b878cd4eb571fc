/*
 * Holds a queue of file names and opens them one at a time by asking caller-supplied test and open
 * callbacks. An FOpening flag keeps nested calls from running a second opening loop. Errors found
 * while examining a file are merged without duplicates and shown only when that file did not open.
 */
#include "mainwindow/apPendingFiles.h"

#include "appframe/laLanguageManagement.h"

namespace qv {

namespace {

// Calls f only when it is set; an unset callback counts as false.
template <typename F, typename... A> bool ask(const F& f, A&&... args) {
    return f && f(std::forward<A>(args)...);
}

// Each examination may report the same failure (a file that cannot be read);
// it is told once.
void appendError(std::string& error, const std::string& more) {
    if (more.empty()) return;
    size_t start = 0;
    // Compares more against each newline-separated line already present. For an empty error the
    // single empty line never equals the non-empty more, so it is appended.
    while (start <= error.size()) {
        size_t end = error.find('\n', start);
        if (end == std::string::npos) end = error.size();
        if (error.compare(start, end - start, more) == 0) return;
        start = end + 1;
    }
    if (!error.empty()) error += "\n";
    error += more;
}

} // namespace

void TPendingFiles::add(std::string fileName) {
    FFiles.push_back(std::move(fileName));
}

bool TPendingFiles::openOne(const std::string& name, const TPendingFileOpeners& openers, std::string& error) {
    std::string found;
    // Each test's own message is appended whether or not it matched; a matching test ends the
    // chain with the result of its open.
    if (ask(openers.matchesAnimation, name, true, found)) {
        appendError(error, found);
        return ask(openers.openAnimation, name);
    }
    appendError(error, found);
    found.clear();
    if (ask(openers.matchesImage, name, found)) {
        appendError(error, found);
        return ask(openers.openImage, name);
    }
    appendError(error, found);
    found.clear();
    if (ask(openers.matchesAnimation, name, false, found)) {
        appendError(error, found);
        return ask(openers.openAnimation, name);
    }
    appendError(error, found);
    found.clear();
    if (ask(openers.matchesProject, name, found)) {
        appendError(error, found);
        return ask(openers.openProject, name);
    }
    appendError(error, found);
    // Reached only when no test took the file: adds the translated unknown-type text with the file
    // name in brackets.
    appendError(error, getText("STRING_CONST.01A0") + " (" + name + ")");
    return false;
}

void TPendingFiles::openPendingFiles(const TPendingFileOpeners& openers) {
    // Returns without touching the queue when an opening is already running, nothing waits or a
    // modal dialog is open.
    if (FOpening || FFiles.empty() || ask(openers.isModalDialogOpen)) return;
    FOpening = true;
    // Clears FOpening on every way out of this function, including a thrown exception, so later
    // calls are not locked out.
    struct TClearFlag {
        bool& flag;
        ~TClearFlag() { flag = false; }
    } clearFlag{FOpening};
    if (openers.bringToFront) openers.bringToFront();
    while (!FFiles.empty()) {
        if (ask(openers.isEscapeDown)) break;
        // A loader's dialog may still be open after the previous file.
        if (ask(openers.isModalDialogOpen)) break;
        // A copy, because the entry is popped only after the attempt.
        const std::string name = FFiles.front();
        std::string error;
        bool opened = false;
        if (!name.empty()) opened = openOne(name, openers, error);
        // The file leaves the queue even when it failed or had an empty name, so one bad file
        // cannot stall the rest.
        FFiles.pop_front();
        // Examination errors matter only for a file that did not open.
        if (!opened && !error.empty() && openers.showError) openers.showError(error);
    }
}

} // namespace qv
