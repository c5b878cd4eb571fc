/*
 * Holds one process-wide maker of plane file accessors; createLayerPlaneFileAccessor hands out new
 * accessors through it and throws until setLayerPlaneFileAccessorFactory has installed one.
 */
#include "document/history/layers/hiLayerPlaneFiles.h"

#include <stdexcept>

namespace qv {

namespace {

TLayerPlaneFileAccessorFactory gLayerPlaneFileAccessorFactory = nullptr;

} // namespace

void setLayerPlaneFileAccessorFactory(TLayerPlaneFileAccessorFactory factory) {
    gLayerPlaneFileAccessorFactory = factory;
}

std::unique_ptr<ILayerPlaneFileAccessor> createLayerPlaneFileAccessor() {
    if (gLayerPlaneFileAccessorFactory == nullptr)
        throw std::logic_error("no layer plane file accessor is installed");
    return gLayerPlaneFileAccessorFactory();
}

} // namespace qv
