#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace qv {

class TProject;
class TProjectPreset;
class TProjectSettings;
class TBrushContainer;

// The program-wide list of open projects in tab order. It owns the projects
// and is the one entry through which projects are created, loaded from and
// saved to project files, and rescued into emergency backups.
//
// Project files (".qvp") are zip archives of a descriptor and member files,
// optionally behind a BMP thumbnail; the older plain-text form is still read.
// Members are written and read in a private working folder made afresh for
// each save and load and removed afterwards, so that nothing of one project
// file is taken for part of another.
class TBaseBitmap;

// Draws the visible layers of the project's active frame with their effects
// over the bitmap (of the project's size), as the layer renderer of the
// canvas does; start-up installs it before the first project is saved.
using TProjectPictureRenderer = void (*)(TProject& project, TBaseBitmap& bitmap);
void setProjectPictureRenderer(TProjectPictureRenderer renderer);

class TProjectManager {
public:
    // The file-type ids of the three kinds of project file.
    static constexpr const char* kTypePlain = "qvp";
    static constexpr const char* kTypeZip = "qvpzip";
    static constexpr const char* kTypeThumbnailZip = "qvp.zip.thumbnail.prefix";
    // The file version this program writes; newer files are refused.
    static constexpr float kFileVersion = 8.0f;

    TProjectManager();
    ~TProjectManager();
    TProjectManager(const TProjectManager&) = delete;
    TProjectManager& operator=(const TProjectManager&) = delete;

    int32_t getCount() const { return int32_t(FProjects.size()); }
    // idx from 0 to count - 1; raises std::out_of_range otherwise.
    TProject* getProject(int32_t idx) const;
    int32_t indexOf(const TProject* project) const;
    bool exists(const TProject* project) const { return indexOf(project) >= 0; }
    TProject* findById(int32_t id) const;
    // Null for an empty uid.
    TProject* findByUid(const std::string& uid) const;
    // Compared character for character.
    TProject* findByFilename(const std::string& filename) const;

    // A new project with the default palette, appended to the list.
    TProject* createNewProject();
    // A new project of that size, frame count and alpha plane; null when the
    // memory cannot be had (the project is not kept then).
    TProject* createNewProject(int32_t width, int32_t height, int32_t numFrames, bool alpha, bool ask);

    // Set-up from a project preset, and the tile-map set-up.
    bool configure(TProject& project, const TProjectPreset& projectPreset, TProjectSettings& settings);
    bool initTileMapProject(TProject& project, const TProjectPreset& projectPreset, bool turnCanvasIntoMaps);

    // Removes the project from the list and frees it; nothing when it is not listed.
    void deleteProject(TProject* project);
    // Removes the project from the list without freeing it; null when it is not listed.
    std::unique_ptr<TProject> extractProject(TProject* project);
    // Takes the project at indexToMove out and inserts it at destination of
    // the shortened list; nothing unless both lie in 0 .. count - 1.
    void moveBefore(int32_t indexToMove, int32_t destination);
    void clear();

    // The file-type id of a project file, or empty; error is set only when
    // the file cannot be opened or read.
    static std::string scanType(const std::string& Name, std::string& error);

    // Reads a project file into a new project of the list. Null when the
    // file cannot be read as a project at all; every other problem is shown
    // and the partly read project is returned, marked as changed, so that
    // saving it asks before it replaces the intact file.
    TProject* load(const std::string& projectFileName, bool processTileMapDependencies);

