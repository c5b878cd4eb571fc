#include <QApplication>
#include <gtest/gtest.h>

// Entry of the widget test programs: one QApplication for every test, on the
// offscreen platform unless the caller chose another one (a screenshot test
// under Xvfb sets QT_QPA_PLATFORM=xcb).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
