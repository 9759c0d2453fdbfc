// Number entry, the number list file and finding a number, through the
// window's own controls.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "files/ini_file.h"
#include "query_window/window/query_window_common.h"
#include "query_window_fixture.h"
#include "toolkit/qt_text.h"
#include "unreadable_file.h"

namespace quillo::ui {
namespace {

using NumberEntryTest = QueryWindowFixture;

TEST_F(NumberEntryTest, PastedTextBecomesRows) {
    struct Case {
        const char* name;
        QString pasted;
        std::vector<std::string> numbers;
    };
    const std::vector<Case> cases = {
        {"spaces inside a number", QStringLiteral("YT 1234 5678"), {"YT12345678"}},
        {"full-width space", QStringLiteral("YT\u30001234"), {"YT1234"}},
        {"a TAB line is a spreadsheet row", QStringLiteral("YT12\tremark"), {"YT12"}},
        {"empty middle line", QStringLiteral("A1\r\n\r\nB2"), {"A1", "B2"}},
        {"final line break", QStringLiteral("A1\r\n\r\nB2\r\n"), {"A1", "B2"}},
        {"LF line breaks", QStringLiteral("A1\n\nB2\n"), {"A1", "B2"}},
        {"a number twice is listed twice", QStringLiteral("C3\nC3"), {"C3", "C3"}},
    };
    for (const Case& c : cases) {
        Open();
        Paste(c.pasted);
        Click(window_->AddButton());
        EXPECT_EQ(Numbers(), c.numbers) << c.name;
        EXPECT_TRUE(window_->PasteBox()->toPlainText().isEmpty()) << c.name;
        std::vector<std::string> numbering;
        for (size_t i = 1; i <= c.numbers.size(); ++i) numbering.push_back(std::to_string(i));
        EXPECT_EQ(Column(engine::kColumnNumber), numbering) << c.name;
        ASSERT_TRUE(QFile::remove(DatPath()));
        window_.reset();
    }
}

TEST_F(NumberEntryTest, EmptyBoxDoesNothingAtAll) {
    Open();
    Click(window_->AddButton());
    EXPECT_TRUE(Numbers().empty());
    EXPECT_FALSE(QFile::exists(DatPath()));
    EXPECT_TRUE(notices_.empty());
}

TEST_F(NumberEntryTest, BlankBoxSavesAndTellsTheCurrentCount) {
    WriteDat("A1&\r\nB2&x\r\n");
    Open();
    window_->PasteBox()->setPlainText(QStringLiteral("  \n\u3000 \n\n"));
    Click(window_->AddButton());
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"A1", "B2"}));
    EXPECT_TRUE(window_->PasteBox()->toPlainText().isEmpty());
    EXPECT_EQ(Dat(), "A1&\r\nB2&x\r\n");
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].title, Gbk("软件提示："));
    EXPECT_EQ(notices_[0].text, Gbk("单号已经成功保存，共保存2个单号"));
    EXPECT_EQ(notices_[0].kind, 1);
}

TEST_F(NumberEntryTest, TwelveRowsGiveTheNoticeAndTwelveLines) {
    Open();
    Paste(QStringLiteral("N1\nN2\nN3\nN4\nN5"));
    Click(window_->AddButton());
    Paste(QStringLiteral("N6\r\nN7\r\nN8\r\nN9\r\nN10\r\nN11\r\nN12\r\n"));
    Click(window_->AddButton());
    EXPECT_EQ(LastNoticeText(), Gbk("单号已经成功保存，共保存12个单号"));
    EXPECT_EQ(Dat(),
              "N1&\r\nN2&\r\nN3&\r\nN4&\r\nN5&\r\nN6&\r\nN7&\r\nN8&\r\nN9&\r\nN10&\r\nN11&\r\n"
              "N12&\r\n");
    EXPECT_EQ(Column(engine::kColumnNumber).back(), "12");
}

