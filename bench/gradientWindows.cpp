// The gradient and pattern windows: rebuilding the pattern window for 100
// pattern files beside decoding the same files alone; filling the gradient
// list with 64 rows for the first time and again with its recycled rows; a
// 256 x 256 full gradient preview through a repeating pattern beside the
// flat strip of the same size.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <string>

#include "colourui/apGradientPreviewRenderer.h"
#include "colourui/apHalftonePatternManager.h"
#include "colourui/apImage32.h"
#include "colourui/ui/apDlgHalftonePatternManagement.h"
#include "colourui/ui/apFrameGradientList.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiModelServices.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "pixeldata/apHalftonePattern.h"

namespace {

using namespace qv;

// A folder of 100 grey 16 x 16 pattern pictures, made once.
QString benchPatternFolder() {
    // Static, so the folder exists until the process ends; the lambda writes the files only on the
    // first call.
    static QTemporaryDir folder;
    static const bool made = [] {
        for (int i = 0; i < 100; ++i) {
            QImage picture(16, 16, QImage::Format_Grayscale8);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    picture.setPixel(x, y, qRgb((x * 16 + y + i * 7) % 256, 0, 0));
            // Zero-padded names, pattern000.png to pattern099.png, sort in numeric order.
            picture.save(QDir(folder.path())
                             .filePath(QStringLiteral("pattern%1.png").arg(i, 3, 10, QLatin1Char('0'))));
        }
        return true;
    }();
    (void)made;
    return folder.path();
}

// Creates the shared services once per process; main frees them after all benchmarks.
void benchServices() {
    static const bool started = [] {
        createFileAccessorManager();
        registerFileioModelServices();
        createHalftonePatternManager();
        return true;
    }();
    (void)started;
}

// Each iteration reloads the folder and rebuilds the window's entries from it.
void BM_PatternWindowRebuild100(benchmark::State& state) {
    benchServices();
    const std::string folder = benchPatternFolder().toStdString();
    TDlgHalftonePatternManagement dialog;
    for (auto _ : state) {
        // A fresh load: every picture is read again by the rebuild.
        getHalftonePatternManager()->loadPatterns(folder);
        dialog.rebuildEntries();
        benchmark::DoNotOptimize(dialog.getEntries().data());
    }
}
BENCHMARK(BM_PatternWindowRebuild100)->Unit(benchmark::kMillisecond);

// Each file is read alone through its own pattern object, with no window, as the baseline for the
// rebuild.
void BM_PatternFilesDecodedAlone100(benchmark::State& state) {
    benchServices();
    const QDir folder(benchPatternFolder());
    const QStringList names = folder.entryList({QStringLiteral("*.png")}, QDir::Files);
    for (auto _ : state) {
        for (const QString& name : names) {
            TManagedHalftonePattern pattern;
            pattern.setFileName(folder.filePath(name).toStdString());
            benchmark::DoNotOptimize(pattern.getPattern().getWidth());
        }
    }
}
BENCHMARK(BM_PatternFilesDecodedAlone100)->Unit(benchmark::kMillisecond);

// Gradient i spans indices i * 3 to i * 3 + 12. For example, i = 5 gives 15 to 27, and the 64th
// ends at 201, inside the 256-entry table.
std::unique_ptr<TGradientCollection> benchGradients(int count) {
    auto gradients = std::make_unique<TGradientCollection>(TFrameContainerType::fctIndexedColor);
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    for (int i = 0; i < count; ++i)
        gradients->addGradient()->setRange(i * 3, i * 3 + 12);
    gradients->updateGradients(table);
    return gradients;
}

// Each iteration builds a new list inside the same host and unparents it before the list goes out
// of scope at the end of the body.
void BM_GradientListFirstFill64(benchmark::State& state) {
    const auto gradients = benchGradients(64);
    QWidget host;
    host.resize(380, 500);
    for (auto _ : state) {
        TFrameGradientList list;
        list.setParent(&host);
        list.setGeometry(host.rect());
        list.initialize(gradients.get());
        list.redrawList();
        list.setParent(nullptr);
    }
}
BENCHMARK(BM_GradientListFirstFill64)->Unit(benchmark::kMillisecond);

// The list is filled once before timing; each iteration releases its rows and redraws, reusing
// them.
void BM_GradientListRecycledFill64(benchmark::State& state) {
    const auto gradients = benchGradients(64);
    QWidget host;
    host.resize(380, 500);
    TFrameGradientList list;
    list.setParent(&host);
    list.setGeometry(host.rect());
    list.initialize(gradients.get());
    list.redrawList();
    for (auto _ : state) {
        list.release();
        list.redrawList();
    }
    list.setParent(nullptr);
}
BENCHMARK(BM_GradientListRecycledFill64)->Unit(benchmark::kMillisecond);

// One gradient drawn through the Bayer 8 pattern over the full 256 x 256 image.
void BM_FullPreviewRepeating256(benchmark::State& state) {
    const auto gradients = benchGradients(1);
    THalftonePattern pattern;
    pattern.setBayer8();
    TImage32 image{256, 256, {}};
    for (auto _ : state) {
        TGradientPreviewRenderer::renderPreview(image, *gradients->getGradient(0), &pattern,
                                                TPatternOrientation::pdHorizontal, TPoint{1, 1}, false, 0);
        benchmark::DoNotOptimize(image.bitmap.getMemory()->getPointer());
    }
}
BENCHMARK(BM_FullPreviewRepeating256)->Unit(benchmark::kMicrosecond);

void BM_FlatStrip256(benchmark::State& state) {
    const auto gradients = benchGradients(1);
    TImage32 image{256, 256, {}};
    for (auto _ : state) {
        TGradientPreviewRenderer::printFlatPreview(image, *gradients->getGradient(0),
                                                   TPatternOrientation::pdHorizontal);
        benchmark::DoNotOptimize(image.bitmap.getMemory()->getPointer());
    }
}
BENCHMARK(BM_FlatStrip256)->Unit(benchmark::kMicrosecond);

} // namespace

// The window benchmarks need the toolkit: the offscreen platform unless the
// caller chose another one.
int main(int argc, char** argv) {
    // Only sets the platform when the environment names none.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object has to exist before any widget the benchmarks create.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Shared instances are released only after every benchmark has run.
    TFrameGradientList::releaseInstance();
    freeHalftonePatternManager();
    freeFileAccessorManager();
    return 0;
}
