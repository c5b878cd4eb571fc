/*
 * Loads the program's icon and cursor strip pictures into image lists, wraps each list in a
 * TIconHandler rescaled for the screen, and installs the custom mouse cursors in a process-wide
 * map keyed by number. loadStrip turns a picture file into cut images, FormCreate fills the lists
 * and then builds the handlers. Each cursor runs from the cursor handler through buildCursorMasks
 * and makeCursor into setScreenCursor. getScreenCursor reads back from that map, and so does
 * anything else that asks for a cursor by number.
 */
#include "appframe/ui/rsVisualResources.h"

#include "appframe/apSystemPresets.h"
#include "appframe/apSystemUtils.h"
#include "appframe/rsIconHandler.h"
#include "appframe/ui/apUiUtils.h"
#include "pixeldata/apBaseBitmap.h"

#include <QImageReader>
#include <QPixmap>

#include <map>
#include <system_error>

namespace qv {

// Set by the main window and cleared by the destructor below only while it still points at that
// form.
TDlgVisualResources* DlgVisualResources = nullptr;

namespace {

// A function-local static, so the map is created on first use, whichever of the three cursor
// functions calls first.
std::map<int32_t, QCursor>& screenCursors() {
    static std::map<int32_t, QCursor> cursors;
    return cursors;
}

// Strip pictures are small; anything beyond this is not one of ours.
constexpr int cMaxStripSide = 16384;
// Checked against the header's size before any pixel is decoded: 16 * 1024 * 1024 pixels, so a
// 4096 x 4096 picture passes and 4097 x 4096 does not.
constexpr qint64 cMaxStripPixels = 16 * 1024 * 1024;

} // namespace

void setScreenCursor(int32_t number, const QCursor& cursor) {
    screenCursors()[number] = cursor;
}

QCursor getScreenCursor(int32_t number) {
    const auto it = screenCursors().find(number);
    return it == screenCursors().end() ? QCursor(Qt::ArrowCursor) : it->second;
}

bool hasScreenCursor(int32_t number) {
    return screenCursors().count(number) != 0;
}

// An empty folder argument falls back to programFolder(); FormCreate runs here, so the lists,
// handlers and cursors exist once construction returns.
TDlgVisualResources::TDlgVisualResources(QWidget* owner, std::filesystem::path folder)
    : QWidget(owner), FFolder(folder.empty() ? programFolder() : std::move(folder)) {
    setObjectName("DlgVisualResources");
    setWindowFlags(windowFlags() | Qt::Window);
    hide();
    FormCreate();
}

TDlgVisualResources::~TDlgVisualResources() {
    FormDestroy();
    if (DlgVisualResources == this) DlgVisualResources = nullptr;
}

bool TDlgVisualResources::loadStrip(const std::filesystem::path& file, int32_t imageSize,
                                    std::vector<QImage>& images) {
    // Cleared first, so a false result always leaves the list empty.
    images.clear();
    QImageReader reader(QString::fromStdString(file.string()));
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > cMaxStripSide || size.height() > cMaxStripSide ||
        qint64(size.width()) * size.height() > cMaxStripPixels)
        return false;
    QImage picture;
    if (!reader.read(&picture)) return false;
    // Read before the conversion, because an ARGB32 picture always reports an alpha channel; only
    // pictures without alpha get white turned transparent.
    const bool hasAlpha = picture.hasAlphaChannel();
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    TBaseBitmap strip;
    if (!strip.resize(picture.width(), picture.height())) return false;
    for (int y = 0; y < picture.height(); ++y)
        strip.setPixels(0, y, picture.width(), reinterpret_cast<const TPixelARGB*>(picture.constScanLine(y)));
    if (!hasAlpha) TIconImages::makeColorTransparent(strip, TColorRGB(0xFFFFFF));
    for (const auto& image : TIconImages::splitStrip(strip, imageSize, imageSize)) {
        QImage cut(image->getWidth(), image->getHeight(), QImage::Format_ARGB32);
        for (int y = 0; y < cut.height(); ++y)
            image->getPixels(0, y, cut.width(), reinterpret_cast<TPixelARGB*>(cut.scanLine(y)));
        images.push_back(cut);
    }
    return true;
}

