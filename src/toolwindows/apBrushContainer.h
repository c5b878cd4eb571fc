#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "events/apAppEventQueue.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

class TScreenBitmap;
class TProject;

// One place of a brush container: its own copy of a brush and a square
// thumbnail of it. The entry without a brush is the "add" place at the top.
class TBrushContainerEntry {
public:
    TBrushContainerEntry(const TBrushContainerPreferences& settings, const uint32_t& projectBackgroundColor,
                         bool lastEntry);
    ~TBrushContainerEntry();
    TBrushContainerEntry(const TBrushContainerEntry&) = delete;
    TBrushContainerEntry& operator=(const TBrushContainerEntry&) = delete;

    // Resizes the thumbnail to newSize square when visible and of another width.
    void resize(int32_t newSize);
    // Draws the thumbnail again; nothing for an empty or invisible entry.
    void updateThumbnail();
    bool isEmpty() const { return !brush; }
    // Keeps a copy of the brush; false, entry unchanged, when it cannot be made.
    bool storeBrush(const TBitmapBrush& source);
    // The entry's brush into target (an empty entry leaves it alone, true);
    // false, target unchanged, when the copy cannot be made.
    bool getBrush(TBitmapBrush& target) const;
    // The entry and the given brush trade places; false, both unchanged,
    // when a copy cannot be made.
    bool swapBrush(TBitmapBrush& other);

    bool isLastEntry() const { return FLastEntry; }
    bool isVisible() const { return FVisible; }
    void setVisible(bool value) { FVisible = value; }
    // Null for an empty entry.
    const TBitmapBrush* getStoredBrush() const { return brush.get(); }
    const TScreenBitmap& getThumbnail() const { return *thumbnail; }

private:
    const TBrushContainerPreferences& settings;
    const uint32_t& projectBackgroundColor;
    bool FLastEntry;
    bool FVisible = true;
    std::unique_ptr<TBitmapBrush> brush;
    std::unique_ptr<TScreenBitmap> thumbnail;
};

// An ordered store of brushes with thumbnails: one global container and one
// per project. Place 0 always holds the empty "add" entry; the users keep
// the count at most kMaxEntries (the empty entry included).
//
// The ".brc" file is a chunk file: "BRCN" (4 zero bytes), then for every
// brush "BCI2" (header and an indexed PNG) with an optional "BCIA" (its
// alpha plane file), or "BCA3" (header and an FLC animation) with an
// optional "BCAA". Reading treats the file as hostile and also takes the
// older "BCIM", "BCAN" and "BCA2" chunks.
class TBrushContainer {
public:
    static constexpr int32_t kMaxEntries = 255;
    static constexpr int32_t kDefaultThumbnailSize = 60;
    // The most pixels one plane of a brush read from a file may hold (all
    // frames together); a file asking for more is refused before anything
    // is made, and a brush beyond it is not written.
    static constexpr int64_t kMaxFilePlanePixels = int64_t(1) << 28;

    TBrushContainer();
    ~TBrushContainer();
    TBrushContainer(const TBrushContainer&) = delete;
    TBrushContainer& operator=(const TBrushContainer&) = delete;

    // Only the empty entry stays; the unsaved flag stays as it is.
    void clear();
    int32_t getNumberOfEntries() const { return int32_t(FBrushEntries.size()); }
    // Indexes out of range raise std::out_of_range.
    TBrushContainerEntry& getEntry(int32_t index) const;
    int32_t indexOf(const TBrushContainerEntry* entry) const;
    // A new entry with a copy of the brush, at the end or at index
    // (0 .. count); null, nothing added, when the copy cannot be made.
    TBrushContainerEntry* addEntry(const TBitmapBrush& brush);
    TBrushContainerEntry* insertBrush(int32_t index, const TBitmapBrush& brush);
    void removeEntry(int32_t index);
    bool storeBrush(int32_t index, const TBitmapBrush& brush);
    bool swapBrush(int32_t index, TBitmapBrush& brush);
    bool getBrush(int32_t index, TBitmapBrush& target) const;
    // Moves an entry; the ones between shift by one.
    void moveBrush(int32_t sourceIndex, int32_t destIndex);
    // Replaces destIndex with a copy of sourceIndex's brush, or appends the
    // copy when destIndex is the last place or beyond.
    void copyBrush(int32_t sourceIndex, int32_t destIndex);

