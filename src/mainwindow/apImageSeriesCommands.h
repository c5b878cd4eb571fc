#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/apFileCommands.h"

namespace qv {

class TImageFileAccessor;

// The images chosen to become frames, and where each sits in its frame.
struct TSingleImagesChoice {
    // Full names in the order of the dialog's list (alphabetical), never in
    // the order they were clicked.
    std::vector<std::string> fileNames;
    int32_t alignX = 0;
    int32_t alignY = 0;
};

// The two dialogs of image series. The main window installs the Qt ones;
// tests answer them.
class IImageSeriesUi {
public:
    virtual ~IImageSeriesUi() = default;
    // The images to load; nothing on Cancel.
    virtual std::optional<TSingleImagesChoice> askImagesToLoad() = 0;
    // Lets the user edit the project's export settings for a series (prefix,
    // start index, folder, file type, layers and frames); on OK they are
    // stored into the project and the chosen writer is answered; null on
    // Cancel, the settings unchanged.
    virtual TImageFileAccessor* askSeriesSettings(TProject& project) = 0;
};

// Animations from and to numbered image series: the images of a folder
// become frames (appended to the current project as one undo step, or a new
// project), and the frames of a project are written as one image each.
class TImageSeriesCommands {
public:
    // Null manager and registry: the program-wide ones.
    TImageSeriesCommands(IFileCommandsUi& ui, IImageSeriesUi& seriesUi, IFileCommandsHost& host,
                         TProjectManager* projectManager = nullptr, TFileAccessorManager* registry = nullptr);

    // The menu command: refused while pattern drawing is on; nothing while
    // the active layer has no frames; else appends.
    bool loadAsSingleImagesCommand();
    // Asks for the images and loads them. True when frames were loaded or
    // the dialog was cancelled.
    bool loadAsSingleImages(bool append);
    // Loads the images: appended behind the last frame of the current
    // project (a new project when none is current or append is false). A
    // file that cannot be read is reported and skipped. False when nothing
    // was loaded.
    bool loadImages(const TSingleImagesChoice& choice, bool append);

    // The menu command on the current project.
    bool saveAsSingleImagesCommand();
    // Asks for the series settings and writes the series. The project is
    // marked unsaved only when its export settings changed (the range does
    // not count). True when every file was written.
    bool saveAsSingleImages(TProject& project);
    // Writes the frames of the stored range with the writer, one file each,
    // under the names of the series. Every target name is built first; when
    // some of them exist, one question names how many. True when every file
    // was written; the first error stops the series.
    bool writeSeries(TProject& project, TImageFileAccessor& writer);

private:
    TProjectManager& manager() const;
    TFileAccessorManager& registry() const;
    // Reads one image into frame frameIndex of the layer; an error text.
    std::string readIntoFrame(TProject& project, const std::string& fileName, int32_t frameIndex,
                              const TSingleImagesChoice& choice, bool append, bool takeTransparentColor);

    IFileCommandsUi& FUi;
    IImageSeriesUi& FSeriesUi;
    IFileCommandsHost& FHost;
    TProjectManager* FProjectManager;
    TFileAccessorManager* FRegistry;
};

} // namespace qv
