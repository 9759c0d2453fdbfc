// main() of the GUI test programs: a QApplication on the offscreen platform
// (unless the environment names another) and the engine's event pump, so
// waits on the GUI thread keep serving events.
//
// The offscreen screen is 1920 x 1080 device pixels, a common desktop, or
// the size QUILLO_TEST_SCREEN names ("1280x720"); QT_SCALE_FACTOR scales it
// as on a real desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSaveFile>
#include <QString>

#include "toolkit/event_pump.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QString size = qEnvironmentVariable("QUILLO_TEST_SCREEN", QStringLiteral("1920x1080"));
        const QStringList parts = size.split(QChar(u'x'));
        const int width = parts.value(0).toInt();
        const int height = parts.value(1).toInt();
        const QString name = QStringLiteral("quillo-offscreen-%1x%2.json").arg(width).arg(height);
        QString path = QDir::temp().filePath(name);
        // The platform's arguments are separated by ':', so a path with a
        // drive letter (Windows) would be cut: there the file goes into the
        // current folder, named relatively.
        if (path.contains(u':')) path = name;
        // Test programs run side by side and share the file: it is replaced
        // whole, never seen half written.
        QSaveFile config(path);
        if (width > 0 && height > 0 && config.open(QIODevice::WriteOnly)) {
            config.write(QStringLiteral("{\"screens\": [{\"name\": \"offscreen\", \"x\": 0, "
                                        "\"y\": 0, \"width\": %1, \"height\": %2, "
                                        "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
                                        "\"dpr\": 1}]}")
                             .arg(width)
                             .arg(height)
                             .toUtf8());
            if (config.commit())
                qputenv("QT_QPA_PLATFORM",
                        (QStringLiteral("offscreen:configfile=") + path).toUtf8());
        }
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    quillo::toolkit::InstallEventPump();
    return RUN_ALL_TESTS();
}
