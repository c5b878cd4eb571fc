#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "appframe/apSystemPresets.h"

namespace qv {

class TBitmapBrush;
class TFramePlanes;
class TProject;
class TProjectManager;
class TFileAccessorManager;

// How modified projects that were never stored as project files are saved
// when the program closes or all projects are saved.
enum class TSaveProjectOption { spCreateProject, spCreateProjectIfNeeded, spNoProjects };

enum class TDialogAnswer { daYes, daNo, daCancel };

// The file dialogs of the main window.
enum class TFileDialogKind {
    fdkOpenImage,
    fdkOpenAnimation,
    fdkOpenAnimationToAppend,
    fdkOpenProject,
    fdkSaveImage,
    fdkSaveAnimation,
    fdkSaveProject,
    fdkSaveBrushContainer,
    fdkOpenBrushImage,
    fdkSaveBrushImage,
    fdkOpenBrushAnimation,
    fdkSaveBrushAnimation
};

// What a file dialog is started with. The filter is a text of pairs of a
// description and a pattern, each part followed by "|"; the type index
// counts its pairs from 1.
struct TFileDialogRequest {
    TFileDialogKind kind = TFileDialogKind::fdkOpenImage;
    std::string filter;
    int32_t typeIndex = 1;
    std::string startFolder;
    std::string suggestedName;
};

struct TFileDialogResult {
    std::string fileName;
    // The pair of the filter the user had chosen, from 1.
    int32_t typeIndex = 1;
};

// The questions and messages the file commands put to the user. The main
// window installs the dialogs; tests answer them.
class IFileCommandsUi {
public:
    virtual ~IFileCommandsUi() = default;
    // Nothing when the user cancelled.
    virtual std::optional<TFileDialogResult> runFileDialog(const TFileDialogRequest& request) = 0;
    // A Yes/No question, or Yes/No/Cancel with withCancel.
    virtual TDialogAnswer ask(const std::string& text, bool withCancel, bool warning) = 0;
    virtual void showError(const std::string& text) = 0;
    virtual void showWarning(const std::string& text) = 0;
    // How to save modified projects without a project file; nothing on Cancel.
    virtual std::optional<TSaveProjectOption> askSaveAllOptions() = 0;
    // The colour-reduction settings for a true-colour file; false on Cancel.
    virtual bool askColorReduction(TColorQuantizationPresets& presets, bool showAlphaImportSetting) = 0;
    // The layers and frames an export takes (frameIndex -1 for an
    // animation); false on Cancel.
    virtual bool askFrameExportSettings(TProject& project, int32_t frameIndex) = 0;
    virtual void setBusyCursor(bool /*busy*/) {}
};

// What the file commands need of the main window. Every hook has a harmless
// default, so that the commands run without a window.
class IFileCommandsHost {
public:
    virtual ~IFileCommandsHost() = default;
    // Makes the project current (null: none).
    virtual void switchProject(TProject* project);
    virtual void updateProjectList() {}
    virtual void rebuildRecentFilesMenu() {}
    // Stores the zoom and scroll state of the views into the project; only
    // ever called for the project the views show.
    virtual void storeViewState(TProject& /*project*/) {}
    virtual void setMainWindowEnabled(bool /*enabled*/) {}
    // A project event telling that the project's file names changed.
    virtual void projectFileNamingChanged(TProject& /*project*/) {}
    // Tells the windows that the project's pixels changed (frame -1: all).
    virtual void projectPixelsChanged(TProject& /*project*/, int32_t /*frameIndex*/) {}
    // A picture was read into the brush: the tool that stamps it is chosen.
    virtual void brushLoadedFromPicture() {}

    // Closing.
    virtual bool isExternalProgramRunning() const { return false; }
    virtual bool isSplashWindowShown() const { return false; }
    virtual void setApplicationClosing() {}
    virtual void writeSessionFile() {}
    virtual void saveActiveWindowLayout() {}
    virtual void clearActiveProject();
    // Tears the user interface down: drawing framework, spin-edit track
    // bars, the macro server's exit notice, the other windows.
    virtual void tearDownUserInterface() {}

    // The global brush container: whether it has unsaved changes, the file
    // it was last saved or loaded under, and saving it (an error text,
    // empty on success). A host without one has nothing to save.
    virtual bool isBrushContainerModified() const { return false; }
    virtual std::string getBrushContainerFileName() const { return {}; }
    virtual std::string saveBrushContainer(const std::string& /*fileName*/) {
        return "There is no brush container to save.";
    }
};

// The open, save and close commands of the main window as model code: which
// reader or writer is asked, in which order, what is asked of the user,
// which project receives the pixels and what it remembers afterwards.
class TFileCommands {
public:
    // Null manager and registry: the program-wide ones.
    TFileCommands(IFileCommandsUi& ui, IFileCommandsHost& host, TProjectManager* projectManager = nullptr,
                  TFileAccessorManager* registry = nullptr);

