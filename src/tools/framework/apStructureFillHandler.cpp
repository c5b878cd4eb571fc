/*
 * Paints a shape, given as a boolean mask over the canvas, with a structure fill: an outline,
 * several gradient shapes, a brush stretched over the shape or a brush tiled across it. prepare
 * must run first: it stores the project, brush, mode, inverse flag and whether the mask may be
 * rewritten, and takes the alpha palette. apply then picks the target plane from the plane edit
 * mode and dispatches on the mode. After that it unions alpha and resets fully transparent pixels.
 * Most fills walk rows through forEachStructureFillRow, and some clear mask bits for pixels they
 * left unpainted. The horizontal and vertical gradients are separate classes built on an area,
 * mask and centre, then filled.
 */
#include "tools/framework/apStructureFillHandler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apMath2d.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "pixeldata/apHalftonePattern.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBorderPixelDetector.h"
#include "tools/framework/apPaintModeDrawHandler.h"

namespace qv {

namespace {

// Runs rowFn(frameRow, maskRow, y) over every row of the area (clipped to
// map and frame): each frame row and mask row is read once and written
// back once. rowFn answers whether it changed the mask row.
template <class TRowFn>
void forEachStructureFillRow(TFrame& frame, TBooleanMap* writableMap, const TBooleanMap& map, TRectangle area,
                             TRowFn rowFn) {
    // Clipped to both map and frame, so callers may pass any area; an empty result does nothing.
    area.clip(map.getSize());
    area.clip(frame.getRectangle());
    if (area.isEmpty()) return;
    // Buffers are sized once for the clipped width and reused for every row.
    std::vector<uint8_t> row(static_cast<size_t>(area.width)), mask(static_cast<size_t>(area.width));
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        map.getAsBytes(area.left, y, area.width, mask.data());
        frame.getPixels(area.left, y, row.data(), area.width);
        // rowFn gets the clipped area, so its index 0 is that area's left edge.
        const bool maskChanged = rowFn(row.data(), mask.data(), y, area);
        frame.setPixels(area.left, y, row.data(), area.width);
        // Without a writable map, bits rowFn clears stay in the buffer only and the map is
        // unchanged.
        if (maskChanged && writableMap != nullptr)
            writableMap->setAsBytes(area.left, y, area.width, mask.data());
    }
}

double structureFillDistance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

int32_t structureFillModulo(int64_t value, int32_t divisor) {
    // C++ % keeps the sign of value; adding the divisor once makes the result non-negative: -3
    // modulo 8 gives 5.
    const int64_t m = value % divisor;
    return int32_t(m < 0 ? m + divisor : m);
}

} // namespace

void TStructureFillHandler::prepare(TProject* project, TBitmapBrush* brush, TShapeFillMode fillMode,
                                    bool inverseOperation, bool updateModificationMap) {
    FProject = project;
    FBrush = brush;
    FFillMode = fillMode;
    FInverseOperation = inverseOperation;
    FUpdateModificationMap = updateModificationMap;
    // The palette is refreshed only with project alpha and a selected alpha plane; otherwise the
    // previous one stays.
    if (FProject != nullptr && FProject->isAlphaEnabled())
        if (TFrame* alpha = FProject->getSelectedFramePlane(TFrameContainerType::fctAlpha))
            FAlphaPalette = alpha->getGrayScalePalette();
}

const THalftonePattern* TStructureFillHandler::activePattern() const {
    return FShapeFillModeSettings != nullptr ? FShapeFillModeSettings->getActiveHalftonePattern() : nullptr;
}

