// Export of the library and the maps of a tile-map project.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "document/layers/laProjectLayer.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiImageFileAccessor.h"
#include "pixeldata/apFrame.h"
#include "tilemap/tmBaseTileSettingsFileIo.h"
#include "tilemap/tmMapExportText.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace fs = std::filesystem;

namespace tileExportDetail {

// n with at least `digits` digits, zero-padded.
std::string paddedNumber(int32_t n, int digits) {
    // The precision of %d sets a minimum digit count filled with leading zeros: paddedNumber(7, 4)
    // gives "0007", while paddedNumber(12345, 4) gives "12345" unchanged.
    char text[32];
    std::snprintf(text, sizeof text, "%.*d", digits, n);
    return text;
}

// Builds the write error in three parts joined by CRLF: a localized heading, then the file path on
// its own line, then the reason on a further line only when a reason is given.
std::string writeFailure(const fs::path& file, const std::string& reason) {
    std::string text = getText("STRING_CONST.001F") + "\r\n" + file.string();
    if (!reason.empty()) text += "\r\n" + reason;
    return text;
}

// A base name is one file name: no folder, not "." or "..".
bool isPlainBaseName(const std::string& base) {
    // Rejects an empty name and any slash or backslash, so that appending an extension to the base
    // keeps every file in the destination folder: "maps" passes, while "sub/maps", "." and ".."
    // fail.
    return !base.empty() && base.find('/') == std::string::npos && base.find('\\') == std::string::npos &&
           base != "." && base != "..";
}

// The image writer of the type; bound to no project and reset.
TImageFileAccessor* libraryWriter(const std::string& typeId) {
    // Without a registry, or without a writer for that type id, the result is null, and the
    // library export reports that as an invalid file type.
    TFileAccessorManager* registry = getFileAccessorManager();
    TImageFileAccessor* accessor = registry != nullptr ? registry->getImageFileAccessor(typeId, false, true) : nullptr;
    if (accessor == nullptr) return nullptr;
    accessor->setProject(nullptr);
    accessor->reset();
    return accessor;
}

// Returns the writer's message, which is empty on success. The reset comes first so that no file
// name or transparent colour set for the previous picture reaches this one. A transparent index of
// -1 is passed when the project has alpha.
std::string writePicture(TImageFileAccessor& accessor, const fs::path& file, int32_t transparent, TFrame& color,
                         TFrame* alpha) {
    accessor.reset();
    accessor.setFilename(file.string());
    accessor.setTransparentColor(transparent);
    return accessor.writeImage(&color, alpha, std::string());
}

// Frame 1 of the project's active layer: colour and (with alpha) alpha.
void firstFramesOf(const TProject& project, TFrame*& color, TFrame*& alpha) {
    // Every caller checks the colour pointer for null before using it.
    color = project.getFramePlane(1, TFrameContainerType::fctIndexedColor);
    alpha = project.isAlphaEnabled() ? project.getFramePlane(1, TFrameContainerType::fctAlpha) : nullptr;
}

} // namespace tileExportDetail

// Takes the file name from the project's path and cuts it at its last dot, unless that dot is the
// first character: "castle.level.prj" becomes "castle.level", and ".hidden" stays whole. A project
// with no name gets the localized untitled text, and the result then goes through
// safeFileNamePart.
std::string TTileMapEngine::exportProjectName(const TProject& project) {
    std::string name = fs::path(project.getFileName()).filename().string();
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.empty()) name = getText("STRING_CONST.UNTITLED");
    return safeFileNamePart(name);
}

