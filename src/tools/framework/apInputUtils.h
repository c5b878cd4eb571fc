#pragma once

namespace qv {

// Key and mouse-state tests of the tool framework. So far only the Escape
// test that long colour operations poll; the tool framework adds the rest.
class TInputUtils {
public:
    // True while the Escape key is held down.
    static bool isEscapeDown();
};

} // namespace qv