    // Opening.
    // A file of any kind: an animation, an image, then a project file. With
    // pendingFileWording the unrecognised-type message is the one of files
    // handed to the program from outside. True when the file is open now (a
    // failure has been reported).
    bool loadFile(const std::string& fileName, bool pendingFileWording = false);
    // One image into a new project or into the active frame of the current
    // project; true when the image was read.
    bool loadImage(const std::string& fileName, bool newProject);
    bool loadImageCommand(bool newProject);
    bool loadAnimation(const std::string& fileName);
    bool loadAnimationCommand();
    // Appends the animation file behind the last frame of the current project.
    bool appendAnimation(const std::string& fileName);
    bool appendAnimationCommand();
    // Imports an image into the active frame of the current project.
    bool importImageCommand();
    // Brushes from files and to files. The brush is only changed once the
    // whole file has been read; true when it was read or written.
    bool loadBrushImage(TBitmapBrush& brush, const std::string& fileName);
    bool loadBrushImageCommand(TBitmapBrush& brush);
    bool saveBrushImageCommand(TBitmapBrush& brush);
    bool loadBrushAnimation(TBitmapBrush& brush, const std::string& fileName);
    bool loadBrushAnimationCommand(TBitmapBrush& brush);
    // The current project, when there is one, gives the writer its frame
    // delays and settings.
    bool saveBrushAnimationCommand(TBitmapBrush& brush);
    // True when the project of that file is open now.
    bool loadProject(const std::string& fileName);
    void openLoadProjectDialog();
    // Makes the open project of that file name current; false when none has it.
    bool switchToOpenProject(const std::string& fileName);

    // Saving.
    // Writes the active frame; askName forces the dialog. True when written.
    bool saveImage(TProject& project, bool askName);
    bool saveAnimation(TProject& project, bool askName);
    // False after an error or a refusal.
    bool saveProject(const std::string& fileName, TProject& project, bool assignFileNameToProject);
    bool saveProjectCommand(TProject& project, bool askName, bool assignFileNameToProject);
    // The name a project file is written under: the chosen one when it ends
    // in ".qvp" (any case), else the chosen one with ".qvp" added, so that
    // "work.png" becomes "work.png.qvp" and opens again as a project.
    static std::string projectFileNameOf(const std::string& chosenName);
    // The same for brush container files and ".brc".
    static std::string brushContainerFileNameOf(const std::string& chosenName);
    bool ensureFrameExportSettings(TProject& project, bool askAlways, int32_t frameIndex);
    bool confirmAlphaInSeparateFile();

    // Closing.
    // Saves the brush container and the modified projects; false means stop
    // (the user cancelled, or a project could not be saved).
    bool saveModifiedProjects(bool askFirst);
    // The closing sequence; true when the program may end.
    bool closeQuery();
    // Runs before the crash report: the notice, then an emergency backup of
    // every project with unsaved changes. Answers the files written.
    std::vector<std::string> crashRescue();
    // The English notice of the crash rescue.
    static const char* crashNoticeText();

    // The projects that the project's tile-map engine keeps connected and in
    // use; none for a project without tile mapping. By default the engine's
    // open members; tests install their own.
    using TConnectedProjectsLookup = std::function<std::vector<TProject*>(TProject&)>;
    void setConnectedProjectsLookup(TConnectedProjectsLookup lookup) {
        FConnectedProjects = std::move(lookup);
    }

    // The file of a project: a name with a folder (images, animations and
    // new projects carry a bare name).
    static bool hasProjectFileName(const TProject& project);
    // Whether a single image or animation file written with these settings
    // holds the whole project, so that nothing is lost when the project is
    // closed after it. firstFrame and frameCount name the frames written.
    static bool exportHoldsWholeProject(const TProject& project, int32_t firstFrame, int32_t frameCount);

private:
    TProjectManager& manager() const;
    TFileAccessorManager& registry() const;
    bool confirmOverwrite(const std::string& fileName);
    void addRecent(const std::string& fileName);
    std::string errorText(const std::string& key, const std::string& lookupError) const;
    void removeFailedProject(TProject* project);
    void rescanSharedPalette(TProject& project, bool sharedBefore, bool warn);
    void finishBrushLoad(TBitmapBrush& brush);
    // Reads a picture of that size through read into new planes and gives
    // them to the brush; an earlier error, or one on the way, is shown and
    // leaves the brush as it was.
    bool readBrushPicture(TBitmapBrush& brush, int32_t width, int32_t height, int32_t frames, bool alpha,
                          std::string error, const std::function<std::string(TFramePlanes&)>& read);
    // The open dialog of that kind in the folder; the folder of the chosen
    // file is remembered there. Nothing when the user cancelled.
    std::optional<std::string> chooseFileToOpen(TFileDialogKind kind, const std::string& filter,
                                                std::string& folder);

    IFileCommandsUi& FUi;
    IFileCommandsHost& FHost;
    TProjectManager* FProjectManager;
    TFileAccessorManager* FRegistry;
    TConnectedProjectsLookup FConnectedProjects;
    // Projects whose project file is being written: a connected project that
    // leads back to one of them is not saved again.
    std::unordered_set<const TProject*> FProjectsBeingSaved;
};

} // namespace qv
