#include <QApplication>

#include "shell/shell.h"
#include "toolkit/event_pump.h"
#include "toolkit/qt_translations.h"
#include "toolkit/run_directory.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    // The windows are hidden, never closed; only Shutdown ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    quillo::toolkit::InstallEventPump();
    quillo::toolkit::InstallQtTranslations();

    quillo::ui::Shell shell(quillo::toolkit::RunDirectory());
    shell.Start();
    return QApplication::exec();
}