TEST_F(NumberEntryTest, ListFileRoundTripsNumbersRemarksAndOddBytes) {
    // No final CR LF; "&" rules; bytes that are not GBK; a Chinese remark.
    WriteDat("123&\r\n&abc\r\na&b&c\r\n\r\n123&abc\r\n\x81\x7FZ&\xB1\xB8\xD7\xA2\r\nLAST");
    Open();
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"123", "", "a", "123", "\x81\x7FZ", "LAST"}));
    EXPECT_EQ(Column(engine::kColumnRemark),
              (std::vector<std::string>{"", "abc", "b&c", "abc", "\xB1\xB8\xD7\xA2", ""}));
    EXPECT_EQ(Column(engine::kColumnNumber),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_TRUE(notices_.empty());
    ASSERT_TRUE(window_->SaveNumberList());
    EXPECT_EQ(Dat(), "123&\r\n&abc\r\na&b&c\r\n123&abc\r\n\x81\x7FZ&\xB1\xB8\xD7\xA2\r\nLAST&\r\n");
}

// Odd lines keep what they hold: the remark is everything after the first
// "&"; a zero byte (which no text holds) becomes "?" without cutting its line
// or dropping a line of them, and one notice names the lines so changed.
TEST_F(NumberEntryTest, OddListLinesKeepWhatTheyHoldAndChangesAreToldOnce) {
    Open();
    EXPECT_TRUE(Numbers().empty());
    EXPECT_TRUE(notices_.empty());
    window_.reset();
    using namespace std::string_literals;
    WriteDat("GOOD&000000001&a&b\r\nB\0C&re\0mark\r\n\0\0\0\r\nLAST&x\r\n"s);
    Open();
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"GOOD", "B?C", "???", "LAST"}));
    EXPECT_EQ(Column(engine::kColumnRemark),
              (std::vector<std::string>{"000000001&a&b", "re?mark", "", "x"}));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].kind, 3);
    const QString said = toolkit::FromGbk(notices_[0].text);
    EXPECT_TRUE(said.contains(QStringLiteral("有 2 行无法原样保留（第 2、3 行）")))
        << said.toStdString();
    ASSERT_TRUE(window_->SaveNumberList());
    EXPECT_EQ(Dat(), "GOOD&000000001&a&b\r\nB?C&re?mark\r\n???&\r\nLAST&x\r\n");
}

// A dat.dat that is no regular file (a device that never ends, a FIFO that
// never begins) is refused at once as unreadable and left as it is.
TEST_F(NumberEntryTest, AListThatIsNoRegularFileIsRefusedAndLeftAlone) {
    const QByteArray path = QFile::encodeName(DatPath());
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
        ASSERT_EQ(
            fifo ? ::mkfifo(path.constData(), 0600) : ::symlink("/dev/zero", path.constData()), 0);
        notices_.clear();
        Open();
        EXPECT_TRUE(Numbers().empty());
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_EQ(notices_[0].kind, 3);
        EXPECT_NE(notices_[0].text.find(toolkit::ToGbk(QDir::toNativeSeparators(DatPath()))),
                  std::string::npos);
        EXPECT_NE(toolkit::FromGbk(notices_[0].text).indexOf(QStringLiteral("不是普通文件")), -1);
        Paste(QStringLiteral("YT3"));
        Click(window_->AddButton());
        EXPECT_FALSE(window_->SaveAndStopForShutdown());
        struct stat info {};
        ASSERT_EQ(::lstat(path.constData(), &info), 0);
        EXPECT_TRUE(fifo ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                  QStringList{QStringLiteral("dat.dat")});
        window_.reset();
        ASSERT_EQ(::unlink(path.constData()), 0);
    }
}

TEST_F(NumberEntryTest, ShutdownWhileTheListLoadsKeepsTheWholeFile) {
    // Enough lines that loading serves events before the last one is read;
    // a shutdown that comes in then (tray "退出软件" during start-up) must not
    // write the half-filled table over dat.dat.
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += "N" + std::to_string(i) + "&r\r\n";
    WriteDat(bytes);
    bool savedDuringLoad = true;
    int rowsAtSave = -1;
    QTimer::singleShot(0, [&] {
        rowsAtSave = window_->MainList()->Model().RowCount();
        savedDuringLoad = window_->SaveAndStopForShutdown();
    });
    Open();
    ASSERT_GE(rowsAtSave, 0) << "no event was served while loading";
    EXPECT_LT(rowsAtSave, 200000);
    EXPECT_FALSE(savedDuringLoad);
    EXPECT_EQ(Dat(), bytes);
    EXPECT_EQ(Numbers().size(), 200000u);
    EXPECT_TRUE(window_->SaveNumberList());
    EXPECT_EQ(Dat(), bytes);
}