void TStructureFillHandler::apply(TFrame* colorFrame, TFrame* alphaFrame, TBooleanMap& map,
                                  TPoint directionStart, TPoint directionEnd,
                                  const TRectangle& affectedArea) {
    if (FProject == nullptr || colorFrame == nullptr) return;
    TRectangle area = affectedArea;
    // Clipped to the map only here; each fill also clips to the frame it draws into.
    area.clip(map.getSize());
    if (area.isEmpty()) return;
    const TPlaneEditMode editMode = FProject->getLayerStack().getPlaneEditMode();
    TFrame* target = colorFrame;
    TFrame* usedAlpha = alphaFrame;
    // Colour-only editing keeps the fills off alpha. Alpha-only editing draws into the alpha frame
    // itself, and without one there is nothing to do.
    if (editMode == TPlaneEditMode::pemColorOnly) {
        usedAlpha = nullptr;
    } else if (editMode == TPlaneEditMode::pemAlphaOnly) {
        if (alphaFrame == nullptr) return;
        target = alphaFrame;
        usedAlpha = nullptr;
    }
    // An alpha frame of another size than the target is not used.
    if (usedAlpha != nullptr &&
        (usedAlpha->getWidth() != target->getWidth() || usedAlpha->getHeight() != target->getHeight()))
        usedAlpha = nullptr;

    // The gradient copy of the modes that read it reversed for the background action.
    const TGradient* selected = FProject->getGradients().getSelectedGradient();
    // A copy, so flipping for the inverse operation leaves the project's gradient intact; with
    // none selected an empty indexed-colour gradient is used.
    std::unique_ptr<TGradient> gradient =
        selected != nullptr ? std::make_unique<TGradient>(*selected)
                            : std::make_unique<TGradient>(TFrameContainerType::fctIndexedColor);
    if (FInverseOperation) gradient->flip();
    const TGradient emptyGradient(TFrameContainerType::fctIndexedColor);
    // The horizontal and vertical fills take the unflipped gradient and apply the inverse
    // themselves as 1 - fraction.
    const TGradient& unflipped = selected != nullptr ? *selected : emptyGradient;

    using M = TShapeFillMode;
    switch (FFillMode) {
    case M::ftPaintMode:
        break;
    case M::ftOutline:
        fillOutline(*target, usedAlpha, map, area);
        break;
    case M::ftCircularGradient:
        fillCircularGradient(*target, map, area, *gradient, directionStart, directionEnd);
        break;
    case M::ftHorizontalGradient:
        THorizontalGradientFill(area, map, directionEnd.x)
            .fill(*target, unflipped, activePattern(), FInverseOperation);
        break;
    case M::ftVerticalGradient:
        TVerticalGradientFill(area, map, directionEnd.y)
            .fill(*target, unflipped, activePattern(), FInverseOperation);
        break;
    case M::ftLinearGradient:
        fillLinearGradient(*target, map, area, *gradient, directionStart, directionEnd);
        break;
    case M::ftRadialGradient:
        fillRadialGradient(*target, map, area, *gradient, directionStart, directionEnd);
        break;
    case M::ftHorizLineContourGradient:
        fillLineContourGradient(*target, map, area, *gradient, false);
        break;
    case M::ftVertLineContourGradient:
        fillLineContourGradient(*target, map, area, *gradient, true);
        break;
    case M::ftContourGradient:
        fillContourGradientFromCenter(*target, map, area, *gradient, directionEnd);
        break;
    case M::ftOutlineGradient:
        TContourGradientFill(area, map).fillOutlineGradient(*target, *gradient, activePattern());
        break;
    case M::ftBrushWrap:
        fillBrushWrap(*target, usedAlpha, map, area);
        break;
    case M::ftBrushPattern:
    case M::ftAlignedBrushPattern:
        fillBrushPattern(*target, usedAlpha, map, area);
        break;
    }

    if (FFillMode == M::ftPaintMode || !FProject->isAlphaEnabled()) return;
    // The full union runs only with colour and alpha both edited, and not for the outline or brush
    // modes, which write alpha while filling.
    if (editMode == TPlaneEditMode::pemColorAndAlpha && alphaFrame != nullptr && FFillMode != M::ftOutline &&
        !isBrushFillMode(FFillMode))
        applyFullAlphaUnion(*alphaFrame, map, area);
    // Runs on the frames as passed, whatever the edit mode.
    resetFullyTransparentPixelsInArea(*FProject, colorFrame, alphaFrame, map, area);
}

void TStructureFillHandler::resetFullyTransparentPixelsInArea(TProject& project, TFrame* colorFrame,
                                                              TFrame* alphaFrame, const TBooleanMap& mask,
                                                              const TRectangle& area) {
    if (colorFrame == nullptr || alphaFrame == nullptr) return;
    TRectangle rows = area;
    rows.clip(mask.getSize());
    rows.clip(colorFrame->getRectangle());
    rows.clip(alphaFrame->getRectangle());
    if (rows.isEmpty()) return;
    const int32_t transparent = project.getTransparentColorIndex();
    const auto n = size_t(rows.width);
    std::vector<uint8_t> color(n), alpha(n), maskRow(n), cleared(n);
    for (int32_t y = rows.top; y < rows.top + rows.height; ++y) {
        mask.getAsBytes(rows.left, y, rows.width, maskRow.data());
        colorFrame->getPixels(rows.left, y, color.data(), rows.width);
        alphaFrame->getPixels(rows.left, y, alpha.data(), rows.width);
        // Masked pixels with alpha 0 go to the project's background restore when the background is
        // fixed. Otherwise they take the transparent index, and a negative index leaves them as
        // they are.
        if (project.isBackgroundFixed()) {
            for (size_t i = 0; i < n; ++i)
                cleared[i] = maskRow[i] != 0 && alpha[i] == 0 ? 1 : 0;
            project.restoreBackground(rows.left, y, rows.width, cleared.data(), 0, color.data(), nullptr);
        } else if (transparent >= 0) {
            for (size_t i = 0; i < n; ++i)
                if (maskRow[i] != 0 && alpha[i] == 0) color[i] = uint8_t(transparent);
        }
        colorFrame->setPixels(rows.left, y, color.data(), rows.width);
        // The alpha row goes back unchanged.
        alphaFrame->setPixels(rows.left, y, alpha.data(), rows.width);
    }
}

