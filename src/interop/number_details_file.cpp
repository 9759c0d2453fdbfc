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
    files::FileRead read = files::ReadFileChecked(path);
    if (read.Unreadable()) {
        load.state = NumberDetailsLoad::State::Unreadable;
        load.reason = read.reason;
        return load;
    }
    if (read.state == files::FileRead::State::Missing) return load;
    // A file left readable by others by an older copy or by hand: the
    // customers' names and phone tails are nobody else's business.
    files::RestrictToOwner(path);
    numbers::ParsedNumberDetails parsed = numbers::ParseNumberDetails(read.bytes);
    if (!parsed.recognised) {
        load.state = NumberDetailsLoad::State::Foreign;
        return load;
    }
    load.details = std::move(parsed.details);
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
