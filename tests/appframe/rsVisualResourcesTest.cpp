/*
 * Tests how TCursorBuilder turns a colour-coded picture into monochrome cursor masks. decodePixel
 * maps each colour to a pixel kind plus a hot-spot marker flag, buildMasks packs the kinds into
 * AND and XOR bit rows and picks the hot spot, doubleSize enlarges a picture before building, and
 * renderForDisplay paints masks back as a visible preview. Pictures are drawn from letter rows
 * with drawPicture, and maskLetters turns the masks back into letters so whole rows compare as
 * strings.
 */
#include "appframe/rsVisualResources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace qv;

namespace {

// A picture drawn from rows of letters: . transparent black, , transparent
// white, g grey, m magenta, W white, G green, b blue, c cyan, d dark green,
// k black, r red.
void drawPicture(TBaseBitmap& picture, const std::vector<std::string>& rows) {
    // Width comes from the first row and height from the row count, so rows are expected to be as
    // long as the first; a letter not in the table leaves its pixel transparent black.
    ASSERT_TRUE(picture.resize(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size())));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            uint32_t value = 0;
            switch (rows[y][x]) {
            case '.':
                value = 0x00000000u;
                break;
            case ',':
                value = 0x00FFFFFFu;
                break;
            case 'g':
                value = 0xFF808080u;
                break;
            case 'm':
                value = 0xFFFF00FFu;
                break;
            case 'W':
                value = 0xFFFFFFFFu;
                break;
            case 'G':
                value = 0xFF00FF00u;
                break;
            case 'b':
                value = 0xFF0000FFu;
                break;
            case 'c':
                value = 0xFF00FFFFu;
                break;
            case 'd':
                value = 0xFF008000u;
                break;
            case 'k':
                value = 0xFF000000u;
                break;
            case 'r':
                value = 0xFFFF0000u;
                break;
            }
            picture.setPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), TPixelARGB(value));
        }
}

