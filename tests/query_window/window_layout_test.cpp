// The QueryWindow on layouts, on screens of several sizes and scales, in a
// light and a dark palette; the settings panel's sections and service
// account; the keyboard on the lists; the route window's history; where the
// file dialogs open; where the arrival popup goes.
//
// The ScreenFit tests run once per screen (QUILLO_TEST_SCREEN with
// QT_SCALE_FACTOR): 1280x720 at 1, 1920x1080 at 1.5, 3840x2160 at 2.
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "engine/status_families.h"
#include "files/ini_file.h"
#include "query_window/overview/status_line.h"
#include "query_window/popups/arrival_popup.h"
#include "query_window/popups/route_detail_window.h"
#include "query_window/run/results_memory.h"
#include "query_window/settings/extra_switches.h"
#include "query_window/settings/service_account_fields.h"
#include "query_window_fixture.h"
#include "store/results_store.h"
#include "toolkit/contrast.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

using engine::kColumnWaybill;

QRect GlobalRect(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The controls a user reads or clicks, directly in `parent`.
std::vector<QWidget*> Controls(QWidget* parent) {
    std::vector<QWidget*> controls;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->isWindow()) continue;
        if (qobject_cast<QMenu*>(child) != nullptr) continue;
        controls.push_back(child);
    }
    return controls;
}

// The text of a label or button needs more room than it has.
std::string CutText(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty() ||
            label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            return {};
        const bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                           : label->sizeHint().width() > label->width() ||
                                                 label->sizeHint().height() > label->height() + 2;
        return cut ? label->text().toStdString() : std::string();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text().isEmpty()) return {};
        return button->sizeHint().width() > button->width() ? button->text().toStdString()
                                                            : std::string();
    }
    return {};
}

class WindowLayoutTest : public QueryWindowFixture {
protected:
    QueryWindow& OpenShown() {
        WriteDat("YT1&\r\nYT2&\r\n");
        Open();
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }
    QString Ini(const char* key) const {
        return toolkit::FromGbk(
            files::IniFile::ReadKey(dir_.filePath(QStringLiteral("softset.ini")), key, key));
    }

    // Every control inside the screen, none over another, no text cut.
    void ExpectFits(QWidget* parent, const QRect& screen, const std::string& where) {
        const std::vector<QWidget*> controls = Controls(parent);
        for (size_t i = 0; i < controls.size(); ++i) {
            const QRect a = GlobalRect(controls[i]);
            const std::string name = controls[i]->objectName().toStdString();
            // (a pixel of rounding at fractional scales)
            EXPECT_TRUE(screen.adjusted(-1, -1, 1, 1).contains(a))
                << where << ": " << name << " off screen " << a.x() << "," << a.y() << " "
                << a.width() << "x" << a.height();
            EXPECT_EQ(CutText(controls[i]), "") << where << ": " << name << " cut";
            for (size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(a.intersects(GlobalRect(controls[j])))
                    << where << ": " << name << " over " << controls[j]->objectName().toStdString();
            }
        }
    }
};