    int32_t getThumbnailSize() const { return FThumbnailSize; }
    void setThumbnailSize(int32_t value);
    void updateThumbnails();
    // False when both equal what the container has; else takes them, true.
    // Thumbnails are not drawn again here.
    bool updateSettings(const TBrushContainerPreferences& settings, uint32_t projectBackgroundColor);
    const TBrushContainerPreferences& getSettings() const { return FSettings; }

    // Error texts, empty on success. A failed save leaves the file as it was
    // and the container's name and unsaved flag alone. A load replaces the
    // entries once the file is known to be a brush container; a later error
    // keeps the brushes read so far.
    std::string saveToFile(const std::string& fileName);
    std::string loadFromFile(const std::string& fileName);

    bool hasUnsavedChanges() const { return FUnsavedChanges; }
    void setUnsavedChanges(bool value) { FUnsavedChanges = value; }
    const std::string& getLatestFilename() const { return FLatestFilename; }
    void setLatestFilename(const std::string& value) { FLatestFilename = value; }
    int32_t getDisplayPos() const { return FDisplayPos; }
    void setDisplayPos(int32_t value) { FDisplayPos = value; }

private:
    bool FUnsavedChanges = false;
    std::string FLatestFilename;
    std::vector<std::unique_ptr<TBrushContainerEntry>> FBrushEntries;
    TBrushContainerPreferences FSettings;
    uint32_t FProjectBackgroundColor = 0;
    int32_t FDisplayPos = 0;
    int32_t FThumbnailSize = kDefaultThumbnailSize;

    std::unique_ptr<TBrushContainerEntry> newEntry(const TBitmapBrush& brush);
    void checkIndex(int32_t index) const;
};

// Keeps a copy of the last redefined picture or text brush (restore copy)
// and of the brush as a modification last defined its pen tip.
class TBrushProcessingStorage : public TAppEventHandler {
public:
    TBrushProcessingStorage();
    ~TBrushProcessingStorage() override;

    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

    // The restore copy into target, at frame 1; target unchanged without one
    // (or when the copy cannot be made: false).
    bool getRestoreBrush(TBitmapBrush& target) const;
    bool hasRestoreBrush() const { return FRestoreBrush != nullptr; }
    bool hasPenTipBrush() const { return FPenTipBrush != nullptr; }
    void storeRestoreBrush(const TBitmapBrush& brush);
    void clearRestoreBrush() { FRestoreBrush.reset(); }
    void storePenTipBrush(const TBitmapBrush& brush);
    void clearPenTipBrush() { FPenTipBrush.reset(); }
    void restorePenTip(TBitmapBrush& brush) const;

private:
    std::unique_ptr<TBitmapBrush> FRestoreBrush;
    std::unique_ptr<TBitmapBrush> FPenTipBrush;
};

// The target takes source's settings and a copy of its planes, or, when the
// copy cannot be made, stays as it was (false).
bool assignBrushWhole(TBitmapBrush& target, const TBitmapBrush& source);

// The brush container store of the program: the global container and the
// processing storage (registered with the application event queue), and a
// container for every new project with the project file's member reader
// and writer. Created and freed in the start-up and shut-down order.
void createGlobalBrushContainer();
void freeGlobalBrushContainer();
// Null outside that time.
TBrushContainer* getGlobalBrushContainer();
TBrushProcessingStorage* getBrushProcessingStorage();
// The project factories and the project file's member reader and writer
// alone (createGlobalBrushContainer installs them too).
void registerBrushContainerProjectPart();
// The progress source of saving and loading.
int32_t getBrushContainerProgressSource();

} // namespace qv
