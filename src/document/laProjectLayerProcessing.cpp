/*
 * Merge commands that take their arguments and change nothing: each body is empty.
 */
#include "document/laProjectLayerProcessing.h"

namespace qv {

void TProjectLayerProcessing::mergeDown(TProjectLayer* /*layer*/) {}

void TProjectLayerProcessing::mergeSelected() {}

void TProjectLayerProcessing::mergeLayersOnStackInteractive(TFrameLayerSelection /*layerSelection*/) {}

} // namespace qv