void TStructureFillHandler::applyFullAlphaUnion(TFrame& alphaFrame, const TBooleanMap& map,
                                                const TRectangle& area) const {
    const auto opacity = uint8_t(std::clamp(FOpacity255, 0, 255));
    std::vector<uint8_t> full(static_cast<size_t>(area.width), 255);
    forEachStructureFillRow(alphaFrame, nullptr, map, area,
                            [&](uint8_t* row, const uint8_t* mask, int32_t, const TRectangle& a) {
                                // Every masked pixel is unioned with the value 255 at the clamped
                                // opacity; returning false leaves the map untouched.
                                TRgbaProcessing::applyAlphaUnion(row, full.data(), mask, a.width, opacity,
                                                                 FAlphaPalette, FAlphaPalette);
                                return false;
                            });
}

void TStructureFillHandler::fillOutline(TFrame& frame, TFrame* alphaFrame, const TBooleanMap& map,
                                        const TRectangle& area) const {
    // The inverse operation draws the outline in the background colour.
    const uint8_t color = FInverseOperation ? FBackgroundColor : FForegroundColor;
    const int32_t w = area.width;
    // Neighbour rows have one extra cell on each side: cell k is column i, and cells k - 1 and k +
    // 1 are its neighbours.
    std::vector<uint8_t> above(static_cast<size_t>(w) + 2, 0), below(static_cast<size_t>(w) + 2, 0),
        current(static_cast<size_t>(w) + 2, 0);
    std::vector<uint8_t> outline(static_cast<size_t>(w), 0);
    std::vector<uint8_t> alphaRow(static_cast<size_t>(w)), full(static_cast<size_t>(w), 255);
    const auto opacity = uint8_t(std::clamp(FOpacity255, 0, 255));
    forEachStructureFillRow(
        frame, nullptr, map, area, [&](uint8_t* row, const uint8_t* mask, int32_t y, const TRectangle& a) {
            // Neighbours outside the area are read from the map itself.
            std::fill(above.begin(), above.end(), uint8_t(0));
            std::fill(below.begin(), below.end(), uint8_t(0));
            std::fill(current.begin(), current.end(), uint8_t(0));
            // Reading from one column left of the area takes neighbours just outside it from the
            // map.
            map.getAsBytes(a.left - 1, y, a.width + 2, current.data());
            if (a.left == 0) {
                // getAsBytes shifts a negative start to column 0.
                std::copy_backward(current.begin(), current.begin() + a.width + 1,
                                   current.begin() + a.width + 2);
                // After the shift cell k holds column k - 1, and the missing column left of 0
                // counts as unset.
                current[0] = 0;
            }
            // Rows beyond the map stay 0, so masked pixels on its top and bottom rows are outline.
            if (y > 0) map.getAsBytes(a.left, y - 1, a.width, above.data() + 1);
            if (y + 1 < map.getHeight()) map.getAsBytes(a.left, y + 1, a.width, below.data() + 1);
            for (int32_t i = 0; i < a.width; ++i) {
                const int32_t x = a.left + i;
                const size_t k = size_t(i) + 1;
                // A pixel is interior only when its four direct neighbours are set and it is not
                // on the frame's edge. A masked pixel that is not interior is outline.
                const bool interior = current[k - 1] && current[k + 1] && above[k] && below[k] && x > 0 &&
                                      y > 0 && x < frame.getWidth() - 1 && y < frame.getHeight() - 1;
                outline[size_t(i)] = mask[i] != 0 && !interior ? 1 : 0;
                if (outline[size_t(i)]) row[i] = color;
            }
            if (alphaFrame != nullptr) {
                alphaFrame->getPixels(a.left, y, alphaRow.data(), a.width);
                TRgbaProcessing::applyAlphaUnion(alphaRow.data(), full.data(), outline.data(), a.width,
                                                 opacity, FAlphaPalette, FAlphaPalette);
                alphaFrame->setPixels(a.left, y, alphaRow.data(), a.width);
            }
            // The mask is never cleared, even for interior pixels left unpainted.
            return false;
        });
}