TEST_F(WindowLayoutTest, ScreenFitEveryControlOnScreenApartAndUncutAtDefaultMinimumAndFullSize) {
    QueryWindow& window = OpenShown();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(window.minimumWidth(), 1000);
    EXPECT_LE(window.minimumHeight(), 600);
    // The window opens inside the screen, at the default size where it fits.
    EXPECT_LE(window.width(), screen.width());
    EXPECT_LE(window.height(), screen.height());
    if (screen.width() >= QueryWindow::kWidth + 16 &&
        screen.height() >= QueryWindow::kHeight + 48) {
        EXPECT_EQ(window.size(), QSize(QueryWindow::kWidth, QueryWindow::kHeight));
    }
    for (const QSize size : {window.size(), window.minimumSize(), screen.size()}) {
        window.setGeometry(QRect(screen.topLeft(), size));
        QTest::qWait(50);
        EXPECT_EQ(window.size(), size);
        const std::string where =
            std::to_string(size.width()) + "x" + std::to_string(size.height());
        // The window on the screen (frame placement aside), its controls in it.
        EXPECT_TRUE(screen.adjusted(-4, -4, 4, 4).contains(GlobalRect(&window))) << where;
        ExpectFits(&window, GlobalRect(&window), where);
        ExpectFits(window.FilterGroup(), GlobalRect(&window), where + " filters");
        // The record columns take the spare width, not only the remark.
        auto* list = window.MainList();
        const int spare = list->width() - toolkit::WaybillListView::kDesignWidth;
        const auto& columns = engine::WaybillColumns();
        EXPECT_GE(list->columnWidth(engine::kColumnFirstContent),
                  std::min(columns[engine::kColumnFirstContent].width + spare / 2,
                           columns[engine::kColumnFirstContent].width));
        if (spare > 0) {
            EXPECT_EQ(list->columnWidth(engine::kColumnFirstContent),
                      columns[engine::kColumnFirstContent].width + spare / 2)
                << where;
        }
        // The keyword box shows its whole text: its text area (inside the
        // frame, less the 2 pixels a line edit keeps each side) holds it.
        QLineEdit* keyword = window.KeywordBox();
        QStyleOptionFrame frame;
        frame.initFrom(keyword);
        frame.rect = keyword->rect();
        frame.lineWidth =
            keyword->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, keyword);
        const int textArea =
            keyword->style()->subElementRect(QStyle::SE_LineEditContents, &frame, keyword).width() -
            keyword->textMargins().left() - keyword->textMargins().right() - 4;
        EXPECT_GE(textArea, keyword->fontMetrics().horizontalAdvance(keyword->text()))
            << where << " keyword box " << keyword->width();
        // The settings panel, opened, fits too.
        window.SettingsPanel()->show();
        window.SettingsPanel()->raise();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.rect().contains(window.SettingsPanel()->geometry())) << where;
        // It leaves the list's 序号 and 运单号 columns uncovered.
        QHeaderView* header = list->horizontalHeader();
        const int numberRight =
            header->sectionViewportPosition(kColumnWaybill) + header->sectionSize(kColumnWaybill);
        const QRect firstColumns(list->viewport()->mapToGlobal(QPoint(0, 0)),
                                 QSize(numberRight, list->viewport()->height()));
        EXPECT_FALSE(GlobalRect(window.SettingsPanel()).intersects(firstColumns))
            << where << " panel " << window.SettingsPanel()->width();
        // The sections scroll within the panel.
        for (QGroupBox* section : window.SettingsPanel()->findChildren<QGroupBox*>()) {
            ExpectFits(section, GlobalRect(section), where + " " + section->title().toStdString());
        }
        window.SettingsPanel()->hide();
    }
}

// A desktop whose font is a point or two larger than ours (a GTK desktop's
// 10 or 11 points): on a screen with room the keyword box keeps its whole
// text; on one without (1920 x 1080 at 200 %) the keyword filter and the
// overview's controls take lines of their own, and the window with every
// control stays on the screen, the family counts with their whole texts.
TEST_F(WindowLayoutTest, ScreenFitWithTheLargerFontOfAnotherDesktop) {
    const QFont ours = QApplication::font();
    for (const double more : {1.0, 2.0}) {
        SCOPED_TRACE(more);
        QFont larger = ours;
        larger.setPointSizeF(ours.pointSizeF() + more);
        QApplication::setFont(larger);
        QueryWindow& window = OpenShown();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_LE(window.minimumWidth(), screen.width());
        window.setGeometry(QRect(screen.topLeft(), window.minimumSize()));
        QTest::qWait(50);
        EXPECT_TRUE(screen.adjusted(-4, -4, 4, 4).contains(GlobalRect(&window)));
        for (QWidget* control : Controls(window.FilterGroup())) {
            EXPECT_TRUE(screen.adjusted(-1, -1, 1, 1).contains(GlobalRect(control)))
                << control->objectName().toStdString();
        }
        for (QWidget* control : Controls(&window)) {
            EXPECT_TRUE(screen.adjusted(-1, -1, 1, 1).contains(GlobalRect(control)))
                << control->objectName().toStdString();
        }
        for (const engine::StatusFamily family : engine::kStatusFamilies) {
            const QToolButton* button = window.Status()->FamilyButton(family);
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->text().toStdString() << " squeezed";
        }
        const QLineEdit* keyword = window.KeywordBox();
        if (screen.width() >= 1280) {
            EXPECT_GE(keyword->minimumWidth(),
                      keyword->fontMetrics().horizontalAdvance(keyword->text()));
        }
        window_.reset();
    }
    QApplication::setFont(ours);
}

