#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fileio/fiAnimationFileAccessor.h"
#include "fileio/fiImageFileAccessor.h"

namespace qv {

// The program-wide registry of file formats: one accessor object per format,
// found by type id or by the content of a file.
//
// So far it registers the indexed PNG reader and answers the image questions
// that pattern pictures need; the other formats, animations, palettes, tile
// maps, plug-ins and dialog filters come with the file formats work.
class TFileAccessorManager {
public:
    TFileAccessorManager();
    ~TFileAccessorManager();
    TFileAccessorManager(const TFileAccessorManager&) = delete;
    TFileAccessorManager& operator=(const TFileAccessorManager&) = delete;

    int32_t getImageFileAccessorCount() const { return static_cast<int32_t>(FImageFileAccessors.size()); }
    // The first accessor with that type id (case-sensitive) that reads when
    // read is asked and writes when write is asked; null when none.
    TImageFileAccessor* getImageFileAccessor(const std::string& fileTypeId, bool read, bool write) const;
    // The reader of the file's type, judged by its content; null when no
    // image format matches. error is set only when the file cannot be read.
    // The accessor belongs to the registry.
    TImageFileAccessor* getMatchingImageFileAccessor(const std::string& filename, std::string& error) const;
    // The type id of the file from its first bytes; empty with an error text
    // when it cannot be read, empty without one when no format matches.
    std::string detectFileType(const std::string& filename, bool imageOnly, bool forceAnimationFile,
                               std::string& error) const;

    // Animation accessors, sorted by file-box description.
    int32_t getAnimationFileAccessorCount() const {
        return static_cast<int32_t>(FAnimationFileAccessors.size());
    }
    // std::out_of_range outside 0..count - 1.
    TAnimationFileAccessor* getAnimationFileAccessor(int32_t index) const;
    // As getImageFileAccessor, over the animation accessors.
    TAnimationFileAccessor* getAnimationFileAccessor(const std::string& fileTypeId, bool read,
                                                     bool write) const;
    bool isAnimationFile(const std::string& fileTypeId) const;
    // The reader of the file's animation type, judged by its content; null
    // when none matches. error is set only when the file cannot be read.
    TAnimationFileAccessor* getMatchingAnimationFileAccessor(const std::string& filename,
                                                             bool forceAnimationFile,
                                                             std::string& error) const;

private:
    std::vector<std::unique_ptr<TImageFileAccessor>> FImageFileAccessors;
    std::vector<std::unique_ptr<TAnimationFileAccessor>> FAnimationFileAccessors;

    void registerAnimationAccessors();
};

// Creates the process-wide registry (a second call replaces it).
void createFileAccessorManager();
void freeFileAccessorManager();
// The process-wide registry; null before it is created.
TFileAccessorManager* getFileAccessorManager();

} // namespace qv