void TStructureFillHandler::fillCircularGradient(TFrame& frame, TBooleanMap& map, const TRectangle& area,
                                                 const TGradient& gradient, TPoint start, TPoint end) const {
    float radius = float(structureFillDistance(start.x, start.y, end.x, end.y));
    // The floor keeps start equal to end from dividing by zero.
    radius = std::max(radius, 0.0001f);
    const THalftonePattern* pattern = activePattern();
    forEachStructureFillRow(frame, FUpdateModificationMap ? &map : nullptr, map, area,
                            [&](uint8_t* row, uint8_t* mask, int32_t y, const TRectangle& a) {
                                bool changed = false;
                                for (int32_t i = 0; i < a.width; ++i) {
                                    if (!mask[i]) continue;
                                    const int32_t x = a.left + i;
                                    const double d = structureFillDistance(start.x, start.y, x, y);
                                    const double fraction = d / double(radius);
                                    // Example: start (0, 0), end (10, 0): pixel (5, 0) gets 0.5.
                                    // Pixel (20, 0) is beyond the radius, stays unpainted and,
                                    // with a writable map, loses its mask bit.
                                    if (fraction <= 1.0) {
                                        row[i] = uint8_t(
                                            gradient.getPaletteIndexHalftone(fraction, x, y, pattern));
                                    } else {
                                        mask[i] = 0;
                                        changed = true;
                                    }
                                }
                                return changed;
                            });
}

void TStructureFillHandler::fillLinearGradient(TFrame& frame, TBooleanMap& map, const TRectangle& area,
                                               const TGradient& gradient, TPoint start, TPoint end) const {
    // Equal points give no direction, so the end moves one pixel right and the gradient runs along
    // x.
    if (start == end) end = TPoint{start.x + 1, start.y};
    const double vx = double(end.x) - start.x, vy = double(end.y) - start.y;
    const double length = std::sqrt(vx * vx + vy * vy);
    const THalftonePattern* pattern = activePattern();
    forEachStructureFillRow(frame, FUpdateModificationMap ? &map : nullptr, map, area,
                            [&](uint8_t* row, uint8_t* mask, int32_t y, const TRectangle& a) {
                                bool changed = false;
                                for (int32_t i = 0; i < a.width; ++i) {
                                    if (!mask[i]) continue;
                                    const int32_t x = a.left + i;
                                    const double dot =
                                        (double(x) - start.x) * vx + (double(y) - start.y) * vy;
                                    // t is the projection onto start-to-end over the squared
                                    // length: with start (0, 0) and end (10, 0), x 5 gives 0.5.
                                    const auto t = float(dot / length / length);
                                    // Painted only strictly past the start and not beyond the end;
                                    // in that example x 0 and x 12 are unpainted and leave the
                                    // mask.
                                    if (dot > 0.0 && t <= 1.0f) {
                                        row[i] = uint8_t(gradient.getPaletteIndexHalftone(t, x, y, pattern));
                                    } else {
                                        mask[i] = 0;
                                        changed = true;
                                    }
                                }
                                return changed;
                            });
}

void TStructureFillHandler::fillRadialGradient(TFrame& frame, const TBooleanMap& map, const TRectangle& area,
                                               const TGradient& gradient, TPoint start, TPoint end) const {
    const TFloatPoint center = TFloatPoint::from(start.x, start.y);
    const double base = TFloatPointMath::getAngle(center, TFloatPoint::from(end.x, end.y));
    const THalftonePattern* pattern = activePattern();
    forEachStructureFillRow(
        frame, nullptr, map, area, [&](uint8_t* row, const uint8_t* mask, int32_t y, const TRectangle& a) {
            for (int32_t i = 0; i < a.width; ++i) {
                if (!mask[i]) continue;
                const int32_t x = a.left + i;
                const double angle = TFloatPointMath::getAngle(center, TFloatPoint::from(x, y));
                auto difference = float(angle - base);
                // Negative differences wrap by 360: a base of 90 and a pixel at 45 give 315,
                // fraction 0.875.
                if (difference < 0.0f) difference += 360.0f;
                row[i] = uint8_t(gradient.getPaletteIndexHalftone(double(difference) / 360.0, x, y, pattern));
            }
            // Every masked pixel is painted, so the mask stays as it is.
            return false;
        });
}

