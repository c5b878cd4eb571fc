/*
 * Tests the icon lists and the shared visual resources. TIconHandler takes a strip of images and a
 * scale factor, and hands out single images or four-state icons to buttons, labels and bitmaps.
 * TDlgVisualResources loads the shipped PNG strips from a data folder into such handlers and
 * builds the screen cursors that getScreenCursor returns afterwards. Two tests change the global
 * preferences before loading, and PreferencesGuard puts them back when each test ends.
 */
#include "appframe/ui/rsVisualResources.h"

#include "appframe/apSystemPresets.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvTestFixtures.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qvtest_visual_resources_ui {

using namespace qv;

namespace {

// Two folders up from the test fixtures, then into data, where the shipped strips lie.
const std::filesystem::path cDataFolder = std::filesystem::path(qvtest::fixturesFolder()) / ".." / ".." / "data";

// A strip of n plain images of size s, image i filled with grey level 10 * i.
std::vector<QImage> numberedImages(int n, int s) {
    // With grey level 10 * i, each image differs from its neighbours. This lets a test tell which
    // index ended up in an icon, and 16 images stay within a byte (at most 150).
    std::vector<QImage> images;
    for (int i = 0; i < n; ++i) {
        QImage image(s, s, QImage::Format_ARGB32);
        image.fill(qRgba(10 * i, 10 * i, 10 * i, 255));
        images.push_back(image);
    }
    return images;
}

QImage same(const QImage& image) {
    // Pictures from icons, pixmaps and the source strip can come back in different formats, and
    // QImage equality also compares the format, so every side is brought to ARGB32 first.
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage iconImage(const QIcon& icon, QIcon::Mode mode, QIcon::State state) {
    // Renders one mode and state of the icon at 16 x 16, the size of the images under test.
    return same(icon.pixmap(QSize(16, 16), mode, state).toImage());
}

// Copies the global preferences when the guard is built and writes them back in its destructor, so
// a test's changes don't leak into later tests.
struct PreferencesGuard {
    TPreferences saved = preferences;
    ~PreferencesGuard() { preferences = saved; }
};

} // namespace

TEST(TIconHandler, speedButtonShowsItsFourStates) {
    const auto images = numberedImages(16, 16);
    TIconHandler handler(images, 1.0);
    QToolButton button;
    // An icon takes four consecutive images starting at the given index: 8 normal, 9 active, 10
    // disabled and 11 for the On state.
    handler.assignIcon(&button, 8);
    const QIcon icon = button.icon();
    EXPECT_EQ(iconImage(icon, QIcon::Normal, QIcon::Off), same(images[8]));
    EXPECT_EQ(iconImage(icon, QIcon::Active, QIcon::Off), same(images[9]));
    EXPECT_EQ(iconImage(icon, QIcon::Disabled, QIcon::Off), same(images[10]));
    EXPECT_EQ(iconImage(icon, QIcon::Normal, QIcon::On), same(images[11]));
    // While the mouse holds it down the pressed image shows; afterwards the normal one again.
    button.show();
    // The button has to be shown before the simulated press reaches it.
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(iconImage(button.icon(), QIcon::Normal, QIcon::Off), same(images[11]));
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(iconImage(button.icon(), QIcon::Normal, QIcon::Off), same(images[8]));
    // A second assignment replaces the first one's pressed image.
    handler.assignIcon(&button, 0);
    QTest::mousePress(&button, Qt::LeftButton);
    // Index 0 uses images 0 to 3, so the pressed image is now images[3] and no longer images[11].
    EXPECT_EQ(iconImage(button.icon(), QIcon::Normal, QIcon::Off), same(images[3]));
    QTest::mouseRelease(&button, Qt::LeftButton);
}

TEST(TIconHandler, scalesOnlyBeyondATenthAndDrawsIntoBitmaps) {
    const auto images = numberedImages(2, 16);
    // 100 / 96 is about 1.04, which is within a tenth of 1, so the 16 x 16 images stay as they
    // are.
    EXPECT_EQ(TIconHandler(images, 100.0 / 96.0).getImageSize(), QSize(16, 16));
    TIconHandler scaled(images, 120.0 / 96.0);
    // 120 / 96 = 1.25, which is beyond a tenth, so 16 * 1.25 = 20.
    EXPECT_EQ(scaled.getImageSize(), QSize(20, 20));
    EXPECT_EQ(scaled.getImage(1).size(), QSize(20, 20));
    // 13 * 1.25 = 16.25, and the resulting size is 16.
    EXPECT_EQ(TIconHandler(numberedImages(1, 13), 1.25).getImageSize(), QSize(16, 16));

    TBaseBitmap bitmap;
    scaled.assignIcon(bitmap, 1);
    ASSERT_EQ(bitmap.getWidth(), 20);
    TPixelARGB pixel;
    bitmap.getPixel(10, 10, pixel);
    // Image 1 has grey level 10 = 0x0A in each channel and is fully opaque, which gives
    // 0xFF0A0A0A.
    EXPECT_EQ(pixel.value, 0xFF0A0A0Au);
    // A missing image leaves a transparent bitmap of the list's size.
    scaled.assignIcon(bitmap, 7);
    bitmap.getPixel(10, 10, pixel);
    EXPECT_EQ(pixel.value, 0u);
    QLabel label;
    scaled.assignIcon(&label, 0);
    EXPECT_EQ(label.pixmap().size(), QSize(20, 20));
}

TEST(TDlgVisualResources, loadsTheShippedStripsAndMakesEveryCursor) {
    PreferencesGuard guard;
    // With no DPI scaling and no doubling, the cursors keep their 32 x 32 size, and that size is
    // checked below.
    preferences.dpiAwareness = TDpiAwareness::dpiNone;
    preferences.doubleCoursorSize = false;
    TDlgVisualResources resources(nullptr, cDataFolder);
    EXPECT_FALSE(resources.isVisible());
    EXPECT_EQ(resources.imagesCursors32x32.size(), 59u);
    EXPECT_EQ(resources.iconHandlerMulti16x16->getImageSize(), QSize(16, 16));
    // The tool windows' pin, options and close icons exist with their four states.
    EXPECT_GE(resources.iconHandlerMulti16x16->getCount(), 48);
    EXPECT_EQ(resources.iconHandlerMulti16x16->getCount() % 4, 0);
    // The tool box's icons reach image 156 of the 32 x 32 strip.
    EXPECT_GE(resources.iconHandler32x32->getCount(), 160);
    EXPECT_EQ(resources.iconHandler32x32->getCount() % 4, 0);
    EXPECT_GE(resources.iconHandlerSingle13x13->getCount(), 11);
    // Every cursor number from 1 to the strip's 59 images must exist. The loop stops at the first
    // one missing.
    for (int32_t n = 1; n <= 59; ++n)
        ASSERT_TRUE(hasScreenCursor(n)) << n;
    // Cursor 5 is a crosshair whose centre is its hot spot; 25 a pointer with the hot spot at its tip.
    EXPECT_EQ(getScreenCursor(5).hotSpot(), QPoint(10, 10));
    EXPECT_EQ(getScreenCursor(25).hotSpot(), QPoint(1, 1));
    EXPECT_EQ(getScreenCursor(5).pixmap().size(), QSize(32, 32));
}

TEST(TDlgVisualResources, doubledCursorsKeepTheirHotSpot) {
    PreferencesGuard guard;
    preferences.doubleCoursorSize = true;
    TDlgVisualResources resources(nullptr, cDataFolder);
    // Doubling makes the picture 64 x 64. The expected hot spot (21, 21) is what the code must
    // give for the crosshair's (10, 10), not a plain product.
    EXPECT_EQ(getScreenCursor(5).pixmap().size(), QSize(64, 64));
    EXPECT_EQ(getScreenCursor(5).hotSpot(), QPoint(21, 21));
}

TEST(TDlgVisualResources, anUnreadableStripEndsTheLoading) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path dir = folder.path().toStdString();
    // Only these three strips are copied into the temporary folder.
    for (const char* name : {"icons.multi-32x32.png", "icons.single-16x16.png", "cursors.32x32.png"})
        std::filesystem::copy_file(cDataFolder / name, dir / name);
    // The 20 x 20 strip is missing (skipped); the 16 x 16 multi strip is damaged.
    std::ofstream(dir / "icons.multi-16x16.png", std::ios::binary) << "\x89PNG\r\n\x1a\nbroken";
    // The expectations below mean that the missing file is only skipped, while the damaged one
    // stops the loading. The 13 x 13 strip and the cursors, which come later, stay empty.
    TDlgVisualResources resources(nullptr, dir);
    EXPECT_GT(resources.imagesMulti32x32.size(), 0u);
    EXPECT_TRUE(resources.imagesMulti20x20.empty());
    EXPECT_GT(resources.imagesSingle16x16.size(), 0u);
    EXPECT_TRUE(resources.imagesMulti16x16.empty());
    EXPECT_TRUE(resources.imagesSingle13x13.empty());
    EXPECT_TRUE(resources.imagesCursors32x32.empty());
    // Cursors from an empty list show nothing.
    const QImage cursor = getScreenCursor(5).pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(cursor.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(qAlpha(cursor.pixel(x, y)), 0);
    // Icons from an empty list are empty.
    QToolButton button;
    resources.iconHandlerMulti16x16->assignIcon(&button, 36);
    // Image 36 doesn't exist in an empty list, so the button gets a null icon rather than a blank
    // one.
    EXPECT_TRUE(button.icon().isNull());
}

TEST(TDlgVisualResources, picturesWithoutAlphaUseWhiteAsTransparent) {
    QTemporaryDir folder;
    // A 26 x 13 strip without an alpha channel splits into two 13 x 13 images.
    QImage strip(26, 13, QImage::Format_RGB32);
    strip.fill(Qt::white);
    strip.setPixel(3, 3, qRgb(255, 0, 0));
    const QString file = folder.path() + "/strip.png";
    ASSERT_TRUE(strip.save(file));
    std::vector<QImage> images;
    ASSERT_TRUE(TDlgVisualResources::loadStrip(file.toStdString(), 13, images));
    ASSERT_EQ(images.size(), 2u);
    // The white background pixel comes out fully transparent, while the red pixel keeps its colour
    // and full opacity.
    EXPECT_EQ(qAlpha(images[0].pixel(0, 0)), 0);
    EXPECT_EQ(images[0].pixel(3, 3), qRgba(255, 0, 0, 255));
}

} // namespace qvtest_visual_resources_ui
