/*
 * Wires model-level hooks to their implementations. It first runs each subsystem's registration,
 * tools before colour, then sets three single callbacks: stopping the active tool, placing
 * transformed pixels and anti-aliasing a frame area. The tile-map registrations run last.
 */
#include "mainwindow/apModelServices.h"

#include "canvas/apCanvasModelServices.h"
#include "colourui/apColourModelServices.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/project/prProjectModelServices.h"
#include "document/project/prProjectTooling.h"
#include "fileio/fiModelServices.h"
#include "mainwindow/apFrameUtils.h"
#include "mainwindow/suProcessingUtilities.h"
#include "tilemap/tmEngineTileIndexSource.h"
#include "tilemap/tmTileMapOperationBroker.h"
#include "tilemap/tmTileMappingUtils.h"
#include "tools/apAbstractPixelTransformationTool.h"
#include "tools/framework/apToolsModelServices.h"

namespace qv {

void installModelServices() {
    registerProjectModelServices();
    // The tools' settings records before the colour subsystem's: the
    // halftone pattern record fills the paint-mode settings.
    registerToolsModelServices();
    registerColourModelServices();
    registerCanvasModelServices();
    registerFileioModelServices();
    setActiveToolStopper(&TProcessingUtil::stopActiveTool);
    setTransformationPixelPlacer(&TFrameUtils::placePixels);
    // The canvas modification services are read, one member is replaced, and the whole set is
    // stored back, so every other member keeps the value it had.
    TCanvasModificationServices services = getCanvasModificationServices();
    services.antiAliasFrameArea = &antiAliasFrameArea;
    setCanvasModificationServices(services);
    registerTileMapCanvasServices();
    registerTileMappingUtils();
    registerEngineTileIndexSource();
}

} // namespace qv
