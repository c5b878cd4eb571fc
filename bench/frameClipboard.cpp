// Copying a 4096 x 4096 selection of three layers to the clipboard (lifting
// the pixels, flattening the active frame and encoding it for other
// programs as PNG and BMP) beside encoding the same flattened picture alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "document/compose/apFrameFlattener.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apClipboardPicture.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFrameClipboard.h"
#include "document/selection/apSystemClipboard.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

using namespace qv;

namespace {

// Side of the square project and of the copied selection, so every iteration handles 4096 x 4096 =
// 16,777,216 pixels, the count both benchmarks report as items.
constexpr int32_t kClipSide = 4096;

// Keeps what a copy offers, as the desktop clipboard would.
class TBenchSystemClipboard : public ISystemClipboard {
public:
    // True only for a format stored by the last setContent; the map holds each name once, so the
    // count is 0 or 1.
    bool hasFormat(const std::string& format) override { return FFormats.count(format) != 0; }
    // Copies the stored bytes into data and ignores the size argument; an unknown format returns
    // false and leaves data untouched.
    bool getData(const std::string& format, std::vector<uint8_t>& data, size_t) override {
        auto it = FFormats.find(format);
        if (it == FFormats.end()) return false;
        data = it->second;
        return true;
    }
    // Never fails; gives the text of the last setContent, which stays empty until a first copy.
    bool getText(std::string& text) override {
        text = FText;
        return true;
    }
    bool setContent(std::vector<std::pair<std::string, std::vector<uint8_t>>> formats,
                    const std::string& text) override {
        // The old formats are dropped first so nothing from an earlier copy is still offered; if a
        // name comes twice, the later bytes win.
        FFormats.clear();
        for (auto& [format, bytes] : formats)
            FFormats[format] = std::move(bytes);
        FText = text;
        return true;
    }
    // Drops the formats only, so getText still returns the last text.
    void clear() override { FFormats.clear(); }

private:
    // Encoded bytes by format name, as the last copy offered them.
    std::map<std::string, std::vector<uint8_t>> FFormats;
    std::string FText;
};

// Three layers of pixel-art-like content, each with a transparent colour
// showing the layers below.
struct TClipboardFixture {
    // The folder name carries the process id, so two benchmark processes running at the same time
    // get separate folders.
    TClipboardFixture() {
        folder = std::filesystem::temp_directory_path() / ("qv_bench_clip_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // Points the standard XDG configuration location at the temporary folder for the rest of
        // the process.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        // The event queue is created before the project and freed only after the project is gone.
        createAppEventQueue();
        setClipboardPngCodec(&encodeClipboardPng, &decodeClipboardPng);
        project = std::make_unique<TProject>();
        project->setSize(kClipSide, kClipSide, 1);
        TProjectLayerStack& stack = project->getLayerStack();
        // Adds layers only until there are three, so a project that already has some gets just the
        // missing ones.
        while (stack.getCount() < 3)
            stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
        // A fixed seed gives the same palette on every run, so results stay comparable.
        std::mt19937 random(5);
        TRGBTable8 table{};
        for (TRGBTableEntry& entry : table)
            entry = TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        std::vector<uint8_t> row(kClipSide);
        for (int32_t j = 0; j < stack.getCount(); ++j) {
            TProjectLayer* layer = stack.getLayer(j);
            layer->setTransparentColor(0);
            layer->setIsSelected(true);
            TFrame& frame = *layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
            frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
            for (int32_t y = 0; y < kClipSide; ++y) {
                // Checkerboards with cells 16 << j wide: 16, 32 and 64 pixels for the three
                // layers. Odd cells get colours 1 to 64 from diagonal stripes and even cells get
                // 0, the transparent colour. For example, x = 20, y = 3, j = 0 gives cells 1 and
                // 0, XOR 1, so the colour is 1 + (23 / 8) % 64 = 3.
                for (int32_t x = 0; x < kClipSide; ++x)
                    row[size_t(x)] =
                        ((x / (16 << j)) ^ (y / (16 << j))) & 1 ? uint8_t(1 + ((x + y + j) / 8) % 64) : 0;
                frame.setPixels(0, y, row.data(), kClipSide);
            }
        }
        // Made last, with the address of system, which outlives it because the destructor resets
        // the clipboard first.
        clipboard = std::make_unique<TFrameClipboard>(&system);
    }
    // Frees in the reverse order of set-up; remove_all with an error code does not throw if the
    // folder cannot be removed.
    ~TClipboardFixture() {
        clipboard.reset();
        project.reset();
        freeAppEventQueue();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::unique_ptr<TProject> project;
    TBenchSystemClipboard system;
    std::unique_ptr<TFrameClipboard> clipboard;
};

// Each iteration repeats the whole copy of the three selected layers; a false result marks the run
// as failed.
void BM_CopyThreeLayersToClipboard(benchmark::State& state) {
    TClipboardFixture fixture;
    for (auto _ : state)
        if (!fixture.clipboard->copySelectedPixels(*fixture.project, false, false))
            state.SkipWithError("nothing copied");
    state.SetItemsProcessed(int64_t(state.iterations()) * kClipSide * kClipSide);
}
// Fixed at three iterations because each copy handles about 16.8 million pixels per layer.
BENCHMARK(BM_CopyThreeLayersToClipboard)->Unit(benchmark::kMillisecond)->Iterations(3);

// Baseline: the flattened picture of the same layers encoded as PNG and BMP.
void BM_EncodeFlattenedPictureAlone(benchmark::State& state) {
    TClipboardFixture fixture;
    // Set-up, not timed: one copy produces the floating pixels that are then flattened once into a
    // bitmap the size of the copied data.
    if (!fixture.clipboard->copySelectedPixels(*fixture.project, false, false)) {
        state.SkipWithError("nothing copied");
        return;
    }
    TFloatingPixelData& data = *fixture.clipboard->getInternalData()->getPixelData();
    TBaseBitmap bitmap;
    bitmap.resize(data.getWidth(), data.getHeight());
    TFrameFlattener::flatten(data.getFrameProviders(), bitmap, 1);
    // Only the two encodings are timed, so the gap to the benchmark above is the rest of the
    // copy's work.
    for (auto _ : state) {
        std::vector<uint8_t> png;
        encodeClipboardPng(bitmap, png);
        std::vector<uint8_t> bmp = createClipboardBitmapFile(bitmap);
        benchmark::DoNotOptimize(png.data());
        benchmark::DoNotOptimize(bmp.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kClipSide * kClipSide);
}
BENCHMARK(BM_EncodeFlattenedPictureAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
