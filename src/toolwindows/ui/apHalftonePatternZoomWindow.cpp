/*
 * Builds a fixed 128 by 128 frameless tool window that stays on top, takes no focus and does not
 * activate when shown, filled by a single image view on a dark grey background. setPattern draws
 * the pattern at zoom 2 into the view's bitmap, moves the window and records the pattern pointer
 * and level. A call with the same pointer and level returns at once. hideEvent clears that record,
 * so the next call draws again.
 */
#include "toolwindows/ui/apHalftonePatternZoomWindow.h"

#include <QHideEvent>
#include <QPalette>
#include <QShowEvent>
#include <QVBoxLayout>

#include "colourui/apHalftonePatternSlotRenderer.h"
#include "colourui/ui/apImage32View.h"
#include "pixeldata/apHalftonePattern.h"

namespace qv {

namespace {
constexpr int kZoomWindowSide = 128;
constexpr int32_t kZoomWindowZoom = 2;
} // namespace

THalftonePatternZoomWindow::THalftonePatternZoomWindow(QWidget* owner)
    : TBaseForm(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("HalftonePatternZoomWindow"));
    setBorderStyle(TFormBorderStyle::bsNone);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(48, 48, 48));
    setPalette(colours);
    imagePatternPreview = new TImage32View(this);
    imagePatternPreview->setObjectName(QStringLiteral("imagePatternPreview"));
    imagePatternPreview->setFixedSize(kZoomWindowSide, kZoomWindowSide);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(imagePatternPreview);
    setFixedSize(kZoomWindowSide, kZoomWindowSide);
    TBaseForm::FormCreate();
    imagePatternPreview->syncControlSize();
    imagePatternPreview->image().fitBitmap();
}

void THalftonePatternZoomWindow::setPattern(QPoint position, const THalftonePattern* halftonePattern,
                                            int32_t patternScale256, TPixelARGB foregroundColor,
                                            TPixelARGB backgroundColor, TPoint pixelSize) {
    // Patterns are compared by pointer. A repeat call also skips the move, so the window stays
    // where it was until the pattern or level changes.
    if (halftonePattern == FRenderedPattern && patternScale256 == FRenderedPatternScale256) return;
    TImage32& image = imagePatternPreview->image();
    imagePatternPreview->syncControlSize();
    // The bitmap is cleared only when fitBitmap reports true, in the same grey as the window's
    // palette.
    if (image.fitBitmap()) image.bitmap.fill(TPixelARGB::fromChannels(255, 48, 48, 48));
    // With a null pattern nothing is drawn over the background, yet the count still rises and the
    // window still moves.
    if (halftonePattern != nullptr)
        THalftonePatternSlotRenderer::renderScaledHalftonePattern(
            image, *halftonePattern, foregroundColor, backgroundColor, patternScale256, 0, image.controlWidth,
            pixelSize, kZoomWindowZoom);
    ++FRenderCount;
    imagePatternPreview->update();
    move(position);
    FRenderedPattern = halftonePattern;
    FRenderedPatternScale256 = patternScale256;
}

void THalftonePatternZoomWindow::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Above the other windows that stay on top.
    raise();
}

void THalftonePatternZoomWindow::hideEvent(QHideEvent* event) {
    // After this, the next setPattern draws unless it passes a null pattern with level -1, which
    // matches the cleared record.
    FRenderedPattern = nullptr;
    FRenderedPatternScale256 = -1;
    TBaseForm::hideEvent(event);
}

} // namespace qv
