#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fileio/fiAnimationFileAccessor.h"
#include "fileio/fiImageFileAccessor.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "tilemap/tmTileMapFileAccessor.h"

namespace qv {

class TFrame;

// The program-wide registry of file formats outside the project file: one
// accessor object per format, found by type id ("png24", "jascpal"), by
// extension or by the content of a file, and the filters of the open and
// save dialogs. The lists are sorted by description and fixed once the
// registry is built; the accessors are shared, so a caller binds, resets and
// names the file before each use.
//
// Image, animation, tile-map and palette formats are registered here, and the
// formats of plug-in libraries through the loader.
class TFileAccessorManager {
public:
    // Adds the accessors of plug-in libraries to the image and animation
    // lists while the registry is built (they are sorted in with the rest);
    // answers the collected load errors, empty when there are none.
    using TPluginLoader =
        std::function<std::string(std::vector<std::unique_ptr<TImageFileAccessor>>& imageAccessors,
                                  std::vector<std::unique_ptr<TAnimationFileAccessor>>& animationAccessors)>;

    // Without a loader no plug-in format is registered.
    explicit TFileAccessorManager(const TPluginLoader& loadPlugins = {});
    ~TFileAccessorManager();
    TFileAccessorManager(const TFileAccessorManager&) = delete;
    TFileAccessorManager& operator=(const TFileAccessorManager&) = delete;

    // Images. Index lookups outside 0..count-1 raise std::out_of_range.
    int32_t getImageFileAccessorCount() const { return static_cast<int32_t>(FImageFileAccessors.size()); }
    TImageFileAccessor* getImageFileAccessor(int32_t idx) const;
    // The first accessor with that type id (case-sensitive) that reads when
    // read is asked and writes when write is asked; null when none.
    TImageFileAccessor* getImageFileAccessor(const std::string& fileTypeId, bool read, bool write) const;
    // The same by extension (without the dot, case-sensitive).
    TImageFileAccessor* getImageFileAccessorByExtension(const std::string& fileExtension, bool read,
                                                        bool write) const;
    // The position of the writer of that type in imageWriteFileAccessors; -1 when none.
    int32_t getImageFileWriteAccessorIndex(const std::string& fileTypeId) const;
    // The first reader that claims the file by itself; null when none does.
    TImageFileAccessor* getImageFileReadAccessor(const std::string& filename, std::string& error) const;
    bool isImageFile(const std::string& fileTypeId) const;
    // The reader of the file's type, judged by its content; null when no
    // image format matches. error is set only when the file cannot be read.
    // The accessor belongs to the registry.
    TImageFileAccessor* getMatchingImageFileAccessor(const std::string& filename, std::string& error) const;
    // The position in the list of the first accessor of that type; -1 when none.
    static int32_t getImageFilterIndex(const std::vector<TImageFileAccessor*>& filterList,
                                       const std::string& fileType);
    // The dialog filter of a list: one entry per accessor, and with
    // addAllKnownTypes the "all files" and "all supported files" entries after them.
    static std::string getImageFilter(const std::vector<TImageFileAccessor*>& fileAccessors,
                                      bool addAllKnownTypes);
    // The writable image accessors (readable too when asked) offered for any
    // of the usages (every one for the empty set), computed once per question.
    const std::vector<TImageFileAccessor*>& getMatchingImageAccessors(TImageFileUsage types,
                                                                      bool readRequired, bool writeRequired);
    const std::string& getMatchingImageAccessorsFilter(TImageFileUsage types, bool readRequired,
                                                       bool writeRequired);
    // Reads a picture of any known image type through the global registry:
    // frames that are null are created, and the picture's size is given to
    // them (the alpha frame only when the picture has alpha). An error text,
    // empty on success.
    static std::string loadImageFile(const std::string& filename, std::unique_ptr<TFrame>& colorFrame,
                                     std::unique_ptr<TFrame>& alphaFrame);

