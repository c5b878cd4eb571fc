#pragma once

#include <memory>
#include <span>

#include "appframe/apMenuModel.h"

namespace qv {

// A menu of the main window's design: its parent menu ("" for a top-level
// menu) and the shortcut group it opens (0 for none).
struct TDefaultMenu {
    const char* name;
    const char* parentName;
    int32_t groupIndex;
};

// The default shortcut of one command and the menu that holds it.
struct TDefaultShortCut {
    const char* menuName;
    const char* commandName;
    TShortCut shortCut;
};

// A command name of an older version and the name that replaced it.
struct TRenamedCommand {
    const char* oldName;
    const char* newName;
};

// The menus that hold commands with default shortcuts, top-level menus first.
std::span<const TDefaultMenu> defaultMenus();
// Every command of the shortcut set, in menu order; those without a default
// key have the shortcut 0.
std::span<const TDefaultShortCut> defaultShortCuts();
// Old command names of stored settings and exported files with their new names.
std::span<const TRenamedCommand> renamedCommands();

// The menu bar of the main window's design with its default shortcuts: the
// visible menus, then the hidden menu "miOtherShortcuts" with one sub-menu per
// area. Captions are the command names until the window layer sets its texts.
std::unique_ptr<TMenu> createDefaultMainMenu();

} // namespace qv