void TStructureFillHandler::fillLineContourGradient(TFrame& frame, const TBooleanMap& map,
                                                    const TRectangle& area, const TGradient& gradient,
                                                    bool vertical) const {
    const THalftonePattern* pattern = activePattern();
    TRectangle clipped = area;
    clipped.clip(map.getSize());
    clipped.clip(frame.getRectangle());
    if (clipped.isEmpty()) return;
    // One line (row or column) at a time: its runs each take the whole gradient.
    const int32_t lines = vertical ? clipped.width : clipped.height;
    const int32_t count = vertical ? clipped.height : clipped.width;
    std::vector<uint8_t> values(static_cast<size_t>(count)), mask(static_cast<size_t>(count));
    for (int32_t l = 0; l < lines; ++l) {
        const int32_t x0 = vertical ? clipped.left + l : clipped.left;
        const int32_t y0 = vertical ? clipped.top : clipped.top + l;
        if (vertical) {
            map.getAsBytesVertical(x0, y0, count, mask.data());
            frame.getPixelsVertical(x0, y0, values.data(), count);
        } else {
            map.getAsBytes(x0, y0, count, mask.data());
            frame.getPixels(x0, y0, values.data(), count);
        }
        int32_t i = 0;
        while (i < count) {
            if (!mask[size_t(i)]) {
                ++i;
                continue;
            }
            int32_t end = i;
            // end is one past the run of set bits starting at i.
            while (end < count && mask[size_t(end)])
                ++end;
            const int32_t runLength = end - i;
            for (int32_t k = 0; k < runLength; ++k) {
                const int32_t x = vertical ? x0 : x0 + i + k;
                const int32_t y = vertical ? y0 + i + k : y0;
                // Each run restarts the gradient: a run of 4 gets 0, 0.25, 0.5 and 0.75, so its
                // last pixel stays below 1.
                values[size_t(i + k)] =
                    uint8_t(gradient.getPaletteIndexHalftone(double(k) / double(runLength), x, y, pattern));
            }
            i = end;
        }
        // Unmasked pixels were read from the frame and go back unchanged.
        if (vertical)
            frame.setPixelsVertical(x0, y0, values.data(), count);
        else
            frame.setPixels(x0, y0, values.data(), count);
    }
}

void TStructureFillHandler::fillContourGradientFromCenter(TFrame& frame, const TBooleanMap& map,
                                                          const TRectangle& area, const TGradient& gradient,
                                                          TPoint center) const {
    TRectangle a = area;
    a.clip(map.getSize());
    a.clip(frame.getRectangle());
    if (a.isEmpty()) return;
    // Two sectors per pixel of the area's perimeter, capped at 8192: a 100 x 50 area gets 300.
    const int32_t sectors = int32_t(std::min<int64_t>(8192, 2 * (int64_t(a.width) + a.height)));
    struct TSectorEntry {
        TPoint position;
        double distance;
    };
    // A sector index may equal the sector count, hence one entry more.
    std::vector<TSectorEntry> table(static_cast<size_t>(sectors) + 1, TSectorEntry{center, 0.0});
    // Each sector keeps the recorded point farthest from the centre, tracing the shape's edge as
    // seen from there.
    auto record = [&](int32_t x, int32_t y) {
        const int32_t s = apMath2d::getDirectionSector(center.x, center.y, x, y, sectors);
        if (s < 0 || s > sectors) return;
        const double d = structureFillDistance(x, y, center.x, center.y);
        if (d > table[size_t(s)].distance) table[size_t(s)] = TSectorEntry{TPoint{x, y}, d};
    };
    std::vector<uint8_t> line(static_cast<size_t>(std::max(a.width, a.height)));
    // First and last set pixels of every row, then of every column, are recorded, so edges reached
    // only by columns count too.
    for (int32_t y = a.top; y < a.top + a.height; ++y) {
        map.getAsBytes(a.left, y, a.width, line.data());
        int32_t first = -1, last = -1;
        for (int32_t i = 0; i < a.width; ++i)
            if (line[size_t(i)]) {
                if (first < 0) first = i;
                last = i;
            }
        if (first < 0) continue;
        record(a.left + first, y);
        record(a.left + last, y);
    }
    for (int32_t x = a.left; x < a.left + a.width; ++x) {
        map.getAsBytesVertical(x, a.top, a.height, line.data());
        int32_t first = -1, last = -1;
        for (int32_t i = 0; i < a.height; ++i)
            if (line[size_t(i)]) {
                if (first < 0) first = i;
                last = i;
            }
        if (first < 0) continue;
        record(x, a.top + first);
        record(x, a.top + last);
    }
    // Sectors no scan reached take the mean of their filled neighbours.
    int32_t from = 0;
    while (from < sectors) {
        int32_t j = from;
        // j is a filled sector followed by an empty one; j < sectors keeps j + 1 inside the table.
        while (j < sectors && !(table[size_t(j)].distance != 0.0 && table[size_t(j) + 1].distance == 0.0))
            ++j;
        if (j >= sectors) break;
        int32_t i = j + 2;
        while (i < sectors && table[size_t(i)].distance == 0.0)
            ++i;
        // A gap running to the end wraps: sector 0 is copied into the extra entry and closes it.
        if (i >= sectors) {
            i = sectors;
            table[size_t(sectors)] = table[0];
        }
        // Example: sector 3 at 10, sectors 4 and 5 empty, sector 6 at 20: sectors 4 and 5 get 15.
        const double mean = (table[size_t(j)].distance + table[size_t(i)].distance) / 2.0;
        for (int32_t k = j + 1; k < i; ++k)
            table[size_t(k)].distance = mean;
        from = i;
    }
    const THalftonePattern* pattern = activePattern();
    forEachStructureFillRow(
        frame, nullptr, map, a, [&](uint8_t* row, const uint8_t* mask, int32_t y, const TRectangle& r) {
            for (int32_t i = 0; i < r.width; ++i) {
                if (!mask[i]) continue;
                const int32_t x = r.left + i;
                const int32_t s =
                    std::clamp(apMath2d::getDirectionSector(center.x, center.y, x, y, sectors), 0, sectors);
                const double limit = table[size_t(s)].distance;
                // The fraction is the distance over the sector's edge distance; a sector still at
                // 0 gives fraction 0.
                const double fraction =
                    limit != 0.0 ? structureFillDistance(x, y, center.x, center.y) / limit : 0.0;
                row[i] = uint8_t(gradient.getPaletteIndexHalftone(fraction, x, y, pattern));
            }
            return false;
        });
}

