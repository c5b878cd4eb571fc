#include "mainwindow/apModelServices.h"

#include "canvas/apCanvasModelServices.h"
#include "document/project/prProjectTooling.h"
#include "fileio/fiModelServices.h"
#include "mainwindow/suProcessingUtilities.h"

namespace qv {

void installModelServices() {
    registerCanvasModelServices();
    registerFileioModelServices();
    setActiveToolStopper(&TProcessingUtil::stopActiveTool);
}

} // namespace qv
