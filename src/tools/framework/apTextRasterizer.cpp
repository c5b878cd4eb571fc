/*
 * Keeps the one installed text rasteriser in a file-local pointer, which the setter replaces and
 * the getter returns.
 */
#include "tools/framework/apTextRasterizer.h"

namespace qv {

namespace {

ITextRasterizer* gTextRasterizer = nullptr;

} // namespace

void setTextRasterizer(ITextRasterizer* rasterizer) {
    gTextRasterizer = rasterizer;
}

ITextRasterizer* getTextRasterizer() {
    return gTextRasterizer;
}

} // namespace qv
