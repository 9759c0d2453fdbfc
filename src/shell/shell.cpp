#include "shell/shell.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

#include "query_window/overview/overview_filters.h"
#include "query_window/window/query_window.h"
#include "shell/autostart_switch.h"
#include "shell/float_window.h"
#include "shell/hotkey_bindings.h"
#include "shell/start_window.h"
#include "shell/window_actions.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/process_exit.h"
#include "toolkit/qt_text.h"
#include "toolkit/tray_icon.h"

namespace quillo::ui {

namespace {
Shell* g_current = nullptr;
}

Shell::Shell(QString runDirectory)
    : runDirectory_(std::move(runDirectory)),
      endProcess_([](int code) { toolkit::EndProcess(code); }) {
    g_current = this;
}

Shell::~Shell() {
    if (g_current == this) g_current = nullptr;
}

Shell* Shell::Current() { return g_current; }

void Shell::Start() {
    TrayMenuActions actions;
    actions.toggleQueryWindow = [this] { ToggleQueryWindow(*queryWindow_); };
    actions.showQueryWindow = [this] { ui::ShowQueryWindow(*queryWindow_); };
    actions.toggleSettingsPanel = [this] { ToggleSettingsPanel(*queryWindow_); };
    actions.shutdown = [this] { Shutdown(); };
    actions.trayLeftClick = [this] { ClickTrayIcon(*queryWindow_); };
    actions.showStatistics = [this] {
        ui::ShowQueryWindow(*queryWindow_);
        queryWindow_->Overview()->ShowStatistics();
    };

    // The StartWindow's creation step; the window itself is never shown.
    startWindow_ = std::make_unique<StartWindow>(actions);
    startWindow_->AddTrayIcon();

    // The QueryWindow's creation step.
    queryWindow_ = std::make_unique<QueryWindow>(runDirectory_);
    queryWindow_->SetShutdownHandler([this] { Shutdown(); });
    if (!writesRefused_.isEmpty()) queryWindow_->RefuseWrites(writesRefused_);
    QueryWindowCreationHooks hooks;
    hooks.registerHotkeys = [this, actions] {
        hotkeys_ = new HotkeyBindings(
            *queryWindow_,
            {actions.toggleQueryWindow, actions.showQueryWindow, actions.toggleSettingsPanel},
            queryWindow_.get());
        connect(hotkeys_, &HotkeyBindings::captionsChanged, this, &Shell::ShowHotkeyCaptions);
        hotkeys_->Install();
    };
    hooks.createFloatWindow = [this, actions] {
        floatWindow_ = std::make_unique<FloatWindow>(actions);
        // Hidden, unless there is no tray: then it carries the icon's
        // tooltip and menu.
        toolkit::TrayIcon* tray = startWindow_->Tray();
        if (tray != nullptr && !tray->InTray()) {
            floatWindow_->StandInForTray(tray->Icon().toolTip());
        }
        ShowHotkeyCaptions();
    };
    queryWindow_->RunCreationSteps(hooks);
    AddAutostartSwitch(*queryWindow_->ExtraSettings(),
                       toolkit::AutostartEntry(toolkit::AutostartEntry::DefaultConfigHome()),
                       QCoreApplication::applicationFilePath());

    queryWindow_->show();
}

void Shell::ShowHotkeyCaptions() {
    if (hotkeys_ == nullptr) return;
    const std::array<QString, 3> captions = {hotkeys_->MenuCaption(0), hotkeys_->MenuCaption(1),
                                             hotkeys_->MenuCaption(2)};
    if (startWindow_) SetHotkeyCaptions(*startWindow_->TrayMenu(), captions);
    if (floatWindow_) SetHotkeyCaptions(floatWindow_->Menu(), captions);
}

void Shell::ShowQueryWindow() {
    if (queryWindow_) ui::ShowQueryWindow(*queryWindow_);
}

void Shell::ReportListenProblem(const QString& reason) {
    toolkit::ShowBalloon(text::Gbk("软件提示："),
                         toolkit::ToGbk(QStringLiteral("无法建立本机通信（%1）：再次启动Quillo时"
                                                       "不能把这个窗口调到前面。")
                                            .arg(reason)),
                         3);
}

void Shell::Shutdown() {
    // The result of the save is not reported: the process ends either way.
    queryWindow_->SaveAndStopForShutdown();
    endProcess_(0);
}

}  // namespace quillo::ui
