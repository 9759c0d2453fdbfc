// The one file writer on real files in temporary folders: modes through the
// umask, long names, refused targets, owners kept, a full disk, and the
// cleanup of what interrupted writes leave.
#include "files/atomic_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <string>

#include "files/file_bytes.h"
#include "unreadable_file.h"

// Every umask() call of the program under test lands here: the writer must
// never read the umask by setting it (that opens a window in which files
// other threads create are world-writable).
namespace {
std::atomic<int> umaskCalls{0};
}
extern "C" mode_t umask(mode_t mask) {
    ++umaskCalls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace quillo::files {
namespace {

mode_t ModeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Sets the process umask for the scope (through the system call, so the
// count above stays the program's).
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(static_cast<mode_t>(::syscall(SYS_umask, mask))) {}
    ~ScopedUmask() { ::syscall(SYS_umask, old_); }

private:
    mode_t old_;
};

QStringList FilesIn(const QTemporaryDir& dir) {
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

TEST(AtomicFileWriterTest, NewFilesGetTheirKindsModeThroughTheUmaskWhichStaysUntouched) {
    struct Case {
        const char* what;
        FileKind kind;
        mode_t umask;
        mode_t mode;
    };
    const Case cases[] = {
        {"data file, umask 022", FileKind::Private, 022, 0600},
        {"data file, umask 0", FileKind::Private, 0, 0600},
        {"data file, umask 077", FileKind::Private, 077, 0600},
        {"data file, umask 0277", FileKind::Private, 0277, 0600},
        {"export, umask 022", FileKind::Shared, 022, 0644},
        {"export, umask 002", FileKind::Shared, 002, 0664},
        {"export, umask 077", FileKind::Shared, 077, 0600},
    };
    umaskCalls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("out"));
        ScopedUmask mask(c.umask);
        ASSERT_TRUE(WriteFileAtomically(path, "abc", c.kind));
        EXPECT_EQ(ModeOf(path), c.mode);
        EXPECT_EQ(ReadFileBytes(path), "abc");
        EXPECT_EQ(FilesIn(dir), QStringList{QStringLiteral("out")});
    }
    EXPECT_EQ(umaskCalls.load(), 0);
}

TEST(AtomicFileWriterTest, AReplacedDataFileIsOwnerOnlyAndAReplacedExportKeepsItsMode) {
    ScopedUmask mask(022);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath(QStringLiteral("softset.ini"));
    const QString sheet = dir.filePath(QStringLiteral("sheet.csv"));
    for (const QString& path : {settings, sheet}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    }
    ASSERT_TRUE(WriteFileAtomically(settings, "[a]\r\na=1\r\n", FileKind::Private));
    ASSERT_TRUE(WriteFileAtomically(sheet, "x", FileKind::Shared));
    EXPECT_EQ(ModeOf(settings), 0600u);
    EXPECT_EQ(ModeOf(sheet), 0640u);
}

TEST(AtomicFileWriterTest, NamesUpToTheSystemsLimitAreWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 255 bytes is the longest name a Linux file system takes; a temporary
    // name made by adding to the target's would be too long.
    const QString ascii = QString(250, QChar(u'a')) + QStringLiteral(".xlsx");
    QString chinese;
    for (int i = 0; i < 83; ++i) chinese += QChar(0x8FD0);  // 运, three bytes in UTF-8
    chinese += QStringLiteral(".csv");
    ASSERT_EQ(QFile::encodeName(ascii).size(), 255);
    ASSERT_EQ(QFile::encodeName(chinese).size(), 253);
    for (const QString& name : {ascii, chinese}) {
        const QString path = dir.filePath(name);
        const FileStatus status = WriteFileAtomically(path, "bytes", FileKind::Shared);
        EXPECT_TRUE(status) << std::strerror(status.error);
        EXPECT_EQ(ReadFileBytes(path), "bytes");
        // Writing it again finds and replaces it.
        EXPECT_TRUE(WriteFileAtomically(path, "again", FileKind::Shared));
        EXPECT_EQ(ReadFileBytes(path), "again");
    }
    EXPECT_EQ(FilesIn(dir).size(), 2);
}

TEST(AtomicFileWriterTest, ATargetWeMayNotWriteIsRefusedAndLeftAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;  // 0: ours
        int error;
    };
    // Another account's file in our folder: we could rename over it, `cp`
    // could not write it.
    const uid_t other = 4242;
    const bool root = ::geteuid() == 0;
    std::vector<Case> cases = {{"read-only", 0444, 0, EACCES}};
    if (root) cases.push_back({"another account's", 0644, other, EACCES});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("target.xlsx"));
        QFile::remove(path);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        const QByteArray name = QFile::encodeName(path);
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        if (c.owner != 0) {
            ASSERT_EQ(::chown(name.constData(), c.owner, c.owner), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        FileStatus status;
        {
            // As an ordinary user: root may write anything.
            test_support::DacOverrideOff asUser;
            status = WriteFileAtomically(path, "new", FileKind::Shared);
        }
        EXPECT_EQ(status.error, c.error);
        struct stat after {};
        ASSERT_EQ(::stat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(ReadFileBytes(path), "old");
        EXPECT_EQ(FilesIn(dir), QStringList{QStringLiteral("target.xlsx")});
    }

    // A folder in the target's place.
    const QString folder = dir.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(WriteFileAtomically(folder, "new", FileKind::Shared).error, EISDIR);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(AtomicFileWriterTest, AReplacementKeepsTheOwnerAndALinkStaysALink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (::geteuid() == 0) {
        // Root writing a user's file (a start through sudo) must not take it.
        const QString path = dir.filePath(QStringLiteral("dat.dat"));
        ASSERT_TRUE(WriteFileAtomically(path, "old"));
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4242, 4343), 0);
        ASSERT_TRUE(WriteFileAtomically(path, "new"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, 4242u);
        EXPECT_EQ(info.st_gid, 4343u);
        EXPECT_EQ(ReadFileBytes(path), "new");
    }
    const QString real = dir.filePath(QStringLiteral("real.csv"));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(WriteFileAtomically(real, "old", FileKind::Shared));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(WriteFileAtomically(link, "new", FileKind::Shared));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFileBytes(real), "new");
}

TEST(AtomicFileWriterTest, AFullDiskFailsWithItsReasonAndKeepsTheOldFile) {
    // A small tmpfs in a mount namespace of a child process of its own, so
    // nothing is left mounted whatever happens; skipped where mounting is
    // not allowed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0) {
            ::_exit(77);
        }
        const QString path = dir.filePath(QStringLiteral("dat.dat"));
        if (!WriteFileAtomically(path, std::string(8 * 1024, 'a'))) ::_exit(10);
        const FileStatus full = WriteFileAtomically(path, std::string(256 * 1024, 'b'));
        if (full.error != ENOSPC) ::_exit(11);
        if (ReadFileBytes(path) != std::string(8 * 1024, 'a')) ::_exit(12);
        if (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() != 1) ::_exit(13);
        // The streaming writer stops at the first failure and says why.
        AtomicFileWriter writer(dir.filePath(QStringLiteral("sheet.csv")), FileKind::Shared);
        const std::string chunk(16 * 1024, 'c');
        for (int i = 0; i < 16; ++i) writer.Write(chunk);
        if (writer.Commit() || writer.Status().error != ENOSPC) ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed: " << WEXITSTATUS(status);
}

TEST(AtomicFileWriterTest, CleanupRemovesOnlyStaleTempsOfItsTarget) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString longName = QString(200, QChar(u'x')) + QStringLiteral(".xlsx");
    const QString target = dir.filePath(longName);
    const QString head = QString(64, QChar(u'x'));
    const QStringList made = {QStringLiteral(".") + head + QStringLiteral(".tmp-a1B2c3")};
    const QStringList kept = {QStringLiteral(".") + head + QStringLiteral(".tmp-a1B2c"),
                              QStringLiteral(".") + head + QStringLiteral("y.tmp-a1B2c3"),
                              QStringLiteral("other.tmp-abcdef")};
    for (const QString& name : made + kept) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A write in progress keeps its temporary file.
    AtomicFileWriter live(target, FileKind::Shared);
    ASSERT_TRUE(live.Status());
    ASSERT_TRUE(live.Write("live"));
    EXPECT_EQ(RemoveStaleWriteTemps(target), 1);
    QStringList expected = kept;
    expected << QFileInfo(QFile::decodeName(live.TemporaryName())).fileName();
    expected.sort();
    EXPECT_EQ(FilesIn(dir), expected);
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(ReadFileBytes(target), "live");
}

}  // namespace
}  // namespace quillo::files
