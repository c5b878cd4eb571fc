/*
 * Tests the geometry helpers of tool windows in TToolingGeometry, and TToolingPinState. The
 * geometry covers border hit testing, which border styles get sizing borders, which sides a border
 * hit moves and the client size arithmetic. TToolingPinState reads and writes a window's pinned
 * state in a settings section and converts an older stored form style on the way.
 */
#include "appframe/suToolingForm.h"

#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qv;

TEST(TToolingGeometry, borderHitsCornersBeforeEdges) {
    struct Case {
        int32_t x;
        int32_t y;
        TBorderHit expected;
    };
    // A 200 x 100 window; the grip reaches 6 pixels inside each edge.
    const Case cases[] = {
        {197, 97, TBorderHit::bhBottomRight}, {194, 94, TBorderHit::bhBottomRight},
        {193, 94, TBorderHit::bhBottom},      {197, 3, TBorderHit::bhTopRight},
        {3, 3, TBorderHit::bhTopLeft},        {6, 6, TBorderHit::bhTopLeft},
        {3, 97, TBorderHit::bhBottomLeft},    {0, 50, TBorderHit::bhLeft},
        {-5, 50, TBorderHit::bhLeft},         {100, 6, TBorderHit::bhTop},
        {199, 50, TBorderHit::bhRight},       {100, 99, TBorderHit::bhBottom},
        {7, 7, TBorderHit::bhNone},           {100, 50, TBorderHit::bhNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(TToolingGeometry::hitTestBorder(c.x, c.y, 200, 100), c.expected);
    }
    // In a window narrower than both grips, the left edge comes first.
    EXPECT_EQ(TToolingGeometry::hitTestBorder(5, 50, 10, 100), TBorderHit::bhLeft);
}

TEST(TToolingGeometry, onlySizeableDesignsGetSizingBorders) {
    EXPECT_TRUE(TToolingGeometry::hasSizingBorder(TFormBorderStyle::bsSizeable));
    EXPECT_TRUE(TToolingGeometry::hasSizingBorder(TFormBorderStyle::bsSizeToolWin));
    for (auto style : {TFormBorderStyle::bsNone, TFormBorderStyle::bsSingle, TFormBorderStyle::bsDialog,
                       TFormBorderStyle::bsToolWindow})
        EXPECT_FALSE(TToolingGeometry::hasSizingBorder(style));
}

TEST(TToolingGeometry, borderHitsMoveTheirSides) {
    using S = TFormSide;
    EXPECT_EQ(TToolingGeometry::sidesOfBorderHit(TBorderHit::bhBottomRight),
              (TFormSides{S::fsBottom, S::fsRight}));
    EXPECT_EQ(TToolingGeometry::sidesOfBorderHit(TBorderHit::bhTopLeft), (TFormSides{S::fsTop, S::fsLeft}));
    EXPECT_EQ(TToolingGeometry::sidesOfBorderHit(TBorderHit::bhLeft), (TFormSides{S::fsLeft}));
    EXPECT_TRUE(TToolingGeometry::sidesOfBorderHit(TBorderHit::bhNone).isEmpty());
}

TEST(TToolingGeometry, clientSizeRoundTrips) {
    // An 18-pixel caption gives a 20-pixel header.
    const int32_t header = TToolingGeometry::getHeaderHeight(18);
    EXPECT_EQ(header, 20);
    for (int32_t wanted : {0, 1, 100, 555}) {
        EXPECT_EQ(TToolingGeometry::getClientWidth(TToolingGeometry::formClientWidthFor(wanted)), wanted);
        EXPECT_EQ(
            TToolingGeometry::getClientHeight(TToolingGeometry::formClientHeightFor(wanted, header), header),
            wanted);
    }
    // The form adds 4 pixels across and the header plus 2 pixels down, so 100 becomes 100 + 20 + 2
    // = 122, and the getters take exactly these margins off again.
    EXPECT_EQ(TToolingGeometry::formClientWidthFor(100), 104);
    EXPECT_EQ(TToolingGeometry::formClientHeightFor(100, header), 122);
}

using TToolingPinStateTest = qvtest::TScratchFolderTest;

TEST_F(TToolingPinStateTest, olderFormStyleBecomesThePinnedStateAndDisappears) {
    TSettingsStore store(FFolder);
    TRegistryIniFile dialogs("\\Software\\Test\\Dialogs", store);
    // Style 3 in the older formStyle value means pinned; load reads it, removes it and ignores the
    // default passed in.
    dialogs.writeInteger("TPaletteForm", "formStyle", 3);
    EXPECT_TRUE(TToolingPinState::load(dialogs, "TPaletteForm", false));
    EXPECT_FALSE(dialogs.valueExists("TPaletteForm", "formStyle"));
    // Another style means not pinned, whatever was stored besides.
    dialogs.writeInteger("TLayersForm", "formStyle", 0);
    dialogs.writeBool("TLayersForm", "pinnedWindow", true);
    EXPECT_FALSE(TToolingPinState::load(dialogs, "TLayersForm", true));
    // Without the older value the stored state counts, else the current one.
    EXPECT_TRUE(TToolingPinState::load(dialogs, "TLayersForm", false));
    // A form with nothing stored gets back the default passed in.
    EXPECT_TRUE(TToolingPinState::load(dialogs, "TOtherForm", true));
    EXPECT_FALSE(TToolingPinState::load(dialogs, "TOtherForm", false));
    // save writes the state, and a later load returns it over the default.
    TToolingPinState::save(dialogs, "TOtherForm", true);
    EXPECT_TRUE(TToolingPinState::load(dialogs, "TOtherForm", false));
}
