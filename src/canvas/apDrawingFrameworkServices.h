#pragma once

#include <cstdint>

#include "appframe/apMenuModel.h"
#include "platform/apShiftState.h"
#include "tilemap/tmTileMapUpdateMode.h"

namespace qv {

class TCanvasElementStack;
class TProject;
class TProjectLayerStack;

// What the drawing framework asks of the services above it, each through a
// narrow interface: the main window (TMainFormProjects), the pen input
// (TDrawingFrameworkPenInput) and the project's parts
// (TProjectDrawingFrameworkParts). Tests install their own. The framework
// works without any of them (nothing installed means: the main window does
// not close and posts nothing, no tablet, no key held, a brush present, and
// a project without canvas parts).

// What the main window does for the framework.
class IDrawingFrameworkHost {
public:
    virtual ~IDrawingFrameworkHost() = default;
    // The main window has agreed to close; canvas input is ignored from then on.
    virtual bool isClosing() const = 0;
    // Takes the focus from the main window's focused control, so that keys reach the canvas.
    virtual void clearActiveControl() = 0;
    // Posts a key-down or key-up message with the modifiers to the main window.
    virtual void postKeyMessage(uint16_t key, TShiftState shift, bool isDown) = 0;
    // The main window's next-frame command (animation painting).
    virtual void runNextFrameCommand() = 0;
    // The main window's colour-cycling play command.
    virtual void runColorCyclingPlayCommand() = 0;
};

// The pen back end, the key state, the pen-pressure translator and the
// current brush as far as the framework drives them.
class IDrawingFrameworkPenInput {
public:
    virtual ~IDrawingFrameworkPenInput() = default;
    // The current brush exists.
    virtual bool hasBrush() const = 0;
    // The tablet back end.
    virtual bool isTabletPresent() const = 0;
    virtual bool isPenOnSurface() const = 0;
    virtual double getTabletPressure() const = 0;
    // The shortcut's key is held with exactly its modifiers.
    virtual bool isShortCutDown(TShortCut shortCut) const = 0;
    // The translator.
    virtual void setPenDown(bool value) = 0;
    virtual double getPressure() const = 0;
    virtual void setPressure(double value) = 0;
    virtual bool getLockPressure() const = 0;
    virtual void setLockPressure(bool value) = 0;
    // The translator's checks and the brush changes they allow.
    virtual bool canApplyBrushSize(bool requirePenOnCanvas) const = 0;
    virtual void applyBrushSize() = 0;
    virtual bool canApplyBrushScale(bool requirePenOnCanvas) const = 0;
    virtual void applyBrushScale() = 0;
    virtual bool canApplyAnimBrush(bool requirePenOnCanvas) const = 0;
    virtual void applyAnimBrush() = 0;
};

// The tile-map state of a project that the canvas shows: whether tile
// mapping is on, the engine's sync and update modes, and the tile size.
struct TProjectTileMappingState {
    bool enabled = false;
    bool syncModeEnabled = false;
    TTileMapUpdateMode updateMode = TTileMapUpdateMode::tmumModifyTiles;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
};

// The parts of a project that the framework reaches, until the project owns
// them itself.
class IDrawingFrameworkProjectParts {
public:
    virtual ~IDrawingFrameworkProjectParts() = default;
    virtual TCanvasElementStack* getCanvasElementStack(TProject& project) = 0;
    virtual TProjectLayerStack* getLayerStack(TProject& project) = 0;
    // The floating selection is active and enabled.
    virtual bool isFloatingSelectionActive(TProject& project) = 0;
    // The floating selection's key handling; true when it handled the key.
    virtual bool processFloatingSelectionKey(TProject& project, uint16_t& key, TShiftState extraKeys,
                                             bool down) = 0;
    // The offset delta of the project's stereo-drawing settings.
    virtual int32_t getStereoOffsetDelta(TProject& project) = 0;
    virtual void setStereoOffsetDelta(TProject& project, int32_t value) = 0;
    virtual TProjectTileMappingState getTileMappingState(const TProject& project) = 0;
};

} // namespace qv