// Runs in a fixed order: base-name check, folder creation, tile library, maps, file list, then the
// optional post-processor. Each step runs only when every earlier step returned an empty string,
// and the first error text becomes the result.
std::string TTileMapEngine::exportAll() {
    using namespace tileExportDetail;
    const TExportSettings settings = FExportSettings;
    if (!isPlainBaseName(settings.baseFileName))
        return getText("STRING_CONST.tileMapping.error.export.invalidBaseFileName") + "\r\n\"" +
               settings.baseFileName + "\"";
    const fs::path dir(settings.destinationDirectory);
    std::error_code ec;
    bool created = false;
    try {
        // The comma expression counts the folder as ready only when create_directories reported no
        // error and the path is now a directory. An existing folder passes; an empty path or a
        // file of that name fails. Anything the error_code overloads still throw is caught.
        created = !dir.empty() && (fs::create_directories(dir, ec), !ec) && fs::is_directory(dir, ec);
    } catch (const std::exception&) {
        created = false;
    }
    if (!created)
        return getText("STRING_CONST.general.error.couldNotCreateFolder") + "\r\n\"" + settings.destinationDirectory +
               "\"";

    std::vector<std::string> createdFiles;
    // The ".tiles" name only supplies the stem. The library export swaps in the image format's
    // extension, or, with one file per tile, builds names such as "game0000" plus that extension
    // for base "game".
    std::string result = exportTileLibrary((dir / (settings.baseFileName + ".tiles")).string(), &createdFiles);
    if (result.empty()) result = exportMaps(createdFiles);
    if (!result.empty()) return result;

    std::string list;
    for (const std::string& file : createdFiles)
        list += file + "\r\n";
    const fs::path listFile = dir / (settings.baseFileName + ".filelist.txt");
    std::string reason;
    if (!writeFileSafely(listFile,
                         std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(list.data()), list.size()),
                         reason))
        return writeFailure(listFile, reason);

    // The program the user chose in the export dialog, started directly with
    // its two arguments; the export does not wait for it.
    if (settings.executePostProcessor)
        return executeProgram(settings.postProcessorFile, {settings.destinationDirectory, settings.baseFileName},
                              false);
    return {};
}

