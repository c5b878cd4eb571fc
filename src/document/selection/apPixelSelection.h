#pragma once

#include <memory>

#include "core/apBooleanMap.h"
#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// The selection mask of a picture and its backup, the mask as it was before
// the running change. While active both maps exist and have the size
// FSize. Switching off keeps the backup when the mask was not empty, so that
// switching on again brings the last backed-up mask back.
class TPixelSelection {
public:
    TPixelSelection() = default;
    TPixelSelection(const TPixelSelection&) = delete;
    TPixelSelection& operator=(const TPixelSelection&) = delete;

    bool getActive() const { return FActive; }
    // Switching on makes the missing maps and sizes both to FSize; when that
    // fails both maps go and the selection stays off.
    void setActive(bool value);
    TBooleanMap* getMap() const { return FMap.get(); }
    TBooleanMap* getMapBackup() const { return FMapBackup.get(); }
    TPoint getSize() const { return FSize; }

    // Off, without maps.
    void reset();
    // While active, mask and backup are cleared.
    void clear();
    // Switches on and sets every bit of mask and backup.
    void selectAll();
    // The size the maps must have; while active both are resized keeping
    // their bits (failure: off and without maps).
    void resize(TPoint sizeToUse);
    // While active the mask is scaled to the size (kept as it is when the
    // scaled copy cannot be made) and the backup resized; else like resize.
    void scale(TPoint sizeToUse);
    // While active, sourceArea of the mask moves to targetPos of a new clear
    // mask of the size and the backup is resized; else like resize.
    void cut(const TRectangle& sourceArea, TPoint targetPos, TPoint sizeToUse);
    // Copies between mask and backup; nothing while either map is missing.
    void restoreBackup();
    void restoreBackup(const TRectangle& area);
    void backup();
    void backup(const TRectangle& area);
    // Both maps (when present) become the pixels of area, which sets the size.
    void crop(const TRectangle& area);
    // Quarter turns change the size; while active the mask is turned and
    // the backup takes it.
    void rotate(TRotationMode rotation);
    // While active the mask is mirrored and the backup takes it.
    void flip(TFlipMode flipMode);
    // A map of the mask's size becomes mask and backup; others change nothing.
    void setData(const TBooleanMap& map);
    // True unless active with at least one set bit.
    bool isEmpty() const;

private:
    // Both maps to FSize keeping their bits; on failure both go and the
    // selection is off.
    bool sizeMapsOrSwitchOff();

    bool FActive = false;
    std::unique_ptr<TBooleanMap> FMap;
    std::unique_ptr<TBooleanMap> FMapBackup;
    TPoint FSize{0, 0};
};

} // namespace qv
