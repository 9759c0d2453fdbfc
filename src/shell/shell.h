// Start-up and Shutdown of the program: the StartWindow (never shown) with the
// tray icon, then the QueryWindow, which serves the user until Shutdown ends
// the process.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace quillo::ui {

class FloatWindow;
class HotkeyBindings;
class QueryWindow;
class StartWindow;

class Shell : public QObject {
    Q_OBJECT
public:
    // `runDirectory` holds dat.dat and softset.ini.
    explicit Shell(QString runDirectory);
    ~Shell() override;

    // The shell of this process, once constructed.
    static Shell* Current();

    // The start-up steps: StartWindow with the tray icon, then the QueryWindow
    // created and shown.
    void Start();

    // Saves the numbers, stops the batch run and ends the process with exit
    // code 0, without waiting for worker threads.
    void Shutdown();

    // Shows the QueryWindow in front (as Shift+X does); nothing before Start.
    void ShowQueryWindow();

    // No lock on the run folder could be taken (`reason`): the window started
    // next neither writes dat.dat nor softset.ini. Before Start.
    void RefuseWrites(const QString& reason) { writesRefused_ = reason; }
    // Later starts cannot reach this one (`reason`): says so once.
    void ReportListenProblem(const QString& reason);

    QueryWindow& Window() { return *queryWindow_; }
    StartWindow& Host() { return *startWindow_; }
    FloatWindow& Float() { return *floatWindow_; }
    HotkeyBindings* Hotkeys() const { return hotkeys_; }

    // Tests: what ends the process (the real one never returns).
    void SetEndProcessForTesting(std::function<void(int)> endProcess) {
        endProcess_ = std::move(endProcess);
    }

private:
    // The menu items name the hotkeys actually bound.
    void ShowHotkeyCaptions();

    QString runDirectory_;
    QString writesRefused_;
    std::unique_ptr<StartWindow> startWindow_;
    std::unique_ptr<QueryWindow> queryWindow_;
    std::unique_ptr<FloatWindow> floatWindow_;
    std::function<void(int)> endProcess_;
    HotkeyBindings* hotkeys_ = nullptr;  // owned by the QueryWindow
};

}  // namespace quillo::ui