    // Loads the project files that the project's layer effects draw from and
    // that are not open yet; a file that has moved is looked for beside the
    // project file, and a relative name is taken from the project's folder.
    // Only ".qvp" files are opened, and each only when the consent
    // callback agrees, wherever it lies: without one nothing is opened and
    // the file stays pending. A file that is
    // missing or cannot be read is reported and stays unopened; the project
    // itself keeps everything. Loading a project file does this by itself.
    // Answers the projects loaded.
    std::vector<TProject*> loadAdditionalLayerProjects(TProject& project);
    // The question asked before a project file opens another project file:
    // the loading project's file and the file it names; true opens it.
    using TLayerProjectConsent =
        std::function<bool(const std::string& projectFileName, const std::string& dependentFileName)>;
    void setLayerProjectConsent(TLayerProjectConsent consent) { FLayerProjectConsent = std::move(consent); }
    // The question asked before a tile-map project opens a connected project
    // file outside its own folder (same arguments); without one such files
    // stay closed and pending. Files within the folder open without asking.
    void setConnectedProjectConsent(TLayerProjectConsent consent) {
        FConnectedProjectConsent = std::move(consent);
    }
    // Files that projects show through layer effects are opened this many
    // projects deep at most.
    static constexpr int32_t kMaxLayerProjectDepth = 8;
    // The files the project's layer effects draw from that no open project has.
    std::vector<std::string> getMissingLayerProjects(const TProject& project) const;

    // Writes the project file; an error text, empty on success. The previous
    // file gives way only to a complete new one. With updateProjectFileName
    // the project takes the file name and loses its unsaved-changes flag,
    // both only when the save succeeded.
    std::string save(TProject& project, const std::string& fileName, bool updateProjectFileName);

    // Saves every project with unsaved changes into the application data
    // folder under a new name that no earlier rescue file has, shows one
    // message when any was attempted (only logs it without announce: nobody
    // may be there to answer, as at a logout) and answers the files written.
    std::vector<std::string> emergencyBackup(bool announce = true);
    // The names emergency backups would go to; tests point it elsewhere.
    void setEmergencyBackupFolder(const std::filesystem::path& folder) { FEmergencyBackupFolder = folder; }

    // Renders the thumbnail picture of the project as a 32-bit BMP into the
    // folder; its file name, or empty when none could be made.
    static std::string createThumbnailFile(TProject& project, const std::filesystem::path& folder);
    // The size of the thumbnail picture (its longer side 256).
    static void getThumbnailSize(int32_t width, int32_t height, int32_t& thumbWidth, int32_t& thumbHeight);
    // Where the archive begins behind a thumbnail picture: the picture's size
    // field, checked against the file. An error text, empty on success.
    static std::string getThumbnailPrefixSize(const std::string& fileName, uint64_t& archiveOffset);

    // What a loaded project file (and the files it opened) names and that
    // was not opened (files that layer effects draw from without consent,
    // connected tile-map projects), for the user to open later.
    const std::vector<std::string>& getPendingDependencies() const { return FPendingDependencies; }

    // A project read with errors: saving it over its own file asks first.
    bool wasLoadedWithErrors(const TProject* project) const;

private:
    std::vector<std::unique_ptr<TProject>> FProjects;
    std::filesystem::path FEmergencyBackupFolder;
    std::vector<std::string> FPendingDependencies;
    TLayerProjectConsent FLayerProjectConsent;
    TLayerProjectConsent FConnectedProjectConsent;
    // The open-project services of connected tile-map projects, installed
    // while this manager lives.
    class TConnectedServices;
    std::unique_ptr<TConnectedServices> FConnectedServices;
    TProject* loadConnectedProject(TProject& host, const std::string& fileName);
    // How many loads run inside each other (projects opened for layer effects).
    int32_t FLoadDepth = 0;
    std::unordered_set<const TProject*> FLoadedWithErrors;

    std::string saveMembers(TProject& project, const std::string& fileName,
                            const std::filesystem::path& folder, std::vector<std::string>& members);
};

// The brush container member is read and written by the brush container's
// store, which installs these with its project factory. A project without a
// container writes an empty member; without the installed reader and
// writer a container fails the save, and a member with content fails the
// load with a message.
struct TBrushContainerFileIo {
    std::string (*saveToFile)(TBrushContainer& container, const std::string& fileName) = nullptr;
    std::string (*loadFromFile)(TBrushContainer& container, const std::string& fileName) = nullptr;
};
void setBrushContainerFileIo(const TBrushContainerFileIo& io);

// Shows an error text to the user (an error box with one OK button).
void showProjectFileError(const std::string& text);

// The manager's progress source, taken on first use.
int32_t getProjectManagerProgressSource();

void createProjectManager();
void freeProjectManager();
// The program-wide instance, or null outside its life.
TProjectManager* getProjectManager();

} // namespace qv