TEST_F(WindowLayoutTest, RecordTextsAreLeftAligned) {
    OpenShown();
    const auto& model = window_->MainList()->Model();
    for (int column : {engine::kColumnFirstContent, engine::kColumnLastContent}) {
        const auto align =
            model.data(model.index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_TRUE(align & Qt::AlignLeft) << column;
    }
}

// The darkest or lightest pixel against the commonest one: the text's
// contrast with its background, as the user sees it.
double RenderedContrast(QWidget* widget, const QRect& area = {}) {
    QImage image =
        widget->grab(area.isNull() ? QRect(QPoint(0, 0), widget->size()) : area).toImage();
    std::map<QRgb, int> counts;
    for (int y = 2; y < image.height() - 2; ++y) {
        for (int x = 2; x < image.width() - 2; ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    }
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) most = count, background = colour;
    }
    double best = 1.0;
    for (const auto& [colour, count] : counts) {
        best = std::max(best, toolkit::ContrastRatio(QColor(colour), QColor(background)));
    }
    return best;
}

QPalette DarkFusionPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    dark.setColor(QPalette::ToolTipBase, QColor(25, 25, 25));
    dark.setColor(QPalette::ToolTipText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Link, QColor(42, 130, 218));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, QColor(35, 35, 35));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
    return dark;
}

TEST_F(WindowLayoutTest, EveryTextReadsWithContrastInLightAndDarkFusionPalettes) {
    const QPalette original = QApplication::palette();
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    ASSERT_NE(fusion, nullptr);
    QApplication::setStyle(fusion);
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? DarkFusionPalette() : fusion->standardPalette());
        window_.reset();
        QueryWindow& window = OpenShown();
        const char* theme = dark ? "dark" : "light";
        // Rows in every colour the status rules use: black, blue, red, purple,
        // and the 异常 family's colour of the extended reading.
        const std::uint32_t colours[] = {0x000000, 0xFF0000, 0x0000FF, 0xFF0090,
                                         engine::kColourException};
        constexpr int kRows = static_cast<int>(std::size(colours));
        WriteDat("A1&\r\nA2&\r\nA3&\r\nA4&\r\nA5&\r\n");
        window_.reset();
        Open();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        QueryWindow& shown = *window_;
        (void)window;
        auto* list = shown.MainList();
        for (int row = 0; row < kRows; ++row) {
            list->SetRowColourAnyThread(row, colours[row], 0xFF000000u);
        }
        QCoreApplication::processEvents();
        for (int row = 0; row < kRows; ++row) {
            const QRect cell = list->visualRect(list->Model().index(row, kColumnWaybill));
            EXPECT_GE(RenderedContrast(list->viewport(), cell), toolkit::kReadableContrast)
                << theme << " row colour " << std::hex << colours[row];
        }
        std::vector<QWidget*> texts = {
            shown.StartButton(),
            shown.AddButton(),
            shown.FindButton(),
            shown.KeywordButton(),
            shown.PasteTitleLabel(),
            shown.StatusLabel(),
            shown.ShowAllRadio(),
            shown.ShowFailedRadio(),
            shown.Status()->FamilyButton(engine::StatusFamily::Exception)};
        for (QWidget* widget : texts) {
            EXPECT_GE(RenderedContrast(widget), toolkit::kReadableContrast)
                << theme << " " << widget->objectName().toStdString();
        }
        QHeaderView* header = list->horizontalHeader();
        const QRect title(header->sectionViewportPosition(kColumnWaybill), 0,
                          header->sectionSize(kColumnWaybill), header->height());
        EXPECT_GE(RenderedContrast(header->viewport(), title), toolkit::kReadableContrast)
            << theme << " column title";
        shown.SettingsPanel()->show();
        QCoreApplication::processEvents();
        // A picture of the window for a person to look at, when asked for.
        if (const QString shots = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR"); !shots.isEmpty()) {
            shown.grab().save(QDir(shots).filePath(
                QStringLiteral("palette-%1.png").arg(QString::fromLatin1(theme))));
        }
        for (QWidget* widget : std::initializer_list<QWidget*>{
                 shown.AutoQueryCheck(), shown.ArrivalNoteLabel(), shown.BackLabel()}) {
            EXPECT_GE(RenderedContrast(widget), toolkit::kReadableContrast)
                << theme << " " << widget->objectName().toStdString();
        }
        window_.reset();
    }
    QApplication::setPalette(original);
}

