#include <QApplication>

#include "files/run_directory.h"
#include "shell/command_line.h"
#include "shell/shell.h"
#include "toolkit/app_identity.h"
#include "toolkit/event_pump.h"
#include "toolkit/instance_lock.h"
#include "toolkit/qt_translations.h"

int main(int argc, char** argv) {
    if (const std::optional<int> answered = quillo::ui::AnswerCommandLine(argc, argv)) {
        return *answered;
    }
    QApplication app(argc, argv);
    // The application name is also the window's WM_CLASS, which the desktop
    // entry's StartupWMClass names.
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication::setDesktopFileName(QLatin1String(quillo::toolkit::kAppId));
    // The windows are hidden, never closed; only Shutdown ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    quillo::toolkit::InstallEventPump();
    quillo::toolkit::InstallQtTranslations();

    const QString runDirectory = quillo::files::RunDirectory();
    // One Quillo per run folder: a second start shows the running one's window.
    const auto lock = quillo::toolkit::InstanceLock::Acquire(runDirectory);
    if (!lock) {
        quillo::toolkit::InstanceLock::AskRunningToShow(runDirectory);
        return 0;
    }

    quillo::ui::Shell shell(runDirectory);
    shell.Start();
    lock->ListenForShowRequests([&shell] { shell.ShowQueryWindow(); });
    return QApplication::exec();
}