std::string TTileMapEngine::exportTileLibrary(const std::string& fileName, std::vector<std::string>* createdFiles) {
    using namespace tileExportDetail;
    if (FProject == nullptr) return getText("STRING_CONST.tileMapping.error.export.invalidTileLibraryFileType");
    TImageFileAccessor* accessor = libraryWriter(FExportSettings.tileLibraryFileType);
    if (accessor == nullptr) return getText("STRING_CONST.tileMapping.error.export.invalidTileLibraryFileType");

    TFrame* projectColor = nullptr;
    TFrame* projectAlpha = nullptr;
    firstFramesOf(*FProject, projectColor, projectAlpha);
    // Every exported picture takes the colour table of the project's frame 1 and, with alpha, its
    // gray palette. Both tables stay zeroed when the plane is missing.
    TRGBTable8 colors{};
    if (projectColor != nullptr) colors = *projectColor->getRgbTablePtr();
    TByteArray8 grays{};
    if (projectAlpha != nullptr) grays = projectAlpha->getGrayScalePalette();
    const int32_t transparent = FProject->isAlphaEnabled() ? -1 : FProject->getTransparentColorIndex();

    ITileLibrary& library = *FTileLibrary;
    const fs::path requested(fileName);
    const std::string extension = "." + accessor->getFileExtension();
    std::string result;
    try {
        if (FExportSettings.oneImageFilePerTile) {
            // One picture per tile, tile 0 included, under the format's extension.
            TFrame color;
            TFrame alpha;
            for (int32_t i = 0; i < library.getTileCount() && result.empty(); ++i) {
                const TTile* tile = library.getTile(i);
                // A missing tile skips its number, so file names follow library indexes: if tile 1
                // is missing, only stem0000 and stem0002 are written for tiles 0 to 2.
                if (tile == nullptr) continue;
                const fs::path file =
                    requested.parent_path() / (requested.stem().string() + paddedNumber(i, 4) + extension);
                if (!color.assign(tile->getColorFrame())) throw std::bad_alloc();
                color.setPalette(colors, TFramePaletteStorageMode::fpsOverrideBackup);
                TFrame* alphaPicture = nullptr;
                if (projectAlpha != nullptr && tile->getAlphaFrame() != nullptr) {
                    if (!alpha.assign(*tile->getAlphaFrame())) throw std::bad_alloc();
                    alpha.setGrayPalette(grays);
                    alphaPicture = &alpha;
                }
                // The name is listed before the write. If the write fails, the export stops and
                // the list file is never written.
                if (createdFiles != nullptr) createdFiles->push_back(file.filename().string());
                result = writePicture(*accessor, file, transparent, color, alphaPicture);
            }
        } else {
            std::unique_ptr<TFrame> sheet;
            std::unique_ptr<TFrame> alphaSheet;
            // When a library project is chosen, its frame 1 picture is written as the sheet. If
            // the id is unknown or the project has no frame 1, the sheet is built from the tiles
            // instead.
            TProject* source = FExportSettings.tileLibraryProjectUid.empty()
                                   ? nullptr
                                   : findConnectedProject(FExportSettings.tileLibraryProjectUid);
            TFrame* sourceColor = nullptr;
            TFrame* sourceAlpha = nullptr;
            if (source != nullptr) firstFramesOf(*source, sourceColor, sourceAlpha);
            if (sourceColor != nullptr) {
                sheet = TFrame::create(*sourceColor);
                if (sourceAlpha != nullptr) alphaSheet = TFrame::create(*sourceAlpha);
                if (!sheet || (sourceAlpha != nullptr && !alphaSheet)) throw std::bad_alloc();
            } else {
                library.createTileFrames(colors, grays, sheet, alphaSheet, FExportSettings.limitTilesPerLineInLibrary);
                if (!sheet) throw std::bad_alloc();
            }
            fs::path file = requested;
            file.replace_extension(extension);
            result = writePicture(*accessor, file, transparent, *sheet,
                                  projectAlpha != nullptr ? alphaSheet.get() : nullptr);
            if (result.empty()) {
                // Only the sheet mode updates these values, and only after a successful write. For
                // example, a 256-pixel-wide sheet of 16-pixel tiles gives 16 tiles per line; the
                // max keeps a zero tile width from dividing by zero.
                library.setImageFileName(file.string());
                library.setImageFileType(accessor->getFileTypeId());
                library.setTilesPerLine(sheet->getWidth() / std::max(1, library.getTileWidth()));
                if (createdFiles != nullptr) createdFiles->push_back(file.filename().string());
            }
        }
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.000D");
    } catch (const std::exception& failure) {
        return writeFailure(requested, failure.what());
    }

    if (result.empty() && library.getTilesHaveCodes()) {
        // Beside the maps; without a destination folder beside the pictures
        // (never in whatever folder the program happens to run in).
        const fs::path codeFolder = FExportSettings.destinationDirectory.empty()
                                        ? requested.parent_path()
                                        : fs::path(FExportSettings.destinationDirectory);
        // The code file is named after the project rather than the base name, and the message
        // returned by the tile settings writer becomes the result.
        const fs::path codeFile = codeFolder / (exportProjectName(*FProject) + ".tlc");
        if (createdFiles != nullptr) createdFiles->push_back(codeFile.filename().string());
        result = TBaseTileSettingsFileIo().saveToFile(codeFile, library);
    }
    return result;
}

