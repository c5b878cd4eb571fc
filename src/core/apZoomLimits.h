#pragma once

namespace qv {

// The largest zoom factor of a view; its smallest is the inverse. Projects
// store their zoom within these limits.
inline constexpr float kMaxZoomFactor = 64.0f;

} // namespace qv
