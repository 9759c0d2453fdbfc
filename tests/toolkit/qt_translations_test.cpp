// Qt's own texts come out in Chinese whatever the system locale.
#include "toolkit/qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace quillo::toolkit {
namespace {

TEST(QtTranslationsTest, CatalogueFollowsTheChineseScriptAndDefaultsToSimplified) {
    struct Case {
        const char* locale;
        const char* catalogue;
    };
    for (const Case& c : {Case{"zh_CN", "qtbase_zh_CN"}, Case{"zh_TW", "qtbase_zh_TW"},
                          Case{"zh_HK", "qtbase_zh_TW"}, Case{"en_US", "qtbase_zh_CN"},
                          Case{"C", "qtbase_zh_CN"}}) {
        EXPECT_EQ(QtCatalogueFor(QLocale(QString::fromLatin1(c.locale))),
                  QString::fromLatin1(c.catalogue))
            << c.locale;
    }
}

TEST(QtTranslationsTest, AnEnglishLocaleStillGetsQtsTextsInChinese) {
    // The edit boxes' context menu entry.
    const QString before = QCoreApplication::translate("QLineEdit", "&Copy");
    ASSERT_EQ(before, QStringLiteral("&Copy"));
    ASSERT_TRUE(InstallQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
    const QString after = QCoreApplication::translate("QLineEdit", "&Copy");
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.contains(QStringLiteral("复制"))) << after.toStdString();
}

}  // namespace
}  // namespace quillo::toolkit
