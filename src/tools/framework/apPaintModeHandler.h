#pragma once

#include <cstdint>
#include <memory>

#include "core/apBooleanMap.h"
#include "core/apGlobalDefinitions.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"

namespace qv {

class TProject;
class TPaintModeSettings;
class THalftonePattern;

// Everything one paint operation needs (project, colour table, edited frames
// and their stroke-start backups, effective mode, colours, opacity) and the
// per-pixel rules of the paint modes, each working on one row of pixels: a
// row of target indexes, an optional row of alpha values and a mask row
// (non-zero = the pixel is covered). The dab and the fill handlers drive it.
class TPaintModeHandler {
public:
    TPaintModeHandler();
    virtual ~TPaintModeHandler();
    TPaintModeHandler(const TPaintModeHandler&) = delete;
    TPaintModeHandler& operator=(const TPaintModeHandler&) = delete;

    // Tile-mapped projects paint exact colours unless the tile-map engine is
    // bringing its maps in step. The engine is not built yet: until it is,
    // this query answers whether it is in that update mode (default: never).
    using TTileMapUpdateModeQuery = bool (*)(const TProject& project);
    static void setTileMapUpdateModeQuery(TTileMapUpdateModeQuery query);

    int32_t getOpacity255() const { return FOpacity255; }
    void setOpacity255(int32_t value) { FOpacity255 = value; }
    uint8_t getForegroundColor() const { return FForegroundColor; }
    void setForegroundColor(uint8_t value) { FForegroundColor = value; }
    uint8_t getBackgroundColor() const { return FBackgroundColor; }
    void setBackgroundColor(uint8_t value) { FBackgroundColor = value; }
    bool getInverseOperation() const { return FInverseOperation; }
    void setInverseOperation(bool value) { FInverseOperation = value; }
    TPaintModeSettings* getPaintModeSettings() const { return FPaintModeSettings; }
    void setPaintModeSettings(TPaintModeSettings* value) { FPaintModeSettings = value; }
    TPaintMode getPaintMode() const { return FPaintMode; }
    void setPaintMode(TPaintMode value) { FPaintMode = value; }
    TPaintMode getInitialPaintMode() const { return FInitialPaintMode; }
    void setInitialPaintMode(TPaintMode value) { FInitialPaintMode = value; }

    void prepare(TProject* project, const TRGBTable8* rgbTable, TPaintMode mode, bool inverseOperation);

    virtual int32_t getEffectiveOpacity255() const;
    virtual double getShadeStepFactor() const;
    virtual int32_t getPaintModeAmount(TPaintMode mode) const;
    virtual void applyHalftone(uint8_t* toModifyColor, const uint8_t* mask, int32_t count, int32_t x,
                               int32_t y, double level);

    // The mode that really runs for the user's mode and direction, the pen's
    // eraser end included.
    TPaintMode getEffectivePaintMode(TPaintMode mode, bool inverse) const;
    static bool protectsTransparentPixelsByMode(TPaintMode mode);
    bool protectsTransparentPixels(TPaintMode mode) const;
    bool protectsImagePixels() const;
    int32_t getTransparentColorIndex() const;
    int32_t getColorToSkip() const;
    static void prepareFilter(TPaintMode mode, TConvolutionMatrix& filter);

    TColorTable& getColorTable() const { return *FColorTable; }
    TProject* getProject() const { return FProject; }
    const TConvolutionMatrix& getFilter() const { return FFilter; }

    // Row operations.
    void applyColor(uint8_t* toModifyColor, const uint8_t* mask, uint8_t color, int32_t count) const;
    void applyMix(uint8_t* toModifyColor, const uint8_t* mask, uint8_t color, int32_t percentage,
                  int32_t count);
    void applyShade(uint8_t* toModifyColor, const uint8_t* alphaMask, const uint8_t* mask, int32_t count);
    void applyMultiShade(uint8_t* toModifyColor, const uint8_t* alphaMask, const uint8_t* mask,
                         int32_t count);
    void applyBackgroundColor(uint8_t* toModifyColor, uint8_t* toModifyAlpha, const uint8_t* mask,
                              int32_t count, int32_t x, int32_t y);
    void applyFullErase(uint8_t* toModifyColor, uint8_t* toModifyAlpha, const uint8_t* mask,
                        int32_t count) const;
    void applyBrighten(uint8_t* toModifyColor, const uint8_t* mask, int32_t count);
    void applyHueShift(uint8_t* toModifyColor, const uint8_t* mask, int32_t count);
    void applySaturationShift(uint8_t* toModifyColor, const uint8_t* mask, int32_t count);
    void applyInvert(uint8_t* toModifyColor, const uint8_t* mask, int32_t count);
    void applyGray(uint8_t* toModifyColor, const uint8_t* mask, int32_t count);
    void applyRubThrough(uint8_t* toModifyColor, uint8_t* toModifyAlpha, const uint8_t* mask, int32_t count,
                         int32_t x, int32_t y) const;
    void applyFilter(uint8_t* toModifyColor, const uint8_t* mask, int32_t count, int32_t x, int32_t y,
                     bool additive);
    void applySelection(const uint8_t* mask, int32_t count, int32_t x, int32_t y) const;
    void applyColorMixin(uint8_t* toModifyColor, const uint8_t* mask, int32_t count, int32_t x, int32_t y);

