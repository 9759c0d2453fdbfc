// Qt's own texts (file dialogs, the edit boxes' context menus, message box
// buttons) in Chinese, as the rest of the program is: Traditional for a
// Taiwan or Hong Kong locale, Simplified for every other one.
#pragma once

#include <QLocale>
#include <QString>

namespace quillo::toolkit {

// The catalogue name for `locale`, e.g. "qtbase_zh_CN".
QString QtCatalogueFor(const QLocale& locale);

// Installs Qt's translations for the system locale on the application. False
// when the catalogue is not found (Qt's texts then stay in English).
bool InstallQtTranslations(const QLocale& locale = QLocale::system());

}  // namespace quillo::toolkit
