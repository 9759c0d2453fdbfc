#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "files/run_directory.h"
#include "shell/command_line.h"
#include "shell/held_elsewhere.h"
#include "shell/shell.h"
#include "toolkit/app_identity.h"
#include "toolkit/event_pump.h"
#include "toolkit/instance_lock.h"
#include "toolkit/platform_look.h"
#include "toolkit/qt_translations.h"

namespace {

// A second start hands over to the running one within this time, or, when
// the running one ended meanwhile, becomes the first.
constexpr int kHandOverMilliseconds = 1500;

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = quillo::ui::AnswerCommandLine(argc, argv)) {
        return *answered;
    }
    // One Quillo per run folder, settled before the display is opened: a
    // second start shows the running one's window and ends without a window
    // of its own. The first listens at once, before its list loads, so a
    // later start is answered however long the load takes.
    QString runDirectory;
    std::unique_ptr<quillo::toolkit::InstanceLock> lock;
    {
        int coreArgc = argc;
        QCoreApplication core(coreArgc, argv);  // for the executable's folder
        runDirectory = quillo::files::RunDirectory();
        bool handedOver = false;
        lock = quillo::toolkit::InstanceLock::AcquireOrHandOver(runDirectory, kHandOverMilliseconds,
                                                                &handedOver);
        if (!lock && handedOver) return 0;
        if (lock) lock->Listen();
    }
    if (!lock) {
        // Held by a Quillo that cannot be reached (under another account, or
        // one whose socket name another program took): a start from the
        // desktop menu would otherwise end without a trace.
        // Said on stderr first, in case no display can be opened.
        std::fprintf(stderr, "Quillo: %s\n",
                     quillo::ui::HeldElsewhereText(runDirectory).toUtf8().constData());
        std::fflush(stderr);
        QApplication app(argc, argv);
        quillo::toolkit::InstallQtTranslations();
        return quillo::ui::ShowHeldElsewhere(runDirectory);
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
    quillo::toolkit::ApplyPlatformLook();

    quillo::ui::Shell shell(runDirectory);
    // Requests that come while the window is still being built find it shown
    // at the end of the start anyway.
    lock->ListenForShowRequests([&shell] { shell.ShowQueryWindow(); });
    if (!lock->Locked()) shell.RefuseWrites(lock->Problem());
    shell.Start();
    if (!lock->ListenProblem().isEmpty()) shell.ReportListenProblem(lock->ListenProblem());
    return QApplication::exec();
}
