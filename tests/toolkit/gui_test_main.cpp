// main() of the GUI test programs: a QApplication on the offscreen platform
// (unless the environment names another) and the engine's event pump, so
// waits on the GUI thread keep serving events.
#include <gtest/gtest.h>

#include <QApplication>

#include "toolkit/event_pump.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    quillo::toolkit::InstallEventPump();
    return RUN_ALL_TESTS();
}