    const std::vector<TImageFileAccessor*>& imageReadFileAccessors() const { return FImageReadFileAccessors; }
    const std::string& imageReadFileFilter() const { return FImageReadFileFilter; }
    const std::vector<TImageFileAccessor*>& imageWriteFileAccessors() const {
        return FImageWriteFileAccessors;
    }
    const std::string& imageWriteFileFilter() const { return FImageWriteFileFilter; }
    const std::vector<TImageFileAccessor*>& tileLibraryReadFileAccessors() const {
        return FTileLibraryReadFileAccessors;
    }
    const std::string& tileLibraryReadFileFilter() const { return FTileLibraryReadFileFilter; }
    const std::vector<TImageFileAccessor*>& tileLibraryWriteFileAccessors() const {
        return FTileLibraryWriteFileAccessors;
    }
    const std::string& tileLibraryWriteFileFilter() const { return FTileLibraryWriteFileFilter; }

    // Tile maps. Index lookups outside 0..count-1 raise std::out_of_range;
    // the type-id lookup answers the first with that id, null when none.
    int32_t getTileMapFileAccessorCount() const { return static_cast<int32_t>(FTileMapFileAccessors.size()); }
    TTileMapFileAccessor* getTileMapFileAccessor(int32_t idx) const;
    TTileMapFileAccessor* getTileMapFileAccessor(const std::string& fileTypeId) const;
    const std::vector<TTileMapFileAccessor*>& tileMapFileAccessors() const {
        return FTileMapFileAccessorList;
    }
    // One entry per format.
    const std::string& tileMapFileFilter() const { return FTileMapFileFilter; }

    // Palettes.
    int32_t getPaletteFileAccessorCount() const { return static_cast<int32_t>(FPaletteFileAccessors.size()); }
    TPaletteFileAccessor* getPaletteFileAccessor(int32_t idx) const;
    TPaletteFileAccessor* getPaletteFileAccessor(const std::string& fileTypeId) const;
    static int32_t getPaletteFilterIndex(const std::vector<TPaletteFileAccessor*>& filterList,
                                         const std::string& fileType);
    // The reader of the palette file's type, judged by its content; null
    // when none matches. error is set only when the file cannot be read.
    TPaletteFileAccessor* getMatchingPaletteFileAccessor(const std::string& filename,
                                                         std::string& error) const;
    const std::vector<TPaletteFileAccessor*>& paletteFileAccessors() const {
        return FPaletteFileAccessorList;
    }
    const std::string& paletteFileFilter() const { return FPaletteFileFilter; }

    // The type id of the file from its first 4096 bytes, its extension and
    // size; empty with an error text when it cannot be read, empty without
    // one when no format matches.
    std::string detectFileType(const std::string& filename, bool imageOnly, bool forceAnimationFile,
                               std::string& error) const;
    // The same for palette files.
    std::string detectPaletteFileType(const std::string& filename, std::string& error) const;

    // The key of a usage-filtered list in the caches.
    static std::string getAccessorCacheKey(TImageFileUsage types, bool readRequired, bool writeRequired);

