/*
 * Fills a view's element stack with the overlays shared by canvas views, then sorts it. Each
 * element gets an identifier constant and a z-order number, and elements that read project state
 * get the project pointer. The elements are not added in z-order, since the tile indices at 600
 * come last, and sortElements runs once after all of them are added.
 */
#include "canvas/apSharedCanvasElements.h"

#include <memory>

#include "canvas/apCanvasElementStack.h"
#include "canvas/apDirectionLineCanvasOverlay.h"
#include "canvas/apFocusedRectangleCanvasOverlay.h"
#include "canvas/apGridCanvasOverlay.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apPixelSelectionCanvasOverlay.h"
#include "canvas/apPixelViewportLimitCanvasOverlay.h"
#include "canvas/apTileIndexCanvasOverlay.h"
#include "canvas/apToolInteroperatorCanvasOverlay.h"
#include "tools/apRulerCrossLineCanvasOverlay.h"

namespace qv {

void addSharedCanvasElements(TCanvasElementStack& stack, const TProject* project) {
    // Four elements share z-order 100: the focused rectangle, lime shape, selection crosses and
    // single pixel.
    stack.addElement(
        std::make_unique<TFocusedRectangleCanvasOverlay>(cCanvasElementFocusedRectangle, 100, project),
        false);
    stack.addElement(std::make_unique<TMultiLineShapeCanvasOverlay>(cCanvasElementLimeShape, 100), false);
    stack.addElement(std::make_unique<TSelectionCrossCanvasOverlay>(cCanvasElementSelectionCrosses, 100),
                     false);
    stack.addElement(std::make_unique<TSinglePixelCanvasOverlay>(cCanvasElementSinglePixelPosition, 100),
                     false);
    stack.addElement(std::make_unique<TDirectionLineCanvasOverlay>(cCanvasElementDirectionLine, 200), false);
    stack.addElement(std::make_unique<TGridCanvasOverlay>(cCanvasElementGridDisplay, 300, project), false);
    stack.addElement(std::make_unique<TSymmetryAxisCanvasOverlay>(cCanvasElementSymmetryAxis, 400, project),
                     false);
    stack.addElement(std::make_unique<TSymmetryAxisDefinitionCanvasOverlay>(
                         cCanvasElementSymmetryPositionSelection, 401, project),
                     false);
    // The margin overlay at 9000 and the selection outline at 9010 have the highest z-order
    // numbers apart from the two tool interoperators.
    stack.addElement(std::make_unique<TPixelViewportLimitCanvasOverlay>(cCanvasElementPixelAreaLimit, 9000),
                     false);
    stack.addElement(
        std::make_unique<TPixelSelectionCanvasOverlay>(cCanvasElementSelectionShape, 9010, project), false);
    stack.addElement(
        std::make_unique<TToolInteroperatorCanvasOverlay>(cCanvasElementToolInteroperator, 10000), false);
    // addElement returns the added element, which is kept here only so the temporary interoperator
    // can be disabled; it stays in the stack while disabled.
    TCanvasElement* temporary = stack.addElement(
        std::make_unique<TToolInteroperatorCanvasOverlay>(cCanvasElementTemporaryToolInteroperator, 100000),
        false);
    temporary->setEnabled(false);
    // Its z-order of 600 falls between 401 and 9000, even though it is added last.
    stack.addElement(std::make_unique<TTileIndexCanvasOverlay>(cCanvasElementTileIndices, 600, project),
                     false);
    stack.sortElements();
}

} // namespace qv