TEST(ContrastTest, ReadableOnDarkensOrLightensOnlyWhatIsTooFaint) {
    EXPECT_NEAR(toolkit::ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_EQ(toolkit::ReadableOn(QColor(0, 0, 255), Qt::white), QColor(0, 0, 255));
    for (const QColor& background :
         {QColor(Qt::white), QColor(35, 35, 35), QColor(214, 221, 230)}) {
        for (const QColor& text :
             {QColor(255, 0, 0), QColor(0, 0, 255), QColor(144, 0, 255), QColor(Qt::black)}) {
            EXPECT_GE(toolkit::ContrastRatio(toolkit::ReadableOn(text, background), background),
                      toolkit::kReadableContrast);
        }
    }
}

TEST_F(WindowLayoutTest, SettingsPanelHasItsSectionsInOrderWithTheirSettings) {
    QueryWindow& window = OpenShown();
    ExtraSwitches& panel = *window.ExtraSettings();
    QStringList titles;
    auto* column = panel.Section(SettingsSection::Query)->parentWidget();
    for (QGroupBox* box : column->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        titles << box->title();
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("查询"), QStringLiteral("提示"), QStringLiteral("结果"),
                           QStringLiteral("界面"), QStringLiteral("服务账号")}));
    const auto in = [&panel](QWidget* widget, SettingsSection section) {
        return panel.Section(section)->isAncestorOf(widget);
    };
    EXPECT_TRUE(in(window.AutoQueryMinutesBox(), SettingsSection::Query));
    EXPECT_TRUE(in(window.AutoQueryCheck(), SettingsSection::Query));
    EXPECT_TRUE(in(window.Results()->SkipSignedSwitch(), SettingsSection::Query));
    EXPECT_TRUE(in(window.ArrivalCheck(), SettingsSection::Notices));
    EXPECT_TRUE(in(window.Results()->ChangesOnlySwitch(), SettingsSection::Notices));
    EXPECT_TRUE(in(window.Results()->SaveSwitch(), SettingsSection::Results));
    EXPECT_TRUE(in(window.Results()->StalledHoursField(), SettingsSection::Results));
    EXPECT_TRUE(in(window.OnTopCheck(), SettingsSection::Interface));
    EXPECT_TRUE(in(window.ServiceAccount()->HostField(), SettingsSection::Account));
    // The specified texts keep their order: auto-query, arrival, on top, back.
    window.SettingsPanel()->show();
    QCoreApplication::processEvents();
    const auto top = [&window](QWidget* widget) {
        return widget->mapTo(window.SettingsPanel(), QPoint(0, 0)).y();
    };
    EXPECT_LT(top(window.AutoQueryCheck()), top(window.ArrivalCheck()));
    EXPECT_LT(top(window.ArrivalCheck()), top(window.OnTopCheck()));
    EXPECT_LT(top(window.OnTopCheck()), top(window.BackLabel()));
    EXPECT_EQ(window.BackLabel()->text(), QStringLiteral("返回查询窗口"));
}

