#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The Frame and Animation menus (the playback entries excepted): clearing,
// frame and key-frame navigation, inserting and deleting, cropping, turning
// and flipping the canvas, the spare-frame sub-menu, the playback range,
// the number of frames, inserting and deleting ranges, reversing and the
// animation from colour cycling. The items the default menu lacks join it
// before the menu bar is built.
void addFrameMenuItems(TMenu& menu);
void installFrameCommands(TMainForm& form);

} // namespace qv