// Writes the tile maps of this project, or of every loaded connected project, in the chosen map
// format. Each written file name is appended to createdFiles; an empty string means success.
std::string TTileMapEngine::exportMaps(std::vector<std::string>& createdFiles) {
    using namespace tileExportDetail;
    const TExportSettings& settings = FExportSettings;
    // The library's tiles renumbered as the chosen member's picture shows them.
    std::map<int32_t, int32_t> arrangement;
    bool renumber = false;
    // Renumbering is turned on only by a chosen library project that has a frame 1. Otherwise
    // indexMap stays null and the maps keep the library's own numbers.
    if (!settings.tileLibraryProjectUid.empty())
        if (TProject* source = findConnectedProject(settings.tileLibraryProjectUid)) {
            TFrame* color = nullptr;
            TFrame* alpha = nullptr;
            firstFramesOf(*source, color, alpha);
            if (color != nullptr) {
                arrangement = FTileLibrary->getArrangedTileIndices(*color, alpha);
                renumber = true;
            }
        }
    const std::map<int32_t, int32_t>* indexMap = renumber ? &arrangement : nullptr;

    TFileAccessorManager* registry = getFileAccessorManager();
    TTileMapFileAccessor* format =
        registry != nullptr ? registry->getTileMapFileAccessor(settings.tileMapFileType) : nullptr;
    if (format == nullptr) return getText("STRING_CONST.tileMapping.error.export.invalidTileMapFileType");
    // A format with layer support gets all layers of one frame in a single file. Any other format
    // gets one file for each layer of each frame.
    const bool withLayers = format->getOptions().contains(TAccessorOptions::tmfaSupportsLayers);
    if (format->getOptions().contains(TAccessorOptions::tmfaRequiresLibrary)) format->setTileLibrary(FTileLibrary);

    const fs::path dir(settings.destinationDirectory);
    const std::string extension = "." + format->getFileExtension();
    std::vector<TProject*> projects;
    if (settings.exportConnectedProjectMaps)
        projects = getLoadedConnectedProjects();
    else
        projects.push_back(FProject);
    std::string result;
    try {
        for (TProject* project : projects) {
            TTileMapEngine* engine = project == nullptr ? nullptr : project->getTileMapEngine();
            if (engine == nullptr) continue;
            // Prefixing the safe project name keeps connected projects from sharing a file: base
            // "game" and project "castle" give "game.castle.map001" plus the extension.
            const std::string prefix = settings.baseFileName + "." + exportProjectName(*project);
            const std::vector<TProjectLayer*> layers = engine->layersWithFrames();
            const int32_t frameCount = project->getFrameCount();
            if (withLayers) {
                for (int32_t n = 1; n <= frameCount && result.empty(); ++n) {
                    // maps owns the created maps while list hands raw pointers to the format, so
                    // maps must stay alive until saveToFile returns. A frame in which no layer has
                    // a map writes no file.
                    std::vector<std::unique_ptr<TTileMap>> maps;
                    std::vector<const TTileMap*> list;
                    for (TProjectLayer* layer : layers) {
                        std::unique_ptr<TTileMap> map = engine->createRearrangedTileMap(layer->getId(), n, indexMap);
                        if (!map) continue;
                        map->setName(layer->getCaption());
                        map->setOpacity(layer->getOpacity());
                        list.push_back(map.get());
                        maps.push_back(std::move(map));
                    }
                    if (list.empty()) continue;
                    const std::string name = prefix + ".map" + paddedNumber(n, 3) + extension;
                    if (!format->saveToFile((dir / name).string(), list))
                        result = format->getLastError();
                    else
                        createdFiles.push_back(name);
                }
            } else {
                // Layers of the same caption get a number each, so that no
                // layer's files replace another's.
                std::set<std::string> usedParts;
                for (TProjectLayer* layer : layers) {
                    const std::string captionPart = safeFileNamePart(layer->getCaption());
                    std::string part = captionPart;
                    // The numbering works on the part after safeFileNamePart, so captions that
                    // become equal there are kept apart as well: three layers named "Sky" give
                    // "Sky", "Sky-2" and "Sky-3".
                    for (int32_t copy = 2; usedParts.count(part) != 0; ++copy)
                        part = captionPart + "-" + std::to_string(copy);
                    usedParts.insert(part);
                    for (int32_t n = 1; n <= frameCount; ++n) {
                        std::unique_ptr<TTileMap> map = engine->createRearrangedTileMap(layer->getId(), n, indexMap);
                        if (!map) continue;
                        map->setName(layer->getCaption());
                        map->setOpacity(layer->getOpacity());
                        const std::string name =
                            prefix + ".layer-" + part + ".map" + paddedNumber(n, 3) + extension;
                        if (!format->saveToFile((dir / name).string(), *map)) {
                            result = format->getLastError();
                            break;
                        }
                        createdFiles.push_back(name);
                    }
                    if (!result.empty()) break;
                }
            }
            if (!result.empty()) break;
        }
    } catch (const std::bad_alloc&) {
        result = getText("STRING_CONST.000D");
    } catch (const std::exception& failure) {
        result = writeFailure(dir, failure.what());
    }
    // The registry's accessor keeps no hold on this library.
    format->setTileLibrary(nullptr);
    // A message made only of spaces and line breaks would show nothing useful, so it is replaced
    // by the general write failure for the destination folder.
    if (!result.empty() && result.find_first_not_of("\r\n ") == std::string::npos)
        result = writeFailure(dir, std::string());
    return result;
}

} // namespace qv
