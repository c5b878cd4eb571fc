#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pixeldata/apFrameContainer.h"

namespace qv {

class TFloatingPixelDefinition;

// The frames copied for pasting, with the place and layers they came from.
//
// Seam: the frame clipboard of the main window is not built yet. Until it
// is, this one holds a copy of one floating definition in memory, which
// commands and tests set with setContent; the clipboard work replaces it
// with the shared clipboard and its formats.
class TFrameClipboard {
public:
    TFrameClipboard();
    ~TFrameClipboard();
    TFrameClipboard(const TFrameClipboard&) = delete;
    TFrameClipboard& operator=(const TFrameClipboard&) = delete;

    // A deep copy of the definition becomes the content; false (the content
    // emptied) when it cannot be made or the definition is inactive.
    bool setContent(const TFloatingPixelDefinition& content);
    void clear();
    bool hasContent() const;

    // What the content holds: its size, frames, planes and layers.
    struct TDetails {
        int32_t width = 0;
        int32_t height = 0;
        int32_t frameCount = 0;
        TPlaneTypeSet planes;
        int32_t layerCount = 0;
    };

    // Width and height of the content; false when there is none.
    bool getDetails(int32_t& width, int32_t& height) const;
    // All zero and no planes when there is no content.
    TDetails getDetails() const;
    // Fills the definition with a copy of the content (offset included);
    // false when there is none or it cannot be copied.
    bool pasteTo(TFloatingPixelDefinition& target) const;

private:
    std::unique_ptr<TFloatingPixelDefinition> FContent;
};

} // namespace qv
