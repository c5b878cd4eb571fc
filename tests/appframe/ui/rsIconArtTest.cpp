#include "appframe/ui/rsVisualResources.h"

#include "appframe/rsIconHandler.h"
#include "support/qvTestFixtures.h"

#include <QIcon>
#include <QPixmap>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

using namespace qv;

namespace {

const std::filesystem::path cDataFolder = std::filesystem::path(qvtest::fixturesFolder()) / ".." / ".." / "data";

std::vector<QImage> strip(const char* name, int32_t size) {
    std::vector<QImage> images;
    EXPECT_TRUE(TDlgVisualResources::loadStrip(cDataFolder / name, size, images)) << name;
    return images;
}

bool ringIsTransparent(const QImage& image) {
    const int s = image.width();
    for (int i = 0; i < s; ++i)
        for (QPoint p : {QPoint(i, 0), QPoint(i, s - 1), QPoint(0, i), QPoint(s - 1, i)})
            if (qAlpha(image.pixel(p)) != 0) return false;
    return true;
}

bool ringIsOneColour(const QImage& image) {
    const int s = image.width();
    const QRgb colour = image.pixel(0, 0);
    for (int i = 0; i < s; ++i)
        for (QPoint p : {QPoint(i, 0), QPoint(i, s - 1), QPoint(0, i), QPoint(s - 1, i)})
            if (image.pixel(p) != colour) return false;
    return true;
}

bool isEmpty(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y))) return false;
    return true;
}

struct TMultiStrip {
    const char* name;
    int32_t size;
};
const TMultiStrip cMultiStrips[] = {
    {"icons.multi-16x16.png", 16}, {"icons.multi-20x20.png", 20}, {"icons.multi-32x32.png", 32}};

} // namespace

// Every glyph keeps a transparent ring at the image's edge, where the hot and
// pressed states draw their border, and lies in the same place in all states:
// pressing a button never moves its glyph onto the border.
TEST(TIconArt, glyphsKeepClearOfTheStateBorderInEveryState) {
    for (const TMultiStrip& multi : cMultiStrips) {
        const std::vector<QImage> images = strip(multi.name, multi.size);
        ASSERT_EQ(images.size() % 4, 0u) << multi.name;
        for (size_t icon = 0; icon < images.size(); icon += 4) {
            const QImage& normal = images[icon];
            SCOPED_TRACE(std::string(multi.name) + " image " + std::to_string(icon));
            EXPECT_FALSE(isEmpty(normal));
            EXPECT_TRUE(ringIsTransparent(normal));
            EXPECT_TRUE(ringIsTransparent(images[icon + 2]));
            for (size_t state : {icon + 1, icon + 3}) {
                EXPECT_TRUE(ringIsOneColour(images[state]));
                // The hot and pressed plates are opaque: the glyph's soft
                // outline is blended onto them, not punched through.
                for (int y = 0; y < multi.size; ++y)
                    for (int x = 0; x < multi.size; ++x) {
                        ASSERT_EQ(qAlpha(images[state].pixel(x, y)), 255) << x << "," << y;
                    }
                for (int y = 0; y < multi.size; ++y)
                    for (int x = 0; x < multi.size; ++x)
                        if (qAlpha(normal.pixel(x, y)) == 255) {
                            ASSERT_EQ(images[state].pixel(x, y), normal.pixel(x, y)) << x << "," << y;
                        }
            }
        }
    }
    for (auto [name, size] :
         {std::pair{"icons.single-13x13.png", 13}, std::pair{"icons.single-16x16.png", 16}})
        for (const QImage& image : strip(name, size)) {
            EXPECT_FALSE(isEmpty(image)) << name;
            EXPECT_TRUE(ringIsTransparent(image)) << name;
        }
}

