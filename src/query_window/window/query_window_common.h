// What the QueryWindow's source files share: notice texts and kinds, settings
// keys, and the remark rule. Not for use outside the QueryWindow.
#pragma once

#include <QDir>
#include <QString>
#include <cerrno>
#include <cstring>
#include <string>

#include "files/atomic_file_writer.h"
#include "text/gbk_text.h"
#include "toolkit/qt_text.h"

namespace quillo::ui::window_detail {

inline constexpr int kInformation = 1;
inline constexpr int kError = 3;

inline const std::string& NoticeTitle() {
    static const std::string title = text::Gbk("软件提示：");
    return title;
}

// softset.ini key of the settings panel's switch "扩展状态识别".
inline constexpr char kExtendedStatusKey[] = "kzztsb";

// The error notice for a file that exists but cannot be read.
inline std::string UnreadableFileNotice(const QString& path, const QString& reason) {
    return toolkit::ToGbk(
        QStringLiteral("无法读取文件 %1（%2）。为保护其中的数据，本次运行不会写入该文件，"
                       "请检查文件权限后重新启动程序。")
            .arg(QDir::toNativeSeparators(path), reason));
}

// Why a file could not be written, in the user's words: the two causes a
// user can act on by name, else the system's own reason.
inline QString WriteFailureReason(int error) {
    if (files::IsDiskFull(error)) return QStringLiteral("磁盘空间不足");
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return QStringLiteral("没有写入权限");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The error notice for a failed write of `path`: "<what>：<reason>（<path>）".
inline std::string WriteFailureNotice(const QString& what, const QString& path, int error) {
    return toolkit::ToGbk(
        QStringLiteral("%1：%2（%3）")
            .arg(what, WriteFailureReason(error), QDir::toNativeSeparators(path)));
}

// A remark is one field of a dat.dat line: no "&", no line break.
inline QString CleanRemark(QString remark) {
    remark.remove(QChar(u'&'));
    remark.remove(QChar(u'\r'));
    remark.remove(QChar(u'\n'));
    remark.remove(QChar(0x2028));
    remark.remove(QChar(0x2029));
    return remark;
}

}  // namespace quillo::ui::window_detail
