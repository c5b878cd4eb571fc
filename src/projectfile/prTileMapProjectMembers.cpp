/*
 * Stores the tile-map parts of a project as separate members in a folder: the tile library as
 * 8-bit BMP sheets, the per-tile codes, and one map file per layer and frame. save records each
 * member's path in the caller's list and stops at the first error. load recreates the engine from
 * descriptor content and ini sections, then requests each member from the provider along with a
 * byte bound it may not exceed. Errors travel as strings, where empty means success. The library
 * must be read before the codes and the maps, because the codes bound comes from its tile count.
 */
#include "projectfile/prTileMapProjectMembers.h"

#include <algorithm>
#include <memory>
#include <new>

#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "fileio/fiImageFileAccessorBmp.h"
#include "pixeldata/apFrame.h"
#include "platform/suPropertyContainerFacade.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "projectfile/prProjectDescriptor.h"
#include "tilemap/tmBaseTileSettingsFileIo.h"
#include "tilemap/tmSimpleMapFileAccessor.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace fs = std::filesystem;

namespace tilemapmembers {

// The sheet is at most this wide: the library lays its tiles out in lines of
// as many tiles as fit (the -1 of createTileFrames).
constexpr int32_t kSheetMaxWidth = 16384;

// Builds the invalid-project text, then the member name in brackets, then the detail.
std::string memberError(const std::string& member, const std::string& what) {
    return getText("STRING_CONST.general.error.invalidProject") + " [" + member + "]: " + what;
}

// An 8-bit BMP of that many pixels, with its headers, palette and row padding.
uint64_t bmpSizeBound(int64_t width, int64_t height) {
    // 2048 bytes cover the headers and palette, and each row gets up to four padding bytes: 16 x
    // 32 gives 2048 + 32 * 20 = 2688.
    return 2048 + uint64_t(height) * (uint64_t(width) + 4);
}

// The sheet of the project's library: the frame's colour table (and grey
// alpha palette) of frame 1 of the project.
std::string writeSheet(TProject& project, ITileLibrary& library, const fs::path& folder,
                       std::vector<std::string>& members) {
    // Both tables start zeroed and stay that way when frame 1 lacks the matching plane.
    TRGBTable8 colors{};
    TByteArray8 grays{};
    if (const TFrame* frame = project.getFramePlane(1, TFrameContainerType::fctIndexedColor))
        colors = *frame->getRgbTablePtr();
    if (project.isAlphaEnabled())
        if (TFrame* frame = project.getFramePlane(1, TFrameContainerType::fctAlpha))
            grays = frame->getGrayScalePalette();
    std::unique_ptr<TFrame> colorFrame;
    std::unique_ptr<TFrame> alphaFrame;
    // A bad_alloc while building the sheet is caught and returned as the same message as a missing
    // colour frame.
    try {
        library.createTileFrames(colors, grays, colorFrame, alphaFrame, -1);
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.000D");
    }
    if (!colorFrame) return getText("STRING_CONST.000D");
    // Each path is recorded before its write, so the list also names a member whose write failed.
    const std::string colorMember = (folder / TTileMapProjectMembers::kLibraryColorMember).string();
    members.push_back(colorMember);
    TImageFileAccessorBmp accessor;
    accessor.reset();
    accessor.setFilename(colorMember);
    std::string error = accessor.writeImage(colorFrame.get(), nullptr, {});
    // The alpha sheet is written only after the colour sheet succeeded, and only when the library
    // produced one.
    if (error.empty() && alphaFrame) {
        const std::string alphaMember = (folder / TTileMapProjectMembers::kLibraryAlphaMember).string();
        members.push_back(alphaMember);
        accessor.reset();
        accessor.setFilename(alphaMember);
        error = accessor.writeImage(alphaFrame.get(), nullptr, {});
    }
    return error;
}

// One 8-bit sheet member into a frame of its picture's size; the size was
// checked by the caller against what the library can hold.
std::string readSheetPicture(const std::string& file, const std::string& member, TFrame& frame) {
    TImageFileAccessorBmp accessor;
    accessor.reset();
    accessor.setFilename(file);
    std::string error = accessor.getFileInfo();
    if (!error.empty()) return error;
    // The picture must match the frame exactly, so loadImage never writes outside it.
    if (accessor.getWidth() != frame.getWidth() || accessor.getHeight() != frame.getHeight())
        return memberError(member, "the picture is " + std::to_string(accessor.getWidth()) + " x " +
                                       std::to_string(accessor.getHeight()) + " pixels, the tile sheet " +
                                       std::to_string(frame.getWidth()) + " x " +
                                       std::to_string(frame.getHeight()));
    return accessor.loadImage(&frame, nullptr);
}

std::string readLibrary(ITileLibrary& library, const TDescriptorContent& content,
                        const TTileMapProjectMembers::TMemberProvider& provide) {
    const int32_t tileWidth = library.getTileWidth();
    const int32_t tileHeight = library.getTileHeight();
    const std::string colorName = TTileMapProjectMembers::kLibraryColorMember;
    // The largest sheet of the stated tile count (or of the tile limit): the
    // member may not be larger, nor its picture.
    const int64_t tiles = content.tilesCount == -1 ? int64_t{kMaxTileCount} : content.tilesCount;
    // Tiles per sheet line, at least 1 even for tiles wider than 16384. With width 16 that is
    // 1024; 2000 tiles give maxBlocks 3024, three lines of 16 rows, and a bound of 2048 + 48 *
    // 16388 = 788672.
    const int64_t perLine = std::max<int64_t>(1, kSheetMaxWidth / tileWidth);
    const int64_t maxBlocks = tiles + perLine;
    const uint64_t memberBound = bmpSizeBound(perLine * tileWidth, (maxBlocks / perLine + 1) * tileHeight);

    std::string error;
    // An empty path with an empty error means the member is absent; a non-empty error is passed on
    // unchanged.
    const std::string colorFile = provide(colorName, memberBound, error);
    if (colorFile.empty())
        return error.empty() ? memberError(colorName, "the project file holds no tile library") : error;
    TImageFileAccessorBmp info;
    info.reset();
    info.setFilename(colorFile);
    error = info.getFileInfo();
    if (!error.empty()) return error;
    const int64_t width = info.getWidth();
    const int64_t height = info.getHeight();
    // The width is capped at kSheetMaxWidth, or at one tile when a single tile is wider.
    if (width < tileWidth || height < tileHeight || width % tileWidth != 0 || height % tileHeight != 0 ||
        width > std::max<int64_t>(kSheetMaxWidth, tileWidth))
        return memberError(colorName, "a tile sheet of " + std::to_string(width) + " x " +
                                          std::to_string(height) + " pixels is no whole number of " +
                                          std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                                          " tiles");
    // A 256 x 64 sheet of 16 x 16 tiles holds 16 x 4 = 64 blocks, which must not exceed the stated
    // count plus one line.
    if ((width / tileWidth) * (height / tileHeight) > maxBlocks)
        return memberError(colorName, "the tile sheet holds more tiles than the project states");
    if (content.tilesCount != -1 && (width / tileWidth) * (height / tileHeight) < content.tilesCount)
        return memberError(colorName, "the tile sheet holds fewer tiles than the project states");

    TFrame colorFrame;
    TFrame alphaFrame;
    // Resized to the sheet's size first, because readSheetPicture demands an exact match.
    if (!colorFrame.resize(int32_t(width), int32_t(height))) return getText("STRING_CONST.000D");
    error = readSheetPicture(colorFile, colorName, colorFrame);
    if (!error.empty()) return error;
    const bool alpha = library.getIsAlphaEnabled();
    // The alpha sheet is required exactly when the library has alpha, and at the colour sheet's
    // size.
    if (alpha) {
        const std::string alphaName = TTileMapProjectMembers::kLibraryAlphaMember;
        const std::string alphaFile = provide(alphaName, memberBound, error);
        if (alphaFile.empty())
            return error.empty()
                       ? memberError(alphaName, "the project file holds no alpha of the tile library")
                       : error;
        if (!alphaFrame.resize(int32_t(width), int32_t(height))) return getText("STRING_CONST.000D");
        error = readSheetPicture(alphaFile, alphaName, alphaFrame);
        if (!error.empty()) return error;
    }
    // Tiles that did not fit into the library come back as a positive count and fail the load.
    const int32_t leftOver =
        library.createTilesFromFrames(colorFrame, alpha ? &alphaFrame : nullptr, content.tilesCount);
    if (leftOver > 0)
        return memberError(colorName,
                           "the tile library holds more than " + std::to_string(kMaxTileCount) + " tiles");
    library.markAmbiguousTiles();
    return {};
}

} // namespace tilemapmembers

