/*
 * Keeps the list of open projects and writes and reads their project files. A save writes each
 * part of a project as a member file into a temporary working folder: the descriptor, the tile
 * members, one FLC per layer that has frames, the mask, the spare frame and the brushes. It then
 * zips these members, may put a BMP thumbnail in front of the archive, and replaces the target
 * file from these parts. A load scans the file's type and opens the archive, behind a thumbnail
 * when there is one. It checks member names and stated sizes before anything is unpacked, then
 * reads the descriptor, the layer pixels, the selection, the spare frame, the brushes and the tile
 * part, and remembers projects read with errors. Loads nested inside another load, for
 * layer-effect projects and connected tile-map projects, are counted in FLoadDepth, and the files
 * they leave closed are gathered as pending dependencies for the outermost load.
 */
#include "projectfile/prProjectManager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "core/apLogging.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "document/layers/laLayerEffectRendererBase.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "fileio/fiRegularFile.h"
#include "fileio/fiSelectionFileAccessor.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apResampler.h"
#include "platform/apGuid.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "projectfile/prProjectDescriptor.h"
#include "projectfile/prProjectSetup.h"
#include "projectfile/prTileMapProjectMembers.h"
#include "projectfile/tlZipUtils.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Set through setProjectPictureRenderer. While it is null, createThumbnailFile throws a
// logic_error, which it does not catch itself, so save reports it as the save's error.
TProjectPictureRenderer gProjectPictureRenderer = nullptr;

// The single manager that createProjectManager makes and freeProjectManager destroys;
// getProjectManager returns null outside that span.
std::unique_ptr<TProjectManager> gProjectManager;
// Hook functions for the brush container. While a hook is empty, saving a project that has a
// container fails with an error, and loading a non-empty brush member is reported as an error.
TBrushContainerFileIo gBrushContainerIo;

// Fixed member names inside the archive: load looks for exactly the names that saveMembers writes,
// so changing one makes older files unreadable.
constexpr const char* kDescriptorMember = "~quilvan.qvp";
constexpr const char* kMaskMember = "~quilvan.msk";
constexpr const char* kSpareFrameMember = "~spare-frame.png";
constexpr const char* kBrushContainerMember = "~quilvan.brc";
constexpr const char* kOldAnimationMember = "~quilvan.qvd";
constexpr const char* kSpareFrameAlphaMember = "~spare-frame.alpha.png";
// The descriptor section from which load reads the "currentFrame" of files that follow the older
// rules.
constexpr const char* kSettings = TProjectDescriptor::kSettingsSection;

// Numbered by the layer's position in the descriptor: position 3 gives a name ending in
// "layer-3.qvd". Save and load must count positions the same way.
std::string layerMemberName(int32_t position) {
    return "~quilvan.layer-" + std::to_string(position) + ".qvd";
}

// The alpha partner of layerMemberName for the same position. saveMembers lists it only after that
// layer's animation was written with alpha enabled.
std::string alphaMemberName(int32_t position) {
    return "~quilvan.layer-" + std::to_string(position) + ".alpha.qvd";
}

// Milliseconds of the monotonic steady clock, not wall-clock time, so values only compare with one
// another within one run; save stores it in lastSaveTime.
uint64_t tickCount() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A folder of its own below the process's temporary folder for the members
// of one save or load, removed with its content when the object goes.
class TWorkFolder {
public:
    // mkdtemp replaces the six X characters in place with a unique suffix and creates the folder
    // with owner-only access. On failure the errno is carried in a filesystem_error, and no object
    // comes into being.
    explicit TWorkFolder(const std::string& prefix) {
        std::string pattern = (getTempFolder() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw fs::filesystem_error("cannot create a working folder", fs::path(pattern),
                                       std::error_code(errno, std::generic_category()));
        FPath = pattern;
    }
    // Uses the error_code overload so that a folder that cannot be removed never makes the
    // destructor throw while an exception is already unwinding.
    ~TWorkFolder() {
        std::error_code ignored;
        fs::remove_all(FPath, ignored);
    }
    // Copying is forbidden so that exactly one owner removes the folder.
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    const fs::path& path() const { return FPath; }
    std::string file(const std::string& name) const { return (FPath / name).string(); }

private:
    fs::path FPath;
};

// Puts a CRLF break after a heading unless it already ends in '\n': "abc" becomes "abc\r\n", and
// an empty text becomes "\r\n".
std::string withLineBreak(std::string text) {
    if (text.empty() || text.back() != '\n') text += "\r\n";
    return text;
}

// The localized unzip-failure heading, then the detail on the next line; load uses it for every
// archive or member error.
std::string unzipError(const std::string& detail) {
    return withLineBreak(getText("STRING_CONST.general.error.unzipFailed")) + detail;
}

// The invalid-project text with the path after a blank line; the scan error follows in parentheses
// only when asked for, so load can leave out an empty one.
std::string invalidProjectError(const std::string& path, const std::string& scanError, bool withScanError) {
    std::string text = getText("STRING_CONST.general.error.invalidProject") + "\r\n\r\n" + path;
    if (withScanError) text += "\r\n\r\n(" + scanError + ")";
    return text;
}

// An upper bound of the size of an FLC file of that many frames: the file
// header, the frames with a ring frame, each at worst a full colour chunk and
// rows of which every pixel costs two bytes.
uint64_t flcSizeBound(int32_t width, int32_t height, int32_t frames) {
    // Example: 320 by 200 pixels and 10 frames give a per-frame size of 2048 + 200 * (640 + 16) =
    // 133248 bytes and a total of 4096 + 11 * 133248 = 1469824 bytes. Dimensions below 1 count as
    // 1, so the bound is never zero.
    const uint64_t perFrame = 2048 + uint64_t(std::max(height, 1)) * (2 * uint64_t(std::max(width, 1)) + 16);
    return 4096 + (uint64_t(std::max(frames, 1)) + 1) * perFrame;
}

// The largest 1-bit BMP of the project's size, with generous header room.
uint64_t maskSizeBound(int32_t width, int32_t height) {
    // Rows are padded to whole 32-bit words: a width of 100 gives (131 / 32) * 4 = 16 bytes per
    // row, so a height of 50 gives 4096 + 800 = 4896 bytes.
    return 4096 + uint64_t(std::max(height, 1)) * ((uint64_t(std::max(width, 1)) + 31) / 32 * 4);
}

uint64_t pngSizeBound(int32_t width, int32_t height) {
    // One MiB of headroom plus four bytes for each pixel: 320 by 200 gives 1048576 + 256000 =
    // 1304576 bytes.
    return (uint64_t(1) << 20) + 4 * uint64_t(std::max(width, 1)) * uint64_t(std::max(height, 1));
}

// Save sends 1 at its start and 0 at its end. Load sends 1, then 10, then steps up to 90 across
// the layers, and then 100.
void sendManagerProgress(int32_t value) {
    sendProgress(getProjectManagerProgressSource(), value);
}

// Gives the project a new size and frame count with the planes it has.
bool resizeProject(TProject& project, int32_t width, int32_t height, int32_t frameCount) {
    // Frames are numbered from 1, so the first frame becomes the active one and its data is backed
    // up. A failed setSize leaves the active frame and the backup untouched.
    if (!project.setSize(width, height, frameCount)) return false;
    project.setActiveFrameIndex(1);
    project.backupActiveFrameData();
    return true;
}

// Copies a file to a name that must not exist yet; a file of that name is
// never replaced. False when nothing was copied.
bool copyToNewFile(const fs::path& source, const fs::path& target) {
    // symlink_status also counts a dangling link at the target as existing. copy_options::none
    // makes copy_file refuse an existing target, so the check and the copy cannot together replace
    // a file. The error_code overloads report failure as false instead of throwing.
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) return false;
    return fs::copy_file(source, target, fs::copy_options::none, error) && !error;
}

} // namespace

