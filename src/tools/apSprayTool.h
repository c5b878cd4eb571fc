#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "pixeldata/apColorTable.h"
#include "tools/apPaintFreehandTool.h"

namespace qv {

class TRandomGenerator;

// Sprays around the cursor while a button is held. The airbrush mixes every
// pixel of a square around the spray point towards the drawing colour by a
// Gaussian weight of its distance times the pressure (through the palette,
// and as alpha on layers with an alpha plane); the dots spray stamps the
// current brush at random places around the spray point.
//
// Flow: startDrawing (palette copy, weight table, draw handler, first spray)
// -> continueDrawing per move (spray along the pixel line from the last
// position) -> endDrawing (one undo step for the stroke).
class TSprayTool : public TPaintFreehandTool {
public:
    static constexpr int32_t kMaxRadius = 255;
    static constexpr int32_t kTableSize = 257;

    explicit TSprayTool(TDrawingFramework* drawingFramework = nullptr);
    ~TSprayTool() override;

    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& point) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlSpray; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    void cursorLeave() override;
    bool usesPaintMode() const override { return true; }
    // Only the dots spray paints into the selection.
    bool modifiesPixelSelection() const override;

    // The settings as the tool takes them: pressure 1 .. 100, radius 1 .. 255,
    // whatever the settings record holds.
    static int32_t getSprayPressure();
    static int32_t getSprayRadius();

    // Builds the weight table for the radius (at most 255), unless it was
    // built for that radius already: the weight at distance r is 0.001, weights
    // below 0.01 are 0, and so is every entry at or beyond r.
    void buildGaussTable(int32_t radius);
    int32_t getTableRadius() const { return FSprayRadius; }
    float getGaussWeight(int32_t a, int32_t b) const { return FGaussArray[size_t(a)][size_t(b)]; }

    // The square sprayed around p; in dots mode grown by the brush size.
    TRectangle getSprayArea(TPoint p) const;

    // The top-left corners of the brush dabs of one dots spray at (x, y),
    // pass by pass, drawn from the generator.
    static std::vector<std::vector<TPoint>> getDotPasses(int32_t x, int32_t y, int32_t radius,
                                                         int32_t pressure, bool flat, int32_t brushWidth,
                                                         int32_t brushHeight, TRandomGenerator& random);

    // One airbrush dab at (x, y) mixing towards the palette index colour;
    // public for the benchmark and the tests.
    void airbrushAt(int32_t x, int32_t y, uint8_t color);

private:
    void sprayTo(const TFloatPoint& point, bool isMove);
    void sprayDotsAt(int32_t x, int32_t y);

    TFloatPoint FLastStrokePos = TFloatPoint::asEmpty();
    int32_t FSprayRadius = 0;
    std::array<std::array<float, kTableSize>, kTableSize> FGaussArray{};
    TColorTable FAirbrushColorTable;
};

} // namespace qv
