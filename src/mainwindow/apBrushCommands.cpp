/*
 * Implements the brush commands that act on a TBitmapBrush: resizing, building oval or rectangle
 * tips, rotating, outlining, shrinking, recolouring, shading and moving through the frames of an
 * animated brush. Requests refused by a size or frame check return false without a message, while
 * a brush operation that fails shows an error box before returning false. addOutline and shade
 * report through nextForeground a palette index the caller may take as its new foreground colour,
 * or -1 when there is none.
 */
#include "mainwindow/apBrushCommands.h"

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apBrushUtils.h"
#include "toolwindows/apBrushContainer.h"

namespace qv {

namespace brushcommands {

void bcErrorBox(const char* key) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(getText(key), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

// The brush at the new size in its kind: tips drawn anew, pictures scaled.
bool bcResize(TBitmapBrush& brush, int32_t width, int32_t height) {
    bool done = false;
    // Oval and rectangle brushes are built again at the new size rather than scaled; every other
    // kind of brush has its picture scaled.
    switch (brush.getBrushType()) {
    case TBrushType::BtOval:
        done = brush.createCircle(width, height);
        break;
    case TBrushType::BtRectangle:
        done = brush.createRectangle(width, height);
        break;
    default:
        done = brush.scale(width, height);
        break;
    }
    if (!done) bcErrorBox("STRING_CONST.0016");
    return done;
}

} // namespace brushcommands

using namespace brushcommands;

bool TBrushCommands::doubleSize(TBitmapBrush& brush, TAxis axis) {
    // The sizes are computed in 64 bits so that doubling a large side cannot overflow. Clamping to
    // kMaxBrushSide + 1 keeps an oversized side over the limit instead of wrapping when it is cast
    // to 32 bits.
    const int64_t width = axis == TAxis::axY ? brush.getWidth() : int64_t(brush.getWidth()) * 2;
    const int64_t height = axis == TAxis::axX ? brush.getHeight() : int64_t(brush.getHeight()) * 2;
    const int32_t limit = TBitmapBrush::kMaxBrushSide + 1;
    if (!TBitmapBrush::checkBrushSize(int32_t(std::min<int64_t>(width, limit)),
                                      int32_t(std::min<int64_t>(height, limit))))
        return false;
    return bcResize(brush, int32_t(width), int32_t(height));
}

bool TBrushCommands::halveSize(TBitmapBrush& brush, TAxis axis) {
    const bool x = axis != TAxis::axY;
    const bool y = axis != TAxis::axX;
    // Halving a side of 1 would give 0, so it is refused; otherwise the division rounds down, as 5
    // becomes 2. The axis that is not chosen keeps its size.
    if ((x && brush.getWidth() <= 1) || (y && brush.getHeight() <= 1)) return false;
    return bcResize(brush, x ? brush.getWidth() / 2 : brush.getWidth(),
                    y ? brush.getHeight() / 2 : brush.getHeight());
}

bool TBrushCommands::makeTip(TBitmapBrush& brush, TBrushType shape, int32_t width, int32_t height) {
    if (width < 1 || height < 1) return false;
    if (shape != TBrushType::BtOval && shape != TBrushType::BtRectangle) return false;
    // The size is checked before anything is built, so a refused size leaves the brush unchanged.
    if (!TBitmapBrush::checkBrushSize(width, height)) return false;
    const bool done = shape == TBrushType::BtOval ? brush.createCircle(width, height)
                                                  : brush.createRectangle(width, height);
    if (!done) {
        bcErrorBox("STRING_CONST.0016");
        return false;
    }
    brush.handle.handleType = TBrushHandleType::bhtCenter;
    return true;
}

bool TBrushCommands::rotate(TBitmapBrush& brush, TRotationMode rotation) {
    if (!brush.getFramePlanes().rotateFrames(rotation)) {
        bcErrorBox("STRING_CONST.0016");
        return false;
    }
    return true;
}

bool TBrushCommands::addOutline(TBitmapBrush& brush, uint8_t color, bool wipe, TPaintMode paintMode,
                                TProject* project, int32_t& nextForeground) {
    nextForeground = -1;
    // The outline adds one pixel on each side, so the enlarged size is checked before the brush
    // changes.
    if (!TBitmapBrush::checkBrushSize(brush.getWidth() + 2, brush.getHeight() + 2)) return false;
    if (!brush.addOutline(color, wipe)) {
        bcErrorBox("STRING_CONST.0016");
        return false;
    }
    // In cycle mode the brush takes the next gradient colour, and the caller gets it as the new
    // foreground.
    if (paintMode == TPaintMode::PMCycle && project != nullptr)
        if (TGradient* gradient = project->getGradients().getSelectedGradient()) {
            const int32_t next = gradient->getCycledNextPaletteIndex(true);
            if (next >= 0 && next <= 255) {
                brush.setColors(uint8_t(next), brush.getTransparentColor());
                nextForeground = next;
            }
        }
    return true;
}

bool TBrushCommands::shrink(TBitmapBrush& brush) {
    // Shrinking is refused unless both sides have more than 2 pixels.
    if (brush.getWidth() <= 2 || brush.getHeight() <= 2) return false;
    if (!brush.shrink()) {
        bcErrorBox("STRING_CONST.0016");
        return false;
    }
    return true;
}

void TBrushCommands::makeSingleColored(TBitmapBrush& brush, uint8_t color) {
    brush.turnSingleColored();
    brush.setColors(color, brush.getTransparentColor());
}

bool TBrushCommands::shade(TProject& project, TBitmapBrush& brush, bool up, int32_t& nextForeground) {
    nextForeground = -1;
    // A custom brush can only be shaded with a gradient that has a multi-shade; a plain brush is
    // shaded in any case and then reports its new colour.
    if (brush.isCustom() && !project.getGradients().hasGradientWithMultiShade()) {
        bcErrorBox("STRING_CONST.gradient.noGradientForMultiShadeAvailable");
        return false;
    }
    TBrushUtils::shade(project, brush, up);
    if (!brush.isCustom()) nextForeground = brush.getColor();
    return true;
}

bool TBrushCommands::stepFrame(TBitmapBrush& brush, bool forward) {
    const int32_t count = brush.getFrameCount();
    if (count < 2) return false;
    const int32_t index = brush.getCurrentFrameIndex();
    // Frame indexes run from 1 to count and wrap at both ends: with 4 frames, forward from 4 gives
    // 1 and backward from 1 gives 4.
    brush.setCurrentFrameIndex(forward ? index % count + 1 : (index <= 1 ? count : index - 1));
    return true;
}

bool TBrushCommands::gotoFrame(TBitmapBrush& brush, bool last) {
    const int32_t target = last ? brush.getFrameCount() : 1;
    // False means nothing changed, because the brush already shows the target frame.
    if (brush.getCurrentFrameIndex() == target) return false;
    brush.setCurrentFrameIndex(target);
    return true;
}

bool TBrushCommands::restore(TBitmapBrush& brush) {
    const TBrushProcessingStorage* storage = getBrushProcessingStorage();
    // False when there is no storage or when it has no brush to restore.
    return storage != nullptr && storage->getRestoreBrush(brush);
}

} // namespace qv
