#include "shell/held_elsewhere.h"

#include <QDir>
#include <QMessageBox>

namespace quillo::ui {

QString HeldElsewhereText(const QString& runDirectory) {
    return QStringLiteral(
               "另一个 Quillo 正在使用这个数据文件夹，但没有响应：\n%1\n\n"
               "它可能在另一个账号下运行，或正在结束。请先退出那个 Quillo"
               "（托盘图标菜单中的“退出”，或到它的账号下退出），再重新启动本程序；"
               "如需同时运行两个，请把 Quillo 复制到另一个文件夹后从那里启动。")
        .arg(QDir::toNativeSeparators(runDirectory));
}

int ShowHeldElsewhere(const QString& runDirectory) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillo快递批量查询助手"),
                    HeldElsewhereText(runDirectory), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("heldElsewhere"));
    box.exec();
    return 1;
}

}  // namespace quillo::ui
