#pragma once

#include <QPoint>

#include <cstdint>

#include "appframe/ui/suBaseForm.h"
#include "core/apColorTypes.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class THalftonePattern;
class TImage32View;

// One halftone slot of the paint-mode frame enlarged, in a borderless window
// that stays on top just below the slot strip while the mouse rests on it.
// It redraws only when the pattern or the level shown changes; hiding it
// forgets what it showed, so the next showing draws afresh.
class THalftonePatternZoomWindow : public TBaseForm {
    Q_OBJECT
public:
    explicit THalftonePatternZoomWindow(QWidget* owner = nullptr);

    // position: the window's new top-left corner on the screen; the level in
    // 256ths; colours 0xAARRGGBB.
    void setPattern(QPoint position, const THalftonePattern* halftonePattern, int32_t patternScale256,
                    TPixelARGB foregroundColor, TPixelARGB backgroundColor, TPoint pixelSize);

    const THalftonePattern* getRenderedPattern() const { return FRenderedPattern; }
    int32_t getRenderedPatternScale256() const { return FRenderedPatternScale256; }
    // How often the picture was drawn (each draw of a new pattern or level).
    int32_t getRenderCount() const { return FRenderCount; }

    TImage32View* imagePatternPreview = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const THalftonePattern* FRenderedPattern = nullptr;
    int32_t FRenderedPatternScale256 = -1;
    int32_t FRenderCount = 0;
};

} // namespace qv
