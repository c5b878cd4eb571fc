#pragma once

#include <QColor>

namespace qv {

// The colours that the windows which draw these parts themselves read; set
// once at start by applyTheme.
struct TThemeColors {
    // The same in both themes.
    QColor selectedEntry{55, 132, 168};
    QColor secondarySelectedEntry{63, 90, 110};
    QColor accentText{5, 172, 234};
    QColor workSpace;
    QColor timeLine1{Qt::black};
    QColor timeLine2{Qt::white};
};
TThemeColors& themeColors();

// The light theme keeps the platform's look; the dark theme is the Fusion
// style with a dark palette. The tool-window title colours follow the theme.
void applyTheme(bool dark);

// Qt's high-DPI scaling is switched off when the preference asks for no
// scaling; it must run before the application object exists.
void applyDpiAwarenessBeforeApplication(bool noScaling);

} // namespace qv
