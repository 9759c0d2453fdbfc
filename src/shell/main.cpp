#include <QApplication>

#include "shell/shell.h"
#include "toolkit/event_pump.h"
#include "toolkit/instance_lock.h"
#include "toolkit/run_directory.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    // The windows are hidden, never closed; only Shutdown ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    quillo::toolkit::InstallEventPump();

    const QString runDirectory = quillo::toolkit::RunDirectory();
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
