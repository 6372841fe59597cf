/*
 * Exercises opening documents with outside programs, waiting for them, and detecting files in use.
 * Small shell scripts written to a temporary folder stand in for the real programs and record the
 * arguments they get, which the tests read back after the wait. The first fixture sets the open
 * command directly; the second, built on it, isolates the environment so that programs are found
 * only through a settings file or desktop entries that a test writes. Its tests also cover linked
 * Word templates, which open as a merged copy, and launchers that end while their document is
 * still open.
 */
#include "platform/system/OfficeProcesses.h"
#include "platform/system/Shell.h"
#include "platform/system/WinPath.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// The file is closed on return, which matters for scripts: Linux refuses to run a file that is
// still open for writing. A failed assertion leaves only this function, so the calling test goes
// on, already marked as failed.
void write(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}
// A file that cannot be opened reads as empty, so a program that never ran shows up as a failed
// comparison.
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
    // The open command outlives a test, so it is reset here; otherwise a later test could launch a
    // script whose folder is gone.
    void TearDown() override { SetShellOpenCommand({}); }
    // An "associated program" that records its arguments, one per line.
    QString recorder(const QString& out) const
    {
        // The output path stands between single quotes in the script, so it must not contain one.
        // Each run writes the output afresh, and printf ends every argument with a line break,
        // which makes a split argument visible as an extra line.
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
    // Blanks, a semicolon and a command substitution would split the name or run a command if a
    // shell ever parsed it. The recorder must get it as a single line, after the command's own
    // --new-window.
    const QString doc = dir.filePath(QStringLiteral("Mi documento; $(rm -rf x).doc"));
    write(doc, "d");
    int calls = 0;
    const auto r = ShellOpenAndWait(doc, {}, 10, [&] { ++calls; });
    EXPECT_EQ(r, TShellWaitResult::Finished);
    // The output can be read at once because Finished means the script has ended.
    EXPECT_EQ(read(out), QByteArray("--new-window\n") + doc.toLocal8Bit() + "\n");
}

TEST_F(ShellFixture, OpenOfAMissingFileStartsNothing)
{
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    SetShellOpenCommand({recorder(out)});
    EXPECT_EQ(ShellOpenAndWait(dir.filePath(QStringLiteral("no.doc")), {}, 10, {}), TShellWaitResult::NotStarted);
    EXPECT_FALSE(ShellOpen(dir.filePath(QStringLiteral("no.doc"))));
    // The recorder creates args.txt whenever it runs, so its absence shows that neither call
    // launched it.
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ShellFixture, WaitKeepsCallingBackAndStopsAtTheTimeout)
{
    const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
    ASSERT_FALSE(sh.isEmpty());
    int calls = 0;
    // With exec the shell becomes the sleep, leaving one process instead of a shell with a child.
    // Five seconds far exceed the limit of 200 milliseconds, and an interval of 20 leaves room for
    // several callbacks before it.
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
    // Flock locks belong to the open file description, so a lock taken here also conflicts with a
    // separate open in the same process. No second process is needed, and read access is enough to
    // lock.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A shared lock is the weaker kind, yet it already rules out an exclusive one, so the file
    // must count as in use.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_TRUE(FileIsInUse(file));
    // The same file under a Windows-style name: the backslash and the different case must still
    // lead to it.
    EXPECT_TRUE(FileIsInUse(dir.path() + QStringLiteral("\\TALVORQ.DOC")));
    ::flock(fd, LOCK_UN);
    ::close(fd);
    EXPECT_FALSE(FileIsInUse(file));
    QFile::setPermissions(file, QFile::ReadOwner);
    // A file that cannot be written counts as in use too. Root may write regardless of the
    // permissions, so the check is made only where access is really denied.
    if (::access(QFile::encodeName(file).constData(), W_OK) != 0) {  // not when running as root
        EXPECT_TRUE(FileIsInUse(file));
    }
}

// ---- extended execution of documents ----

#include "platform/word/LinkedDocument.h"
#include "platform/word/MergeDataFile.h"
#include "platform/word/OoxmlPackage.h"
#include "platform/word/ShellExecute.h"

#include "TestSupport.h"
#include "WordFixtures.h"

#include <QDateTime>
#include <QDir>

