#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/apColorTypes.h"
#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class ICanvasViewInformation;
class TBaseBitmap;
class TGridSettings;
class TProject;
class TSnapGrid;

// The tiles of pattern drawing as the repeat grid reads them: the tile size,
// which way the tiles are shifted, and the top-left of the tile that holds a
// project pixel.
class IGridPatternTiling {
public:
    enum class TShift {
        none,
        vertical,  // each column of tiles is shifted down
        horizontal // each row of tiles is shifted right
    };

    virtual ~IGridPatternTiling() = default;
    virtual int32_t getTileWidth() const = 0;
    virtual int32_t getTileHeight() const = 0;
    virtual TShift getShift() const = 0;
    virtual TPoint getTileStart(int32_t x, int32_t y) const = 0;
};

class TPatternDrawProcessor;

// The cells of a pattern-drawing processor as the tiles of the repeat grid.
class TPatternDrawTiling : public IGridPatternTiling {
public:
    explicit TPatternDrawTiling(const TPatternDrawProcessor& processor) : FProcessor(processor) {}
    int32_t getTileWidth() const override;
    int32_t getTileHeight() const override;
    TShift getShift() const override;
    TPoint getTileStart(int32_t x, int32_t y) const override;

private:
    const TPatternDrawProcessor& FProcessor;
};

// What the renderer reads of a project besides its drawing grids: the lock
// grid, the pattern tiles while pattern drawing is on, and the ruler of stereo
// drawing while stereo drawing is on and shows its rulers.
struct TGridProjectAids {
    const TGridSettings* gridSettings = nullptr;
    const TSnapGrid* lockGrid = nullptr;
    const IGridPatternTiling* patternTiling = nullptr;
    bool showStereoRuler = false;
    int32_t stereoRulerPos = 0;
    TColorBGR stereoRulerColor;
};

// Draws the drawing grids over a view's canvas: the enabled grid entries,
// then the tile borders of pattern drawing, the snap grid when it is set to
// show, and the stereo ruler. Made for one render call.
class TGridRenderer {
public:
    // Lines of a box grid closer than this many canvas pixels are not drawn.
    static constexpr int32_t cMinLineDistance = 3;
    // The colour of a shown snap grid that no box entry of its cell size colours.
    static constexpr TColorBGR cSnapGridColor{0xA0A0A0};

    // The grids of the project (none for null) and its pattern cells while
    // pattern drawing is on.
    explicit TGridRenderer(const TProject* project);
    ~TGridRenderer();
    // The grids and drawing aids as given; project may be null.
    TGridRenderer(const TProject* project, const TGridProjectAids& projectAids);
    // Grid entries of their own, without a project (dialog and window previews).
    explicit TGridRenderer(const TGridSettings& gridSettings);

    // Draws the grids of the project area areaInProject into destBitmap, only
    // within areaInScreen (clipped to the bitmap); checkDisplayLimit applies
    // the entries' zoom ranges.
    void render(TBaseBitmap& destBitmap, const TRectangle& areaInScreen, const TRectangle& areaInProject,
                const ICanvasViewInformation& canvasViewInformation, bool checkDisplayLimit);

    const TProject* getProject() const { return FProject; }
    // A tiling of the renderer's own for the repeat grid; it takes the place
    // of the project's. Not owned; null by default.
    const IGridPatternTiling* getPatternDrawProcessor() const { return FPatternDrawProcessor; }
    void setPatternDrawProcessor(const IGridPatternTiling* value) { FPatternDrawProcessor = value; }

    // What the renderer reads of a project besides its pattern tiles (which
    // the project's constructor form adds while pattern drawing is on).
    static TGridProjectAids getProjectAids(const TProject& project);

private:
    struct TBoxGrid;
    struct TPass;

    const TProject* FProject = nullptr;
    TGridProjectAids FAids;
    const IGridPatternTiling* FPatternDrawProcessor = nullptr;
    // The project's pattern cells as tiles, while pattern drawing is on.
    std::unique_ptr<IGridPatternTiling> FProjectTiling;
};

} // namespace qv
