// The baseline of the start-up measurement: the least Qt Widgets program
// with a main window of the editor's size, a menu bar, a status bar and a
// label, timed the same way as the editor.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "firstPaint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.setCentralWidget(new QLabel(QStringLiteral("bare window")));
    window.statusBar()->showMessage(QStringLiteral("ready"));
    window.resize(1100, 700);
    TFirstPaintProbe probe(window, [] { QApplication::exit(0); });
    window.show();
    return app.exec();
}
