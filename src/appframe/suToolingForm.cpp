/*
 * Does the window-free arithmetic of tool windows. It turns a point near the border into a grip
 * and the sides that grip moves. It converts between the window's client size and the content size
 * inside its own header and 2-pixel frame. It reads and writes the pinned state in the settings
 * store. Size conversions work in 64 bits and clamp to the 32-bit range.
 */
#include "appframe/suToolingForm.h"

#include "platform/apSettingsStore.h"

#include <limits>

namespace qv {

namespace {

// Saturates instead of wrapping: INT32_MAX + 2 gives INT32_MAX.
int32_t clampTo32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

} // namespace

bool TToolingGeometry::hasSizingBorder(TFormBorderStyle initialBorderStyle) {
    return initialBorderStyle == TFormBorderStyle::bsSizeable ||
           initialBorderStyle == TFormBorderStyle::bsSizeToolWin;
}

// Each test uses <=, so a point exactly 6 pixels from an edge still grabs it. In a narrow window
// both sides can hold: w = 10, x = 5 is left and right, and with neither top nor bottom true, left
// wins.
TBorderHit TToolingGeometry::hitTestBorder(int32_t x, int32_t y, int32_t w, int32_t h) {
    const bool left = x <= cBorderGrip;
    const bool top = y <= cBorderGrip;
    const bool right = int64_t(w) - x <= cBorderGrip;
    const bool bottom = int64_t(h) - y <= cBorderGrip;
    if (right && bottom) return TBorderHit::bhBottomRight;
    if (right && top) return TBorderHit::bhTopRight;
    if (left && top) return TBorderHit::bhTopLeft;
    if (left && bottom) return TBorderHit::bhBottomLeft;
    if (left) return TBorderHit::bhLeft;
    if (top) return TBorderHit::bhTop;
    if (right) return TBorderHit::bhRight;
    if (bottom) return TBorderHit::bhBottom;
    return TBorderHit::bhNone;
}

TFormSides TToolingGeometry::sidesOfBorderHit(TBorderHit hit) {
    using S = TFormSide;
    switch (hit) {
    case TBorderHit::bhLeft:
        return {S::fsLeft};
    case TBorderHit::bhRight:
        return {S::fsRight};
    case TBorderHit::bhTop:
        return {S::fsTop};
    case TBorderHit::bhBottom:
        return {S::fsBottom};
    case TBorderHit::bhTopLeft:
        return {S::fsTop, S::fsLeft};
    case TBorderHit::bhTopRight:
        return {S::fsTop, S::fsRight};
    case TBorderHit::bhBottomLeft:
        return {S::fsBottom, S::fsLeft};
    case TBorderHit::bhBottomRight:
        return {S::fsBottom, S::fsRight};
    case TBorderHit::bhNone:
        break;
    }
    return {};
}

// The header is the title bar plus 2 pixels; the content height also loses 2 pixels of bottom
// frame. With a client height of 300 and a title bar of 20, the header is 22 and the content is
// 276; formClientHeightFor(276, 22) gives 300 back.
int32_t TToolingGeometry::getHeaderHeight(int32_t titleBarHeight) {
    return clampTo32(int64_t(titleBarHeight) + 2);
}

int32_t TToolingGeometry::getClientHeight(int32_t formClientHeight, int32_t headerHeight) {
    return clampTo32(int64_t(formClientHeight) - headerHeight - 2);
}

int32_t TToolingGeometry::formClientHeightFor(int32_t clientHeight, int32_t headerHeight) {
    return clampTo32(int64_t(clientHeight) + headerHeight + 2);
}

// 4 is the 2-pixel frame on both sides.
int32_t TToolingGeometry::getClientWidth(int32_t formClientWidth) {
    return clampTo32(int64_t(formClientWidth) - 4);
}

int32_t TToolingGeometry::formClientWidthFor(int32_t clientWidth) {
    return clampTo32(int64_t(clientWidth) + 4);
}

// -1 means no formStyle value is stored.
bool TToolingPinState::load(TRegistryIniFile& dialogs, const std::string& section, bool current) {
    const int32_t formStyle = dialogs.readInteger(section, "formStyle", -1);
    if (formStyle != -1) {
        // Deleting it means the old value is read once; from then on only "pinnedWindow" counts,
        // but only after save has written it.
        dialogs.deleteKey(section, "formStyle");
        return formStyle == 3;
    }
    return dialogs.readBool(section, "pinnedWindow", current);
}

void TToolingPinState::save(TRegistryIniFile& dialogs, const std::string& section, bool pinned) {
    dialogs.writeBool(section, "pinnedWindow", pinned);
}

} // namespace qv
