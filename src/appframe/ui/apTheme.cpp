/*
 * Sets the application's look for the light or dark theme, together with the tool-window title
 * colours and the shared colours that self-drawing windows read from themeColors. The light theme
 * leaves style and palette as they are and takes its work-space colour from the current palette;
 * the dark theme switches to Fusion and installs a full dark palette. The DPI switch must run
 * before the application object is made.
 */
#include "appframe/ui/apTheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "appframe/ui/suToolingForm.h"

namespace qv {

TThemeColors& themeColors() {
    // One shared instance; its defaults hold until applyTheme changes the work space and time-line
    // colours.
    static TThemeColors colors;
    return colors;
}

void applyTheme(bool dark) {
    TThemeColors& colors = themeColors();
    TToolingForm::TTitleColors& titles = TToolingForm::titleColors();
    // The light theme only sets colours; it installs no style and no palette.
    if (!dark) {
        titles.inactiveTitle = QColor(56, 56, 128);
        titles.inactiveTitleText = Qt::white;
        titles.activeTitle = QColor(0, 134, 192);
        titles.activeTitleText = Qt::white;
        colors.workSpace = QApplication::palette().color(QPalette::Dark);
        colors.timeLine1 = Qt::black;
        colors.timeLine2 = Qt::white;
        return;
    }
    // If the Fusion style cannot be made the current style stays, but the dark palette is still
    // installed.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QPalette palette;
    const QColor window(45, 45, 48), base(30, 30, 32), text(220, 220, 220), disabled(128, 128, 128);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(5, 172, 234));
    palette.setColor(QPalette::Highlight, QColor(55, 132, 168));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(70, 70, 74));
    palette.setColor(QPalette::Midlight, QColor(58, 58, 62));
    palette.setColor(QPalette::Mid, QColor(38, 38, 40));
    palette.setColor(QPalette::Dark, QColor(24, 24, 26));
    palette.setColor(QPalette::Shadow, Qt::black);
    // Only the text roles get the grey when disabled; every other role keeps its normal colour in
    // the disabled group.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    QApplication::setPalette(palette);
    titles.inactiveTitle = QColor(60, 60, 64);
    titles.inactiveTitleText = QColor(190, 190, 190);
    titles.activeTitle = QColor(0, 110, 160);
    titles.activeTitleText = Qt::white;
    colors.workSpace = palette.color(QPalette::Dark);
    // The time-line colours swap between themes: black on white in the light one, white on black
    // in the dark one.
    colors.timeLine1 = Qt::white;
    colors.timeLine2 = Qt::black;
}

void applyDpiAwarenessBeforeApplication(bool noScaling) {
    // With false nothing changes and Qt's default scaling applies.
    if (noScaling) {
        // Qt 6 always scales; a factor of one per screen and no rounding keep
        // every form at its designed pixel size.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    }
}

} // namespace qv
