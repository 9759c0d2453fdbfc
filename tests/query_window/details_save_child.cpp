// A window that adds numbers with their customers, and now and then deletes
// one, saving after each, until it is killed: the other half of the test
// that kills it at random moments (details_save_kill_test.cpp). Its
// argument is the run directory.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "query_window/window/query_window.h"
#include "toolkit/waybill_list_view.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    quillo::ui::QueryWindow window(QString::fromLocal8Bit(argv[1]));
    window.RunCreationSteps();
    std::puts("ready");
    std::fflush(stdout);
    int step = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++step;
        if (step % 4 == 0 && window.MainList()->Model().RowCount() > 1) {
            window.MainList()->SelectRow(0);
            window.DeleteSelectedRows();
            return;
        }
        const QString number = QStringLiteral("YT%1").arg(900000000000LL + step);
        window.PasteBox()->setPlainText(QStringLiteral("运单号\t收件人\n%1\t客户%2\n")
                                            .arg(number)
                                            .arg(step));
        window.AddButton()->click();
    });
    timer.start(0);
    return app.exec();
}