// The masks written back as letters: t transparent, w white, i inverted, k black.
std::vector<std::string> maskLetters(const TCursorMasks& masks) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < masks.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < masks.width; ++x) {
            // getPixelKind reads each kind back out of the packed masks, so these letters check
            // the bit encoding as well as the decoding.
            switch (masks.getPixelKind(x, y)) {
            case TCursorPixelKind::cpkTransparent:
                row += 't';
                break;
            case TCursorPixelKind::cpkWhite:
                row += 'w';
                break;
            case TCursorPixelKind::cpkInverted:
                row += 'i';
                break;
            case TCursorPixelKind::cpkBlack:
                row += 'k';
                break;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(TCursorBuilder, decodesEveryColourOfTheCode) {
    struct Case {
        uint32_t argb;
        TCursorPixelKind kind;
        bool marker;
    };
    // Only fully transparent black and white, opaque grey and the listed opaque colours have a
    // kind of their own; the other colours here, such as red, half-transparent white and
    // transparent magenta, decode as black without a marker. Magenta, green, cyan and dark green
    // add the hot-spot marker to their kind.
    const Case cases[] = {
        {0x00000000u, TCursorPixelKind::cpkTransparent, false},
        {0x00FFFFFFu, TCursorPixelKind::cpkTransparent, false},
        {0xFF808080u, TCursorPixelKind::cpkTransparent, false},
        {0xFFFF00FFu, TCursorPixelKind::cpkTransparent, true},
        {0xFFFFFFFFu, TCursorPixelKind::cpkWhite, false},
        {0xFF00FF00u, TCursorPixelKind::cpkWhite, true},
        {0xFF0000FFu, TCursorPixelKind::cpkInverted, false},
        {0xFF00FFFFu, TCursorPixelKind::cpkInverted, true},
        {0xFF008000u, TCursorPixelKind::cpkBlack, true},
        {0xFF000000u, TCursorPixelKind::cpkBlack, false},
        {0xFFFF0000u, TCursorPixelKind::cpkBlack, false},
        {0x80FFFFFFu, TCursorPixelKind::cpkBlack, false},
        {0x00FF00FFu, TCursorPixelKind::cpkBlack, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argb);
        const TCursorPixelCode code = TCursorBuilder::decodePixel(TPixelARGB(c.argb));
        EXPECT_EQ(code.kind, c.kind);
        EXPECT_EQ(code.hotSpotMarker, c.marker);
    }
}

TEST(TCursorBuilder, masksFollowTheColourCodeOnASmallStrip) {
    TBaseBitmap picture;
    drawPicture(picture, {
                             ".,gmWGbcdkrk..gg",
                             "kkkkWWWWbbbb....",
                         });
    const TCursorMasks masks = TCursorBuilder::buildMasks(picture);
    EXPECT_EQ(masks.width, 16);
    EXPECT_EQ(masks.height, 2);
    // The second row fills exactly two bytes of 8 pixels each.
    EXPECT_EQ(maskLetters(masks), (std::vector<std::string>{"ttttwwiikkkkttt"
                                                            "t",
                                                            "kkkkwwwwiiiitttt"}));
    // Leftmost pixel in the most significant bit, two bytes per row.
    ASSERT_EQ(masks.andMask.size(), 4u);
    // The AND and XOR bits per kind are transparent 1 and 0, white 0 and 1, inverted 1 and 1,
    // black 0 and 0, so t t t t w w i i gives 1111 0011 and 0000 1111.
    EXPECT_EQ(masks.andMask[0], 0xF3); // t t t t w w i i
    EXPECT_EQ(masks.xorMask[0], 0x0F);
    EXPECT_EQ(masks.andMask[1], 0x0F); // k k k k t t t t
    EXPECT_EQ(masks.xorMask[1], 0x00);
    // Row two starts at byte 2: four black then four white give AND 0x00 and XOR 0x0F, and four
    // inverted then four transparent give AND 0xFF and XOR 0xF0.
    EXPECT_EQ(masks.andMask[2], 0x00);
    EXPECT_EQ(masks.xorMask[2], 0x0F);
    EXPECT_EQ(masks.andMask[3], 0xFF);
    EXPECT_EQ(masks.xorMask[3], 0xF0);
}

TEST(TCursorBuilder, hotSpotIsTheLastMarkerInScanOrder) {
    TBaseBitmap picture;
    // Markers: magenta (1,0), dark green (6,1), cyan (2,2), green (5,2): the
    // lowest row wins, and within it the right-hand one.
    drawPicture(picture, {
                             ".m......",
                             "......d.",
                             "..c..G..",
                             "........",
                         });
    // The scan runs row by row from the top and left to right within a row, so the marker reached
    // last is the green one at (5, 2).
    EXPECT_EQ(TCursorBuilder::buildMasks(picture).hotSpot, (TPoint{5, 2}));

    // Black is no marker colour, so a picture without markers gets the hot spot (0, 0).
    drawPicture(picture, {"........", "..k.....", "........"});
    EXPECT_EQ(TCursorBuilder::buildMasks(picture).hotSpot, (TPoint{0, 0}));
}

TEST(TCursorBuilder, anEmptyPictureGivesAnInvisibleCursor) {
    TBaseBitmap picture;
    ASSERT_TRUE(picture.resize(32, 32));
    const TCursorMasks masks = TCursorBuilder::buildMasks(picture);
    // 32 rows at 4 bytes per row give 128 bytes; a freshly resized picture is expected to decode
    // as transparent everywhere.
    ASSERT_EQ(masks.andMask.size(), 32u * 4u);
    for (uint8_t byte : masks.andMask)
        EXPECT_EQ(byte, 0xFF);
    for (uint8_t byte : masks.xorMask)
        EXPECT_EQ(byte, 0x00);
    EXPECT_EQ(masks.hotSpot, (TPoint{0, 0}));
}

TEST(TCursorBuilder, doubledCursorKeepsTheHotSpotAtItsLowerRightCopy) {
    TBaseBitmap picture;
    ASSERT_TRUE(picture.resize(32, 32));
    picture.setPixel(10, 7, TPixelARGB(0xFF008000u));
    picture.setPixel(3, 3, TPixelARGB(0xFFFFFFFFu));
    TBaseBitmap doubled;
    // Each source pixel becomes a 2 x 2 block, so the marker at (10, 7) covers x 20..21 and y
    // 14..15, and the white pixel at (3, 3) covers 6..7 in both directions.
    TCursorBuilder::doubleSize(picture, doubled);
    ASSERT_EQ(doubled.getWidth(), 64);
    ASSERT_EQ(doubled.getHeight(), 64);
    const TCursorMasks masks = TCursorBuilder::buildMasks(doubled);
    // 64 pixels at one bit each give 8 bytes per row.
    EXPECT_EQ(masks.getRowBytes(), 8);
    // Of the four marker pixels, the last in scan order is the lower-right one at 2 * 10 + 1 and 2
    // * 7 + 1.
    EXPECT_EQ(masks.hotSpot, (TPoint{21, 15}));
    for (int32_t y = 6; y <= 7; ++y)
        for (int32_t x = 6; x <= 7; ++x)
            EXPECT_EQ(masks.getPixelKind(x, y), TCursorPixelKind::cpkWhite);
    EXPECT_EQ(masks.getPixelKind(8, 6), TCursorPixelKind::cpkTransparent);
}

TEST(TCursorBuilder, displayPictureOutlinesInvertedPixels) {
    TBaseBitmap picture;
    drawPicture(picture, {
                             ".....",
                             ".b..W",
                             "....k",
                         });
    TBaseBitmap shown;
    // The inverted pixel at (1, 1) is drawn black with a white ring on its eight neighbours; the
    // white and black pixels keep their own colours and get no ring.
    TCursorBuilder::renderForDisplay(TCursorBuilder::buildMasks(picture), shown);
    ASSERT_EQ(shown.getWidth(), 5);
    auto at = [&](int32_t x, int32_t y) {
        TPixelARGB pixel;
        shown.getPixel(x, y, pixel);
        return pixel.value;
    };
    EXPECT_EQ(at(1, 1), 0xFF000000u); // inverted drawn black
    for (TPoint p : {TPoint{0, 0}, TPoint{2, 0}, TPoint{0, 2}, TPoint{2, 2}, TPoint{2, 1}})
        EXPECT_EQ(at(p.x, p.y), 0xFFFFFFFFu) << p.x << "," << p.y; // its outline
    // (3, 1) lies two columns from the inverted pixel and right next to the white one, yet stays
    // transparent, as only inverted pixels are outlined.
    EXPECT_EQ(at(3, 1), 0x00000000u);
    EXPECT_EQ(at(4, 1), 0xFFFFFFFFu);
    EXPECT_EQ(at(4, 2), 0xFF000000u);
    EXPECT_EQ(at(3, 0), 0x00000000u);
}