TEST_F(NumberEntryTest, NumbersPastedWhileTheListLoadsGoAfterItAndAreSaved) {
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += "N" + std::to_string(i) + "&r\r\n";
    WriteDat(bytes);
    int rowsAtPaste = -1;
    QTimer::singleShot(0, [&] {
        rowsAtPaste = window_->MainList()->Model().RowCount();
        Paste(QStringLiteral("P1\nP2"));
        Click(window_->AddButton());
    });
    Open();
    ASSERT_GE(rowsAtPaste, 0) << "no event was served while loading";
    EXPECT_LT(rowsAtPaste, 200000);
    const std::vector<std::string> numbers = Numbers();
    ASSERT_EQ(numbers.size(), 200002u);
    EXPECT_EQ(numbers[199999], "N199999");
    EXPECT_EQ(numbers[200000], "P1");
    EXPECT_EQ(numbers[200001], "P2");
    EXPECT_EQ(Column(engine::kColumnNumber).back(), "200002");
    EXPECT_EQ(Dat(), bytes + "P1&\r\nP2&\r\n");
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].text, Gbk("单号已经成功保存，共保存200002个单号"));
    EXPECT_EQ(notices_[0].kind, 1);
}

TEST_F(NumberEntryTest, AListThatCannotBeReadIsNeverWrittenOver) {
    using test_support::UnreadableFile;
    const std::string bytes = "YT1&a\r\nYT2&\r\n";
    for (const auto kind : {UnreadableFile::Kind::NoPermission, UnreadableFile::Kind::Folder}) {
        SCOPED_TRACE(UnreadableFile::Name(kind));
        if (kind == UnreadableFile::Kind::NoPermission) WriteDat(bytes);
        UnreadableFile unreadable(DatPath(), kind);
        ASSERT_TRUE(unreadable.Holds());
        notices_.clear();
        Open();
        EXPECT_TRUE(Numbers().empty());
        // An error that names the file and the reason.
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_EQ(notices_[0].kind, 3);
        const std::string error = notices_[0].text;
        EXPECT_NE(error.find(toolkit::ToGbk(QDir::toNativeSeparators(DatPath()))),
                  std::string::npos);
        EXPECT_NE(
            error.find(std::strerror(kind == UnreadableFile::Kind::NoPermission ? EACCES : EISDIR)),
            std::string::npos);

        // A paste is listed but not saved, and the notice is that error.
        Paste(QStringLiteral("YT3"));
        Click(window_->AddButton());
        EXPECT_EQ(Numbers(), std::vector<std::string>{"YT3"});
        ASSERT_EQ(notices_.size(), 2u);
        EXPECT_EQ(notices_[1].text, error);
        EXPECT_EQ(notices_[1].kind, 3);
        // Nor at the end of the program.
        EXPECT_FALSE(window_->SaveAndStopForShutdown());

        unreadable.MakeReadable();
        EXPECT_FALSE(window_->SaveNumberList());
        if (kind == UnreadableFile::Kind::NoPermission) {
            EXPECT_EQ(Dat(), bytes);
            EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files),
                      QStringList{QStringLiteral("dat.dat")});
        } else {
            EXPECT_TRUE(QFileInfo(DatPath()).isDir());
            EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList());
        }
        window_.reset();
        ASSERT_TRUE(QFileInfo(DatPath()).isDir() ? QDir(DatPath()).removeRecursively()
                                                 : QFile::remove(DatPath()));
    }
}

