#include "document/project/apPatternDrawProcessor.h"

#include <algorithm>
#include <new>

#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"

namespace qv {

TPatternAttributes::TPatternAttributes() = default;
TPatternAttributes::~TPatternAttributes() = default;
TPatternAttributes::TPatternAttributes(TPatternAttributes&&) noexcept = default;
TPatternAttributes& TPatternAttributes::operator=(TPatternAttributes&&) noexcept = default;

void TPatternDrawProcessor::updateSettings(const TPatternRepeatSettings& settings, const TProject* project) {
    FSettings = settings;
    FSettings.patternRepeatX = std::max(FSettings.patternRepeatX, 1);
    FSettings.patternRepeatY = std::max(FSettings.patternRepeatY, 1);
    if (!project) return;
    if (project->isPatternDrawingEnabled()) {
        FSettings.patternWidth = project->getWidth() / FSettings.patternRepeatX;
        FSettings.patternHeight = project->getHeight() / FSettings.patternRepeatY;
    } else {
        FSettings.patternWidth = project->getWidth();
        FSettings.patternHeight = project->getHeight();
    }
}

// Divisions and remainders truncate toward zero, as the cell geometry is defined.
int64_t TPatternDrawProcessor::cellShift(int64_t index, int64_t cellSize) const {
    if (FSettings.shiftDivider < 2) return (index * FSettings.shiftValue) % cellSize;
    return ((index * cellSize) / FSettings.shiftDivider) % cellSize;
}

TPoint TPatternDrawProcessor::getPatternAreaStart(int32_t x, int32_t y) const {
    const int64_t pw = FSettings.patternWidth;
    const int64_t ph = FSettings.patternHeight;
    if (pw < 1 || ph < 1) return TPoint{0, 0};
    int64_t startX = pw * (x / pw);
    int64_t startY = ph * (y / ph);
    switch (FSettings.shiftMode) {
    case TPatternRepeatShiftMode::prsmVertical: {
        const int64_t b = cellShift(x / pw, ph);
        startY = y < b ? b - ph : b + ph * ((y - b) / ph);
        break;
    }
    case TPatternRepeatShiftMode::prsmHorizontal: {
        const int64_t b = cellShift(y / ph, pw);
        startX = x < b ? b - pw : b + pw * ((x - b) / pw);
        break;
    }
    case TPatternRepeatShiftMode::prsmNone:
        break;
    }
    return TPoint{int32_t(startX), int32_t(startY)};
}

TRectangle TPatternDrawProcessor::getPatternArea(int32_t x, int32_t y) const {
    return TRectangle::fromValues(getPatternAreaStart(x, y), FSettings.patternWidth, FSettings.patternHeight);
}

std::vector<TPatternAttributes>
TPatternDrawProcessor::calculateCoveringPatternPositions(const TRectangle& rectangle,
                                                         const TRectangle& clipTo) const {
    std::vector<TPatternAttributes> result;
    const int64_t pw = FSettings.patternWidth;
    const int64_t ph = FSettings.patternHeight;
    if (pw < 1 || ph < 1 || rectangle.isEmpty()) return result;
    for (int64_t dy = 0; dy < int64_t(rectangle.height) + ph - 1; dy += ph) {
        for (int64_t dx = 0; dx < int64_t(rectangle.width) + pw - 1; dx += pw) {
            const TRectangle cell = getPatternArea(int32_t(rectangle.left + dx), int32_t(rectangle.top + dy));
            const TRectangle part = cell.getOverlay(rectangle).getOverlay(clipTo);
            if (part.isEmpty()) continue;
            TPatternAttributes attributes;
            attributes.patternAreaWithinImage = cell;
            attributes.modifiedPixelStartOffset = TPoint{part.left - cell.left, part.top - cell.top};
            attributes.dataSize = part.getSizeAsPoint();
            result.push_back(std::move(attributes));
        }
    }
    return result;
}

namespace {

// A frame holding the pixels of area; null when it cannot be made.
std::unique_ptr<TFrame> copyOfArea(const TFrame& frame, const TRectangle& area) {
    auto copy = std::make_unique<TFrame>();
    try {
        if (!copy->resize(area.width, area.height)) return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    for (int32_t j = 0; j < area.height; ++j)
        frame.getPixels(area.left, area.top + j, copy->Picture.FMPointer + size_t(j) * size_t(area.width),
                        area.width);
    return copy;
}

} // namespace

std::vector<TPatternAttributes>
TPatternDrawProcessor::splitToPatternPieces(const TFrame& colorFrame, const TFrame* alphaFrame,
                                            const TBooleanMap* modificationMap,
                                            const TRectangle& modifiedArea) const {
    std::vector<TPatternAttributes> pieces =
        calculateCoveringPatternPositions(modifiedArea, colorFrame.getRectangle());
    for (TPatternAttributes& piece : pieces) {
        const TRectangle part =
            TRectangle::fromValues(piece.patternAreaWithinImage.left + piece.modifiedPixelStartOffset.x,
                                   piece.patternAreaWithinImage.top + piece.modifiedPixelStartOffset.y,
                                   piece.dataSize.x, piece.dataSize.y);
        piece.colorData = copyOfArea(colorFrame, part);
        if (!piece.colorData) return {};
        if (alphaFrame) {
            piece.alphaData = copyOfArea(*alphaFrame, part);
            if (!piece.alphaData) return {};
        }
        if (modificationMap) {
            piece.modificationMap = modificationMap->createCopy(part);
            if (!piece.modificationMap) return {};
        }
    }
    return pieces;
}

void TPatternDrawProcessor::applyPatternRepeat(TFrame* colorFrame, TFrame* alphaFrame,
                                               const TBooleanMap* modificationMap,
                                               const TRectangle& modifiedArea) const {
    const int64_t pw = FSettings.patternWidth;
    const int64_t ph = FSettings.patternHeight;
    if (!colorFrame || pw < 1 || ph < 1) return;
    // An alpha frame of another size than the colour frame is left alone.
    if (alphaFrame && (alphaFrame->getWidth() != colorFrame->getWidth() ||
                       alphaFrame->getHeight() != colorFrame->getHeight()))
        alphaFrame = nullptr;
    const std::vector<TPatternAttributes> pieces =
        splitToPatternPieces(*colorFrame, alphaFrame, modificationMap, modifiedArea);
    const int64_t width = colorFrame->getWidth();
    const int64_t height = colorFrame->getHeight();
    const TRectangle frameArea = colorFrame->getRectangle();
    std::vector<uint8_t> mask;
    for (const TPatternAttributes& piece : pieces) {
        mask.assign(size_t(piece.dataSize.x), 1);
        // Cells shifted by up to one cell start at -1; beyond the frame nothing lands.
        for (int64_t ry = -1; ph * (ry - 1) < height; ++ry) {
            for (int64_t rx = -1; pw * (rx - 1) < width; ++rx) {
                int64_t originX = pw * rx;
                int64_t originY = ph * ry;
                if (FSettings.shiftMode == TPatternRepeatShiftMode::prsmVertical)
                    originY += cellShift(rx, ph);
                else if (FSettings.shiftMode == TPatternRepeatShiftMode::prsmHorizontal)
                    originX += cellShift(ry, pw);
                const int64_t destX = originX + piece.modifiedPixelStartOffset.x;
                const int64_t destY = originY + piece.modifiedPixelStartOffset.y;
                if (destX >= width || destY >= height || destX + piece.dataSize.x <= 0 ||
                    destY + piece.dataSize.y <= 0)
                    continue;
                const TRectangle destination =
                    TRectangle::fromValues(int32_t(destX), int32_t(destY), piece.dataSize.x, piece.dataSize.y)
                        .getOverlay(frameArea);
                if (destination.isEmpty()) continue;
                // The source offset moves along with the clipping.
                const int32_t sourceX = destination.left - int32_t(destX);
                const int32_t sourceY = destination.top - int32_t(destY);
                for (int32_t j = 0; j < destination.height; ++j) {
                    const size_t rowStart = size_t(sourceY + j) * size_t(piece.dataSize.x) + size_t(sourceX);
                    const uint8_t* maskBytes = nullptr;
                    if (piece.modificationMap) {
                        piece.modificationMap->getAsBytes(sourceX, sourceY + j, destination.width,
                                                          mask.data());
                        maskBytes = mask.data();
                    }
                    colorFrame->setPixels(destination.left, destination.top + j,
                                          piece.colorData->Picture.FMPointer + rowStart, destination.width,
                                          maskBytes);
                    if (alphaFrame && piece.alphaData)
                        alphaFrame->setPixels(destination.left, destination.top + j,
                                              piece.alphaData->Picture.FMPointer + rowStart,
                                              destination.width, maskBytes);
                }
            }
        }
    }
}

void TPatternDrawProcessor::applyPatternRepeat(TBooleanMap& selection, const TBooleanMap* modificationMap,
                                               const TRectangle& modifiedArea) const {
    TFrame frame;
    try {
        TFrameConverter::fromBooleanMap(frame, selection);
    } catch (const std::bad_alloc&) {
        return;
    }
    applyPatternRepeat(&frame, nullptr, modificationMap, modifiedArea);
    TFrameConverter::toBooleanMap(frame, selection);
}

void TFrameConverter::toBooleanMap(const TFrame& frame, TBooleanMap& booleanMap) {
    if (!booleanMap.resize(frame.getWidth(), frame.getHeight(), false)) throw std::bad_alloc();
    const size_t width = size_t(frame.getWidth());
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        booleanMap.setAsBytes(0, y, frame.getWidth(), frame.Picture.FMPointer + size_t(y) * width);
}

void TFrameConverter::fromBooleanMap(TFrame& frame, const TBooleanMap& booleanMap) {
    if (!frame.resize(booleanMap.FWidth, booleanMap.FHeight)) throw std::bad_alloc();
    std::vector<uint8_t> row(size_t(std::max(booleanMap.FWidth, 0)));
    for (int32_t y = 0; y < booleanMap.FHeight; ++y) {
        booleanMap.getAsBytes(0, y, booleanMap.FWidth, row.data());
        for (uint8_t& value : row)
            value = value ? 1 : 0;
        frame.setPixels(0, y, row.data(), booleanMap.FWidth);
    }
}

// ---------------------------------------------------------------------------
// The project's part

namespace {

TProjectPartPtr<TPatternDrawProcessor> createProjectPatternDrawProcessor(TProject&) {
    return TProjectPartPtr<TPatternDrawProcessor>(new TPatternDrawProcessor(),
                                                  [](TPatternDrawProcessor* processor) { delete processor; });
}

TPoint getProjectPatternSize(const TPatternDrawProcessor& processor) {
    return TPoint{processor.FSettings.patternWidth, processor.FSettings.patternHeight};
}

void applyProjectPatternRepeat(TPatternDrawProcessor& processor, TFrame* colorFrame, TFrame* alphaFrame,
                               const TBooleanMap* modificationMap, const TRectangle& modifiedArea) {
    processor.applyPatternRepeat(colorFrame, alphaFrame, modificationMap, modifiedArea);
}

} // namespace

void registerPatternDrawProjectPart() {
    TProjectPartFactories factories = getProjectPartFactories();
    factories.createPatternDrawProcessor = &createProjectPatternDrawProcessor;
    factories.getPatternSize = &getProjectPatternSize;
    setProjectPartFactories(factories);
    TCanvasModificationServices services = getCanvasModificationServices();
    services.applyPatternRepeat = &applyProjectPatternRepeat;
    setCanvasModificationServices(services);
}

} // namespace qv