TEST_F(WindowLayoutTest, ServiceAccountIsEditedInTheSettingsAndWrittenAtOnce) {
    ASSERT_TRUE(files::IniFile::WriteKey(dir_.filePath(QStringLiteral("softset.ini")),
                                           "service_sign", "service_sign", "SECRET32"));
    QueryWindow& window = OpenShown();
    ServiceAccountFields& account = *window.ServiceAccount();
    window.SettingsPanel()->show();
    // The signature is masked until shown.
    EXPECT_EQ(account.SignField()->text(), QStringLiteral("SECRET32"));
    EXPECT_EQ(account.SignField()->echoMode(), QLineEdit::Password);
    account.ShowSignButton()->click();
    EXPECT_EQ(account.SignField()->echoMode(), QLineEdit::Normal);
    account.ShowSignButton()->click();
    EXPECT_EQ(account.SignField()->echoMode(), QLineEdit::Password);

    const auto type = [](QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    type(account.HostField(), QStringLiteral("https://track.example.com:8443"));
    EXPECT_EQ(Ini("service_host"), QStringLiteral("https://track.example.com:8443"));
    EXPECT_FALSE(account.Message()->isVisible());
    type(account.LoginField(), QStringLiteral("13912345678"));
    EXPECT_EQ(Ini("service_login"), QStringLiteral("13912345678"));
    type(account.SignField(), QStringLiteral("0123456789abcdef0123456789ABCDEF"));
    EXPECT_EQ(Ini("service_sign"), QStringLiteral("0123456789abcdef0123456789ABCDEF"));
    EXPECT_FALSE(account.Message()->isVisible());
    // A signature or login of another shape would add to the request: it is
    // refused, the message names the field, the stored one stays.
    const struct {
        QLineEdit* field;
        QString text;
        QString named;
    } refused[] = {
        {account.SignField(), QStringLiteral("ABC&gtex_user_login=evil"), QStringLiteral("签名")},
        {account.SignField(), QStringLiteral("0123456789abcdef0123456789ABCDEG"),
         QStringLiteral("签名")},
        {account.LoginField(), QStringLiteral("1391234567#"), QStringLiteral("登录账号")},
        {account.LoginField(), QStringLiteral("139123456789"), QStringLiteral("登录账号")},
        {account.LoginField(), QString(), QStringLiteral("登录账号")},
    };
    for (const auto& r : refused) {
        type(r.field, r.text);
        if (r.text.isEmpty()) {  // typing nothing over the selection left it
            r.field->selectAll();
            QTest::keyClick(r.field, Qt::Key_Backspace);
            QTest::keyClick(r.field, Qt::Key_Return);
        }
        EXPECT_TRUE(account.Message()->isVisible()) << r.text.toStdString();
        EXPECT_TRUE(account.Message()->text().contains(r.named)) << r.text.toStdString();
    }
    EXPECT_EQ(Ini("service_login"), QStringLiteral("13912345678"));
    EXPECT_EQ(Ini("service_sign"), QStringLiteral("0123456789abcdef0123456789ABCDEF"));
    // A bad host is refused with the reason; the good one stays stored.
    type(account.HostField(), QStringLiteral("track.example.com/evil?x=1"));
    EXPECT_TRUE(account.Message()->isVisible());
    EXPECT_TRUE(account.Message()->text().contains(QStringLiteral("路径")));
    EXPECT_EQ(Ini("service_host"), QStringLiteral("https://track.example.com:8443"));
    // What a run reads is what was stored.
    EXPECT_EQ(window.ReadServiceSettings().login, "13912345678");
}

TEST(ServiceHostTest, HostProblems) {
    struct Case {
        const char* host;
        bool good;
    };
    for (const Case& c :
         {Case{"127.0.0.1:8080", true}, Case{"http://tracking.example.com", true},
          Case{"https://a-b.example.com/", true}, Case{"", false}, Case{"http://", false},
          Case{"ftp://x.com", false}, Case{"x.com/path", false}, Case{"x.com?q=1", false},
          Case{"user@x.com", false}, Case{"x.com:0", false}, Case{"x.com:99999", false},
          Case{"x.com:80a", false}, Case{"bad host.com", false}, Case{"bad_host.com", false},
          Case{"-x.com", false}, Case{"http://user@x.com", false}, Case{"x.com/x", false},
          Case{"http://x.com#frag", false}, Case{"x.com:", false}}) {
        EXPECT_EQ(ServiceAccountFields::HostProblem(QString::fromLatin1(c.host)).isEmpty(), c.good)
            << c.host;
    }
}

TEST_F(WindowLayoutTest, EnterOpensTheRouteWindowAndTheMenuKeyOpensTheMenuAtTheRow) {
    QueryWindow& window = OpenShown();
    auto* list = window.MainList();
    list->Model().SetCell(1, engine::kColumnCarrier, Gbk("申通"));
    list->Model().SetCell(1, engine::kColumnRoute, Gbk("2015-01-01 10:00:00 到达[换行]"));
    list->SelectRow(1);
    list->setFocus();
    bool opened = false;
    QTimer::singleShot(200, [&opened] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* route = qobject_cast<RouteDetailWindow*>(top); route && route->isVisible()) {
                opened = route->RouteBox().toPlainText().contains(QStringLiteral("YT2"));
                route->close();
            }
        }
    });
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(opened);

    // The menu key: the menu opens at the selected row, wherever the pointer is.
    QCursor::setPos(0, 0);
    const QRect row = list->visualRect(list->Model().index(1, kColumnWaybill));
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(list, key, modifiers);
        QMenu* menu = window.ListMenu();
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
        const QPoint at = list->viewport()->mapFromGlobal(menu->pos());
        EXPECT_NEAR(at.y(), row.bottom(), 4);
        menu->hide();
    }
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
    QApplication::sendEvent(list->viewport(), &keyboard);
    ASSERT_TRUE(QTest::qWaitFor([&window] { return window.ListMenu()->isVisible(); }, 5000));
    EXPECT_NEAR(list->viewport()->mapFromGlobal(window.ListMenu()->pos()).y(), row.bottom(), 4);
    window.ListMenu()->hide();
}

