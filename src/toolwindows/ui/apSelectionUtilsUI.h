#pragma once

namespace qv {

class TProject;
class TProjectLayer;

// The user-interface entry of the selection by transparency.
class TSelectionUtilsUI {
public:
    TSelectionUtilsUI() = delete;

    // Makes the opaque pixels of the layer's active frame (of a group: of its
    // visible members with frames) the pixel selection: mode 0 adds them, 1
    // subtracts them, 2 replaces the selection, 3 keeps the selected pixels
    // that are also opaque. The stencil is cleared; selection and stencil
    // come back with one undo. False, with the user told and nothing
    // changed or recorded, when the selection cannot be switched on or its
    // undo data cannot be written.
    static bool selectByTransparency(TProject& project, const TProjectLayer* layer, int mode);
};

} // namespace qv
