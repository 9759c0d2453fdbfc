#include "shell/start_window.h"

#include <QAction>
#include <QMenu>

#include "text/gbk_text.h"
#include "toolkit/skins.h"
#include "toolkit/tray_icon.h"

namespace quillo::ui {

namespace {
constexpr int kStartWindowSkin = 6;
}

void AddTrayMenuItems(QMenu& menu, const TrayMenuActions& actions) {
    const auto add = [&menu](const QString& caption, const std::function<void()>& action) {
        QObject::connect(menu.addAction(caption), &QAction::triggered, &menu, [action] {
            if (action) action();
        });
    };
    add(QStringLiteral("显示隐藏"), actions.toggleQueryWindow);
    add(QStringLiteral("查询窗口"), actions.showQueryWindow);
    add(QStringLiteral("程序设置"), actions.toggleSettingsPanel);
    if (actions.showStatistics) add(QStringLiteral("统计"), actions.showStatistics);
    add(QStringLiteral("退出软件"), actions.shutdown);
}

void SetHotkeyCaptions(QMenu& menu, const std::array<QString, 3>& captions) {
    const QList<QAction*> items = menu.actions();
    for (size_t i = 0; i < captions.size() && i < static_cast<size_t>(items.size()); ++i) {
        items[static_cast<qsizetype>(i)]->setText(captions[i]);
    }
}

StartWindow::StartWindow(const TrayMenuActions& actions)
    : trayMenu_(new QMenu(this)), leftClick_(actions.trayLeftClick) {
    setObjectName(QStringLiteral("StartWindow"));
    trayMenu_->setObjectName(QStringLiteral("菜单1"));
    trayMenu_->setTitle(QStringLiteral("菜单1"));
    AddTrayMenuItems(*trayMenu_, actions);
}

StartWindow::~StartWindow() = default;

void StartWindow::AddTrayIcon() {
    toolkit::ApplySkin(*this, kStartWindowSkin);
    static const std::string tooltip =
        text::Gbk("欢迎使用Quillo批量查询助手，当前版本：") + text::Gbk("v1.1");
    tray_ = new toolkit::TrayIcon(tooltip, trayMenu_, this);
    tray_->SetLeftClickAction(leftClick_);
}

}  // namespace quillo::ui
