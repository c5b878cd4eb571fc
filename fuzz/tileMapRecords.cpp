// Feeds arbitrary bytes to the tile-map undo record reader as the plain
// content of a block stream, over a tile-map project of two layers ("A" and
// "B") of two frames with maps of 3 x 2 cells; the reader must stop with a
// text or at a clean end, writing only inside the maps, whose cells keep
// their mirror bytes 0 or 1.
#include "core/apTileMapDataSerializer.h"
#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "platform/apStreams.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

qv::TProject* tileRecordProject() {
    static std::unique_ptr<qv::TProject> project = [] {
        qv::createAppEventQueue();
        auto made = std::make_unique<qv::TProject>();
        if (!made->setSize(48, 32, 2)) __builtin_trap();
        qv::TProjectLayerStack& stack = made->getLayerStack();
        qv::TProjectLayer* second =
            stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltMultiFrame, false);
        if (second == nullptr) __builtin_trap();
        stack.getLayer(0)->setId("A");
        stack.getLayer(1)->setId("B");
        made->projectType = qv::TProjectType::ptTileMap;
        if (!made->initTileMappingEnine(16, 16)) __builtin_trap();
        return made;
    }();
    return project.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::TProject& project = *tileRecordProject();
    qv::TMemoryStream stream;
    {
        qv::TCompressedFileWriter writer(4096);
        writer.attachStream(&stream);
        if (!writer.write(data, static_cast<int64_t>(size)) || !writer.flush()) return 0;
    }
    qv::TCompressedFileReader reader(4096);
    reader.attachStream(&stream, true);
    qv::TTileMapDataDeserializer deserializer(reader);
    const std::string result = deserializer.read(*project.getTileMapEngine());
    (void)result;
    for (const char* id : {"A", "B"})
        for (int32_t frame = 1; frame <= 2; ++frame) {
            const qv::TTileMap* map = project.getTileMapEngine()->getTileMap(id, frame);
            if (map == nullptr || map->getWidth() != 3 || map->getHeight() != 2) __builtin_trap();
            const uint8_t* cells = map->getMemory().getPointer();
            for (int32_t at = 0; at < 3 * 2 * 4; at += 4)
                if (cells[at + 2] > 1 || cells[at + 3] > 1) __builtin_trap();
        }
    return 0;
}