// Layer 2 and frame 5 give ~layer-2~tilemap-5.stm. Positions count descriptor layers, and frames
// start at 1.
std::string TTileMapProjectMembers::mapMemberName(int32_t layerPosition, int32_t frame) {
    return "~layer-" + std::to_string(layerPosition) + "~tilemap-" + std::to_string(frame) + ".stm";
}

// Member names under the older rules carry only the frame number, since such files have one layer.
std::string TTileMapProjectMembers::olderMapMemberName(int32_t frame) {
    return "~tilemap-" + std::to_string(frame) + ".stm";
}

std::string TTileMapProjectMembers::save(TProject& project, const fs::path& folder,
                                         std::vector<std::string>& members) {
    // Only a project with a tile-map engine can be saved this way.
    TTileMapEngine* engine = project.getTileMapEngine();
    if (engine == nullptr) return getText("STRING_CONST.general.error.invalidProject");
    ITileLibrary& library = engine->getTileLibrary();
    // Sheets come first, then codes, then maps; the first failure ends the save, with the members
    // written so far listed.
    std::string result = tilemapmembers::writeSheet(project, library, folder, members);
    if (result.empty()) {
        const fs::path codes = folder / TBaseTileSettingsFileIo::kMemberName;
        members.push_back(codes.string());
        result = TBaseTileSettingsFileIo().saveToFile(codes, library);
    }
    if (!result.empty()) return result;
    TSimpleMapFileAccessor accessor;
    const std::vector<TProjectLayer*> layers =
        TProjectDescriptor::getDescriptorLayers(project.getLayerStack());
    // The position goes into the member name and also counts layers without frames; load numbers
    // content.layers the same way.
    for (int32_t position = 0; position < int32_t(layers.size()); ++position) {
        const TProjectLayer* layer = layers[size_t(position)];
        if (!layer->hasFrames()) continue;
        for (int32_t frame = 1; frame <= project.getFrameCount(); ++frame) {
            const TTileMap* map = engine->getTileMap(layer->getId(), frame);
            // Every layer with frames has a map for every frame: one missing
            // would be lost without a word.
            if (map == nullptr) return getText("STRING_CONST.general.error.invalidProject");
            const std::string member = (folder / mapMemberName(position, frame)).string();
            members.push_back(member);
            if (!accessor.saveToFile(member, *map)) return accessor.getLastError();
        }
    }
    return {};
}