// ---------------------------------------------------------------------------
// The instance and services

void createProjectManager() {
    // The new manager is built before the old one is destroyed. The old destructor therefore finds
    // the connected services already taken by the new manager and leaves them in place.
    gProjectManager = std::make_unique<TProjectManager>();
}

void freeProjectManager() {
    gProjectManager.reset();
}

// Null before createProjectManager and after freeProjectManager.
TProjectManager* getProjectManager() {
    return gProjectManager.get();
}

// A function-local static: the source is created on the first call and the same number is returned
// from then on.
int32_t getProjectManagerProgressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

void setBrushContainerFileIo(const TBrushContainerFileIo& io) {
    gBrushContainerIo = io;
}

// Without an event queue the message is dropped and nothing is logged.
void showProjectFileError(const std::string& text) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

// ---------------------------------------------------------------------------
// The list

class TProjectManager::TConnectedServices : public IConnectedProjectServices {
public:
    // Forwards the connected-project calls to the manager that owns it; the manager holds it in a
    // unique_ptr, so the reference it keeps never outlives that manager.
    explicit TConnectedServices(TProjectManager& manager) : FManager(manager) {}
    TProject* findByUid(const std::string& uid) const override { return FManager.findByUid(uid); }
    TProject* findByFilename(const std::string& fileName) const override {
        // An empty name returns null without searching, so it never matches a project whose own
        // file name is empty.
        return fileName.empty() ? nullptr : FManager.findByFilename(fileName);
    }
    TProject* loadConnectedProject(TProject& host, const std::string& fileName) override {
        return FManager.loadConnectedProject(host, fileName);
    }

private:
    TProjectManager& FManager;
};

namespace {

// The managers alive, oldest first: the newest serves connected projects, and
// when it goes the one before it takes over again.
std::vector<IConnectedProjectServices*>& liveConnectedServices() {
    // A function-local static, so the list exists before the first manager registers, whatever the
    // order of static initialisation.
    static std::vector<IConnectedProjectServices*> services;
    return services;
}

} // namespace

// Registration is both in the live list and as the current services, which makes the newest
// manager the one that serves connected projects.
TProjectManager::TProjectManager() : FConnectedServices(std::make_unique<TConnectedServices>(*this)) {
    liveConnectedServices().push_back(FConnectedServices.get());
    setConnectedProjectServices(FConnectedServices.get());
}

// Projects are freed first, while this manager still serves connected projects. Then its services
// leave the live list. They are replaced only if they are the current ones: with managers A then
// B, destroying B hands the role back to A, and destroying A first leaves B in place.
TProjectManager::~TProjectManager() {
    clear();
    std::vector<IConnectedProjectServices*>& live = liveConnectedServices();
    live.erase(std::remove(live.begin(), live.end(), FConnectedServices.get()), live.end());
    if (getConnectedProjectServices() == FConnectedServices.get())
        setConnectedProjectServices(live.empty() ? nullptr : live.back());
}

TProject* TProjectManager::getProject(int32_t idx) const {
    // Unlike the find functions, a bad index throws out_of_range instead of returning null.
    if (idx < 0 || idx >= getCount()) throw std::out_of_range("project index out of range");
    return FProjects[size_t(idx)].get();
}

// A linear search by pointer identity; a null pointer or a project owned elsewhere gives -1.
int32_t TProjectManager::indexOf(const TProject* project) const {
    for (size_t i = 0; i < FProjects.size(); ++i)
        if (FProjects[i].get() == project) return int32_t(i);
    return -1;
}

// Returns the first project with that integerId, or null.
TProject* TProjectManager::findById(int32_t id) const {
    for (const auto& project : FProjects)
        if (project->integerId == id) return project.get();
    return nullptr;
}

TProject* TProjectManager::findByUid(const std::string& uid) const {
    // An empty uid never matches, so projects whose uid is empty are never found through it.
    if (uid.empty()) return nullptr;
    for (const auto& project : FProjects)
        if (project->getUid() == uid) return project.get();
    return nullptr;
}

// An exact string comparison with no path normalisation, so two spellings of the same file do not
// match; the first match wins.
TProject* TProjectManager::findByFilename(const std::string& filename) const {
    for (const auto& project : FProjects)
        if (project->getFileName() == filename) return project.get();
    return nullptr;
}

TProject* TProjectManager::createNewProject() {
    // The new project goes to the end of the list. The pointer returned stays valid until
    // deleteProject, extractProject or clear removes it.
    auto project = std::make_unique<TProject>(false);
    // Through the project, so that the colour gradients take the new palette too.
    project->setColorPalette(TProjectLayerStack::kAllLayersId, 1, getDefaultPalette(),
                             TFramePaletteStorageMode::fpsOverrideBackup, false);
    FProjects.push_back(std::move(project));
    return FProjects.back().get();
}