TEST_F(NumberEntryTest, StartUpRemovesOnlyTheTempFilesOfInterruptedSaves) {
    WriteDat("YT1&\r\n");
    const QDir folder(dir_.path());
    // What an interrupted save leaves: a name made like the writer makes it.
    QByteArray madeName = QFile::encodeName(DatPath()) + ".tmp-XXXXXX";
    const int fd = ::mkstemp(madeName.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "YT1&\r\n", 6), 6);
    ::close(fd);
    const QStringList stale = {QStringLiteral("dat.dat.tmp-a1B2c3"),
                               QStringLiteral("softset.ini.tmp-XyZ789")};
    const QStringList kept = {
        QStringLiteral("dat.dat.tmp-notours1"),       QStringLiteral("dat.dat.tmp-abc12"),
        QStringLiteral("dat.dat.tmp-abc-12"),         QStringLiteral("other.tmp-abcdef"),
        QStringLiteral("softset.ini.tmp-abcdef.bak"), QStringLiteral("xdat.dat.tmp-abcdef")};
    for (const QString& name : stale + kept) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Open();
    QStringList expected = kept;
    expected << QStringLiteral("dat.dat");
    expected.sort();
    QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(Numbers(), std::vector<std::string>{"YT1"});
}

TEST_F(NumberEntryTest, SaveReplacesTheFileAndAFailedSaveSaysSo) {
    Open();
    Paste(QStringLiteral("YT1\nYT2"));
    Click(window_->AddButton());
    EXPECT_EQ(Dat(), "YT1&\r\nYT2&\r\n");
    // details.dat keeps when each number entered the list.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("dat.dat"), QStringLiteral("details.dat")}));

    // A folder where dat.dat should be: the save fails.
    ASSERT_TRUE(QFile::remove(DatPath()));
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("dat.dat/x")));
    notices_.clear();
    Paste(QStringLiteral("YT3"));
    Click(window_->AddButton());
    ASSERT_EQ(notices_.size(), 1u);
    // What failed, in the system's words.
    EXPECT_EQ(notices_[0].text,
              toolkit::ToGbk(QStringLiteral("单号保存失败：%1（%2）")
                                 .arg(QString::fromLocal8Bit(std::strerror(EISDIR)), DatPath())));
    EXPECT_EQ(notices_[0].kind, 3);
    EXPECT_EQ(Numbers().size(), 3u);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("details.dat")});
}

TEST_F(NumberEntryTest, AFailedSaveSaysWhatFailed) {
    // The two causes a user can act on are named; anything else is the
    // system's own reason.
    struct Case {
        int error;
        QString reason;
    };
    for (const Case& c :
         {Case{ENOSPC, QStringLiteral("磁盘空间不足")},
          Case{EDQUOT, QStringLiteral("磁盘空间不足")},
          Case{EACCES, QStringLiteral("没有写入权限")}, Case{EPERM, QStringLiteral("没有写入权限")},
          Case{EROFS, QStringLiteral("没有写入权限")},
          Case{EIO, QString::fromLocal8Bit(std::strerror(EIO))}}) {
        EXPECT_EQ(window_detail::WriteFailureReason(c.error), c.reason) << c.error;
    }

    // A run folder the user may not write.
    WriteDat("YT1&\r\n");
    Open();
    const QByteArray folder = QFile::encodeName(dir_.path());
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    notices_.clear();
    {
        test_support::DacOverrideOff asUser;
        Paste(QStringLiteral("YT2"));
        Click(window_->AddButton());
    }
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].text,
              toolkit::ToGbk(QStringLiteral("单号保存失败：没有写入权限（%1）").arg(DatPath())));
    EXPECT_EQ(notices_[0].kind, 3);
    EXPECT_EQ(Dat(), "YT1&\r\n");

    // An import's save is written on another thread: its failure is said the
    // same way, and the success notice never shows.
    QTemporaryDir elsewhere;
    const QString file = elsewhere.filePath(QStringLiteral("numbers.txt"));
    {
        QFile numbers(file);
        ASSERT_TRUE(numbers.open(QIODevice::WriteOnly));
        numbers.write("YT3\r\nYT4\r\n");
    }
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    notices_.clear();
    {
        test_support::DacOverrideOff asUser;
        ASSERT_TRUE(Import(file));
    }
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"YT1", "YT2", "YT3", "YT4"}));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].text,
              toolkit::ToGbk(QStringLiteral("单号保存失败：没有写入权限（%1）").arg(DatPath())));
    EXPECT_EQ(Dat(), "YT1&\r\n");
    // Once the folder may be written again, the next import saves the list.
    ASSERT_TRUE(Import(file));
    EXPECT_EQ(Dat(), "YT1&\r\nYT2&\r\nYT3&\r\nYT4&\r\n");
}

