#include "interop/number_details_file.h"

#include <QDir>
#include <QFileInfo>

#include "files/file_bytes.h"

namespace quillo::interop {

QString NumberDetailsPath(const QString& runDirectory) {
    return QDir(runDirectory).filePath(QString::fromLatin1(kNumberDetailsFileName));
}

NumberDetailsLoad LoadNumberDetails(const QString& path) {
    NumberDetailsLoad load;
    files::FileRead read = files::ReadFileChecked(path, {}, kMaxNumberDetailsBytes);
    if (read.Unreadable()) {
        load.state = NumberDetailsLoad::State::Unreadable;
        load.reason = read.reason.isEmpty() ? QStringLiteral("?") : read.reason;
        return load;
    }
    if (read.state == files::FileRead::State::Missing) return load;
    // A file left readable by others by an older copy or by hand: the
    // customers' names and phone tails are nobody else's business.
    files::RestrictToOwner(path);
    numbers::ParsedNumberDetails parsed = numbers::ParseNumberDetails(read.bytes);
    if (!parsed.recognised) {
        load.state = NumberDetailsLoad::State::Foreign;
        load.reason = QStringLiteral("不是Quillo的客户信息文件，第一行应为“Quillo number details”和版本号");
        return load;
    }
    load.details = std::move(parsed.details);
    if (parsed.version > numbers::kDetailsFileVersion) {
        // Its later fields would be lost in a file written back as ours.
        load.state = NumberDetailsLoad::State::Newer;
        load.reason = QStringLiteral("由更新版本的Quillo写入（版本%1）").arg(parsed.version);
    }
    return load;
}

files::FileStatus SaveNumberDetails(const QString& path, const numbers::NumberDetailsMap& details) {
    bool any = false;
    for (const auto& entry : details) {
        if (!entry.second.Empty()) {
            any = true;
            break;
        }
    }
    if (!any && !QFileInfo::exists(path)) return {};
    return files::WriteFileAtomically(path, numbers::FormatNumberDetails(details),
                                      files::FileKind::Private);
}

}  // namespace quillo::interop