namespace {

// Sets environment variables for the life of the object.
class EnvOverride
{
public:
    void set(const char* name, const QString& value)
    {
        // Only the first set of a name saves its value. XDG_DATA_DIRS, for one, is set in SetUp
        // and again by a test; saving twice would restore the test's value instead of the
        // original. An empty optional records that the variable did not exist.
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        qputenv(name, value.toLocal8Bit());
    }
    // Variables that did not exist before are removed rather than left empty, since programs may
    // treat the two differently.
    ~EnvOverride()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

}  // namespace

class ShellExecuteFixture : public ShellFixture
{
protected:
    EnvOverride env;
    // Can use dir here because the members of the base class are built before those of this one.
    QString out = dir.filePath(QStringLiteral("args.txt"));

    void SetUp() override
    {
        // No desktop association is found unless a test provides one.
        const QString empty = dir.filePath(QStringLiteral("empty"));
        QDir().mkpath(empty);
        // The empty folder comes first so that the script placed in it hides the installed
        // xdg-mime. The system folders stay because the scripts need sleep, touch and rm.
        env.set("PATH", empty + QStringLiteral(":/usr/bin:/bin"));
        env.set("XDG_DATA_HOME", empty);
        env.set("XDG_DATA_DIRS", mimeOnly());
        env.set("XDG_CONFIG_DIRS", empty);
        env.set("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
        // Must follow the mkpath above, as the script is written into that folder.
        hideXdgMime();
    }

    // A data folder holding the system's file type database and no applications.
    QString mimeOnly() const
    {
        const QString folder = dir.filePath(QStringLiteral("mime-only"));
        QDir().mkpath(folder);
        // Does nothing when the link is already there, so the method can be called again within
        // one test.
        QFile::link(QStringLiteral("/usr/share/mime"), folder + QStringLiteral("/mime"));
        return folder;
    }

    // xdg-mime lives in /usr/bin where installed; a stand-in earlier on PATH answers nothing.
    void hideXdgMime()
    {
        const QString fake = dir.filePath(QStringLiteral("empty/xdg-mime"));
        write(fake, "#!/bin/sh\nexit 1\n");
        QFile::setPermissions(fake, QFile::permissions(fake) | QFile::ExeOwner);
    }

    // The extension is written without its dot: "docx" and "/bin/true" give the line
    // docx=/bin/true under [Associations].
    void associate(const QString& extension, const QString& commandLine)
    {
        zbtest::touch(PlatformSettingsFile(),
                      QStringLiteral("[Associations]\r\n%1=%2\r\n").arg(extension, commandLine).toUtf8());
    }

    // A recorder that takes a moment, so that the caller waits on it.
    QString slowRecorder() const
    {
        // The fixed name makes repeated calls return the same path, which lets a test compare it
        // with the command found. The pause of 0.3 seconds spans several callbacks at the
        // intervals of 20 and 50 milliseconds used here.
        const QString script = dir.filePath(QStringLiteral("slow.sh"));
        write(script, QByteArray("#!/bin/sh\nsleep 0.3\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '")
                          + out.toLocal8Bit() + "'\n");
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        // The script writes to the fixture's out file, so a test needs only one read to see what
        // was passed.
        return script;
    }

    // A linked template and its data file of two rows in folder sub.
    QString linkedTemplate(const QString& sub, const QString& linkTarget, const QString& dataPath = QString())
    {
        // The link target is only stored in the document and does not decide where the data goes.
        // Without dataPath the rows land in Talvorn.csv beside the document, so linking to another
        // name, such as NoEsta.csv, gives a template whose data file is missing.
        wordtest::DocParts parts;
        parts.body = QStringLiteral("<w:p>") + wordtest::simpleField(QStringLiteral("MERGEFIELD C01"), QStringLiteral("«C01»"))
                    + QStringLiteral("</w:p>");
        parts.linkTarget = linkTarget;
        const QString folder = dir.filePath(sub);
        QDir().mkpath(folder);
        const QString doc = folder + QStringLiteral("/Talvorq.doc");
        wordtest::makeDocument(parts).Write(doc);
        // One column in the header, matching the single field C01, followed by one value per row.
        zbtest::touch(dataPath.isEmpty() ? folder + QStringLiteral("/Talvorn.csv") : dataPath,
                      word::EncodeHeader(1) + word::EncodeRow({QStringLiteral("Peña")})
                          + word::EncodeRow({QStringLiteral("Ortúzar")}));
        return doc;
    }
};

TEST_F(ShellExecuteFixture, ALinkedDocumentOpensAsItsMergedCopyAndTheTemplateStays)
{
    const QString doc = linkedTemplate(QStringLiteral("wrk"), QStringLiteral("Talvorn.csv"));
    const QByteArray before = zbtest::readFile(doc);
    // Registered for docx although the template ends in .doc, because the file handed to the
    // program is the merged copy.
    associate(QStringLiteral("docx"), QStringLiteral("\"%1\" --vista").arg(slowRecorder()));
    int calls = 0;
    const TShellExecuteOutcome r = ShellExecuteAndWait(doc, QStringLiteral("--solo-lectura"), 1, 20, [&] { ++calls; });
    EXPECT_EQ(r.Result, TShellWaitResult::Finished) << r.Message.toStdString();
    EXPECT_EQ(r.OpenedPath, word::MergedCopyPath(doc));
    EXPECT_TRUE(r.Message.isEmpty());
    EXPECT_GT(calls, 0);
    // Fixes the argument order: those of the association, then the document, then those of the
    // caller.
    EXPECT_EQ(read(out), QByteArray("--vista\n") + r.OpenedPath.toLocal8Bit() + "\n--solo-lectura\n");
    EXPECT_EQ(zbtest::readFile(doc), before);
    const word::OoxmlPackage merged = word::OoxmlPackage::Read(r.OpenedPath);
    // The body is repeated for each data row, so two rows give two paragraphs in file order.
    EXPECT_EQ(wordtest::paragraphs(merged.Part(QStringLiteral("word/document.xml"))),
              (QStringList{QStringLiteral("Peña"), QStringLiteral("Ortúzar")}));
    // The copy must no longer carry the link, or it would still point at the data source.
    EXPECT_FALSE(merged.Part(QStringLiteral("word/settings.xml")).contains("mailMerge"));
}

TEST_F(ShellExecuteFixture, ADataFileWithItsHeaderAloneOpensTheTemplateItself)
{
    const QString doc = linkedTemplate(QStringLiteral("wrk"), QStringLiteral("Talvorn.csv"));
    // Replaces the two rows with a header alone. With nothing to merge the template opens
    // directly, hence the association for doc here rather than docx.
    zbtest::touch(QFileInfo(doc).absolutePath() + QStringLiteral("/Talvorn.csv"), word::EncodeHeader(1));
    associate(QStringLiteral("doc"), QStringLiteral("\"%1\"").arg(slowRecorder()));
    const TShellExecuteOutcome r = ShellExecuteAndWait(doc, QString(), 1, 20, {});
    EXPECT_EQ(r.Result, TShellWaitResult::Finished) << r.Message.toStdString();
    EXPECT_EQ(r.OpenedPath, doc);
    EXPECT_EQ(read(out), doc.toLocal8Bit() + "\n");
    EXPECT_FALSE(QFileInfo::exists(word::MergedCopyPath(doc)));
}

TEST_F(ShellExecuteFixture, TheLinkNamesItsDataFileRelativeOrAbsolute)
{
    // Maps Windows drives to folders for as long as it lives: C:\Zumbek becomes c/Zumbek under its
    // root. It has to stay in scope while the links are resolved.
    zbtest::MappedRoot root;
    const QString fixed = root.path() + QStringLiteral("/c/Zumbek/Pelm/Nm/Wrk/ZTalvorn/Talvorn.csv");
    // The blank in the name is encoded as %20 in the file URL, so the link must be decoded to find
    // the file.
    const QString other = dir.filePath(QStringLiteral("datos/Mis datos.csv"));
    struct Case
    {
        const char* name;
        QString target;
        QString dataPath;  // where the data file is written; the document's folder when empty
        QString expected;
    };
    // The order matters: the loop names the folders a, b, c and so on, and the first two expected
    // paths contain a and b. A case inserted before them would shift those folders.
    const Case cases[] = {
        {"relative", QStringLiteral("Talvorn.csv"), QString(), dir.filePath(QStringLiteral("a/Talvorn.csv"))},
        {"relative, other case", QStringLiteral("TALVORN.CSV"), QString(), dir.filePath(QStringLiteral("b/Talvorn.csv"))},
        {"file url", QUrl::fromLocalFile(other).toString(QUrl::FullyEncoded), other, other},
        {"windows file url", QStringLiteral("file:///C:/Zumbek/Pelm/Nm/Wrk/ZTalvorn/Talvorn.csv"), fixed, fixed},
        {"windows path", QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk\\ZTalvorn\\Talvorn.csv"), fixed, fixed},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString doc = linkedTemplate(QStringLiteral("%1").arg(QChar(u'a' + n++)), c.target, c.dataPath);
        EXPECT_EQ(word::LinkedDataFile(doc), c.expected) << c.name;
        // The literal is split because a hexadecimal escape takes every hex digit that follows,
        // and the "a" of the name would be read as part of it. One match means the first row was
        // merged exactly once.
        EXPECT_EQ(word::OoxmlPackage::Read(word::WriteMergedCopy(doc)).Part(QStringLiteral("word/document.xml")).count("Pe\xC3\xB1" "a"),
                  1)
            << c.name;
    }
    // Not linked: no data file, no merged copy.
    wordtest::DocParts plain;
    plain.body = wordtest::para(QStringLiteral("x"));
    const QString doc = dir.filePath(QStringLiteral("RHaberes.doc"));
    wordtest::makeDocument(plain).Write(doc);
    EXPECT_TRUE(word::LinkedDataFile(doc).isEmpty());
    // A link to a data source that is not a text file is not followed.
    const QString database = linkedTemplate(QStringLiteral("db"), QStringLiteral("Talvorn.csv"));
    word::OoxmlPackage p = word::OoxmlPackage::Read(database);
    // Only the declared type changes; the link and the data file stay as they were, so the empty
    // result comes from the type alone.
    p.SetPart(QStringLiteral("word/settings.xml"),
              p.Part(QStringLiteral("word/settings.xml")).replace("w:val=\"textFile\"", "w:val=\"database\""));
    p.Write(database);
    EXPECT_TRUE(word::LinkedDataFile(database).isEmpty());
    // Plain text under a .doc name is no package, and the lookup has to answer empty rather than
    // fail.
    zbtest::touch(dir.filePath(QStringLiteral("texto.doc")), "hola");
    EXPECT_TRUE(word::LinkedDataFile(dir.filePath(QStringLiteral("texto.doc"))).isEmpty());
}

TEST_F(ShellExecuteFixture, WhatCannotBeOpenedIsSaidInTheMessage)
{
    const QString linked = linkedTemplate(QStringLiteral("wrk"), QStringLiteral("Talvorn.csv"));
    const QString merged = word::MergedCopyPath(linked);
    // Its data goes to Talvorn.csv while the link names NoEsta.csv, so the linked file does not
    // exist.
    const QString missingData = linkedTemplate(QStringLiteral("otro"), QStringLiteral("NoEsta.csv"));
    const QString plain = dir.filePath(QStringLiteral("nota.zbx"));
    write(plain, "x");
    struct Case
    {
        const char* name;
        QString path;
        QString association;  // docx command line; none when empty
        QString message;
    };
    // The message names the file that was about to be opened: the merged copy when the program is
    // the problem, but the template itself when its data file is missing, as there is no copy
    // then.
    const Case cases[] = {
        {"no associated program for the merged copy", linked, QString(),
         QStringLiteral("No hay un programa asociado para abrir el documento ") + merged},
        {"no associated program", plain, QString(),
         QStringLiteral("No hay un programa asociado para abrir el documento ") + plain},
        {"the program does not start", linked, dir.filePath(QStringLiteral("no-existe")),
         QStringLiteral("No se pudo iniciar el programa %1 para abrir el documento %2")
             .arg(dir.filePath(QStringLiteral("no-existe")), merged)},
        {"missing document", dir.filePath(QStringLiteral("no.doc")), QString(),
         QStringLiteral("No se encuentra el documento ") + dir.filePath(QStringLiteral("no.doc"))},
        {"missing data file", missingData, QStringLiteral("/bin/true"),
         QStringLiteral("No se encuentra el archivo de datos %1 del documento %2")
             .arg(QFileInfo(missingData).absolutePath() + QStringLiteral("/NoEsta.csv"), missingData)},
    };
    for (const Case& c : cases) {
        // Clears the association of the previous case, so that a case without one really has none.
        QFile::remove(PlatformSettingsFile());
        if (!c.association.isEmpty())
            associate(QStringLiteral("docx"), c.association);
        QElapsedTimer clock;
        clock.start();
        const TShellExecuteOutcome r = ShellExecuteAndWait(c.path, QString(), 1, 500, {});
        EXPECT_EQ(r.Result, TShellWaitResult::NotStarted) << c.name;
        EXPECT_EQ(r.Message, c.message) << c.name;
        // Nothing was started, so the call has to return promptly instead of waiting for a program
        // or a lock.
        EXPECT_LT(clock.elapsed(), 5000) << c.name;
    }
}

TEST_F(ShellExecuteFixture, ALauncherThatEndsAtOnceIsFollowedByTheDocumentsLockFile)
{
    // Stand-ins that end at once, as the office suite's launcher does when the suite is running;
    // "cerrado" is made just before the lock goes, or just before a holder dies leaving its lock.
    // The suite's processes are looked for under the stand-ins' names.
    const QString doc = dir.filePath(QStringLiteral("informe.txt"));
    // The name follows the office suite's convention: the document's name between ".~lock." and
    // "#", in the same folder.
    const QString lock = dir.filePath(QStringLiteral(".~lock.informe.txt#"));
    const QString closed = dir.filePath(QStringLiteral("cerrado"));
    write(doc, "texto");
    const QByteArray touchLock = "touch '" + lock.toLocal8Bit() + "'";
    const QByteArray touchClosed = "touch '" + closed.toLocal8Bit() + "'";
    const QByteArray removeLock = "rm -f '" + lock.toLocal8Bit() + "'";
    // The holder, a subshell under the stand-in's name, ends on a builtin: the shell would run its
    // last command in its own place, under that command's name.
    const QByteArray later = "(sleep 0.4; " + touchLock + "; sleep 0.8; " + touchClosed + "; " + removeLock
                             + "; true) >/dev/null 2>&1 &\n";
    // The lock exists before the launcher ends, while the subshell in the background plays the
    // open document for another 0.8 seconds. Its output goes to /dev/null so that it does not hold
    // on to that of the launcher.
    const QByteArray now = touchLock + "\n(sleep 0.8; " + touchClosed + "; " + removeLock + "; true) >/dev/null 2>&1 &\n";
    // As in the first script the lock appears 0.4 seconds after launch, but here nobody removes
    // it, so the wait can end only by noticing that the holder is gone.
    const QByteArray laterThenDies =
        "(sleep 0.4; " + touchLock + "; sleep 0.4; " + touchClosed + "; true) >/dev/null 2>&1 &\n";
    const QByteArray nowThenDies = touchLock + "\n(sleep 0.6; " + touchClosed + "; true) >/dev/null 2>&1 &\n";
    // A name of this run alone, so that another run's stand-ins are not taken for its holders.
    const QByteArray viewer = "visor" + QByteArray::number(QCoreApplication::applicationPid()) + ".sh";
    // An old lock is dated an hour back and a recent one at the moment of the launch, so age alone
    // cannot tell a leftover lock from a live one.
    enum Stale { NoLock, OldLock, RecentLock };
    // waits says whether the call must last until the holder has made "cerrado"; lockStays says
    // whether the lock is still there on return. In the cases that must not wait no script makes
    // "cerrado", and a lock that stays shows the call did not hang until the callback removed it.
    struct Case { const char* name; QByteArray program; QByteArray body; Stale stale; bool waits; bool lockStays; } cases[] = {
        {"the suite's launcher, the lock comes after it ended", "soffice", later, NoLock, true, false},
        {"any program, the lock is there when it ends", viewer, now, NoLock, true, false},
        {"a lock left from before the launch", viewer, QByteArray(), OldLock, false, true},
        {"a lock of a holder that died just before the launch", viewer, QByteArray(), RecentLock, false, true},
        {"the program makes the lock and ends", viewer, touchLock + "\n", NoLock, false, true},
        {"the holder dies leaving its lock", viewer, nowThenDies, NoLock, true, true},
        {"the suite's launcher, the lock's holder dies leaving it", "soffice", laterThenDies, NoLock, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both marks are removed first, since a leftover of the previous case would falsify the
        // checks on this one.
        QFile::remove(closed);
        QFile::remove(lock);
        if (c.stale != NoLock) {
            write(lock, "viejo");
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // Changing the time needs an open file, hence the second open after the lock was
            // written.
            f.setFileTime(QDateTime::currentDateTime().addSecs(c.stale == OldLock ? -3600 : 0),
                          QFileDevice::FileModificationTime);
        }
        const QString program = dir.filePath(QString::fromLatin1(c.program));
        write(program, "#!/bin/sh\n" + c.body);
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        // The process name in the settings equals the script's file name, so the background
        // subshell counts as a running suite process until it exits.
        zbtest::touch(PlatformSettingsFile(), QStringLiteral("[Associations]\r\ntxt=\"%1\"\r\n[Platform]\r\n"
                                                             "OfficeProcesses=%2\r\n")
                                                  .arg(program, QString::fromLatin1(c.program))
                                                  .toUtf8());
        int calls = 0;
        // A wait that would not end by itself is ended by taking its lock away.
        const TShellWaitResult result = ShellExecuteAndWait(doc, QString(), 1, 50, [&] {
                                            // At 50 milliseconds per interval the 400th call comes
                                            // after some 20 seconds, while the slowest holder is
                                            // done in 1.2.
                                            if (++calls == 400)
                                                QFile::remove(lock);
                                        }).Result;
        EXPECT_EQ(result, TShellWaitResult::Finished);
        EXPECT_EQ(QFileInfo::exists(closed), c.waits);
        EXPECT_EQ(QFileInfo::exists(lock), c.lockStays);
        if (c.waits) {
            EXPECT_GT(calls, 1);
        }
    }
}

TEST_F(ShellExecuteFixture, TheSuitesProcessesAreFoundByCommandOrExecutableName)
{
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The process id keeps the name from matching a process that happens to be running.
    const QString nobody = QStringLiteral("zb-nadie-%1").arg(QCoreApplication::applicationPid());
    // The unmatched name stands first to show that the search goes on past it. The name with an
    // added x must fail, so a shared beginning is not enough without a wildcard.
    struct Case { const char* name; QStringList names; bool alive; } cases[] = {
        {"this process's own name", {nobody, own}, true},
        {"a wildcard", {own.left(4) + QLatin1Char('*')}, true},
        {"a longer name", {own + QLatin1Char('x')}, false},
        {"no process of that name", {nobody}, false},
        {"no names", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OfficeProcessAlive(c.names), c.alive) << c.name;

    // No settings file has been written yet, so these are the defaults.
    EXPECT_EQ(OfficeProcessNames(), (QStringList{QStringLiteral("soffice.bin"), QStringLiteral("soffice"),
                                                 QStringLiteral("oosplash"), QStringLiteral("libreoffice*")}));
    zbtest::touch(PlatformSettingsFile(), "[Platform]\r\nOfficeProcesses=suite.bin, lanzador  otra*\r\n");
    // Commas, blanks or both separate the names, and the double blank yields no empty entry.
    EXPECT_EQ(OfficeProcessNames(),
              (QStringList{QStringLiteral("suite.bin"), QStringLiteral("lanzador"), QStringLiteral("otra*")}));
}

TEST_F(ShellExecuteFixture, TheDesktopAssociationRunsTheExecLineWithoutFieldCodes)
{
    const QString apps = dir.filePath(QStringLiteral("share/applications"));
    // A decoy for another file type: were it chosen, /bin/false would record nothing.
    zbtest::touch(apps + QStringLiteral("/zb-otro.desktop"),
                  "[Desktop Entry]\nType=Application\nExec=/bin/false %f\nMimeType=text/plain;\n");
    // The quoted path must come out as one argument without its quotes, %U must vanish, and the
    // Exec of the action section must not replace the main one.
    zbtest::touch(apps + QStringLiteral("/zb-procesador.desktop"),
                  (QStringLiteral("[Desktop Entry]\nType=Application\nName=Procesador\n"
                                  "Exec=\"%1\" --writer %U\n"
                                  "MimeType=application/msword;application/vnd.openxmlformats-officedocument.wordprocessingml.document;\n"
                                  "[Desktop Action Nuevo]\nExec=/bin/false\n")
                       .arg(slowRecorder()))
                      .toUtf8());
    // The type database stays reachable through the second folder; the first holds only the
    // applications.
    env.set("XDG_DATA_DIRS", dir.filePath(QStringLiteral("share")) + QLatin1Char(':') + mimeOnly());
    const QString doc = linkedTemplate(QStringLiteral("wrk"), QStringLiteral("Talvorn.csv"));
    // Asked before the merged copy is written, so the type has to follow from the file name.
    EXPECT_EQ(ShellAssociatedCommand(word::MergedCopyPath(doc)), (QStringList{slowRecorder(), QStringLiteral("--writer")}));
    const TShellExecuteOutcome r = ShellExecuteAndWait(doc, QString(), 1, 50, {});
    EXPECT_EQ(r.Result, TShellWaitResult::Finished) << r.Message.toStdString();
    EXPECT_EQ(read(out), QByteArray("--writer\n") + word::MergedCopyPath(doc).toLocal8Bit() + "\n");
    // The setting wins over the desktop.
    associate(QStringLiteral("DOCX"), QStringLiteral("/bin/echo"));
    // The key is in capitals while the file ends in lower case, so extensions match regardless of
    // case.
    EXPECT_EQ(ShellAssociatedCommand(word::MergedCopyPath(doc)), QStringList{QStringLiteral("/bin/echo")});
}
