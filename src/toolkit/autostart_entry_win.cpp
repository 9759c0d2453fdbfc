#include "toolkit/autostart_entry.h"

#include <windows.h>

#include <QDir>

namespace quillo::toolkit {
namespace {

constexpr wchar_t kValueName[] = L"Quillo";
constexpr char kUserRoot[] = "HKEY_CURRENT_USER\\";

// The key below HKEY_CURRENT_USER that `configHome` names.
std::wstring SubKey(const QString& configHome) {
    QString key = configHome;
    if (key.startsWith(QLatin1String(kUserRoot), Qt::CaseInsensitive)) {
        key = key.mid(static_cast<qsizetype>(sizeof kUserRoot - 1));
    }
    return key.toStdWString();
}

}  // namespace

// On Windows the "config home" is the registry key whose values start
// programs at logon; the setting is the presence of the value "Quillo".
AutostartEntry::AutostartEntry(QString configHome) : configHome_(std::move(configHome)) {}

QString AutostartEntry::DefaultConfigHome() {
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

QString AutostartEntry::Path() const {
    return configHome_ + QLatin1Char('\\') + QString::fromWCharArray(kValueName);
}

bool AutostartEntry::Exists() const {
    return RegGetValueW(HKEY_CURRENT_USER, SubKey(configHome_).c_str(), kValueName, RRF_RT_REG_SZ,
                        nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool AutostartEntry::Write(const QString& program) const {
    if (program.isEmpty() || program.contains(QLatin1Char('"'))) return false;
    for (const QChar c : program) {
        if (c.unicode() < 0x20) return false;
    }
    // Quoted, so a folder with spaces in its name starts the right program.
    const std::wstring command =
        (QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"')).toStdWString();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SubKey(configHome_).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG written =
        RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

bool AutostartEntry::Remove() const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SubKey(configHome_).c_str(), 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
        RegDeleteValueW(key, kValueName);
        RegCloseKey(key);
    }
    return !Exists();
}

}  // namespace quillo::toolkit
