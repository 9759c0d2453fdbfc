// main() of the GUI test programs: a QApplication on the offscreen platform
// (unless the environment names another) and the engine's event pump, so
// waits on the GUI thread keep serving events.
//
// The offscreen screen is 1920 x 1080 device pixels, a common desktop, or
// the one QUILLO_TEST_SCREEN_FILE names, or the size QUILLO_TEST_SCREEN names
// ("1280x720"); QT_SCALE_FACTOR scales it as on a real desktop. The screen
// files are written at configure time into the build tree; the tests only
// read them, so test programs side by side never see one half replaced, and
// a screen file that is missing stops the program rather than leave it on
// another screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <cstdio>

#include "toolkit/event_pump.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QString path = qEnvironmentVariable("QUILLO_TEST_SCREEN_FILE");
        if (path.isEmpty()) {
            const QString size =
                qEnvironmentVariable("QUILLO_TEST_SCREEN", QStringLiteral("1920x1080"));
            path = QDir(QStringLiteral(QUILLO_TEST_SCREEN_DIR))
                       .filePath(QStringLiteral("quillo-offscreen-%1.json").arg(size));
        }
        if (!QFileInfo(path).isFile()) {
            std::fprintf(stderr, "no offscreen screen file %s (written when the build is configured)\n",
                         path.toLocal8Bit().constData());
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + path).toUtf8());
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    quillo::toolkit::InstallEventPump();
    return RUN_ALL_TESTS();
}