TEST_F(NumberEntryTest, DataFilesAreTheOwnersAloneAndExposedCredentialsAreClosedOnce) {
    const mode_t oldMask = ::umask(022);
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    };
    const QString settings = dir_.filePath(QStringLiteral("softset.ini"));
    const auto credentialNotices = [this] {
        int count = 0;
        for (const auto& notice : notices_) {
            if (toolkit::FromGbk(notice.text).contains(QStringLiteral("签名"))) ++count;
        }
        return count;
    };

    // A fresh folder: dat.dat is made owner-only.
    Open();
    Paste(QStringLiteral("YT1"));
    Click(window_->AddButton());
    EXPECT_EQ(modeOf(DatPath()), 0600u);
    window_.reset();

    // Settings without credentials are left as the user made them.
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[pjtx]\r\npjtx=1\r\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0644), 0);
    Open();
    EXPECT_EQ(modeOf(settings), 0644u);
    EXPECT_EQ(credentialNotices(), 0);
    window_.reset();

    // With a signature, readable by others: closed, and the user told once.
    ASSERT_TRUE(files::IniFile::WriteKey(settings, "service_sign", "service_sign", "0123abcd"));
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0644), 0);
    notices_.clear();
    Open();
    EXPECT_EQ(modeOf(settings), 0600u);
    EXPECT_EQ(credentialNotices(), 1);
    window_.reset();
    notices_.clear();
    Open();
    EXPECT_EQ(credentialNotices(), 0);
    ::umask(oldMask);
}

TEST_F(NumberEntryTest, FindSelectsANumberOfTheVisibleListAnyCaseOrAPartOfIt) {
    WriteDat("AA1&\r\nYT123&\r\nyt9&\r\n");
    Open();
    window_->show();
    QApplication::setActiveWindow(window_.get());
    struct Case {
        QString find;
        int row;  // -1: not found
    };
    for (const Case& c : std::vector<Case>{{QStringLiteral("YT123"), 1},
                                           {QStringLiteral("yt123"), 1},
                                           {QStringLiteral("T12"), 1},  // a part
                                           {QStringLiteral("YT1234"), -1},
                                           {QStringLiteral(" YT123"), -1},
                                           {QStringLiteral("yt9"), 2},
                                           {QStringLiteral("YT9"), 2}}) {
        notices_.clear();
        window_->MainList()->clearSelection();
        window_->FindBox()->setText(c.find);
        Click(window_->FindButton());
        if (c.row < 0) {
            ASSERT_EQ(notices_.size(), 1u) << c.find.toStdString();
            EXPECT_EQ(notices_[0].text, Gbk("对不起，没有找到您要查询的订单号！"));
            EXPECT_EQ(notices_[0].kind, 3);
            EXPECT_EQ(window_->MainList()->SelectedRow(), -1);
        } else {
            EXPECT_TRUE(notices_.empty()) << c.find.toStdString();
            EXPECT_EQ(window_->MainList()->SelectedRow(), c.row) << c.find.toStdString();
            EXPECT_TRUE(window_->MainList()->hasFocus());
        }
    }

    // With a filter showing: the search runs in the filtered list only.
    toolkit::WaybillTableModel::Cells copy;
    copy[engine::kColumnNumber] = "1";
    copy[engine::kColumnWaybill] = "yt9";
    window_->FilteredList()->Model().AppendRows({copy});
    window_->MainList()->hide();
    window_->FilteredList()->show();
    notices_.clear();
    window_->FindBox()->setText(QStringLiteral("YT123"));
    window_->FilteredList()->clearSelection();
    Click(window_->FindButton());
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].kind, 3);
    window_->FindBox()->setText(QStringLiteral("yt9"));
    Click(window_->FindButton());
    EXPECT_EQ(window_->FilteredList()->SelectedRow(), 0);
    EXPECT_TRUE(window_->FilteredList()->hasFocus());
}

}  // namespace
}  // namespace quillo::ui
