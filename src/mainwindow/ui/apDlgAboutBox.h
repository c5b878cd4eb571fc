#pragma once

#include <filesystem>
#include <vector>

#include <QImage>
#include <QRect>

#include "appframe/ui/suBaseForm.h"

class QLabel;
class QTimer;

namespace qv {

// The about window: a borderless picture whose grey 193, 193, 193 is
// see-through, the program's version, and the credits scrolling up through
// a window of the picture, one row per tick of a timer. The pictures come
// from the program folder; when one cannot be read its error shows instead
// and nothing scrolls. A click on the link opens the maker's web site, a
// click anywhere else closes the window.
class TDlgAboutBox : public TBaseForm {
    Q_OBJECT
public:
    // The picture files, in the folder given (by default the program folder).
    static constexpr const char* kBackgroundFile = "about.background.png";
    static constexpr const char* kScreenAlphaFile = "about.screenalpha.png";
    static constexpr const char* kScrollTextFile = "about.scrolltext.png";
    // The see-through colour.
    static constexpr QRgb kTransparentColor = 0xFFC1C1C1u;
    // Where the scroll window lies in the background picture.
    static constexpr int kScrollLeft = 256;
    static constexpr int kScrollTop = 230;
    // One row per tick; the first tick comes a second after the window opened.
    static constexpr int kScrollInterval = 70;
    static constexpr int kFirstScrollDelay = 1000;
    // The link, in picture coordinates: (20, 480) to (190, 500).
    static QRect linkRect() { return QRect(QPoint(20, 480), QPoint(189, 499)); }

    explicit TDlgAboutBox(QWidget* owner = nullptr, const std::filesystem::path& folder = {});

    // The address the link opens: the maker's web server when it is an
    // https address; empty (an inert link) otherwise.
    static QString linkAddress();
    // The last value scrollY takes: text height - window height - 1.
    int lastScrollY() const;
    // Lays the text rows from scrollY on over the scroll window and shows it.
    void drawScrollStep();
    void scrollTimerTimer();
    // The picture as shown now, in picture coordinates.
    const QImage& shownImage() const { return FShown; }

    QLabel* Image = nullptr;
    QLabel* labelVersion = nullptr;
    QLabel* ErrorLabel = nullptr;
    QTimer* scrollTimer = nullptr;
    int scrollY = 0;
    bool closeRequested = false;

protected:
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Reads one picture; the first error goes into ErrorLabel.
    bool readPicture(const std::filesystem::path& file, QImage& colours, std::vector<uint8_t>& levels,
                     bool levelsFromIndexZero);
    QPoint toPicture(QPoint widgetPosition) const;
    void showPicture();

    QImage FBackground;
    QImage FShown;
    std::vector<uint8_t> FScreenAlpha;
    QSize FScrollSize;
    QImage FText;
    std::vector<uint8_t> FTextAlpha;
    int FScale = 1;
    bool FScrolling = false;
};

} // namespace qv
