/*
 * Keeps the selection mask and its backup consistent with FSize. Most size changes go through
 * sizeMapsOrSwitchOff. It resizes both maps to FSize, keeping their bits. If that fails, it drops
 * both maps and switches the selection off. scale and cut build a new mask first and then let that
 * helper resize the backup. rotate and flip instead copy the changed mask into the backup with
 * assign. Switching off keeps a backup only when the mask had set bits, so setActive(true) can
 * copy it back.
 */
#include "document/selection/apPixelSelection.h"

#include <stdexcept>

namespace qv {

namespace {

// resize that answers false instead of raising for a width the map cannot have.
bool resizeKeeping(TBooleanMap& map, TPoint size) {
    // Negative sizes and widths above kMaxWidth are refused before resize is called, and any
    // std::exception it raises becomes false too.
    if (size.x < 0 || size.y < 0 || size.x > TBooleanMap::kMaxWidth) return false;
    try {
        return map.resize(size.x, size.y, true);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool TPixelSelection::sizeMapsOrSwitchOff() {
    // The && skips the backup when the mask fails, but both maps are dropped either way.
    if (resizeKeeping(*FMap, FSize) && resizeKeeping(*FMapBackup, FSize)) return true;
    FMap.reset();
    FMapBackup.reset();
    FActive = false;
    return false;
}

void TPixelSelection::setActive(bool value) {
    if (value == FActive) return;
    if (value) {
        // Read before the maps are made below, since afterwards a backup always exists; a
        // surviving backup holds the last non-empty mask and is copied into the new one.
        const bool hadBackup = FMapBackup != nullptr;
        if (!FMap) FMap = std::make_unique<TBooleanMap>();
        if (!FMapBackup) FMapBackup = std::make_unique<TBooleanMap>();
        if (!sizeMapsOrSwitchOff()) return;
        if (hadBackup) {
            FMap->setValues(0, 0, *FMapBackup);
        } else {
            FMap->clear();
            FMapBackup->clear();
        }
        FActive = true;
    } else {
        // An empty mask leaves nothing worth bringing back, so both maps go.
        const bool keepBackup = FMap && !FMap->isEmpty();
        FMap.reset();
        if (!keepBackup) FMapBackup.reset();
        FActive = false;
    }
}

void TPixelSelection::reset() {
    FMap.reset();
    FMapBackup.reset();
    FActive = false;
}

void TPixelSelection::clear() {
    // While off the maps may be missing, so nothing is touched.
    if (!FActive) return;
    FMap->clear();
    FMapBackup->clear();
}

void TPixelSelection::selectAll() {
    setActive(true);
    // setActive fails and stays off when the maps cannot be sized.
    if (!FActive) return;
    FMap->fill();
    FMapBackup->fill();
}

void TPixelSelection::resize(TPoint sizeToUse) {
    FSize = sizeToUse;
    // While off only the size is noted; setActive sizes the maps later.
    if (FActive) sizeMapsOrSwitchOff();
}

void TPixelSelection::scale(TPoint sizeToUse) {
    if (!FActive) {
        resize(sizeToUse);
        return;
    }
    // With an out-of-range size, or when no scaled copy is made, FSize stays as it was and the
    // helper below changes nothing; otherwise the backup is only resized to the new size, not
    // scaled.
    if (sizeToUse.x >= 0 && sizeToUse.y >= 0 && sizeToUse.x <= TBooleanMap::kMaxWidth) {
        if (std::unique_ptr<TBooleanMap> scaled = FMap->createScaledCopy(sizeToUse.x, sizeToUse.y)) {
            FMap = std::move(scaled);
            FSize = sizeToUse;
        }
    }
    sizeMapsOrSwitchOff();
}

void TPixelSelection::cut(const TRectangle& sourceArea, TPoint targetPos, TPoint sizeToUse) {
    if (!FActive) {
        resize(sizeToUse);
        return;
    }
    auto fresh = std::make_unique<TBooleanMap>();
    // Falls back to resize, which still sees the selection active and may switch it off.
    if (!resizeKeeping(*fresh, sizeToUse)) {
        resize(sizeToUse);
        return;
    }
    fresh->clear();
    // Only sourceArea survives; every other bit of the new mask is clear.
    fresh->setValues(targetPos.x, targetPos.y, *FMap, sourceArea);
    FMap = std::move(fresh);
    FSize = sizeToUse;
    sizeMapsOrSwitchOff();
}

void TPixelSelection::restoreBackup() {
    if (FMap && FMapBackup) FMap->setValues(0, 0, *FMapBackup);
}

void TPixelSelection::restoreBackup(const TRectangle& area) {
    if (FMap && FMapBackup) FMap->setValues(area.left, area.top, *FMapBackup, area);
}

void TPixelSelection::backup() {
    if (FMap && FMapBackup) FMapBackup->setValues(0, 0, *FMap);
}

void TPixelSelection::backup(const TRectangle& area) {
    if (FMap && FMapBackup) FMapBackup->setValues(area.left, area.top, *FMap, area);
}

void TPixelSelection::crop(const TRectangle& area) {
    if (FMap) FMap->crop(area);
    if (FMapBackup) FMapBackup->crop(area);
    FSize = area.getSizeAsPoint();
    // A crop that found no memory left a map of the old size.
    if (FActive) sizeMapsOrSwitchOff();
}

void TPixelSelection::rotate(TRotationMode rotation) {
    // Swapped even while off, so a later setActive sizes the maps to the turned picture: 640x480
    // becomes 480x640.
    if (rotation == TRotationMode::rm90 || rotation == TRotationMode::rm270) FSize = TPoint{FSize.y, FSize.x};
    if (!FActive) return;
    FMap->rotate(rotation);
    FSize = TPoint{FMap->getWidth(), FMap->getHeight()};
    // The earlier backup is lost; it becomes the turned mask.
    FMapBackup->assign(*FMap);
}

void TPixelSelection::flip(TFlipMode flipMode) {
    if (!FActive) return;
    FMap->flip(flipMode);
    FMapBackup->assign(*FMap);
}

void TPixelSelection::setData(const TBooleanMap& map) {
    // Compared with the current mask's size, not with FSize.
    if (!FMap || !FMapBackup || map.getWidth() != FMap->getWidth() || map.getHeight() != FMap->getHeight())
        return;
    FMap->assign(map);
    FMapBackup->assign(*FMap);
}

bool TPixelSelection::isEmpty() const {
    // Inactive counts as empty even when a map with set bits remains.
    return !(FActive && FMap && !FMap->isEmpty());
}

} // namespace qv
