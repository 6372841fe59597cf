#include "platform/Shell.h"
#include "platform/WinPath.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
void write(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class ShellFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    void TearDown() override { SetShellOpenCommand({}); }
    // An "associated program" that records its arguments, one per line.
    QString recorder(const QString& out) const
    {
        const QString script = dir.filePath(QStringLiteral("open.sh"));
        write(script, QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '")
                          + out.toLocal8Bit() + "'\n");
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        return script;
    }
};

TEST_F(ShellFixture, OpenAndWaitPassesThePathAsOneArgument)
{
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    SetShellOpenCommand({recorder(out), QStringLiteral("--new-window")});
    const QString doc = dir.filePath(QStringLiteral("Mi documento; $(rm -rf x).doc"));
    write(doc, "d");
    int calls = 0;
    const auto r = ShellOpenAndWait(doc, {}, 10, [&] { ++calls; });
    EXPECT_EQ(r, TShellWaitResult::Finished);
    EXPECT_EQ(read(out), QByteArray("--new-window\n") + doc.toLocal8Bit() + "\n");
}

TEST_F(ShellFixture, OpenOfAMissingFileStartsNothing)
{
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    SetShellOpenCommand({recorder(out)});
    EXPECT_EQ(ShellOpenAndWait(dir.filePath(QStringLiteral("no.doc")), {}, 10, {}), TShellWaitResult::NotStarted);
    EXPECT_FALSE(ShellOpen(dir.filePath(QStringLiteral("no.doc"))));
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ShellFixture, WaitKeepsCallingBackAndStopsAtTheTimeout)
{
    const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
    ASSERT_FALSE(sh.isEmpty());
    int calls = 0;
    const auto r = ShellRunAndWait(sh, {QStringLiteral("-c"), QStringLiteral("exec sleep 5")}, 20, [&] { ++calls; }, 200);
    EXPECT_EQ(r, TShellWaitResult::TimedOut);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(ShellRunAndWait(dir.filePath(QStringLiteral("nonexistent-program")), {}, 10, {}),
              TShellWaitResult::NotStarted);
}

TEST_F(ShellFixture, FileInUseFollowsExclusiveLocks)
{
    const QString file = dir.filePath(QStringLiteral("Talvorq.doc"));
    EXPECT_FALSE(FileIsInUse(file));  // missing
    write(file, "x");
    EXPECT_FALSE(FileIsInUse(file));
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_TRUE(FileIsInUse(file));
    EXPECT_TRUE(FileIsInUse(dir.path() + QStringLiteral("\\TALVORQ.DOC")));
    ::flock(fd, LOCK_UN);
    ::close(fd);
    EXPECT_FALSE(FileIsInUse(file));
    QFile::setPermissions(file, QFile::ReadOwner);
    if (::access(QFile::encodeName(file).constData(), W_OK) != 0) {  // not when running as root
        EXPECT_TRUE(FileIsInUse(file));
    }
}
