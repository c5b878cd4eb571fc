#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pixeldata/apFrameContainer.h"

namespace qv {

class ISystemClipboard;
class TFloatingPixelDefinition;
class TFrame;
class TFramePlanes;
class TProject;
struct TClipboardPicture;

// The program's own clipboard: copied pixels as a floating definition, which
// keeps every layer, frame, the mask and each layer's settings. Every copy
// also offers a flattened picture of the active frame to other programs
// through the system clipboard (a 32-bit PNG and BMP with straight alpha and
// the marker text beside them), so that they can paste it and this program
// can tell its own picture from a foreign one. A paste prefers a foreign
// picture; otherwise it takes the internal data. User-interface thread only.
class TFrameClipboard {
public:
    // How a picture's colours meet the target frame: the frame takes the
    // picture's palette (the mode the program uses), or the picture is
    // remapped to the frame's palette.
    enum class TColorImportMode { cimReplace, cimRemap };

    // What a paste would bring.
    struct TDetails {
        int32_t width = 0;
        int32_t height = 0;
        int32_t frameCount = 0;
        TPlaneTypeSet planes;
        int32_t transparentColorIndex = -1;
        bool maskAvailable = false;
        int32_t numberOfLayers = 0;
        void reset() { *this = TDetails{}; }
    };

    // Without a system clipboard only the internal data is kept.
    explicit TFrameClipboard(ISystemClipboard* systemClipboard = nullptr);
    ~TFrameClipboard();
    TFrameClipboard(const TFrameClipboard&) = delete;
    TFrameClipboard& operator=(const TFrameClipboard&) = delete;

    void setSystemClipboard(ISystemClipboard* systemClipboard) { FSystemClipboard = systemClipboard; }
    ISystemClipboard* getSystemClipboard() const { return FSystemClipboard; }

    // No internal data and no picture on the system clipboard.
    bool isEmpty();
    // Frees the internal data and empties the system clipboard.
    void clear();
    // clear, then a deep copy of the definition becomes the internal data (it
    // is not offered to other programs); false (nothing kept) when the copy
    // cannot be made or the definition is inactive.
    bool setData(const TFloatingPixelDefinition& pixelDefinition);
    // setData, then the definition is offered to other programs as every
    // copy is (the copy of a running transformation).
    bool copyDefinition(const TFloatingPixelDefinition& pixelDefinition);
    // Internal data is held.
    bool hasContent() const;
    const TFloatingPixelDefinition* getInternalData() const { return FFrameData.get(); }

    // Copies the project's floating selection when one is active, else the
    // selected pixels of its layers: with merge the copied layers become one
    // (with fewer than two selected layers all visible layers are copied);
    // with cut the pixels leave the project as one undo step (an active
    // floating selection is dropped without being put down). False, the
    // clipboard empty, when nothing could be copied or the cut recorded.
    bool copySelectedPixels(TProject& project, bool merge, bool cut);
    // Copies every frame of the planes (a brush's) with their transparent colour.
    bool copyFrames(const TFramePlanes& framePlanes, int32_t transparentColor);

    // Describes what a paste would bring; false when there is nothing to paste.
    bool getDetails(TDetails& details);
    bool getDetails(int32_t& width, int32_t& height);
    TDetails getDetails();
    // A paste takes the picture on the system clipboard (not the internal data).
    bool pastesSystemPicture();

    // Fills the definition for pasting as a floating selection.
    bool pasteTo(TFloatingPixelDefinition& target);
    // Fills a freshly sized project: its first frame from a picture, or its
    // layers (added as needed) from the internal data.
    bool pasteDataToNewProject(TProject& project);
    // Reads the system clipboard's picture into the frames (the alpha frame
    // may be null). With keepTargetSize the picture lands at (originX,
    // originY) clipped to the frame, which keeps its size (a project's frame
    // must); otherwise the frames take the picture's size. With cimReplace
    // the frame takes the picture's palette, in which no pixel keeps
    // targetTransparentColor (-1 none) unless that is the picture's own
    // transparent index. True without a change when the origin lies a frame
    // side or more away; false when there is no readable picture.
    bool getImageDataFromSystemClipboard(TFrame& colorFrame, TFrame* alphaFrame, int32_t originX,
                                         int32_t originY, TColorImportMode colorImportMode,
                                         int32_t targetTransparentColor, bool keepTargetSize);

private:
    bool exportToSystemClipboard();
    void clearSystemClipboard();
    bool systemClipboardHasImage();
    bool systemClipboardHoldsOwnImage();
    bool readSystemPicture(TClipboardPicture& picture);
    bool getSystemClipboardDetails(TDetails& details);
    bool getInternalDetails(TDetails& details) const;
    bool copySelectedPixelsFromLayers(TProject& project, bool merge, bool cut);
    bool copyFloatingSelection(TProject& project, bool merge, bool cut);
    bool pasteLayersToNewProject(TProject& project);

    std::unique_ptr<TFloatingPixelDefinition> FFrameData;
    ISystemClipboard* FSystemClipboard = nullptr;
};

// The process-wide frame clipboard, made and freed in the start-up order.
void createGlobalFrameClipboard();
void freeGlobalFrameClipboard();
TFrameClipboard* getFrameClipboard();

} // namespace qv
