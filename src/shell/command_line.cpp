#include "shell/command_line.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>

#include "files/run_directory.h"
#include "toolkit/app_identity.h"

namespace quillo::ui {

namespace {

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

std::string CommandLineHelp() {
    return "用法：quillo [选项]\n"
           "  --version    显示版本号后退出\n"
           "  --help, -h   显示本说明后退出\n"
           "  --data-dir   显示数据文件夹（dat.dat 和 softset.ini 所在处）后退出\n"
           "不带选项时打开查询窗口。\n"
           "\n"
           "Usage: quillo [option]\n"
           "  --version    print the version and exit\n"
           "  --help, -h   print this help and exit\n"
           "  --data-dir   print the data folder (where dat.dat and softset.ini live) and exit\n"
           "Without an option the query window opens.\n";
}

std::optional<int> AnswerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--version") == 0) {
            Print(std::string("Quillo ") + toolkit::kAppVersion + "\n");
            return 0;
        }
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            Print(CommandLineHelp());
            return 0;
        }
        if (std::strcmp(argument, "--data-dir") == 0) {
            // The folder of the executable comes from the application object;
            // a core one needs no display.
            QCoreApplication app(argc, argv);
            Print(QFile::encodeName(files::ChosenRunDirectory()).toStdString() + "\n");
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace quillo::ui