TCursorMasks TDlgVisualResources::buildCursorMasks(const TIconHandler& cursors, int32_t number,
                                                   bool doubleSize) {
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // Cursor numbers start at 1 and images at 0: cursor 1 is image 0. With an empty handler the
    // picture stays fully transparent.
    if (cursors.getCount() > 0) cursors.assignIcon(picture, number - 1);
    TBaseBitmap bitmap;
    bitmap.resize(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        bitmap.setPixels(0, y, picture.width(),
                         reinterpret_cast<const TPixelARGB*>(picture.constScanLine(y)));
    if (doubleSize) {
        TBaseBitmap doubled;
        TCursorBuilder::doubleSize(bitmap, doubled);
        return TCursorBuilder::buildMasks(doubled);
    }
    return TCursorBuilder::buildMasks(bitmap);
}

QCursor TDlgVisualResources::makeCursor(const TCursorMasks& masks) {
    TBaseBitmap shown;
    TCursorBuilder::renderForDisplay(masks, shown);
    QImage image(shown.getWidth(), shown.getHeight(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        shown.getPixels(0, y, image.width(), reinterpret_cast<TPixelARGB*>(image.scanLine(y)));
    // The hot spot comes from the masks, so it is already doubled when buildCursorMasks doubled
    // the picture.
    return QCursor(QPixmap::fromImage(image), masks.hotSpot.x, masks.hotSpot.y);
}

void TDlgVisualResources::FormCreate() {
    std::vector<QImage>* lists[] = {&imagesMulti32x32, &imagesMulti20x20,  &imagesSingle16x16,
                                    &imagesMulti16x16, &imagesSingle13x13, &imagesCursors32x32};
    // A picture that cannot be read ends the loading: the later lists stay empty.
    for (size_t i = 0; i < cIconStripFiles.size(); ++i) {
        const std::filesystem::path file = FFolder / cIconStripFiles[i].fileName;
        std::error_code error;
        // A strip whose file is absent is skipped and its list stays empty, while a file that
        // exists but fails to load stops the loop (see above).
        if (!std::filesystem::exists(file, error)) continue;
        if (!loadStrip(file, cIconStripFiles[i].imageSize, *lists[i])) break;
    }

    const double scaling = getDpiScaleFactor(this);
    // Icons are made for the screen's device pixels, so that the toolkit's own
    // scaling (QT_SCALE_FACTOR and the like) never smooths the pixel art.
    const double ratio = devicePixelRatioF();
    iconHandler32x32 = std::make_unique<TIconHandler>(imagesMulti32x32, scaling, ratio);
    iconHandlerMulti20x20 = std::make_unique<TIconHandler>(imagesMulti20x20, scaling, ratio);
    iconHandlerSingle16x16 = std::make_unique<TIconHandler>(imagesSingle16x16, scaling, ratio);
    iconHandlerMulti16x16 = std::make_unique<TIconHandler>(imagesMulti16x16, scaling, ratio);
    iconHandlerSingle13x13 = std::make_unique<TIconHandler>(imagesSingle13x13, scaling, ratio);
    // Cursors are neither rescaled for DPI nor given the screen's pixel ratio, so their pictures
    // keep the strip's size.
    iconHandlerCursors32x32 = std::make_unique<TIconHandler>(imagesCursors32x32, 1.0);

    // Every cursor number 1 to cCustomCursorCount is installed, even when its picture is missing,
    // in which case it is invisible rather than the arrow.
    for (int32_t number = 1; number <= cCustomCursorCount; ++number)
        setScreenCursor(number, makeCursor(buildCursorMasks(*iconHandlerCursors32x32, number,
                                                            preferences.doubleCoursorSize)));
}

void TDlgVisualResources::FormDestroy() {
    iconHandlerCursors32x32.reset();
    iconHandler32x32.reset();
    iconHandlerSingle13x13.reset();
    iconHandlerSingle16x16.reset();
    iconHandlerMulti16x16.reset();
    iconHandlerMulti20x20.reset();
}

} // namespace qv