std::string TTileMapProjectMembers::load(TProject& project, TMemIniFile& iniFile,
                                         const TDescriptorContent& content, const TMemberProvider& provide) {
    using namespace tilemapmembers;
    // The type is set before the engine is created, as in initTileMapProject.
    project.projectType = TProjectType::ptTileMap;
    if (!project.initTileMappingEnine(content.tileWidth, content.tileHeight))
        return getText("STRING_CONST.000D");
    TTileMapEngine& engine = *project.getTileMapEngine();
    ITileLibrary& library = engine.getTileLibrary();
    library.setAllowMirrorX(content.allowMirrorX);
    library.setAllowMirrorY(content.allowMirrorY);
    engine.setSyncModeEnabled(content.syncModeEnabled);
    // A negative value keeps the engine's current display mode.
    if (content.showTileIndexesOnCanvas >= 0)
        engine.setShowTileIndexesOnCanvas(TTileIndexDisplayMode(content.showTileIndexesOnCanvas));
    // Tile 0 shows the transparent colour; it is not read from the sheet.
    const int32_t transparent = project.getTransparentColorIndex();
    // Only an index within 0..255 is applied; otherwise the library keeps its background.
    if (transparent >= 0 && transparent <= 255) library.setBackgroundColor(uint8_t(transparent));
    TPropertyContainerFacade facade(iniFile);
    engine.loadExportSettings(facade, TProjectDescriptor::kTileMapExportSection);
    engine.loadTileSetDisplaySettings(facade, TProjectDescriptor::kTileSetDisplaySection);
    engine.setStoredConnectedProjectFiles(content.connectedProjects);

    // Read before the codes, whose bound uses the resulting tile count.
    std::string error = readLibrary(library, content, provide);
    if (!error.empty()) return error;

    // The codes: two bytes per tile; a member of more is no code file of ours.
    const uint64_t codesBound = uint64_t(library.getTileCount()) * 2;
    // The codes member is optional: an empty path with no error skips it. For example, 300 tiles
    // allow at most 600 bytes.
    const std::string codes = provide(TBaseTileSettingsFileIo::kMemberName, codesBound, error);
    if (!error.empty()) return error;
    if (!codes.empty()) {
        error = TBaseTileSettingsFileIo().loadFromToFile(codes, library);
        if (!error.empty()) return error;
    }

    // The maps: every layer with frames, every frame, each of the map size.
    TSimpleMapFileAccessor accessor;
    // Four bytes per cell plus the header: a 40 x 30 map allows the header plus 4800 bytes.
    const uint64_t mapBound = uint64_t(TSimpleMapFileAccessor::kHeaderBytes) +
                              uint64_t(engine.getMapWidth()) * engine.getMapHeight() * 4;
    // Under the older rules the descriptor layers are ignored. The first animation layer gets
    // position -1, which selects the older member names.
    const std::vector<TProjectLayer*> layers =
        content.hasOlderRules() ? std::vector<TProjectLayer*>{} : content.layers;
    std::vector<std::pair<TProjectLayer*, int32_t>> sources;
    if (content.hasOlderRules()) {
        // One map per frame, of the one layer the older file has.
        if (TProjectLayer* layer = project.getLayerStack().getFirstAnimationLayer())
            sources.push_back({layer, -1});
    } else {
        for (int32_t position = 0; position < int32_t(layers.size()); ++position)
            if (layers[size_t(position)]->hasFrames())
                sources.push_back({layers[size_t(position)], position});
    }
    for (const auto& [layer, position] : sources) {
        for (int32_t frame = 1; frame <= project.getFrameCount(); ++frame) {
            const std::string member =
                position < 0 ? olderMapMemberName(frame) : mapMemberName(position, frame);
            TTileMap* map = engine.getTileMap(layer->getId(), frame);
            // The engine must already hold a map for each layer and frame; a missing map fails the
            // load.
            if (map == nullptr) return getText("STRING_CONST.000D");
            const std::string file = provide(member, mapBound, error);
            if (file.empty())
                return error.empty() ? memberError(member, "the project file holds no such tile map") : error;
            // The accessor's error is wrapped with the member's name.
            if (!accessor.loadFromFile(file, *map)) return memberError(member, accessor.getLastError());
        }
    }
    return {};
}

} // namespace qv
