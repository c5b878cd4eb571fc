#pragma once

// The program's visual resources: a hidden form that loads the six icon and
// cursor strips from the program folder once, keeps an icon handler for each
// (rescaled to the screen), and makes the 59 custom mouse cursors. The main
// window creates it before any other window asks for icons; everyone reaches
// it through DlgVisualResources.

#include "appframe/rsVisualResources.h"
#include "appframe/ui/rsIconHandler.h"

#include <QCursor>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

namespace qv {

class TDlgVisualResources : public QWidget {
    Q_OBJECT
public:
    // Loads the strips of the folder (the program folder by default) and
    // makes the handlers and cursors; the form is never shown.
    explicit TDlgVisualResources(QWidget* owner = nullptr, std::filesystem::path folder = {});
    ~TDlgVisualResources() override;

    void FormCreate();
    void FormDestroy();

    std::vector<QImage> imagesMulti20x20;
    std::vector<QImage> imagesMulti32x32;
    std::vector<QImage> imagesSingle13x13;
    std::vector<QImage> imagesSingle16x16;
    std::vector<QImage> imagesMulti16x16;
    std::vector<QImage> imagesCursors32x32;

    std::unique_ptr<TIconHandler> iconHandlerCursors32x32;
    std::unique_ptr<TIconHandler> iconHandler32x32;
    std::unique_ptr<TIconHandler> iconHandlerSingle13x13;
    std::unique_ptr<TIconHandler> iconHandlerSingle16x16;
    std::unique_ptr<TIconHandler> iconHandlerMulti16x16;
    std::unique_ptr<TIconHandler> iconHandlerMulti20x20;

    // The images of one strip picture, cut in order; white is transparent in
    // pictures without alpha. Empty (and false) when the file cannot be read.
    static bool loadStrip(const std::filesystem::path& file, int32_t imageSize, std::vector<QImage>& images);
    // Cursor picture n (1 to 59) of the handler as masks, at twice the size
    // when asked; a missing picture gives an invisible cursor.
    static TCursorMasks buildCursorMasks(const TIconHandler& cursors, int32_t number, bool doubleSize);
    // The cursor this screen can show for the masks.
    static QCursor makeCursor(const TCursorMasks& masks);

private:
    std::filesystem::path FFolder;
};

// The form of the running program; null before the main window made it.
extern TDlgVisualResources* DlgVisualResources;

// The program's custom cursors by number (1 to 59), as installed by the
// resource form. An unknown number gives the arrow.
void setScreenCursor(int32_t number, const QCursor& cursor);
QCursor getScreenCursor(int32_t number);
bool hasScreenCursor(int32_t number);

} // namespace qv
