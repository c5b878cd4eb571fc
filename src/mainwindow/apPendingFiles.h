#pragma once

#include <deque>
#include <functional>
#include <string>

namespace qv {

// What the opener of waiting files asks of the rest of the program. Each
// test answers whether a reader (or the project scan) takes the file and
// adds to `error` what went wrong while examining it; each open answers
// whether the file was opened (loaders report their own failures).
struct TPendingFileOpeners {
    std::function<bool(const std::string& name, bool forceAnimationFile, std::string& error)>
        matchesAnimation;
    std::function<bool(const std::string& name, std::string& error)> matchesImage;
    std::function<bool(const std::string& name, std::string& error)> matchesProject;
    std::function<bool(const std::string& name)> openAnimation;
    std::function<bool(const std::string& name)> openImage;
    std::function<bool(const std::string& name)> openProject;
    // An error box with the text.
    std::function<void(const std::string& text)> showError;
    std::function<bool()> isEscapeDown;
    // While a modal dialog is open the files wait; they open once it closed.
    std::function<bool()> isModalDialogOpen;
    std::function<void()> bringToFront;
};

// The files waiting to be opened: from the command line, dropped on the main
// window or handed over by a second start, in arrival order. Names are kept
// whole.
class TPendingFiles {
public:
    void add(std::string fileName);
    bool isEmpty() const { return FFiles.empty(); }
    const std::deque<std::string>& getFiles() const { return FFiles; }
    bool isOpening() const { return FOpening; }

    // Opens the waiting files one after the other: as an animation (strict
    // check), as an image, as an animation (relaxed check), as a project; a
    // file nobody takes is reported as of unknown type. Returns at once when
    // an opening runs further up the call stack or a modal dialog is open;
    // stops while Escape is held (the rest stay queued). What went wrong while
    // examining a file is shown only when the file was not opened after all.
    void openPendingFiles(const TPendingFileOpeners& openers);

private:
    bool openOne(const std::string& name, const TPendingFileOpeners& openers, std::string& error);

    std::deque<std::string> FFiles;
    bool FOpening = false;
};

} // namespace qv