    void resetFullyTransparentPixels(uint8_t* colorRow, const uint8_t* alphaRow, const uint8_t* mask,
                                     int32_t count, int32_t x, int32_t y) const;
    void applyDrawingDither(bool inverse, double level, int32_t x, int32_t y, uint8_t value, uint8_t* mask,
                            int32_t count) const;
    // Clears the mask where the lock or the mode protects the target pixel.
    void protectMask(TPaintMode mode, uint8_t* mask, const uint8_t* targetColor, const uint8_t* targetAlpha,
                     int32_t count) const;

protected:
    void bindProjectFrames();
    // While the pen's eraser end is in use, its option replaces the mode and
    // the direction.
    void applyPenEraser(TPaintMode& mode, bool& inverse) const;
    TPaintMode getEffectivePaintModeWithoutEraser(TPaintMode mode, bool inverse) const;
    // The formula library's preparation and result for one pixel (a the
    // target, b the brush or fill colour); false when no formula can run.
    bool prepareFormula(bool second);
    bool calculateFormula(uint8_t& result, int32_t a, int32_t b, int32_t x, int32_t y, int32_t bx, int32_t by,
                          int32_t brushWidth, int32_t brushHeight);
    // The same for a row: pixel i (mask byte not 0) at (x + i, y), brush
    // position (bx + i, by), target color[i] and brush colour b[i]; its
    // result replaces color[i]. Nothing changes when no formula can run.
    void calculateFormulaRow(uint8_t* color, const uint8_t* b, const uint8_t* mask, int32_t count, int32_t x,
                             int32_t y, int32_t bx, int32_t by, int32_t brushWidth, int32_t brushHeight);
    // The frame the edit works on (alpha in alpha-only editing) and its backup.
    TFrame* getEditedFrame() const;
    TFrame* getEditedBackupFrame() const;
    TPlaneEditMode getPlaneEditMode() const;
    bool hasAlphaPlane() const;
    uint8_t getDrawingColor() const { return FInverseOperation ? FBackgroundColor : FForegroundColor; }
    THalftonePattern* getHalftonePattern() const;
    double getActiveHalftoneLevel() const;
    // Applies a colour operation to every covered pixel that is not skip.
    template <class TOp>
    void applyColorOperation(uint8_t* toModifyColor, const uint8_t* mask, int32_t count, int32_t skip,
                             TOp op);

    std::unique_ptr<TColorTable> FColorTable;
    TByteArray8 FAlphaPalette{};
    TFrame* FProjectColorFrame = nullptr;
    TFrame* FProjectAlphaFrame = nullptr;
    TFrame* FProjectColorBackupFrame = nullptr;
    TFrame* FProjectAlphaBackupFrame = nullptr;
    TBooleanMap* FModificationMap = nullptr;
    TProject* FProject = nullptr;
    TConvolutionMatrix FFilter{};
    int32_t FProjectTransparentColor = -1;
    TBooleanMap* FProjectMask = nullptr;
    int32_t FOpacity255 = 255;
    uint8_t FForegroundColor = 0;
    uint8_t FBackgroundColor = 0;
    bool FInverseOperation = false;
    TPaintModeSettings* FPaintModeSettings = nullptr;
    TPaintMode FPaintMode = TPaintMode::PMNone;
    TPaintMode FInitialPaintMode = TPaintMode::PMNone;
};

// Applies a paint mode to rows of a filled area (flood fills and shape
// fills); the callers set the public fields, call prepare, then apply per row.
class TPaintModeFillHandler : public TPaintModeHandler {
public:
    void apply(uint8_t* toModifyColor, uint8_t* toModifyAlpha, const uint8_t* mask, int32_t count, int32_t x,
               int32_t y);
    void applyFillAlphaUnion(uint8_t* colorRow, uint8_t* alphaRow, const uint8_t* mask, int32_t count,
                             bool inverse) const;

    void applyFormula(uint8_t* toModifyColor, const uint8_t* mask, int32_t count, int32_t x, int32_t y);
    void applyErase(uint8_t* toModifyColor, uint8_t* toModifyAlpha, const uint8_t* mask, int32_t count);
    void applyColorize(uint8_t* toModifyColor, const uint8_t* mask, int32_t count);
    void applyDifference(uint8_t* toModifyColor, const uint8_t* mask, int32_t count);
    void applyTranslucence(uint8_t* toModifyColor, const uint8_t* mask, int32_t count);
};

} // namespace qv
