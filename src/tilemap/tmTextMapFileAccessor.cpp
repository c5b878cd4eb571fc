/*
 * Writes a tile map as comma-separated decimal tile indexes, one text line per row. toText builds
 * the whole text in memory and saveToFile writes it in one call, turning any std::exception into
 * FLastError.
 */
#include "tilemap/tmTextMapFileAccessor.h"

#include <exception>

#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "tilemap/tmTileMap.h"

namespace qv {

std::string TTextMapFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.txtmap");
}

// Rows are taken top to bottom and only tileIndex is read. For example, a 2 x 2 map with indexes
// 1, 2 / 3, 4 gives "1,2\r\n3,4\r\n", and a map of height 0 gives an empty string.
std::string TTextMapFileAccessor::toText(const TTileMap& tileMap) {
    std::string text;
    for (int32_t y = 0; y < tileMap.getHeight(); ++y) {
        for (int32_t x = 0; x < tileMap.getWidth(); ++x) {
            if (x > 0) text += ',';
            text += std::to_string(tileMap.getTile(x, y)->tileIndex);
        }
        text += "\r\n";
    }
    return text;
}

bool TTextMapFileAccessor::saveToFile(const std::string& fileName, const TTileMap& tileMap) {
    FLastError.clear();
    // The write reports failure by throwing, so the message of the exception becomes lastError and
    // the call returns false.
    try {
        writeFileSafely(fileName, toText(tileMap));
    } catch (const std::exception& error) {
        FLastError = error.what();
        return false;
    }
    return true;
}

} // namespace qv