TProject* TProjectManager::createNewProject(int32_t width, int32_t height, int32_t numFrames, bool alpha,
                                            bool ask) {
    // With ask set, nothing is created unless the user confirms the size and frame count.
    if (ask) {
        const std::string question = getText("STRING_CONST.01BC") + std::to_string(width) + "x" +
                                     std::to_string(height) + getText("STRING_CONST.01BD") +
                                     std::to_string(numFrames) + getText("STRING_CONST.01BE");
        // Only a Yes makes the project; no one to ask is no Yes.
        constexpr int32_t kModalResultYes = 6;
        // Stays 0 when there is no queue, which is not kModalResultYes, so the request is refused.
        // The information box that follows is skipped for the same reason.
        int32_t answer = 0;
        if (TAppEventQueue* queue = getAppEventQueue()) {
            TMessagePopupEvent box(question, TMsgDlgType::mtConfirmation,
                                   {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
            queue->process(&box, false);
            answer = box.getMsgDlgResult();
        }
        if (answer != kModalResultYes) {
            if (TAppEventQueue* queue = getAppEventQueue()) {
                TMessagePopupEvent box(getText("STRING_CONST.01D1"), TMsgDlgType::mtInformation,
                                       {TMsgDlgBtn::mbOK});
                queue->process(&box, false);
            }
            return nullptr;
        }
    }
    // The project enters the list before it is sized, so a failed sizing has to remove it again.
    TProject* project = createNewProject();
    bool ok = false;
    try {
        // Running out of memory while sizing counts as failure: the project is deleted and the
        // memory message is shown instead of letting bad_alloc escape.
        ok = TProjectSetup::sizeNewProject(*project, width, height, numFrames, alpha);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        deleteProject(project);
        showProjectFileError(getText("STRING_CONST.000D"));
        return nullptr;
    }
    return project;
}

bool TProjectManager::configure(TProject& project, const TProjectPreset& projectPreset,
                                TProjectSettings& settings) {
    return TProjectSetup::configure(project, projectPreset, settings);
}

bool TProjectManager::initTileMapProject(TProject& project, const TProjectPreset& projectPreset,
                                         bool turnCanvasIntoMaps) {
    return TProjectSetup::initTileMapProject(project, projectPreset, turnCanvasIntoMaps);
}

// Does nothing for a pointer that is not in the list. The loaded-with-errors mark is dropped
// before the project is destroyed, so no freed pointer stays in that set.
void TProjectManager::deleteProject(TProject* project) {
    const int32_t index = indexOf(project);
    if (index < 0) return;
    FLoadedWithErrors.erase(project);
    FProjects.erase(FProjects.begin() + index);
}

// Like deleteProject, but ownership passes to the caller; null when the project is not in the
// list.
std::unique_ptr<TProject> TProjectManager::extractProject(TProject* project) {
    const int32_t index = indexOf(project);
    if (index < 0) return nullptr;
    FLoadedWithErrors.erase(project);
    std::unique_ptr<TProject> owned = std::move(FProjects[size_t(index)]);
    FProjects.erase(FProjects.begin() + index);
    return owned;
}

// The destination counts in the list after the removal. In [A,B,C,D], moving 0 to 2 gives
// [B,C,A,D] and moving 3 to 1 gives [A,D,B,C]. An index out of range makes the call do nothing.
void TProjectManager::moveBefore(int32_t indexToMove, int32_t destination) {
    const int32_t count = getCount();
    if (indexToMove < 0 || indexToMove >= count || destination < 0 || destination >= count) return;
    std::unique_ptr<TProject> project = std::move(FProjects[size_t(indexToMove)]);
    FProjects.erase(FProjects.begin() + indexToMove);
    FProjects.insert(FProjects.begin() + destination, std::move(project));
}

void TProjectManager::clear() {
    FLoadedWithErrors.clear();
    // Freed from the last, so that projects made later go first.
    while (!FProjects.empty())
        FProjects.pop_back();
}

// True from a load that reported errors until a save that takes over the file name, deleteProject,
// extractProject or clear.
bool TProjectManager::wasLoadedWithErrors(const TProject* project) const {
    return FLoadedWithErrors.count(project) != 0;
}

// ---------------------------------------------------------------------------
// Type scan and thumbnail prefix

std::string TProjectManager::scanType(const std::string& Name, std::string& error) {
    // Returns an empty type with an empty error for any name that does not end in ".qvp" (in any
    // letter case), and an empty type with the error set when the file cannot be opened or read.
    error.clear();
    std::string extension = fs::path(Name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension != ".qvp") return {};
    // Opened once, and judged as the opened file: only a regular file is read.
    TFileHandle file = openRegularFile(Name);
    if (!file) {
        error = getText("STRING_CONST.001A") + " [" + Name + "]";
        return {};
    }
    // One byte more than is ever read, left as zero, so the text built below always has a
    // terminator.
    std::vector<uint8_t> buffer(4097, 0);
    struct stat info {};
    const bool sizeKnown = ::fstat(::fileno(file.get()), &info) == 0;
    // Reads the whole file up to 4096 bytes. When fstat fails the size is unknown and a shorter
    // read is accepted.
    const size_t wanted = sizeKnown ? size_t(std::min<uint64_t>(uint64_t(info.st_size), 4096)) : 4096;
    const size_t got = std::fread(buffer.data(), 1, wanted, file.get());
    const bool readFailed = std::ferror(file.get()) != 0;
    file.reset();
    // A file that reports more bytes than could be read is a read error, not an unknown type.
    if (readFailed || (sizeKnown && got < wanted)) {
        error = getText("STRING_CONST.0037") + " [" + Name + "]";
        return {};
    }
    // The string ends at the first zero byte, so in binary content only the bytes before it are
    // searched.
    const std::string text(reinterpret_cast<const char*>(buffer.data()));
    // The project's section marker anywhere in the first 4096 bytes marks the plain text form.
    if (text.find("ident_qv_project]") != std::string::npos) return kTypePlain;
    // Reading three bytes is always in range because the buffer holds at least 4097 bytes and a
    // shorter file leaves zeros.
    if (buffer[0] == '[' && buffer[1] == 's' && buffer[2] == 'e') return kTypePlain;
    // "PK" opens a ZIP local header, and "BM" opens the thumbnail bitmap that save may put in
    // front of the archive.
    if (buffer[0] == 'P' && buffer[1] == 'K') return kTypeZip;
    if (buffer[0] == 'B' && buffer[1] == 'M') return kTypeThumbnailZip;
    return {};
}

// Bytes 2 to 5 of a BMP hold its total size, little-endian, and the archive starts right after it.
// Bytes 36 00 01 00 give 54 + 65536 = 65590, the size of a 128 by 128 thumbnail as
// createThumbnailFile writes it.
std::string TProjectManager::getThumbnailPrefixSize(const std::string& fileName, uint64_t& archiveOffset) {
    archiveOffset = 0;
    std::error_code error;
    const uint64_t fileSize = fs::file_size(fileName, error);
    if (error) return fileName + ": " + error.message();
    // The file is opened by name a second time after its size was taken, and any failure comes
    // back as text instead of being thrown.
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) return fileName + ": " + std::strerror(errno);
    uint8_t header[6] = {};
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (got != sizeof header || header[0] != 'B' || header[1] != 'M')
        return fileName + ": " + getText("STRING_CONST.general.error.unexpectedEOF");
    const uint64_t pictureSize = uint64_t(header[2]) | uint64_t(header[3]) << 8 | uint64_t(header[4]) << 16 |
                                 uint64_t(header[5]) << 24;
    // The size must cover at least the 14-byte BMP file header and leave at least one byte of the
    // file for the archive.
    if (pictureSize < 14 || pictureSize >= fileSize)
        return fileName + ": " + getText("STRING_CONST.general.error.unexpectedEOF");
    archiveOffset = pictureSize;
    return {};
}

void TProjectManager::getThumbnailSize(int32_t width, int32_t height, int32_t& thumbWidth,
                                       int32_t& thumbHeight) {
    // The longer side becomes 256 and the other keeps the ratio: 640 by 480 gives 256 by 192, and
    // 100 by 50 is enlarged to 256 by 128. The extra 1 in max keeps a zero size from dividing by
    // zero, and each result is at least 1.
    const double scale = 256.0 / double(std::max({width, height, 1}));
    thumbWidth = std::max(1, int32_t(std::trunc(scale * width)));
    thumbHeight = std::max(1, int32_t(std::trunc(scale * height)));
}

void setProjectPictureRenderer(TProjectPictureRenderer renderer) {
    gProjectPictureRenderer = renderer;
}

// Returns the path of a BMP in the folder, or an empty string when the project has no size, a
// bitmap cannot be sized, memory runs out or the write fails; save then stores the file without a
// thumbnail.
std::string TProjectManager::createThumbnailFile(TProject& project, const fs::path& folder) {
    const int32_t width = project.getWidth();
    const int32_t height = project.getHeight();
    if (width < 1 || height < 1) return {};
    int32_t thumbWidth = 0;
    int32_t thumbHeight = 0;
    getThumbnailSize(width, height, thumbWidth, thumbHeight);
    try {
        TBaseBitmap full;
        if (!full.resize(width, height)) return {};
        // The full-size picture starts white, so the renderer draws over white.
        full.fill(TPixelARGB(0xFFFFFFFFu));
        if (gProjectPictureRenderer == nullptr)
            throw std::logic_error("no project picture renderer is installed");
        gProjectPictureRenderer(project, full);
        TBaseBitmap thumb;
        if (!thumb.resize(thumbWidth, thumbHeight)) return {};
        // Nearest-neighbour when the thumbnail is at least as wide as the picture, that is when it
        // is enlarged or kept the same; linear filtering when it is reduced.
        const TResampleKernel kernel =
            thumbWidth >= width ? TResampleKernel::rkNearest : TResampleKernel::rkLinear;
        TResampler::draw(thumb.getBitmap32Adapter(), TRectangle::fromValues(0, 0, thumbWidth, thumbHeight),
                         full.getBitmap32Adapter(), TRectangle::fromValues(0, 0, width, height), kernel);

        // A 32-bit BMP, rows bottom-up.
        const uint32_t imageSize = uint32_t(thumbWidth) * uint32_t(thumbHeight) * 4;
        // For 256 by 192 the pixel data is 196608 bytes and the file 196662: the 14-byte file
        // header and the 40-byte info header come first.
        const uint32_t fileSize = 54 + imageSize;
        std::vector<uint8_t> bytes(fileSize, 0);
        // Both helpers write little-endian, as the BMP headers require.
        auto put16 = [&](size_t at, uint32_t v) {
            bytes[at] = uint8_t(v);
            bytes[at + 1] = uint8_t(v >> 8);
        };
        auto put32 = [&](size_t at, uint32_t v) {
            put16(at, v & 0xFFFF);
            put16(at + 2, v >> 16);
        };
        bytes[0] = 'B';
        bytes[1] = 'M';
        // File size at 2 and pixel data offset at 10, then the info header: its size, width and
        // height, one plane, 32 bits per pixel, the image size and the horizontal and vertical
        // resolution. A positive height means rows are stored from the bottom up.
        put32(2, fileSize);
        put32(10, 54);
        put32(14, 40);
        put32(18, uint32_t(thumbWidth));
        put32(22, uint32_t(thumbHeight));
        put16(26, 1);
        put16(28, 32);
        put32(34, imageSize);
        put32(38, 2835);
        put32(42, 2835);
        std::vector<TPixelARGB> row(static_cast<size_t>(thumbWidth));
        for (int32_t y = 0; y < thumbHeight; ++y) {
            // Output row y takes thumbnail row thumbHeight - 1 - y: with 192 rows the first stored
            // row is row 191.
            thumb.getPixels(0, thumbHeight - 1 - y, thumbWidth, row.data());
            uint8_t* out = bytes.data() + 54 + size_t(y) * size_t(thumbWidth) * 4;
            for (int32_t x = 0; x < thumbWidth; ++x) {
                // Each 32-bit pixel value is written least significant byte first.
                const uint32_t p = row[size_t(x)].value;
                out[4 * x] = uint8_t(p);
                out[4 * x + 1] = uint8_t(p >> 8);
                out[4 * x + 2] = uint8_t(p >> 16);
                out[4 * x + 3] = uint8_t(p >> 24);
            }
        }
        // A GUID in the name keeps the name unique within the folder.
        const fs::path name = folder / ("thumbnail-" + createGuidText() + ".bmp");
        std::string error;
        if (!writeFileSafely(name, bytes, error)) return {};
        return name.string();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace qv

// ---------------------------------------------------------------------------
// Saving

namespace qv {

// Appends each member's path to members before writing it, in the order the archive is zipped: the
// descriptor first, and anything after it only while result is still empty. The first error stops
// all later members and is returned.
std::string TProjectManager::saveMembers(TProject& project, const std::string& fileName,
                                         const fs::path& folder, std::vector<std::string>& members) {
    const std::string descriptorName = (folder / kDescriptorMember).string();
    members.push_back(descriptorName);
    std::string result = TProjectDescriptor::saveToFile(project, descriptorName, fileName);

    // The library sheet, the tile codes and the maps come right behind the descriptor.
    if (result.empty() && project.isTileMappingEnabled())
        result = TTileMapProjectMembers::save(project, folder, members);

    TProjectLayerStack& stack = project.getLayerStack();
    if (result.empty()) {
        TAnimationFileAccessorFlc accessor;
        // Members are numbered by the layer's position in the descriptor.
        const std::vector<TProjectLayer*> layers = TProjectDescriptor::getDescriptorLayers(stack);
        // i is the descriptor position, and layers without frames are skipped without renumbering:
        // with layers A, B (no frames) and C, the members are layer-0 and layer-2, as load
        // expects.
        for (int32_t i = 0; i < int32_t(layers.size()) && result.empty(); ++i) {
            TProjectLayer* layer = layers[size_t(i)];
            if (!layer->hasFrames()) continue;
            const std::string member = (folder / layerMemberName(i)).string();
            // Detaching and resetting between layers keeps anything from the previous layer's
            // write out of the next one.
            accessor.setProject(nullptr);
            accessor.reset();
            accessor.setProject(&project);
            accessor.setFilename(member);
            members.push_back(member);
            result = accessor.writeAnimation(*layer->getFramePlanes());
            if (result.empty() && project.isAlphaEnabled())
                members.push_back((folder / alphaMemberName(i)).string());
        }
    }

    // A mask member exists only when the selection is enabled and has a map, so load treats its
    // absence as no selection.
    if (result.empty() && project.isPixelSelectionEnabled() && project.getPixelSelection().getMap()) {
        const std::string member = (folder / kMaskMember).string();
        members.push_back(member);
        TSelectionFileAccessor accessor;
        accessor.setSelection(project.getPixelSelection().getMap());
        if (!accessor.saveToFile(member)) result = accessor.getLastError();
    }

    if (result.empty() && project.isSpareFrameEnabled()) {
        const std::string member = (folder / kSpareFrameMember).string();
        members.push_back(member);
        TImageFileAccessorPng accessor;
        accessor.setFilename(member);
        result = accessor.writeImage(project.getSpareFrame(TFrameContainerType::fctIndexedColor),
                                     project.getSpareFrame(TFrameContainerType::fctAlpha), {});
        // The PNG writer keeps the alpha frame in its side file, packed
        // right behind the colour picture.
        if (result.empty() && project.isAlphaEnabled())
            members.push_back(accessor.getPlaneFilename(TFrameContainerType::fctAlpha, {}));
    }

    // The brush member is always written, with zero bytes when there is no container. Load reads
    // it only when its size is above zero.
    if (result.empty()) {
        const std::string member = (folder / kBrushContainerMember).string();
        members.push_back(member);
        if (gBrushContainerIo.saveToFile && project.getBrushContainer()) {
            result = gBrushContainerIo.saveToFile(*project.getBrushContainer(), member);
        } else if (project.getBrushContainer()) {
            // The store installs its writer with the project factory; a
            // container without one is never dropped silently.
            result = "The brushes of this project cannot be saved: no brush container writer is installed.";
        } else {
            std::string error;
            // An empty span writes a zero-byte file.
            if (!writeFileSafely(member, std::span<const uint8_t>(), error)) result = error;
        }
    }

    return result;
}

std::string TProjectManager::save(TProject& project, const std::string& fileName,
                                  bool updateProjectFileName) {
    std::string result;
    // Backups are rotated before anything else, even when the save then fails.
    project.rotateBackups();
    // A pattern project is stored as its cell; the repeated picture comes
    // back when the mode is switched on again after the save.
    const bool patternDrawing = project.isPatternDrawingEnabled();
    // When pattern drawing cannot be switched off, the save stops before anything is written.
    if (patternDrawing && !project.enablePatternDrawing(false))
        return getText("STRING_CONST.000D") + "\r\n" + fileName;
    struct TRestorePatternDrawing {
        TProject& project;
        bool enabled;
        // The destructor switches pattern drawing back on however save leaves, by a return or by
        // an exception.
        ~TRestorePatternDrawing() {
            if (enabled) project.enablePatternDrawing(true);
        }
    } restorePattern{project, patternDrawing};
    sendManagerProgress(1);

    // A file of an older version keeps a copy of itself before it is first
    // replaced; an existing copy is never replaced.
    // (An empty file is the name an emergency backup reserved, no project.)
    std::error_code statusError;
    // The copy is made only of a regular, non-empty file; the empty file that emergencyBackup
    // reserves is therefore never copied. Whether the copy succeeds does not affect the save.
    if (project.getFileVersion() < kFileVersion && fs::is_regular_file(fileName, statusError) &&
        fs::file_size(fileName, statusError) > 0 && !statusError)
        copyToNewFile(fileName, removeExtension(fileName) + ".backup.qvp");
    // The version belongs to the project's own file: a copy written
    // elsewhere leaves it, so that the own file still gets its copy.
    const bool ownFile = updateProjectFileName || fileName == project.getFileName();

    try {
        // The working folder, with its members, archive and thumbnail, is removed when this scope
        // ends, whether the save succeeded or not.
        TWorkFolder folder("save");
        std::vector<std::string> members;
        result = saveMembers(project, fileName, folder.path(), members);
        std::string archive;
        if (result.empty()) {
            archive = folder.file("archive.zip");
            result = TZipTools::zipFiles(archive, members, true);
        }
        std::string thumbnail;
        // A thumbnail that fails comes back as an empty path, and the file is then saved without
        // one.
        if (result.empty() && project.getProjectSettings().getStoreThumbnail())
            thumbnail = createThumbnailFile(project, folder.path());
        if (result.empty()) {
            // The previous file gives way only to the complete new one.
            std::vector<fs::path> parts;
            // With a thumbnail the file starts with the BMP followed by the archive; this is the
            // layout that scanType detects by "BM" and getThumbnailPrefixSize measures.
            if (!thumbnail.empty()) parts.push_back(thumbnail);
            parts.push_back(archive);
            try {
                result = replaceFileFromParts(fileName, parts);
            } catch (const fs::filesystem_error& e) {
                result = getText("STRING_CONST.0286") + "\r\n" + fileName + "\r\n" + e.what();
            }
        }
        if (result.empty()) {
            std::error_code ignored;
            // The side files that a plain-text project kept beside itself are removed after a
            // successful save; load reads the older animation from the ".qvd" name.
            fs::remove(replaceExtension(fileName, "qvd"), ignored);
            fs::remove(replaceExtension(fileName, "qvb"), ignored);
            // Emergency backups pass false, so the project keeps its own name, its unsaved state
            // and any loaded-with-errors mark.
            if (updateProjectFileName) {
                const bool renamed = project.getFileName() != fileName;
                project.setFileName(fileName);
                // The other open members of a tile-map group list the new name.
                if (renamed && project.isTileMappingEnabled() && project.getTileMapEngine())
                    project.getTileMapEngine()->updateProjectFilename();
                project.setUnsavedChanges(false);
                FLoadedWithErrors.erase(&project);
            }
            // kFileVersion is recorded only for the project's own file. An older file saved
            // elsewhere therefore still gets its backup copy when it is first saved over itself.
            if (ownFile) project.setFileVersion(kFileVersion);
            project.lastSaveTime = tickCount();
        }
    } catch (const std::exception& e) {
        result = std::string("Error saving project.") + "\r\n" + e.what();
    }
    sendManagerProgress(0);
    return result;
}

// ---------------------------------------------------------------------------
// Emergency backups

std::vector<std::string> TProjectManager::emergencyBackup(bool announce) {
    // Returns the paths that were written. The folder comes from FEmergencyBackupFolder, or the
    // application data folder when that is empty; when it cannot be found, nothing is attempted
    // and nothing is announced.
    std::vector<std::string> written;
    bool attempted = false;
    fs::path folder = FEmergencyBackupFolder;
    try {
        if (folder.empty()) folder = getApplicationDataFolder();
    } catch (const std::exception&) {
        return written;
    }
    for (int32_t i = 0; i < getCount(); ++i) {
        TProject& project = *getProject(i);
        if (!project.getUnsavedChanges()) continue;
        attempted = true;
        // A rescue file of an earlier failure is never replaced: the name is
        // reserved by creating it, with a further number while one is taken.
        std::string name;
        // For project 0 the names tried are emergency_backup_0.qvp, then emergency_backup_0-2.qvp,
        // and so on up to the suffix 9999. The number in the name is the project's position in the
        // list.
        for (int32_t k = 1; k < 10000 && name.empty(); ++k) {
            const std::string candidate = (folder / ("emergency_backup_" + std::to_string(i) +
                                                     (k > 1 ? "-" + std::to_string(k) : "") + ".qvp"))
                                              .string();
            // O_CREAT with O_EXCL creates the file only if the name is free, as one step.
            // O_NOFOLLOW refuses a link as the last component. Any failure other than EEXIST stops
            // the search for this project.
            const int fd =
                ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                name = candidate;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (name.empty()) continue;
        try {
            // The save goes over the reserved empty file and passes false, so the project keeps
            // its name and its unsaved state.
            if (save(project, name, false).empty()) {
                written.push_back(name);
                continue;
            }
        } catch (...) {
        }
        // When the save fails or throws, the reserved file is removed so that no empty or partial
        // file is left under that name.
        std::error_code ignored;
        fs::remove(name, ignored);
    }
    // The message is given once whenever any project had unsaved changes, even when every save
    // failed. It is shown with announce set and only logged otherwise.
    if (attempted) {
        const std::string text =
            getTextWithArguments("STRING_CONST.general.error.emergencyBackupCreated", {folder.string()});
        if (announce)
            showProjectFileError(text);
        else
            log(text, true);
    }
    return written;
}

} // namespace qv

// ---------------------------------------------------------------------------
// Loading

namespace qv {

namespace {

// Where the members of the file being read come from: the archive (also
// behind a thumbnail picture) or, for the older plain-text form, the files
// beside the descriptor.
struct TMemberSource {
    // Opened only for the archive forms. For the plain form it stays unopened and fromArchive
    // stays false.
    TZipArchiveReader archive;
    bool fromArchive = false;
    fs::path folder;

    // The member as a file of the working folder (extracted once), or empty
    // with the error set when it is missing or cannot be extracted.
    std::string provide(const std::string& name, uint64_t maxSize, std::string& error) {
        error.clear();
        const fs::path path = folder / name;
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(path, ignored))) return path.string();
        if (!archive.findMember(name)) return {};
        error = archive.extractMember(name, folder, maxSize);
        return error.empty() ? path.string() : std::string();
    }
    // Looks only at the archive's member list, not at what was already extracted.
    bool has(const std::string& name) const { return archive.findMember(name) != nullptr; }
};

// How large the animation member of an older archive may be: what an FLC
// of the size and frame count that its own header states can take, those
// checked against what a project can hold. An error text when they are out
// of range or the header cannot be read; nothing is unpacked before.
std::string olderAnimationBound(const TZipArchiveReader& archive, bool alpha, uint64_t& bound) {
    bound = 0;
    std::vector<uint8_t> head;
    const std::string error = archive.readMemberHead(kOldAnimationMember, head, 16);
    if (!error.empty()) return error;
    const std::string member = std::string("the member \"") + kOldAnimationMember + "\"";
    if (head.size() < 16) return member + " ends inside its header";
    const int32_t frames = head[6] | head[7] << 8;
    const int32_t width = head[8] | head[9] << 8;
    const int32_t height = head[10] | head[11] << 8;
    if (width < 1 || height < 1 || width > TFrame::kMaxWidth || height > TFrame::kMaxWidth || frames < 1 ||
        frames > TProject::kMaxFrameCount + 1)
        return member + " states a size of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels and " + std::to_string(frames) + " frames, beyond what a project can hold";
    if (!TProjectSetup::isEnoughMemoryAvailable(width, height, frames, alpha))
        return member + ": " + getText("STRING_CONST.000D");
    bound = std::min(flcSizeBound(width, height, frames), TZipTools::kMaxTotalSize);
    return {};
}

} // namespace

// Returns the new project, which stays in the list even when parts failed to read, or null with
// the error already shown to the user.
TProject* TProjectManager::load(const std::string& projectFileName, bool processTileMapDependencies) {
    // Files opened for layer effects add to what the outermost load leaves pending.
    if (FLoadDepth == 0) FPendingDependencies.clear();
    struct TDepth {
        int32_t& depth;
        explicit TDepth(int32_t& value) : depth(value) { ++depth; }
        ~TDepth() { --depth; }
    } depth(FLoadDepth);
    std::string error;
    std::string scanError;
    const std::string type = scanType(projectFileName, scanError);

    std::unique_ptr<TWorkFolder> folder;
    TMemberSource members;
    std::string descriptorPath;
    try {
        // Without a working folder nothing can be extracted: the error is shown and no project is
        // created.
        folder = std::make_unique<TWorkFolder>("load");
        members.folder = folder->path();
    } catch (const std::exception& e) {
        showProjectFileError(e.what());
        return nullptr;
    }

    if (type == kTypeZip || type == kTypeThumbnailZip) {
        uint64_t offset = 0;
        // A thumbnail file opens the archive at the offset that the BMP's stated size gives.
        if (type == kTypeThumbnailZip) error = getThumbnailPrefixSize(projectFileName, offset);
        if (!error.empty()) error = unzipError(error);
        if (error.empty()) {
            const std::string detail = members.archive.open(projectFileName, offset);
            if (!detail.empty()) error = unzipError(detail);
        }
        // A member stored under a path would lead out of the working folder:
        // such an archive is no project file of ours.
        for (const TZipMemberInfo& member : members.archive.getMembers()) {
            if (!error.empty()) break;
            // Every member name is checked before extraction, and the loop stops at the first
            // error, including an error from opening the archive.
            if (!TZipTools::isBareName(member.name))
                error = unzipError(projectFileName + ": the member name \"" + member.name +
                                   "\" is not a plain file name");
        }
        members.fromArchive = true;
        // The size the archive states is checked before a byte is unpacked.
        if (error.empty())
            if (const TZipMemberInfo* descriptor = members.archive.findMember(kDescriptorMember);
                descriptor && descriptor->size > TProjectDescriptor::kMaxFileSize)
                error = invalidProjectError(
                    projectFileName, TProjectDescriptor::tooLargeError(kDescriptorMember, descriptor->size),
                    true);
        if (error.empty()) {
            std::string detail;
            descriptorPath = members.provide(kDescriptorMember, TProjectDescriptor::kMaxFileSize, detail);
            if (descriptorPath.empty())
                error = unzipError(detail.empty() ? projectFileName + ": the archive holds no member \"" +
                                                        kDescriptorMember + "\""
                                                  : detail);
        }
        if (error.empty()) {
            std::string descriptorScanError;
            // The member's name ends in ".qvp", so scanType's extension test passes and the
            // content alone decides; only the plain text form is accepted inside an archive.
            if (scanType(descriptorPath, descriptorScanError) != kTypePlain)
                error = invalidProjectError(descriptorPath, descriptorScanError, true);
        }
    } else if (type == kTypePlain) {
        descriptorPath = projectFileName;
    } else {
        // An unknown type shows the scan's own error when there is one, and otherwise the generic
        // invalid-project text.
        error = scanError.empty() ? invalidProjectError(projectFileName, {}, false) : scanError;
    }

    std::unique_ptr<TMemIniFile> ini;
    if (error.empty()) {
        std::string openError;
        ini = TProjectDescriptor::openFile(descriptorPath, openError);
        // Each check runs only when the previous one passed: opening the descriptor, then its
        // version, then its layer count.
        error = ini ? TProjectDescriptor::checkVersion(*ini, projectFileName)
                    : invalidProjectError(projectFileName, openError, true);
        // A layer count no project can have is no project of ours: nothing
        // of it is read.
        if (error.empty()) error = TProjectDescriptor::checkLayerCount(*ini, projectFileName);
    }
    // Any error up to here is shown before a project exists, so nothing is added to the list.
    if (!error.empty()) {
        showProjectFileError(error);
        return nullptr;
    }

    const bool alpha = TProjectDescriptor::readEnableAlpha(*ini);
    // The project starts at 16 by 16 pixels with one frame and the descriptor's alpha setting.
    // Older files get their size from their animation through resizeProject.
    TProject* project = createNewProject(16, 16, 1, alpha, false);
    if (!project) return nullptr;
    sendManagerProgress(1);
    std::vector<std::string> errors;
    // Empty texts are ignored, so every step's result can be passed in directly.
    auto report = [&](const std::string& text) {
        if (!text.empty()) errors.push_back(text);
    };

    TDescriptorContent content;
    // Set once the descriptor and the layers' pixels are read without an
    // error, and once the tile part of a tile-map project is complete.
    bool pixelsRead = false;
    bool tilePartRead = false;
    // Whatever fails on the way (memory above all) leaves the project as
    // far as it was read, reported and marked as changed.
    try {
        // A descriptor error is reported but does not stop the load. The layer loop below runs
        // only while no error was reported, so such an error skips every layer's pixels.
        report(TProjectDescriptor::read(*project, *ini, projectFileName, content));
        project->setFileVersion(float(content.version));
        project->setFileName(projectFileName);
        sendManagerProgress(10);

        TProjectLayerStack& stack = project->getLayerStack();
        if (!content.hasOlderRules()) {
            TAnimationFileAccessorFlc accessor;
            std::vector<std::string> missingAlpha;
            const int32_t layerCount = int32_t(content.layers.size());
            const int32_t frameCount = project->getFrameCount();
            // frameCount + 1 leaves room for the spare frame that older files put in front of the
            // main layer's animation.
            const uint64_t bound = flcSizeBound(project->getWidth(), project->getHeight(), frameCount + 1);
            for (int32_t j = 0; j < layerCount && errors.empty(); ++j) {
                TProjectLayer* layer = content.layers[size_t(j)];
                if (!layer->hasFrames()) continue;
                std::string memberError;
                const std::string colourFile = members.provide(layerMemberName(j), bound, memberError);
                // The alpha member is extracted only after the colour member was found, and only
                // when alpha is on and the archive holds it; its failure goes into the same
                // memberError.
                if (!colourFile.empty() && alpha && members.has(alphaMemberName(j)))
                    members.provide(alphaMemberName(j), bound, memberError);
                if (colourFile.empty() || !memberError.empty()) {
                    // A missing colour member names the member. A failed extraction shows the
                    // unzip error. Either one ends the loop.
                    report(memberError.empty()
                               ? getText("STRING_CONST.001A") + " [" + layerMemberName(j) + "]"
                               : unzipError(memberError));
                    break;
                }
                // Without its alpha member a layer still reads, fully opaque,
                // but the project is not what was saved.
                std::error_code ignored;
                // Checked in the working folder after extraction, so a member that was not
                // extracted counts as missing.
                if (alpha && !fs::exists(members.folder / alphaMemberName(j), ignored))
                    missingAlpha.push_back(alphaMemberName(j));
                accessor.setProject(nullptr);
                accessor.reset();
                accessor.setProject(project);
                accessor.setFilename(colourFile);
                std::string readError = accessor.getFileInfo();
                if (readError.empty()) {
                    // With 3 frames the temporary holds 4. Frame 1 becomes the spare frame, frames
                    // 2 to 4 become layer frames 1 to 3, and each delay moves down one slot, so
                    // delays[1] takes delays[2] and so on up to delays[3].
                    if (content.olderSpareFrame && j == content.mainLayer) {
                        // Older files carry the spare frame as the first frame of
                        // this layer's animation.
                        TFramePlanes temporary(false);
                        if (!temporary.setDimensions(stack.getEnabledPlanes(), project->getWidth(),
                                                     project->getHeight(), frameCount + 1)) {
                            readError = getText("STRING_CONST.000D");
                        } else {
                            readError = accessor.loadAnimation(temporary);
                            if (readError.empty()) {
                                if (project->createSpareFrame())
                                    temporary.copyFrame(1, *project->getSpareFramePlanes(), 1);
                                for (int32_t f = 1; f <= frameCount; ++f)
                                    temporary.copyFrame(f + 1, *layer->getFramePlanes(), f);
                                for (int32_t f = 1; f <= frameCount; ++f)
                                    project->delays[size_t(f)] = project->delays[size_t(f + 1)];
                            }
                        }
                    } else {
                        readError = accessor.loadAnimation(*layer->getFramePlanes());
                    }
                }
                // Runs after every layer, also after a read error.
                layer->setIndexedColorTablesEqual(layer->scanIfIndexedColorTablesEqual());
                // Progress climbs from 10 towards 90: with 4 layers it sends 10, 30, 50 and 70.
                sendManagerProgress(10 + j * 80 / std::max(layerCount, 1));
                report(readError);
            }
            // Taken before the missing-alpha warnings are added, so those warnings do not hold
            // back the tile part but still mark the project as read with errors.
            pixelsRead = errors.empty();
            for (const std::string& member : missingAlpha)
                report("The project file holds no alpha member \"" + member +
                       "\": the layer's pixels are shown fully opaque.");
        } else {
            // Older descriptors keep one animation: the member of the archive,
            // or the file beside a plain-text project.
            std::string animation;
            std::string memberError;
            if (!members.fromArchive) {
                // The plain text form keeps its animation beside the project file, under the same
                // name with the ".qvd" extension.
                animation = replaceExtension(projectFileName, "qvd");
            } else {
                uint64_t bound = 0;
                // The bound comes from the member's own header before anything is unpacked; a bad
                // header becomes the read error.
                memberError = olderAnimationBound(members.archive, alpha, bound);
                if (memberError.empty()) animation = members.provide(kOldAnimationMember, bound, memberError);
            }
            TAnimationFileAccessorFlc accessor;
            accessor.setProject(project);
            accessor.setFilename(animation);
            std::string readError = memberError.empty() ? accessor.getFileInfo() : unzipError(memberError);
            if (readError.empty()) {
                // The frame count is clamped to 1 to kMaxFrameCount. With an older spare frame one
                // frame goes to it, so 11 frames in the file give 10 project frames, but a single
                // frame is never given up.
                int32_t frames = std::clamp(accessor.getNumberOfFrames(), 1, TProject::kMaxFrameCount);
                const bool spare = content.olderSpareFrame && frames > 1;
                if (spare) --frames;
                // The project takes the animation's size here, replacing the 16 by 16 it was
                // created with; a failed resize becomes the read error.
                if (!resizeProject(*project, accessor.getWidth(), accessor.getHeight(), frames)) {
                    readError = getText("STRING_CONST.0186");
                } else if (TProjectLayer* layer = stack.getFirstAnimationLayer()) {
                    if (spare) {
                        TFramePlanes temporary(false);
                        if (!temporary.setDimensions(stack.getEnabledPlanes(), project->getWidth(),
                                                     project->getHeight(), frames + 1)) {
                            readError = getText("STRING_CONST.000D");
                        } else {
                            readError = accessor.loadAnimation(temporary);
                            if (project->createSpareFrame())
                                temporary.copyFrame(1, *project->getSpareFramePlanes(), 1);
                            for (int32_t f = 1; f <= frames; ++f)
                                temporary.copyFrame(f + 1, *layer->getFramePlanes(), f);
                            for (int32_t f = 1; f <= frames; ++f)
                                project->delays[size_t(f)] = project->delays[size_t(f + 1)];
                        }
                    } else {
                        readError = accessor.loadAnimation(*layer->getFramePlanes());
                    }
                }
                // Palettes are compared only after the animation loaded without error.
                if (readError.empty())
                    stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());
            }
            report(readError);
            pixelsRead = errors.empty();
            sendManagerProgress(90);
        }

        if (content.hasOlderRules()) {
            // The frame count of older files comes from their animation.
            const int32_t currentFrame = ini->readInteger(kSettings, "currentFrame", 1);
            if (currentFrame >= 1 && currentFrame <= project->getFrameCount())
                project->setActiveFrameIndex(currentFrame);
        }

        // Selection, spare frame, brushes.
        if (content.hasMask) {
            std::string memberError;
            // The mask is read only from an archive, so the plain text form keeps no selection. A
            // missing member gives an empty path and no error.
            const std::string maskFile =
                members.fromArchive && members.has(kMaskMember)
                    ? members.provide(kMaskMember, maskSizeBound(project->getWidth(), project->getHeight()),
                                      memberError)
                    : std::string();
            report(memberError.empty() ? std::string() : unzipError(memberError));
            if (!maskFile.empty()) {
                TSelectionFileAccessor accessor;
                if (!accessor.loadFromFile(maskFile)) {
                    report(accessor.getLastError());
                } else if (project->enablePixelSelection(true)) {
                    const TBooleanMap* mask = accessor.getSelection();
                    TBooleanMap* map = project->getPixelSelection().getMap();
                    // A mask of another size than the project's map is not used, and the selection
                    // is switched off again. The selection is backed up in both cases.
                    if (mask && map && mask->getWidth() == map->getWidth() &&
                        mask->getHeight() == map->getHeight())
                        map->assign(*mask);
                    else
                        project->enablePixelSelection(false);
                    project->getPixelSelection().backup();
                }
            }
        }
        // The spare frame is read only while no error was reported so far, and only if one can be
        // created; a PNG whose size differs from the project's is rejected.
        if (errors.empty() && content.hasSpareFrame && members.has(kSpareFrameMember) &&
            project->createSpareFrame()) {
            const uint64_t bound = pngSizeBound(project->getWidth(), project->getHeight());
            std::string memberError;
            const std::string spareFile = members.provide(kSpareFrameMember, bound, memberError);
            if (alpha && memberError.empty() && members.has(kSpareFrameAlphaMember))
                members.provide(kSpareFrameAlphaMember, bound, memberError);
            if (!memberError.empty()) {
                report(unzipError(memberError));
            } else {
                TImageFileAccessorPng accessor;
                accessor.setFilename(spareFile);
                std::string readError = accessor.getFileInfo();
                if (readError.empty() && (accessor.getWidth() != project->getWidth() ||
                                          accessor.getHeight() != project->getHeight()))
                    readError =
                        getText("STRING_CONST.general.error.invalidProject") + " [" + kSpareFrameMember + "]";
                if (readError.empty()) readError = accessor.loadImage(*project->getSpareFramePlanes());
                report(readError);
            }
        }
        // A zero-byte member, which save writes when there is no container, means there are no
        // brushes to read. The pointer from findMember is not null here because has() was checked
        // first.
        if (members.has(kBrushContainerMember) &&
            members.archive.findMember(kBrushContainerMember)->size > 0) {
            if (gBrushContainerIo.loadFromFile && project->getBrushContainer()) {
                std::string memberError;
                const std::string file =
                    members.provide(kBrushContainerMember, TZipTools::kMaxMemberSize, memberError);
                report(memberError.empty()
                           ? gBrushContainerIo.loadFromFile(*project->getBrushContainer(), file)
                           : unzipError(memberError));
            } else {
                // Without the store's reader (a program part that makes no
                // containers) the brushes are not read, and the project is
                // loaded with that error, so that saving it over its file
                // asks first.
                report("The brushes of this project file cannot be read: no brush container reader is "
                       "installed.");
            }
        }

        // The tile part follows pixels read whole; a member reported above
        // (selection, spare frame, brushes) does not keep it from being read.
        if (project->projectType == TProjectType::ptTileMap && pixelsRead) {
            // The provider gives only archive members. A member that is absent, or a file that is
            // not an archive, gives an empty path with no error, which leaves the decision to the
            // tile part's loader.
            const std::string tileError = TTileMapProjectMembers::load(
                *project, *ini, content,
                [&members](const std::string& name, uint64_t maxSize, std::string& memberError) {
                    memberError.clear();
                    if (!members.fromArchive || !members.has(name)) return std::string();
                    const std::string file = members.provide(name, maxSize, memberError);
                    if (!memberError.empty()) memberError = unzipError(memberError);
                    return file;
                });
            report(tileError);
            tilePartRead = tileError.empty();
        }

    } catch (const std::exception& e) {
        // A thrown exception keeps what was read so far; the project continues as read with
        // errors.
        report(std::string("Error loading project.\r\n") + e.what());
    }

    // The descriptor is released before the project is checked and finished.
    ini.reset();
    sendManagerProgress(100);
    // A tile-map project without its whole tile part is no project to keep:
    // maps that do not match the pixels would be drawn over them.
    if (project->projectType == TProjectType::ptTileMap && !tilePartRead) {
        // All reported errors are joined with blank lines. When there are none, the generic
        // invalid-project text with the file name is shown instead.
        std::string text;
        for (const std::string& e : errors)
            text += (text.empty() ? "" : "\r\n\r\n") + e;
        deleteProject(project);
        showProjectFileError(text.empty() ? getText("STRING_CONST.general.error.invalidProject") +
                                                "\r\n\r\n" + projectFileName
                                          : text);
        return nullptr;
    }
    // What alpha hides shows the layer's transparent colour, as a stroke would leave it.
    project->applyTransparentColorForZeroAlpha(false);
    project->getLayerStack().updateLoadedLayerProjects();
    project->backupActiveFrameData();
    if (project->isPixelSelectionEnabled()) appPresets.showMaskSelection = true;
    // A clean read leaves the project unchanged. Otherwise it is marked changed and as read with
    // errors until a save that takes over its file name clears the mark.
    if (errors.empty()) {
        project->setUnsavedChanges(false);
    } else {
        // A project read in part must not silently replace the intact file.
        std::string text;
        for (const std::string& e : errors)
            text += (text.empty() ? "" : "\r\n\r\n") + e;
        showProjectFileError(text);
        project->setUnsavedChanges(true);
        FLoadedWithErrors.insert(project);
    }
    // A file opened because another one names it is not one the user chose.
    if (FLoadDepth == 1) addRecentFile(projectFileName);

    // The other members of a tile-map group: those in the project's own
    // folder open, others only with consent; what stays closed is pending.
    if (project->isTileMappingEnabled() && project->getTileMapEngine()) {
        TTileMapEngine& engine = *project->getTileMapEngine();
        // Connected projects are opened only when the caller asks for it and the read was clean.
        // Every entry still found neither by uid nor by file name becomes pending, without
        // duplicates.
        if (processTileMapDependencies && errors.empty() && !engine.isAllConnectedProjectsLoaded(false))
            engine.loadConnectedProjects();
        for (const auto& entry : engine.getConnectedMapProjects().projects())
            if (!findByUid(entry->projectId) && !findByFilename(entry->projectFilename) &&
                std::find(FPendingDependencies.begin(), FPendingDependencies.end(), entry->projectFilename) ==
                    FPendingDependencies.end())
                FPendingDependencies.push_back(entry->projectFilename);
    }
    // The projects that layer effects show: those in the project's own
    // folder open, others only with consent; what stays closed is pending.
    if (errors.empty() && !project->getLayerStack().isAllLayerProjectsLoaded())
        loadAdditionalLayerProjects(*project);
    for (const std::string& file : getMissingLayerProjects(*project))
        if (std::find(FPendingDependencies.begin(), FPendingDependencies.end(), file) ==
            FPendingDependencies.end())
            FPendingDependencies.push_back(file);
    return project;
}

} // namespace qv

// ---------------------------------------------------------------------------
// Projects that layer effects draw from

namespace qv {

// The names from every layer with frames and an effect stack that no open project has as its exact
// file name, each listed once. The names are compared as stored, without resolving relative paths.
std::vector<std::string> TProjectManager::getMissingLayerProjects(const TProject& project) const {
    std::vector<std::string> missing;
    const TProjectLayerStack& stack = project.getLayerStack();
    for (int32_t i = 0; i < stack.getCount(); ++i) {
        const TProjectLayer* layer = stack.getLayer(i);
        if (!layer->hasFrames() || !layer->getEffectStack()) continue;
        std::vector<std::string> files;
        layer->getEffectStack()->getDependentProjects(files);
        for (const std::string& file : files)
            if (!findByFilename(file) && std::find(missing.begin(), missing.end(), file) == missing.end())
                missing.push_back(file);
    }
    return missing;
}

namespace {

// Compares the extension in lower case, so ".QVP" counts as well.
bool isProjectFileName(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".qvp";
}

} // namespace

// Returns the projects this call opened. Relative names are resolved against the project's own
// folder and are skipped when the project has no folder. Each load is nested and does not follow
// tile-map dependencies.
std::vector<TProject*> TProjectManager::loadAdditionalLayerProjects(TProject& project) {
    std::vector<TProject*> loaded;
    TProjectLayerStack& stack = project.getLayerStack();
    const fs::path folder = fs::path(project.getFileName()).parent_path();
    for (int32_t i = 0; i < stack.getCount(); ++i) {
        TProjectLayer* layer = stack.getLayer(i);
        if (!layer->hasFrames() || !layer->getEffectStack()) continue;
        std::vector<std::string> files;
        layer->getEffectStack()->getDependentProjects(files);
        TProjectFileNameMap renamed;
        for (const std::string& named : files) {
            // A name from a file leads to nothing but the opening of a
            // project file.
            if (!isProjectFileName(named)) continue;
            fs::path file(named);
            // "../art/sky.qvp" in a project under /p becomes /p/../art/sky.qvp; if that is
            // missing, /p/sky.qvp is tried next.
            if (file.is_relative()) {
                if (folder.empty()) continue;
                file = folder / file;
            }
            std::error_code error;
            if (!fs::is_regular_file(file, error) && !folder.empty()) {
                const fs::path beside = folder / file.filename();
                if (fs::is_regular_file(beside, error)) file = beside;
            }
            // Each name that cannot be found is shown as its own error, and the other names are
            // still tried.
            if (!fs::is_regular_file(file, error)) {
                showProjectFileError(getTextWithArguments("STRING_CONST.layers.error.layerProjectNotFound",
                                                          {named, project.getFileName()}));
                continue;
            }
            // The resolved path is recorded even when the load below is refused, so the effect
            // stack stores where the file was found.
            if (file.string() != named) renamed[named] = file.string();
            if (findByFilename(file.string())) continue;
            // Nested loads stop at kMaxLayerProjectDepth, so files that name each other cannot
            // open without end.
            if (FLoadDepth >= kMaxLayerProjectDepth) continue;
            // Wherever it lies, a file that a file names opens only when the user agrees.
            if (!(FLayerProjectConsent && FLayerProjectConsent(project.getFileName(), file.string())))
                continue;
            if (TProject* other = load(file.string(), false)) loaded.push_back(other);
        }
        // Updates this layer's stored names once, after all of its names were tried.
        if (!renamed.empty()) layer->getEffectStack()->updateDependentProjectFiles(renamed);
    }
    return loaded;
}

// ---------------------------------------------------------------------------
// Connected tile-map projects

namespace {

// Whether the file lies in the folder or below it, after links and ".."
// steps are resolved.
bool isWithinFolder(const fs::path& folder, const fs::path& file) {
    // Compares path components after weakly_canonical. /a/b/c.qvp lies within /a/b, but
    // /a/bc/x.qvp does not, as a plain string prefix would claim, and /a/b/../c.qvp resolves to
    // /a/c.qvp and fails. The folder itself is not within itself, because the file needs at least
    // one component more.
    if (folder.empty()) return false;
    std::error_code error;
    const fs::path base = fs::weakly_canonical(folder, error);
    if (error) return false;
    const fs::path target = fs::weakly_canonical(file, error);
    if (error) return false;
    auto b = base.begin();
    auto t = target.begin();
    for (; b != base.end(); ++b, ++t)
        if (t == target.end() || *b != *t) return false;
    return t != target.end();
}

} // namespace

// Returns the project already open under exactly this name. Otherwise a file outside the host's
// folder needs the consent callback, and without a callback it is refused. The load is nested and
// follows no further tile-map dependencies.
TProject* TProjectManager::loadConnectedProject(TProject& host, const std::string& fileName) {
    // A name from a file leads to nothing but the opening of a project file.
    if (!isProjectFileName(fileName)) return nullptr;
    if (TProject* open = findByFilename(fileName)) return open;
    if (FLoadDepth >= kMaxLayerProjectDepth) return nullptr;
    const fs::path folder = fs::path(host.getFileName()).parent_path();
    if (!isWithinFolder(folder, fileName) &&
        !(FConnectedProjectConsent && FConnectedProjectConsent(host.getFileName(), fileName)))
        return nullptr;
    return load(fileName, false);
}

} // namespace qv