void TStructureFillHandler::fillBrushWrap(TFrame& frame, TFrame* alphaFrame, const TBooleanMap& map,
                                          const TRectangle& area) const {
    if (FBrush == nullptr) return;
    TRectangle a = area;
    a.clip(map.getSize());
    a.clip(frame.getRectangle());
    const TFrame* brushColor = FBrush->getCurrentFrame(TFrameContainerType::fctIndexedColor);
    if (a.isEmpty() || brushColor == nullptr) return;
    TFrame* brushAlpha =
        FBrush->isAlphaEnabled() ? FBrush->getCurrentFrame(TFrameContainerType::fctAlpha) : nullptr;
    const int32_t bw = brushColor->getWidth(), bh = brushColor->getHeight();
    // The union table comes from the brush's alpha plane when it has one, else from the project's
    // alpha palette.
    const TByteArray8 unionTable = brushAlpha != nullptr ? brushAlpha->getGrayScalePalette() : FAlphaPalette;

    // Column spans first: one read per column.
    std::vector<int32_t> columnFirst(static_cast<size_t>(a.width), -1),
        columnLength(static_cast<size_t>(a.width), 0);
    std::vector<uint8_t> line(static_cast<size_t>(std::max(a.width, a.height)));
    // Each column's first set row, counted from the area's top, and its span length are found once
    // for the vertical mapping.
    for (int32_t c = 0; c < a.width; ++c) {
        map.getAsBytesVertical(a.left + c, a.top, a.height, line.data());
        int32_t first = -1, last = -1;
        for (int32_t r = 0; r < a.height; ++r)
            if (line[size_t(r)]) {
                if (first < 0) first = r;
                last = r;
            }
        columnFirst[size_t(c)] = first;
        columnLength[size_t(c)] = first < 0 ? 0 : last - first + 1;
    }
    std::vector<uint8_t> alphaRow(static_cast<size_t>(a.width)), unionValues(static_cast<size_t>(a.width));
    const auto opacity = uint8_t(std::clamp(FOpacity255, 0, 255));
    forEachStructureFillRow(
        frame, nullptr, map, a, [&](uint8_t* row, const uint8_t* mask, int32_t y, const TRectangle& r) {
            int32_t first = -1, last = -1;
            for (int32_t i = 0; i < r.width; ++i)
                if (mask[i]) {
                    if (first < 0) first = i;
                    last = i;
                }
            if (first < 0) return false;
            // The brush is stretched across each row's masked span and down each column's span.
            // With bw 8 over a row span of 16, bx = (c - first) / 2, truncated.
            const int32_t rowLength = last - first + 1;
            const double rowScale = double(bw) / rowLength;
            std::fill(unionValues.begin(), unionValues.end(), uint8_t(0));
            const int32_t rowIndex = y - r.top;
            for (int32_t c = first; c <= last; ++c) {
                const int32_t colLength = columnLength[size_t(c)];
                // Unmasked pixels inside the span are skipped and keep their colour.
                if (colLength == 0 || rowIndex < columnFirst[size_t(c)] || !mask[c]) continue;
                const double columnScale = double(bh) / colLength;
                const int32_t bx = std::clamp(int32_t(double(c - first) * rowScale), 0, bw - 1);
                const int32_t by =
                    std::clamp(int32_t(double(rowIndex - columnFirst[size_t(c)]) * columnScale), 0, bh - 1);
                const uint8_t color = brushColor->getPixel(bx, by);
                // With brush alpha its level drives both pixel and union. Without it the
                // transparent colour is skipped and other colours take 255.
                if (brushAlpha != nullptr) {
                    const uint8_t level = brushAlpha->getPixel(bx, by);
                    unionValues[size_t(c)] = level;
                    if (level != 0) row[c] = color;
                } else if (color != FBrush->getTransparentColor()) {
                    row[c] = color;
                    unionValues[size_t(c)] = 255;
                }
            }
            if (alphaFrame != nullptr) {
                alphaFrame->getPixels(r.left, y, alphaRow.data(), r.width);
                // unionValues serves as both values and mask of the union, and is 0 for skipped
                // pixels.
                TRgbaProcessing::applyAlphaUnion(alphaRow.data(), unionValues.data(), unionValues.data(),
                                                 r.width, opacity, FAlphaPalette, unionTable);
                alphaFrame->setPixels(r.left, y, alphaRow.data(), r.width);
            }
            return false;
        });
}

