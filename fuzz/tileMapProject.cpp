// The tile part of project loading under hostile members: a tile-map project
// (two layers of two frames with alpha, 24 tiles with codes, 16 x 16 tiles
// on 48 x 32 pixels) is saved once; each input is a list of edits of its
// members (the descriptor, the library sheets, the tile codes and the maps),
// and the edited archive goes through the whole loader. The outcome must be
// a tile-map project with an engine whose maps have the canvas's size, or an
// error with no project left open; never a crash, a hang or a huge allocation.
//
// Edit: member (1 byte, modulo the members), kind (1 byte), offset (2 bytes),
// count (1 byte) and, for writes and insertions, count bytes.
#include "projectfile/prProjectManager.h"
#include "projectfile/tlZipUtils.h"

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/apModelServices.h"
#include "pixeldata/apFrame.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"

#include <zip.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using TFuzzMembers = std::vector<std::pair<std::string, std::string>>;

qv::TProjectManager& tileFuzzManager() {
    static qv::TProjectManager manager;
    return manager;
}

// The members of the saved project, read once.
const TFuzzMembers& savedTileProject() {
    static const TFuzzMembers members = [] {
        qv::installModelServices();
        qv::TProjectManager& manager = tileFuzzManager();
        qv::TProject* project = manager.createNewProject(48, 32, 2, true, false);
        if (project == nullptr) __builtin_trap();
        qv::TProjectLayerStack& stack = project->getLayerStack();
        if (stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltMultiFrame, false) ==
            nullptr)
            __builtin_trap();
        project->projectType = qv::TProjectType::ptTileMap;
        if (!project->initTileMappingEnine(16, 16)) __builtin_trap();
        qv::TTileMapEngine& engine = *project->getTileMapEngine();
        qv::ITileLibrary& library = engine.getTileLibrary();
        qv::TFrame colours;
        qv::TFrame alphas;
        if (!colours.resize(16, 16) || !alphas.resize(16, 16)) __builtin_trap();
        uint32_t seed = 73;
        for (int32_t t = 1; t < 24; ++t) {
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    colours.setPixel(x, y, uint8_t(seed >> 16));
                    alphas.setPixel(x, y, uint8_t(seed >> 8));
                }
            library.addTile(colours, &alphas, qv::TPoint{0, 0});
            library.getTile(t)->setCode(uint16_t(t * 3));
        }
        for (const auto& layer : stack.getLayers())
            for (int32_t f = 1; f <= 2; ++f)
                if (qv::TTileMap* map = engine.getTileMap(layer->getId(), f))
                    for (int32_t y = 0; y < map->getHeight(); ++y)
                        for (int32_t x = 0; x < map->getWidth(); ++x)
                            map->setTile(x, y, (x + 3 * y + f) % 24);
        engine.renderMaps(false);
        const std::string file = "/tmp/qv_fuzz_tilebase_" + std::to_string(::getpid()) + ".qvp";
        if (!manager.save(*project, file, true).empty()) __builtin_trap();
        manager.deleteProject(project);
        qv::TZipArchiveReader reader;
        if (!reader.open(file).empty()) __builtin_trap();
        TFuzzMembers read;
        for (const qv::TZipMemberInfo& member : reader.getMembers()) {
            std::vector<uint8_t> bytes;
            if (!reader.readMember(member.name, bytes, 1 << 24).empty()) __builtin_trap();
            read.emplace_back(member.name, std::string(bytes.begin(), bytes.end()));
        }
        ::unlink(file.c_str());
        return read;
    }();
    return members;
}

bool isTileFuzzMember(const std::string& name) {
    return name == "~quilvan.qvp" || name == "~quilvan.tlc" || name == "~quilvan.tla" ||
           name == "~quilvan.tls" || name.find("~tilemap-") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzMembers members = savedTileProject();
    std::vector<size_t> editable;
    for (size_t i = 0; i < members.size(); ++i)
        if (isTileFuzzMember(members[i].first)) editable.push_back(i);
    size_t at = 0;
    while (at + 5 <= size && !editable.empty()) {
        std::string& content = members[editable[data[at] % editable.size()]].second;
        const uint8_t kind = data[at + 1] % 4;
        size_t offset = size_t(data[at + 2]) | size_t(data[at + 3]) << 8;
        const size_t count = data[at + 4];
        at += 5;
        offset = content.empty() ? 0 : offset % (content.size() + 1);
        if (kind == 0 || kind == 1) {
            const size_t n = std::min(count, size - at);
            const std::string bytes(reinterpret_cast<const char*>(data + at), n);
            at += n;
            if (kind == 0)
                content.replace(offset, std::min(n, content.size() - offset), bytes);
            else
                content.insert(offset, bytes);
        } else if (kind == 2) {
            content.erase(offset, count);
        } else {
            content.resize(offset);
        }
    }

    static const std::string path = "/tmp/qv_fuzz_tileproject_" + std::to_string(::getpid()) + ".qvp";
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) return 0;
    for (const auto& [name, content] : members) {
        void* copy = content.empty() ? nullptr : std::malloc(content.size());
        if (copy != nullptr) std::memcpy(copy, content.data(), content.size());
        zip_source_t* source = zip_source_buffer(zip, copy, content.size(), copy != nullptr ? 1 : 0);
        if (source == nullptr || zip_file_add(zip, name.c_str(), source, 0) < 0) {
            if (source != nullptr) zip_source_free(source);
            zip_discard(zip);
            return 0;
        }
        zip_set_file_compression(zip, zip_uint64_t(zip_name_locate(zip, name.c_str(), 0)), ZIP_CM_STORE, 0);
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return 0;
    }

    qv::TProjectManager& manager = tileFuzzManager();
    qv::TProject* project = manager.load(path, false);
    if (project != nullptr) {
        // A tile-map project left open is a whole one (an edited type may
        // make it another kind of project).
        if (project->isTileMappingEnabled()) {
            if (project->getTileMapEngine() == nullptr) __builtin_trap();
            const qv::TTileMapEngine& engine = *project->getTileMapEngine();
            if (engine.getMapWidth() * engine.getTileWidth() != project->getWidth() ||
                engine.getMapHeight() * engine.getTileHeight() != project->getHeight())
                __builtin_trap();
            if (engine.getTileLibrary().getTileCount() > qv::kMaxTileCount) __builtin_trap();
        }
        manager.deleteProject(project);
    }
    if (manager.getCount() != 0) __builtin_trap();
    return 0;
}
