#pragma once

namespace qv {

class TCanvasElementStack;
class TProject;

// Ids of the elements every project keeps on its canvas element stack.
inline constexpr const char* cCanvasElementFocusedRectangle = "CANVAS_ELEMENT_FOCUSED_RECTANGLE";
inline constexpr const char* cCanvasElementLimeShape = "CANVAS_ELEMENT_LIME_SHAPE";
inline constexpr const char* cCanvasElementSelectionCrosses = "CANVAS_ELEMENT_SELECTION_CROSSES";
inline constexpr const char* cCanvasElementSinglePixelPosition = "CANVAS_ELEMENT_SINGLE_PIXEL_POSITION";
inline constexpr const char* cCanvasElementDirectionLine = "CANVAS_ELEMENT_DIRECTION_LINE";
inline constexpr const char* cCanvasElementGridDisplay = "CANVAS_ELEMENT_GRID_DISPLAY";
inline constexpr const char* cCanvasElementSymmetryAxis = "CANVAS_ELEMENT_SYMMETRY_AXIS";
inline constexpr const char* cCanvasElementSymmetryPositionSelection =
    "CANVAS_ELEMENT_SYMMETRY_POSITION_SELECTION";
inline constexpr const char* cCanvasElementTileIndices = "CANVAS_ELEMENT_TILE_INDICES";
inline constexpr const char* cCanvasElementPixelAreaLimit = "CANVAS_ELEMENT_PIXEL_AREA_LIMIT";
inline constexpr const char* cCanvasElementSelectionShape = "CANVAS_ELEMENT_SELECTION_SHAPE";
inline constexpr const char* cCanvasElementToolInteroperator = "CANVAS_ELEMENT_TOOL_INTEROPERATOR";
inline constexpr const char* cCanvasElementTemporaryToolInteroperator =
    "CANVAS_ELEMENT_TEMPORARY_TOOL_INTEROPERATOR";

// Puts the project's shared canvas elements on its stack, each without
// re-sorting, disables the temporary tool interoperator and sorts once.
void addSharedCanvasElements(TCanvasElementStack& stack, const TProject* project);

} // namespace qv
