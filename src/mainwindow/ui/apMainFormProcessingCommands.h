#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The frame and project commands of the Edit, Frame, Animation, Layers and
// Colors menus that run the shared processing routines: flip frames,
// insert and delete frames, the spare frame, the sprite sheet, the
// animation from the undo history, the alpha plane and remapping colours. The main window's dialogs answer
// the routines' questions.
//
// The items that the default menu lacks join the model before the menu bar
// is built: "miAlphaLayerEnabled" at the end of the Layers menu,
// "miCreateSpriteSheet" and "miCreateAnimationFromUndoHistory" at the end of
// the Animation menu, "miRemapFrameRangeColors" at the end of the Colors
// menu. The routines' colour reduction question is the colour reduction
// dialog.
void addProcessingMenuItems(TMenu& menu);
void installProcessingCommands(TMainForm& form);

} // namespace qv
