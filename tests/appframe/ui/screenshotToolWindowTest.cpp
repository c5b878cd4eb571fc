#include "appframe/ui/apDlgNotification.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/rsVisualResources.h"
#include "appframe/ui/suToolingForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <filesystem>

#include "settingsFolderFixture.h"

namespace qv {

// A small tool window with a few settings, as the tool-option windows look.
class TSampleBrushOptions : public TToolingForm {
    Q_OBJECT
public:
    TSampleBrushOptions() {
        setWindowTitle("Brush options");
        auto* layout = new QFormLayout(clientArea());
        size = new QSpinBox(clientArea());
        size->setRange(1, 64);
        size->setValue(12);
        auto* opacity = new QSpinBox(clientArea());
        opacity->setRange(0, 100);
        opacity->setValue(80);
        layout->addRow("Size", size);
        layout->addRow("Opacity", opacity);
        layout->addRow(new QCheckBox("Pixel perfect", clientArea()));
        FormCreate();
    }
    QSpinBox* size;
};

namespace {

// A tool window beside a warning banner on an X display (scripts/screenshots.sh
// runs it under Xvfb); skipped on the off-screen platform.
class TScreenshotToolWindow : public TSettingsFolderTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TSettingsFolderTest::SetUp();
        createNotificationDisplay();
    }
    void TearDown() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        detachAllSpinEditTrackBars();
        freeNotificationDisplay();
        TSettingsFolderTest::TearDown();
    }
};

TEST_F(TScreenshotToolWindow, toolWindowBesideAWarningBanner) {
    TDlgVisualResources resources(nullptr, std::filesystem::path(QV_FIXTURES_DIR) / ".." / ".." / "data");
    DlgVisualResources = &resources;
    {
        TSampleBrushOptions tools;
        QMenu options;
        options.addAction("Reset to defaults");
        tools.setExtraFunctions(&options);
        tools.allowPin(true);
        tools.setPinnedWindow(true);
        tools.setGeometry(420, 150, 240, 150);
        tools.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tools));
        tools.activateWindow();
        tools.FormActivate();
        attachSpinEditTrackBar(tools.size);
        QTest::mouseClick(tools.size->findChild<QLineEdit*>(), Qt::LeftButton);

        showNotification("The brush is larger than the picture; it is drawn clipped to the canvas.",
                         TNotificationKind::nkWarning, false, "", "", 20000);
        QTest::qWait(400);
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_FALSE(picture.isNull());
        const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(QDir(folder).filePath("tool-window-and-warning.png")));
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* banner = qobject_cast<TDlgNotification*>(widget)) banner->close();
    }
    DlgVisualResources = nullptr;
}

} // namespace
} // namespace qv

#include "screenshotToolWindowTest.moc"