// The 32 pixel icons are drawn with two-pixel strokes: every run of ink
// pixels, across and down, is of even length.
TEST(TIconArt, largeIconsHaveTwoPixelStrokes) {
    const std::vector<QImage> images = strip("icons.multi-32x32.png", 32);
    for (size_t icon = 0; icon < images.size(); icon += 4) {
        const QImage& image = images[icon];
        auto ink = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < 32 && y < 32 && qAlpha(image.pixel(x, y)) == 255 &&
                   image.pixel(x, y) != qRgba(255, 255, 255, 255) && qGray(image.pixel(x, y)) < 200;
        };
        for (int line = 0; line < 32; ++line)
            for (bool across : {true, false}) {
                int run = 0;
                for (int i = 0; i <= 32; ++i) {
                    if (i < 32 && (across ? ink(i, line) : ink(line, i))) {
                        ++run;
                        continue;
                    }
                    ASSERT_EQ(run % 2, 0) << "image " << icon << (across ? " row " : " column ") << line;
                    run = 0;
                }
            }
    }
}

// The icons the windows name by index exist and differ from one another.
TEST(TIconArt, namedIconsAreDistinct) {
    struct TNamed {
        const char* name;
        int32_t size;
        std::vector<int> indexes;
    };
    const TNamed named[] = {
        {"icons.multi-16x16.png", 16, {8, 36, 40, 44, 48, 52, 68}},
        {"icons.single-13x13.png", 13, {0, 1, 2, 3, 4, 5, 9, 10, 11, 12}},
        {"icons.multi-32x32.png", 32, {0,   4,   8,   12,  16,  20,  24,  28,  32,  36, 40, 44,
                                       52,  56,  60,  64,  68,  72,  76,  80,  84,  88, 92, 96,
                                       100, 104, 108, 112, 120, 136, 140, 148, 152, 156}},
    };
    for (const TNamed& strip : named) {
        const std::vector<QImage> images = ::strip(strip.name, strip.size);
        for (size_t i = 0; i < strip.indexes.size(); ++i) {
            ASSERT_LT(size_t(strip.indexes[i]), images.size()) << strip.name;
            EXPECT_FALSE(isEmpty(images[size_t(strip.indexes[i])]));
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(images[size_t(strip.indexes[i])], images[size_t(strip.indexes[j])])
                    << strip.name << " " << strip.indexes[i] << " and " << strip.indexes[j];
        }
    }
}

// Cursors for different purposes look different, and each has its hot spot
// where its picture points.
TEST(TIconArt, cursorsAreDistinctWithTheirHotSpots) {
    const TIconHandler cursors(strip("cursors.32x32.png", 32), 1.0);
    ASSERT_EQ(cursors.getCount(), 59);
    std::vector<TCursorMasks> masks;
    for (int32_t n = 1; n <= 59; ++n)
        masks.push_back(TDlgVisualResources::buildCursorMasks(cursors, n, false));
    for (size_t i = 0; i < masks.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(masks[i].andMask == masks[j].andMask && masks[i].xorMask == masks[j].xorMask)
                << "cursors " << j + 1 << " and " << i + 1;
    auto at = [&](int32_t n) {
        return QPoint(masks[size_t(n - 1)].hotSpot.x, masks[size_t(n - 1)].hotSpot.y);
    };
    // Drawing tools aim with a crosshair's centre; the magnifier with its lens's centre.
    for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 17, 18, 19, 24, 30, 59})
        EXPECT_EQ(at(n), QPoint(10, 10)) << n;
    // The palette's pointers act at the arrow's tip.
    for (int32_t n : {25, 26, 27, 29, 33, 34, 35})
        EXPECT_EQ(at(n), QPoint(1, 1)) << n;
    // The colour pick acts at the pipette's tip, the lower left end of its
    // dark picture: no dark pixel lies further left or lower.
    const QImage pipette = cursors.getImage(27);
    auto dark = [&](int x, int y) {
        return qAlpha(pipette.pixel(x, y)) == 255 && qGray(pipette.pixel(x, y)) < 128;
    };
    const QPoint tip = at(28);
    EXPECT_TRUE(dark(tip.x(), tip.y()));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (dark(x, y)) {
                EXPECT_TRUE(x >= tip.x() && y <= tip.y() + 1) << x << "," << y;
            }
    // The move cursor is a four-way arrow centred on its hot spot.
    const QImage move = cursors.getImage(57);
    const QPoint centre = at(58);
    for (QPoint arm : {QPoint(0, -8), QPoint(0, 8), QPoint(-8, 0), QPoint(8, 0)})
        EXPECT_EQ(qAlpha(move.pixel(centre + arm)), 255) << arm.x() << "," << arm.y();
}

