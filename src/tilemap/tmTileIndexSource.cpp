/*
 * Holds one program-wide factory in a function-local static. setTileIndexSourceFactory replaces it
 * and createTileIndexSource calls it, returning null while none is set.
 */
#include "tilemap/tmTileIndexSource.h"

#include <utility>

namespace qv {

namespace {

TTileIndexSourceFactory& sourceFactory() {
    static TTileIndexSourceFactory factory;
    return factory;
}

} // namespace

void setTileIndexSourceFactory(TTileIndexSourceFactory factory) {
    sourceFactory() = std::move(factory);
}

std::unique_ptr<ITileIndexSource> createTileIndexSource(const TProject& project) {
    return sourceFactory() ? sourceFactory()(project) : nullptr;
}

} // namespace qv
