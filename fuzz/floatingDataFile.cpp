// Feeds arbitrary bytes to the floating-data file reader as a file, for a
// float of a fixed shape with an alpha plane and tile maps. Whatever it makes
// of them, the float must keep that shape: its mask size, its frame count
// and its layers' frames stay as set up, and every frame is readable.
#include "core/apBooleanMap.h"
#include "document/selection/apFloatingDataFile.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tilemap/tmTileMap.h"

#include "fuzzScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string* written = qvfuzz::writeScratchFile("/tmp/qv_fuzz_floating_XXXXXX", data, size);
    if (written == nullptr) return 0;
    const std::string& file = *written;

    qv::TFloatingDataFileInfo info;
    info.area = qv::TRectangle::fromValues(-3, 2, 13, 5);
    info.frameIndices = {1, 3};
    info.enabledFramePlanes =
        qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor, qv::TFrameContainerType::fctAlpha};
    info.firstProjectFrameIndex = 2;
    info.containsTileMaps = true;
    const qv::TPoint tileSize{3, 2};
    qv::TFloatingPixelDefinition definition("fuzz");
    // An error text is a fine outcome; the float's shape must hold either way.
    static_cast<void>(qv::readFloatingDataFile(file, definition, info, 4, tileSize));
    if (!definition.isActive()) __builtin_trap();
    const qv::TBooleanMap* mask = definition.getSelectionMap();
    if (mask->getWidth() != 13 || mask->getHeight() != 5) __builtin_trap();
    mask->getValue(12, 4);
    for (const auto& layer : definition.getPixelData()->getLayers()) {
        if (layer->getLayerId().size() > qv::kFloatingDataFileMaxIdLength) __builtin_trap();
        const qv::TFramePlanes* planes = layer->getFrameProvider()->getSourceFramePlanes();
        if (planes == nullptr || planes->getFrameCount() != 2) __builtin_trap();
        for (int32_t i = 1; i <= 2; ++i)
            for (auto type : qv::kAllPlaneTypes) {
                const qv::TFrame* frame = planes->getFrame(type, i);
                if (frame == nullptr || frame->Picture.getSize() < 13 * 5) __builtin_trap();
                volatile uint8_t last = frame->Picture.getPointer()[13 * 5 - 1];
                (void)last;
            }
        const auto& maps = layer->getTileMaps();
        if (maps.size() > 3) __builtin_trap();
        for (const auto& map : maps)
            if (map != nullptr && (map->getWidth() != 3 || map->getHeight() != 2)) __builtin_trap();
    }
    return 0;
}