void TStructureFillHandler::fillBrushPattern(TFrame& frame, TFrame* alphaFrame, TBooleanMap& map,
                                             const TRectangle& area) const {
    if (FBrush == nullptr || FProject == nullptr) return;
    const TFrame* brushColor = FBrush->getCurrentFrame(TFrameContainerType::fctIndexedColor);
    if (brushColor == nullptr) return;
    TFrame* brushAlpha =
        FBrush->isAlphaEnabled() ? FBrush->getCurrentFrame(TFrameContainerType::fctAlpha) : nullptr;
    const int32_t bw = brushColor->getWidth(), bh = brushColor->getHeight();
    if (bw < 1 || bh < 1) return;
    const TByteArray8 unionTable = brushAlpha != nullptr ? brushAlpha->getGrayScalePalette() : FAlphaPalette;
    const bool aligned = FFillMode == TShapeFillMode::ftAlignedBrushPattern;
    // Aligned tiling starts a tile at the area's top-left, plain tiling at the frame origin. With
    // bw 16 and area left 37 the offset is 5, so x 37 reads brush column 0.
    const int32_t offsetX = aligned ? structureFillModulo(area.left, bw) : 0;
    const int32_t offsetY = aligned ? structureFillModulo(area.top, bh) : 0;
    const int32_t transparentIndex = FProject->getTransparentColorIndex();
    const uint8_t brushTransparent = FBrush->getTransparentColor();
    const auto opacity = uint8_t(std::clamp(FOpacity255, 0, 255));
    std::vector<uint8_t> brushRow(static_cast<size_t>(bw)), brushAlphaRow(static_cast<size_t>(bw)),
        alphaValues(static_cast<size_t>(bw));
    std::vector<uint8_t> alphaRow;
    forEachStructureFillRow(
        frame, FUpdateModificationMap ? &map : nullptr, map, area,
        [&](uint8_t* row, uint8_t* mask, int32_t y, const TRectangle& r) {
            const int32_t by = structureFillModulo(int64_t(y) - offsetY, bh);
            brushColor->getPixels(0, by, brushRow.data(), bw);
            if (brushAlpha != nullptr) brushAlpha->getPixels(0, by, brushAlphaRow.data(), bw);
            if (alphaFrame != nullptr) {
                alphaRow.resize(size_t(r.width));
                alphaFrame->getPixels(r.left, y, alphaRow.data(), r.width);
            }
            int32_t i = 0;
            while (i < r.width) {
                const int32_t x = r.left + i;
                const int32_t bx = structureFillModulo(int64_t(x) - offsetX, bw);
                // Pieces end at the brush's right edge so each reads one stretch of the brush row;
                // length never exceeds bw, the size of alphaValues.
                const int32_t length = std::min(bw - bx, r.width - i);
                uint8_t* pieceMask = mask + i;
                for (int32_t k = 0; k < length; ++k) {
                    uint8_t color = brushRow[size_t(bx + k)];
                    if (brushAlpha != nullptr) {
                        alphaValues[size_t(k)] = brushAlphaRow[size_t(bx + k)];
                        // Without replace, pixels the brush leaves clear (alpha 0 or its
                        // transparent colour) drop out of the mask. They stay unpainted and, with
                        // a writable map, no longer count as changed.
                        if (!FReplace && alphaValues[size_t(k)] == 0) pieceMask[k] = 0;
                    } else {
                        const bool transparent = color == brushTransparent;
                        if (!FReplace && transparent) pieceMask[k] = 0;
                        alphaValues[size_t(k)] = pieceMask[k] ? 255 : 0;
                        // With replace, transparent brush pixels take the project's transparent
                        // index when an alpha frame and a valid index exist.
                        if (FReplace && transparent && alphaFrame != nullptr && transparentIndex >= 0)
                            color = uint8_t(transparentIndex);
                    }
                    if (pieceMask[k]) row[i + k] = color;
                }
                if (alphaFrame != nullptr) {
                    uint8_t* target = alphaRow.data() + i;
                    // Replace copies brush alpha over masked pixels; otherwise it is unioned at
                    // the opacity.
                    if (FReplace) {
                        for (int32_t k = 0; k < length; ++k)
                            if (pieceMask[k]) target[k] = alphaValues[size_t(k)];
                    } else {
                        TRgbaProcessing::applyAlphaUnion(target, alphaValues.data(), pieceMask, length,
                                                         opacity, FAlphaPalette, unionTable);
                    }
                }
                i += length;
            }
            if (alphaFrame != nullptr) alphaFrame->setPixels(r.left, y, alphaRow.data(), r.width);
            // True so the cleared mask bits are written back when the map is writable.
            return true;
        });
}

