#include "fileio/fiFileAccessorManager.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "fileio/fiImageFileAccessorPng.h"

namespace qv {

namespace {

std::unique_ptr<TFileAccessorManager> gFileAccessorManager;

constexpr std::size_t kSniffSize = 4096;

} // namespace

TFileAccessorManager::TFileAccessorManager() {
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorPng>());
    registerAnimationAccessors();
}

void TFileAccessorManager::registerAnimationAccessors() {
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorFli>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorFlc>());
    // By description, as the file dialogs list them.
    std::stable_sort(
        FAnimationFileAccessors.begin(), FAnimationFileAccessors.end(),
        [](const auto& a, const auto& b) { return a->getFileBoxDescription() < b->getFileBoxDescription(); });
}

TAnimationFileAccessor* TFileAccessorManager::getAnimationFileAccessor(int32_t index) const {
    if (index < 0 || index >= getAnimationFileAccessorCount())
        throw std::out_of_range("animation accessor index out of range");
    return FAnimationFileAccessors[static_cast<size_t>(index)].get();
}

TAnimationFileAccessor* TFileAccessorManager::getAnimationFileAccessor(const std::string& fileTypeId,
                                                                       bool read, bool write) const {
    for (const auto& accessor : FAnimationFileAccessors) {
        if (accessor->getFileTypeId() != fileTypeId) continue;
        if (read && !accessor->isReadSupported()) continue;
        if (write && !accessor->isWriteSupported()) continue;
        return accessor.get();
    }
    return nullptr;
}

bool TFileAccessorManager::isAnimationFile(const std::string& fileTypeId) const {
    return std::any_of(FAnimationFileAccessors.begin(), FAnimationFileAccessors.end(),
                       [&](const auto& accessor) { return accessor->getFileTypeId() == fileTypeId; });
}

TAnimationFileAccessor* TFileAccessorManager::getMatchingAnimationFileAccessor(const std::string& filename,
                                                                               bool forceAnimationFile,
                                                                               std::string& error) const {
    const std::string typeId = detectFileType(filename, false, forceAnimationFile, error);
    if (typeId.empty()) return nullptr;
    return getAnimationFileAccessor(typeId, true, false);
}

TFileAccessorManager::~TFileAccessorManager() = default;

TImageFileAccessor* TFileAccessorManager::getImageFileAccessor(const std::string& fileTypeId, bool read,
                                                               bool write) const {
    for (const auto& accessor : FImageFileAccessors) {
        if (accessor->getFileTypeId() != fileTypeId) continue;
        if (read && !accessor->isReadSupported()) continue;
        if (write && !accessor->isWriteSupported()) continue;
        return accessor.get();
    }
    return nullptr;
}

TImageFileAccessor* TFileAccessorManager::getMatchingImageFileAccessor(const std::string& filename,
                                                                       std::string& error) const {
    const std::string typeId = detectFileType(filename, true, false, error);
    if (typeId.empty()) return nullptr;
    return getImageFileAccessor(typeId, true, false);
}

std::string TFileAccessorManager::detectFileType(const std::string& filename, bool /*imageOnly*/,
                                                 bool /*forceAnimationFile*/, std::string& error) const {
    error.clear();
    std::array<uint8_t, kSniffSize> buffer{};
    // Only regular files: a pipe or device would block or never end.
    std::error_code status;
    const bool regular = std::filesystem::is_regular_file(filename, status);
    std::ifstream file;
    if (regular) file.open(filename, std::ios::binary);
    if (!regular || !file) {
        error = getText("STRING_CONST.001A") + " [" + filename + "]";
        return {};
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (size < 0) {
        error = getText("STRING_CONST.001A") + " [" + filename + "]";
        return {};
    }
    const auto wanted = static_cast<std::streamsize>(std::min<std::streamoff>(size, kSniffSize));
    file.read(reinterpret_cast<char*>(buffer.data()), wanted);
    if (file.gcount() != wanted) {
        error = getText("STRING_CONST.001A") + " [" + filename + "]";
        return {};
    }

    // The FLIC magic word, little-endian at offset 4.
    if (buffer[4] == 0x12 && buffer[5] == 0xAF) return "flc";
    if (buffer[4] == 0x11 && buffer[5] == 0xAF) return "fli";

    static constexpr std::array<uint8_t, 6> pngMagic{0x89, 'P', 'N', 'G', 0x0D, 0x0A};
    if (std::memcmp(buffer.data(), pngMagic.data(), pngMagic.size()) == 0) {
        // A true-colour PNG is "png24"; a header the probe cannot read stays "png".
        TImageFileAccessorPng probe;
        if (probe.getFileInfo(filename).empty() && probe.getColorBitDepth() > 8) return "png24";
        return "png";
    }
    return {};
}

void createFileAccessorManager() {
    gFileAccessorManager = std::make_unique<TFileAccessorManager>();
}

void freeFileAccessorManager() {
    gFileAccessorManager.reset();
}

TFileAccessorManager* getFileAccessorManager() {
    return gFileAccessorManager.get();
}

} // namespace qv
