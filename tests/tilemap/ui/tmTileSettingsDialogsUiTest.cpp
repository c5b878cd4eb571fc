// The tile and engine settings dialogs on their own (offscreen): the tile
// code and its hexadecimal label, OK and Cancel; the engine settings dialog
// on a tile-map project, whose Cancel writes nothing and whose OK applies
// the mirroring and the tile 0 colour.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apTileMapEngineSettings.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/ui/tmDlgTileMapEngineSettings.h"
#include "tilemap/ui/tmDlgTileSettings.h"

namespace qvtest_tile_settings_dialogs {

using namespace qv;

// Runs the dialog modally and lets the action act on it once it shows.
template <class TDialog, class TAction> int runModal(TDialog& dialog, TAction action) {
    QTimer::singleShot(0, &dialog, [&dialog, action] {
        if (QTest::qWaitForWindowExposed(&dialog)) action(dialog);
    });
    return dialog.showModal();
}

// Each case starts from tile code 17, shown as $0011. The first two cases press Return to accept:
// 255 shows $00FF, and 65535, the top of the uint16_t range, shows $FFFF. The third case types
// 4660, whose label reads $1234, then clicks Button2 to cancel, so the tile keeps 17.
TEST(TDlgTileSettings, okWritesTheCodeAndCancelLeavesIt) {
    struct TCase {
        int typed;
        bool ok;
        uint16_t expected;
        const char* hex;
    };
    const TCase cases[] = {{255, true, 255, "$00FF"}, {65535, true, 65535, "$FFFF"}, {4660, false, 17, "$1234"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        TTile tile(8, 8, false);
        tile.setCode(17);
        TDlgTileSettings dialog;
        dialog.tile = &tile;
        QString shownHex;
        // The hex label is read inside the action, after the new value is set and before the click
        // closes the dialog, so it checks that the label follows the spin box while it is edited.
        const int result = runModal(dialog, [&](TDlgTileSettings& d) {
            EXPECT_EQ(d.spinEditCode->value(), 17);
            EXPECT_EQ(d.lblHexCode->text(), QStringLiteral("$0011"));
            d.spinEditCode->setValue(c.typed);
            shownHex = d.lblHexCode->text();
            if (c.ok)
                QTest::keyClick(&d, Qt::Key_Return);
            else
                QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        EXPECT_EQ(result, c.ok ? mrOk : mrCancel);
        EXPECT_EQ(shownHex.toStdString(), c.hex);
        EXPECT_EQ(tile.getCode(), c.expected);
    }
}

// SetUp builds the state in order: settings folder, app event queue, project manager, then a new
// 32x32 project made current and converted into a tile map with 8x8 tiles and tile 0 colour 2. The
// conversion returns an empty string on success. TearDown releases the same pieces in reverse
// order.
class TDlgTileMapEngineSettingsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        createProjectManager();
        project = getProjectManager()->createNewProject(32, 32, 1, false, false);
        ASSERT_NE(project, nullptr);
        setCurrentProject(project);
        TTileMapEngineSettingsValues values;
        values.tileWidth = 8;
        values.tileHeight = 8;
        values.tile0Color = 2;
        bool resized = false;
        // The resized flag is passed because the call needs it, but its value is not checked here.
        ASSERT_EQ(convertIntoTileMapProject(*project, values, resized), "");
    }
    void TearDown() override {
        setCurrentProject(nullptr);
        freeProjectManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    TProject* project = nullptr;
};

// Both runs use the one fixture project, and Cancel runs first. The OK run's checks for width 8
// and colour 2 therefore also prove that Cancel changed nothing.
TEST_F(TDlgTileMapEngineSettingsTest, cancelWritesNothingAndOkApplies) {
    TTileMapEngine& engine = *project->getTileMapEngine();
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        TDlgTileMapEngineSettings dialog;
        dialog.project = project;
        const int result = runModal(dialog, [ok](TDlgTileMapEngineSettings& d) {
            // The test expects the tile width spin box to be disabled on a project that is already
            // a tile map, while it still shows the current width of 8.
            EXPECT_FALSE(d.spinTileWidth->isEnabled());
            EXPECT_EQ(d.spinTileWidth->value(), 8);
            EXPECT_EQ(d.getTile0Color(), 2);
            EXPECT_EQ(d.labelTransparentColorIndex->text(), QStringLiteral("2"));
            d.CheckBoxMirrorY->setChecked(true);
            d.setTile0Color(5);
            EXPECT_EQ(d.labelTransparentColorIndex->text(), QStringLiteral("5"));
            // No alpha plane: no warning about white.
            EXPECT_FALSE(d.imageWarning->isVisible());
            QTest::mouseClick(ok ? d.btnOk : d.btnCancel, Qt::LeftButton);
        });
        EXPECT_EQ(result, ok ? mrOk : mrCancel);
        // These are read from the engine after the dialog has closed. OK turns mirroring on and
        // sets the background colour to 5; Cancel leaves mirroring off and the colour at 2. The
        // tile width stays 8 either way.
        EXPECT_EQ(engine.isAllowMirrorY(), ok);
        EXPECT_EQ(engine.getTileLibrary().getBackgroundColor(), ok ? 5 : 2);
        EXPECT_EQ(engine.getTileWidth(), 8);
    }
}

} // namespace qvtest_tile_settings_dialogs