// ---------------------------------------------------------------------------

THorizontalGradientFill::THorizontalGradientFill(const TRectangle& area, const TBooleanMap& map,
                                                 int32_t centerX)
    : FArea(area), FMap(map), FCenterX(centerX) {
    FArea.clip(map.getSize());
}

void THorizontalGradientFill::fill(TFrame& frame, const TGradient& gradient,
                                   const THalftonePattern* halftonePattern, bool inverseOperation) {
    if (FArea.isEmpty()) return;
    // Split at the centre column: pixels left of it divide their distance by the left width, the
    // rest by the right width. Area 0..99, centre 40: x 10 gives 0.75, x 70 gives 0.5, the centre
    // 0.
    const int32_t leftWidth = std::max(0, FCenterX - FArea.left);
    const int32_t rightWidth = std::max(0, FArea.left + FArea.width - FCenterX);
    const TRectangle leftPart = TRectangle::fromValues(FArea.left, FArea.top, leftWidth, FArea.height);
    const TRectangle rightPart = TRectangle::fromValues(FCenterX, FArea.top, rightWidth, FArea.height);
    // A fixed pattern takes the side's rectangle and a left-of-centre flag in place of a fraction.
    const bool fixed =
        halftonePattern != nullptr && halftonePattern->getPatternType() == TPatternType::ptFixed;
    forEachStructureFillRow(
        frame, nullptr, FMap, FArea, [&](uint8_t* row, const uint8_t* mask, int32_t y, const TRectangle& a) {
            for (int32_t i = 0; i < a.width; ++i) {
                if (!mask[i]) continue;
                const int32_t x = a.left + i;
                if (fixed) {
                    const bool left = x < FCenterX;
                    row[i] = uint8_t(gradient.getPaletteIndexFixedPattern(left ? leftPart : rightPart, x, y,
                                                                          left, halftonePattern,
                                                                          TPatternOrientation::pdHorizontal));
                    continue;
                }
                const double fraction =
                    x >= FCenterX ? double(x - FCenterX) / rightWidth : double(FCenterX - x) / leftWidth;
                row[i] = uint8_t(gradient.getPaletteIndexHalftone(
                    inverseOperation ? 1.0 - fraction : fraction, x, y, halftonePattern));
            }
            return false;
        });
}

TVerticalGradientFill::TVerticalGradientFill(const TRectangle& area, const TBooleanMap& map, int32_t centerY)
    : FArea(area), FMap(map), FCenterY(centerY) {
    FArea.clip(map.getSize());
}

void TVerticalGradientFill::fill(TFrame& frame, const TGradient& gradient,
                                 const THalftonePattern* halftonePattern, bool inverseOperation) {
    TRectangle a = FArea;
    a.clip(frame.getRectangle());
    if (a.isEmpty()) return;
    // The same split as the horizontal fill, at the centre row, with parts taken from the
    // map-clipped area.
    const int32_t topHeight = std::max(0, FCenterY - FArea.top);
    const int32_t bottomHeight = std::max(0, FArea.top + FArea.height - FCenterY);
    const TRectangle topPart = TRectangle::fromValues(FArea.left, FArea.top, FArea.width, topHeight);
    const TRectangle bottomPart = TRectangle::fromValues(FArea.left, FCenterY, FArea.width, bottomHeight);
    const bool fixed =
        halftonePattern != nullptr && halftonePattern->getPatternType() == TPatternType::ptFixed;
    std::vector<uint8_t> column(static_cast<size_t>(a.height)), mask(static_cast<size_t>(a.height));
    // One column at a time, read and written vertically; unmasked pixels go back unchanged.
    for (int32_t x = a.left; x < a.left + a.width; ++x) {
        FMap.getAsBytesVertical(x, a.top, a.height, mask.data());
        frame.getPixelsVertical(x, a.top, column.data(), a.height);
        for (int32_t i = 0; i < a.height; ++i) {
            if (!mask[size_t(i)]) continue;
            const int32_t y = a.top + i;
            if (fixed) {
                const bool above = y < FCenterY;
                column[size_t(i)] = uint8_t(
                    gradient.getPaletteIndexFixedPattern(above ? topPart : bottomPart, x, y, above,
                                                         halftonePattern, TPatternOrientation::pdVertical));
                continue;
            }
            const double fraction =
                y >= FCenterY ? double(y - FCenterY) / bottomHeight : double(FCenterY - y) / topHeight;
            column[size_t(i)] = uint8_t(gradient.getPaletteIndexHalftone(
                inverseOperation ? 1.0 - fraction : fraction, x, y, halftonePattern));
        }
        frame.setPixelsVertical(x, a.top, column.data(), a.height);
    }
}

} // namespace qv
