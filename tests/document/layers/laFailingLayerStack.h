#pragma once

// A layer stack whose change of a layer's planes fails at a chosen call, for
// the tests of changes that must leave every layer as it was on a failure.

#include <functional>

#include "document/layers/laProjectLayerStack.h"
#include "pixeldata/apFramePlanes.h"

namespace qvtest {

// Plane changes fail at call failAtCall on layers with frames (counted from
// 1; 0 never fails).
class TFailingLayerStack : public qv::TProjectLayerStack {
public:
    using qv::TProjectLayerStack::TProjectLayerStack;

    // Fails at the given call from now on.
    void failAt(int call) {
        failAtCall = call;
        calls = 0;
    }

    int failAtCall = 0;
    int calls = 0;

protected:
    bool changePlanes(qv::TProjectLayer& layer, const std::function<bool(qv::TFramePlanes&)>& change) override {
        if (layer.hasFrames() && ++calls == failAtCall) return false;
        return qv::TProjectLayerStack::changePlanes(layer, change);
    }
};

} // namespace qvtest