// Icons are made for the device pixels: whole factors enlarge the pixel art
// pixel for pixel, fractions go through the cubic rescaling, and the pixmaps
// carry the ratio so that the toolkit shows them without scaling again.
TEST(TIconArt, iconsAreMadeForTheDevicePixels) {
    const std::vector<QImage> images = strip("icons.multi-16x16.png", 16);
    const TIconHandler twice(images, 1.0, 2.0);
    EXPECT_EQ(twice.getImageSize(), QSize(16, 16));
    EXPECT_EQ(twice.getDeviceImageSize(), QSize(32, 32));
    const QImage source = images[36];
    const QImage doubled = twice.getImage(36);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(doubled.pixel(x, y), source.pixel(x / 2, y / 2)) << x << "," << y;
    // A screen at 192 pixels per inch is a whole factor too.
    const TIconHandler dpi192(images, 2.0, 1.0);
    EXPECT_EQ(dpi192.getImageSize(), QSize(32, 32));
    EXPECT_EQ(dpi192.getImage(36), doubled);

    const TIconHandler oneAndAHalf(images, 1.0, 1.5);
    EXPECT_EQ(oneAndAHalf.getImageSize(), QSize(16, 16));
    EXPECT_EQ(oneAndAHalf.getDeviceImageSize(), QSize(24, 24));
    // 1.25 x 1.5: 30 device pixels for 16 logical ones at 120 pixels per inch.
    EXPECT_EQ(TIconHandler(images, 1.25, 1.5).getDeviceImageSize(), QSize(30, 30));
    EXPECT_EQ(TIconHandler(images, 1.25, 1.5).getImageSize(), QSize(20, 20));

    QToolButton button;
    twice.assignIcon(&button, 36);
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    const QPixmap shown = button.icon().pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              doubled.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Run under QT_SCALE_FACTOR 1.5 and 2 as well (see the test registration):
// the shipped strips reach the buttons in device pixels, unsmoothed.
TEST(THighDpiIcons, buttonsShowTheIconsInDevicePixels) {
    TDlgVisualResources resources(nullptr, cDataFolder);
    const double ratio = resources.devicePixelRatioF();
    const TIconHandler& icons = *resources.iconHandlerMulti16x16;
    EXPECT_EQ(icons.getDevicePixelRatio(), ratio);
    const QSize device = icons.getDeviceImageSize();
    EXPECT_NEAR(device.width(), 16 * ratio * icons.getScaling(), 1.0);
    QToolButton button;
    icons.assignIcon(&button, 44);
    // Compared premultiplied, as a pixmap keeps its pixels.
    const QImage shown = button.icon()
                             .pixmap(icons.getImageSize(), ratio)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown.size(), device);
    EXPECT_EQ(shown, icons.getImage(44).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // At a whole factor every shown pixel is a colour of the designed icon.
    if (TIconImages::getWholeFactor(ratio * icons.getScaling()) >= 1) {
        const QImage designed =
            strip("icons.multi-16x16.png", 16)[44].convertToFormat(QImage::Format_ARGB32_Premultiplied);
        std::set<QRgb> colours;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                colours.insert(designed.pixel(x, y));
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_TRUE(colours.count(shown.pixel(x, y))) << x << "," << y;
    }
}