TEST_F(WindowLayoutTest, FileDialogsOpenInTheFolderUsedLastElseDocumentsNeverTheDataFolder) {
    QueryWindow& window = OpenShown();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString expected = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    EXPECT_EQ(window.FileDialogFolder(), expected);
    EXPECT_NE(window.FileDialogFolder(), dir_.path());
    // An export keeps its folder, also across a restart.
    QTemporaryDir elsewhere;
    const QString folder = elsewhere.filePath(QStringLiteral("导出 目录"));
    ASSERT_TRUE(QDir().mkpath(folder));
    window.RememberFileFolder(folder + QStringLiteral("/list.csv"));
    window_.reset();
    Open();
    EXPECT_EQ(window_->FileDialogFolder(), folder);
    // A folder that is gone falls back.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(window_->FileDialogFolder(), expected);
}

TEST(RouteHistoryTest, NewestScanFirstOneLinePerChangeWithoutEmptyStatuses) {
    std::vector<store::HistoryEntry> history = {
        {Gbk("运输中"), "2015-01-02 08:00:00", "", 100},
        {"", "2015-01-03 09:00:00", "", 200},
        {Gbk("正在派件中"), "2015-01-04 07:00:00", "", 300},
        {Gbk("已签收"), "2015-01-04 18:30:00", "", 250},  // seen earlier, scanned later
    };
    EXPECT_EQ(ResultsMemory::HistoryLines(history),
              Gbk("2015-01-04 18:30:00  已签收\r\n2015-01-04 07:00:00  正在派件中\r\n"
                  "2015-01-02 08:00:00  运输中\r\n"));
    EXPECT_EQ(ResultsMemory::HistoryLines({{"", "", "", 1}}), "");
}

TEST_F(WindowLayoutTest, RouteWindowHistorySitsBetweenTheRouteAndTheButtonRow) {
    OpenShown();
    RouteDetailWindow route(window_.get(), Gbk("快递单号：YT1\r\n"), {});
    route.ShowHistory(Gbk("2015-01-04 18:30:00  已签收\r\n"));
    route.show();
    QCoreApplication::processEvents();
    ASSERT_NE(route.HistoryBox(), nullptr);
    const QRect history = route.HistoryBox()->geometry();
    EXPECT_GT(history.top(), route.RouteBox().geometry().bottom());
    EXPECT_LT(history.bottom(), route.CopyButton().geometry().top());
    EXPECT_FALSE(history.intersects(route.CountdownLabel().geometry()));
    EXPECT_TRUE(route.rect().contains(route.CopyButton().geometry()));
}

TEST_F(WindowLayoutTest, ArrivalPopupKeepsClearOfTheStatusLineAndColumn) {
    QueryWindow& window = OpenShown();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window filling the screen, as on a small laptop.
    window.setGeometry(screen);
    QCoreApplication::processEvents();
    ArrivalPopup& popup = *window.Popup();
    popup.PlaceInCorner();
    const QRect placed(popup.pos(), popup.size());
    const std::vector<QRect> areas = window.PopupKeepClearAreas();
    for (const QRect& area : areas) {
        EXPECT_FALSE(placed.intersects(area)) << area.x() << "," << area.y();
    }
    EXPECT_TRUE(screen.contains(placed));
    // The paste box is among them.
    const QRect paste(window.PasteBox()->mapToGlobal(QPoint(0, 0)), window.PasteBox()->size());
    EXPECT_NE(std::find(areas.begin(), areas.end(), paste), areas.end());
    // A window elsewhere leaves the popup in its corner.
    window.setGeometry(screen.x(), screen.y(), window.minimumWidth(), window.minimumHeight());
    QTest::qWait(50);
    popup.PlaceInCorner();
    if (window.frameGeometry().right() < screen.right() - ArrivalPopup::kWidth) {
        EXPECT_EQ(popup.pos().x(), screen.right() + 1 - ArrivalPopup::kWidth);
    }
}

}  // namespace
}  // namespace quillo::ui