    // Animation accessors, sorted by file-box description.
    int32_t getAnimationFileAccessorCount() const {
        return static_cast<int32_t>(FAnimationFileAccessors.size());
    }
    // std::out_of_range outside 0..count - 1.
    TAnimationFileAccessor* getAnimationFileAccessor(int32_t index) const;
    // As getImageFileAccessor, over the animation accessors.
    TAnimationFileAccessor* getAnimationFileAccessor(const std::string& fileTypeId, bool read,
                                                     bool write) const;
    TAnimationFileAccessor* getAnimationFileAccessorByExtension(const std::string& fileExtension, bool read,
                                                                bool write) const;
    // The position of the writer of that type in animationWriteFileAccessors; -1 when none.
    int32_t getAnimationFileWriteAccessorIndex(const std::string& fileTypeId) const;
    // The first animation accessor (of all of them, readable or not) that
    // claims the file by itself; null when none does.
    TAnimationFileAccessor* getAnimationFileReadAccessor(const std::string& filename,
                                                         bool allowImageToAnimConversion,
                                                         std::string& error) const;
    static int32_t getAnimationFilterIndex(const std::vector<TAnimationFileAccessor*>& filterList,
                                           const std::string& fileType);
    bool isAnimationFile(const std::string& fileTypeId) const;
    const std::vector<TAnimationFileAccessor*>& animationReadFileAccessors() const {
        return FAnimationReadFileAccessors;
    }
    const std::string& animationReadFileFilter() const { return FAnimationReadFileFilter; }
    const std::vector<TAnimationFileAccessor*>& animationAppendFileAccessors() const {
        return FAnimationAppendFileAccessors;
    }
    const std::string& animationAppendFileFilter() const { return FAnimationAppendFileFilter; }
    const std::vector<TAnimationFileAccessor*>& animationWriteFileAccessors() const {
        return FAnimationWriteFileAccessors;
    }
    const std::string& animationWriteFileFilter() const { return FAnimationWriteFileFilter; }
    // The load errors of the plug-in libraries, empty when there were none.
    const std::string& getPluginLoadErrors() const { return FPluginLoadErrors; }
    // The reader of the file's animation type, judged by its content; null
    // when none matches. error is set only when the file cannot be read.
    TAnimationFileAccessor* getMatchingAnimationFileAccessor(const std::string& filename,
                                                             bool forceAnimationFile,
                                                             std::string& error) const;

private:
    void registerImageAccessors();
    void registerAnimationAccessors();
    void registerTileMapAccessors();
    void registerPaletteAccessors();
    void sortAccessorsByDescription();
    void buildFilters();

    std::vector<std::unique_ptr<TImageFileAccessor>> FImageFileAccessors;
    std::vector<TImageFileAccessor*> FImageReadFileAccessors;
    std::string FImageReadFileFilter;
    std::vector<TImageFileAccessor*> FImageWriteFileAccessors;
    std::string FImageWriteFileFilter;
    std::vector<std::unique_ptr<TAnimationFileAccessor>> FAnimationFileAccessors;
    std::vector<TAnimationFileAccessor*> FAnimationReadFileAccessors;
    std::string FAnimationReadFileFilter;
    std::vector<TAnimationFileAccessor*> FAnimationAppendFileAccessors;
    std::string FAnimationAppendFileFilter;
    std::vector<TAnimationFileAccessor*> FAnimationWriteFileAccessors;
    std::string FAnimationWriteFileFilter;
    std::vector<TImageFileAccessor*> FTileLibraryReadFileAccessors;
    std::string FTileLibraryReadFileFilter;
    std::vector<TImageFileAccessor*> FTileLibraryWriteFileAccessors;
    std::string FTileLibraryWriteFileFilter;
    std::vector<std::unique_ptr<TTileMapFileAccessor>> FTileMapFileAccessors;
    std::vector<TTileMapFileAccessor*> FTileMapFileAccessorList;
    std::string FTileMapFileFilter;
    std::vector<std::unique_ptr<TPaletteFileAccessor>> FPaletteFileAccessors;
    std::vector<TPaletteFileAccessor*> FPaletteFileAccessorList;
    std::string FPaletteFileFilter;
    std::map<std::string, std::vector<TImageFileAccessor*>> FCachedImageFileAccessors;
    std::map<std::string, std::string> FCachedImageFileAccessorFilters;
    std::string FPluginLoadErrors;
};

// Creates the process-wide registry (a second call replaces it), with the
// formats of the plug-in libraries in the folder "plugins" beside the
// executable; their load errors are shown as one error notification.
void createFileAccessorManager();
void freeFileAccessorManager();
// The process-wide registry; null before it is created.
TFileAccessorManager* getFileAccessorManager();

} // namespace qv
