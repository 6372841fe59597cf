/*
 * Checks how Windows paths are mapped to local ones and how path text is taken apart. The
 * PathMapping tests create real files under a mapped root with touch, then hand LocalPath or a
 * file operation a Windows spelling and compare the outcome with the spelling on disk. What is on
 * disk is therefore part of each expectation, and files have to be created before the call that
 * looks for them. PathText uses no fixture and compares strings only.
 */
#include "TestSupport.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using zbtest::touch;

class PathMapping : public ::testing::Test
{
protected:
    zbtest::MappedRoot root;
    // Joins without adding a separator, so rest has to begin with one: r("/c/dir") is the root's
    // path followed by /c/dir.
    QString r(const QString& rest) const { return root.path() + rest; }
};

TEST_F(PathMapping, DrivePathsMatchExistingLetterCase)
{
    // Letter case can only be taken from names that exist; without these two files the rows in
    // other case would have nothing to match.
    touch(r(QStringLiteral("/c/Zumbek/Version/Textos.ini")));
    touch(r(QStringLiteral("/c/Zumbek/Pelm/Nm/Wrk/ZTalvorn/Talvorn.csv")));
    struct Case { const char* windows; const char* local; };
    // Each part takes the spelling found on disk, so zumbek\VERSION\textos.INI ends as
    // Zumbek/Version/Textos.ini, while Nuevo\Archivo.TXT does not exist and keeps its own. Doubled
    // separators, "." and ".." are folded, a trailing separator goes, and a path without a drive
    // falls under c.
    const Case cases[] = {
        {"C:\\Zumbek\\Version\\Textos.ini", "/c/Zumbek/Version/Textos.ini"},
        {"c:\\zumbek\\VERSION\\textos.INI", "/c/Zumbek/Version/Textos.ini"},
        {"C:\\Zumbek\\Pelm\\nm\\wrk\\", "/c/Zumbek/Pelm/Nm/Wrk"},
        {"C:\\Zumbek\\Pelm\\Nm\\wrk\\ZTalvorn\\Talvorn.csv", "/c/Zumbek/Pelm/Nm/Wrk/ZTalvorn/Talvorn.csv"},
        {"C:/Zumbek//Version/./Textos.ini", "/c/Zumbek/Version/Textos.ini"},
        {"C:\\Zumbek\\Nuevo\\Archivo.TXT", "/c/Zumbek/Nuevo/Archivo.TXT"},
        {"C:\\Zumbek\\Version\\..\\Pelm", "/c/Zumbek/Pelm"},
        {"\\Zumbek\\Version", "/c/Zumbek/Version"},
        {"D:\\Datos", "/d/Datos"},
        {"C:\\", "/c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalPath(QString::fromUtf8(c.windows)), r(QString::fromUtf8(c.local))) << c.windows;
}

TEST_F(PathMapping, UppercaseDriveFolderOnDiskIsFound)
{
    // A drive normally maps to a lower-case folder, but one already there in upper case is used
    // instead of a second /c.
    touch(r(QStringLiteral("/C/Datos/a.txt")));
    EXPECT_EQ(LocalPath(QStringLiteral("c:\\datos\\A.TXT")), r(QStringLiteral("/C/Datos/a.txt")));
}

TEST_F(PathMapping, ExactNameWinsOverOtherCaseMatches)
{
    // Needs a file system that tells letter case apart, since these must become two files. Both
    // spellings are asked for below, so a mapping that took whichever match came first would fail
    // one of them.
    touch(r(QStringLiteral("/c/dir/File.txt")));
    touch(r(QStringLiteral("/c/dir/file.txt")));
    EXPECT_EQ(LocalPath(QStringLiteral("C:\\dir\\file.txt")), r(QStringLiteral("/c/dir/file.txt")));
    EXPECT_EQ(LocalPath(QStringLiteral("C:\\dir\\File.txt")), r(QStringLiteral("/c/dir/File.txt")));
}

TEST_F(PathMapping, ClimbingOutOfTheRootIsRefused)
{
    // Counting steps shows the limit: C:\Zumbek\..\..\x goes down one folder and up two, which
    // ends above the drive. The last path does the same to a network share.
    for (const char* p : {"C:\\..\\secreto.txt", "C:\\Zumbek\\..\\..\\x", "c:/a/../../../etc/passwd",
                          "\\\\srv\\share\\..\\..\\x"}) {
        try {
            LocalPath(QString::fromUtf8(p));
            // Reached only if LocalPath returned; the failure is not fatal, so the remaining paths
            // are still tried.
            ADD_FAILURE() << "accepted " << p;
        } catch (const EInOutError& e) {
            // The message has to quote the path as the caller wrote it, not a mapped form.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(p))) << e.Message().toStdString();
        }
    }
}

TEST_F(PathMapping, NetworkPathsLiveUnderTheRoot)
{
    EXPECT_EQ(LocalPath(QStringLiteral("\\\\Servidor\\Compartido\\a\\b.doc")),
              r(QStringLiteral("/unc/Servidor/Compartido/a/b.doc")));
    // A server name without a share does not make a path.
    EXPECT_THROW(LocalPath(QStringLiteral("\\\\solo")), EInOutError);
}

TEST_F(PathMapping, NativePathsWithBackslashesAndOtherCase)
{
    touch(r(QStringLiteral("/home/.local/share/Brixlane/Zumbek/Tmp/ZTalvorn.ini")));
    // A path that starts with a slash still accepts backslashes as separators, and its parts are
    // matched regardless of case: brixlane finds Brixlane, tmp finds Tmp.
    EXPECT_EQ(LocalPath(r(QStringLiteral("/home/.local/share\\brixlane\\ZUMBEK\\tmp\\ZTalvorn.ini"))),
              r(QStringLiteral("/home/.local/share/Brixlane/Zumbek/Tmp/ZTalvorn.ini")));
    // The folder x is never created, so ".." has to be resolved on the text and not by visiting
    // the disk.
    EXPECT_EQ(LocalPath(r(QStringLiteral("/home/x/../.local"))), r(QStringLiteral("/home/.local")));
    EXPECT_EQ(LocalPath(QStringLiteral("/")), QStringLiteral("/"));
    // Empty stays empty; it must not turn into the root folder.
    EXPECT_EQ(LocalPath(QString()), QString());
}

TEST_F(PathMapping, RootComesFromEnvironmentSettingOrDataFolder)
{
    // A root set explicitly would hide the sources tried below, so it is cleared first.
    SetZumbekRoot(QString());
    const QByteArray savedRoot = qgetenv("ZUMBEK_ROOT");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    QTemporaryDir cfg;
    // Both folders point into a temporary one, so the settings of whoever runs the tests cannot
    // decide the result.
    qputenv("XDG_CONFIG_HOME", cfg.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (cfg.path() + QStringLiteral("/data")).toLocal8Bit());

    qputenv("ZUMBEK_ROOT", (cfg.path() + QStringLiteral("/env")).toLocal8Bit());
    EXPECT_EQ(ZumbekRoot(), cfg.path() + QStringLiteral("/env"));

    qunsetenv("ZUMBEK_ROOT");
    EXPECT_EQ(ZumbekRoot(), cfg.path() + QStringLiteral("/data/Zumbek/root"));

    // The file appears only after ZumbekRoot has already answered with the data folder, so that
    // earlier answer must not be kept. The line ends in CR LF, and none of it may stay in the
    // path.
    touch(cfg.path() + QStringLiteral("/Zumbek/platform.ini"),
          (QStringLiteral("[Platform]\r\nRoot=") + cfg.path() + QStringLiteral("/set\r\n")).toLocal8Bit());
    EXPECT_EQ(ZumbekRoot(), cfg.path() + QStringLiteral("/set"));
    EXPECT_EQ(LocalPath(QStringLiteral("C:\\x")), cfg.path() + QStringLiteral("/set/c/x"));

    qputenv("ZUMBEK_ROOT", savedRoot);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    qputenv("XDG_DATA_HOME", savedData);
}

TEST(PathText, NameParts)
{
    struct Case { const char* path; const char* dir; const char* name; const char* ext; const char* fileDir; };
    // In every row dir followed by name gives back the whole path. The extension starts at the
    // last dot of the name alone, so C:\a.b\c has none and x.tar.gz gives .gz. ExtractFileDir
    // drops the closing separator except in C:\, where it is part of the root.
    const Case cases[] = {
        {"C:\\Zumbek\\Version\\Textos.ini", "C:\\Zumbek\\Version\\", "Textos.ini", ".ini", "C:\\Zumbek\\Version"},
        {"C:\\Zumbek\\", "C:\\Zumbek\\", "", "", "C:\\Zumbek"},
        {"C:Textos.ini", "C:", "Textos.ini", ".ini", "C:"},
        {"C:\\a.b\\c", "C:\\a.b\\", "c", "", "C:\\a.b"},
        {"/home/u/x.tar.gz", "/home/u/", "x.tar.gz", ".gz", "/home/u"},
        {"/home/u\\Tmp\\x.ini", "/home/u\\Tmp\\", "x.ini", ".ini", "/home/u\\Tmp"},
        {"C:\\", "C:\\", "", "", "C:\\"},
        {"solo", "", "solo", "", ""},
    };
    for (const Case& c : cases) {
        const QString p = QString::fromUtf8(c.path);
        EXPECT_EQ(ExtractFilePath(p), QString::fromUtf8(c.dir)) << c.path;
        EXPECT_EQ(ExtractFileName(p), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(ExtractFileExt(p), QString::fromUtf8(c.ext)) << c.path;
        EXPECT_EQ(ExtractFileDir(p), QString::fromUtf8(c.fileDir)) << c.path;
    }
    EXPECT_EQ(ChangeFileExt(QStringLiteral("C:\\a.b\\Talvorn.csv"), QStringLiteral(".doc")),
              QStringLiteral("C:\\a.b\\Talvorn.doc"));
    // The only dot belongs to the folder, so the extension is appended rather than replacing
    // everything after "C:\a".
    EXPECT_EQ(ChangeFileExt(QStringLiteral("C:\\a.b\\Talvorn"), QStringLiteral(".doc")),
              QStringLiteral("C:\\a.b\\Talvorn.doc"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("C:\\Zumbek")), QStringLiteral("C:\\Zumbek\\"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("C:\\Zumbek\\")), QStringLiteral("C:\\Zumbek\\"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/home/u/")), QStringLiteral("/home/u/"));
    // Empty text gains a backslash too; a caller that wants it to stay empty has to test for that
    // first.
    EXPECT_EQ(IncludeTrailingPathDelimiter(QString()), QStringLiteral("\\"));
    EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("C:\\Zumbek\\")), QStringLiteral("C:\\Zumbek"));
}

TEST_F(PathMapping, FileOperationsTakeWindowsPaths)
{
    EXPECT_FALSE(DirectoryExists(QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk")));
    EXPECT_FALSE(CreateDir(QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk")));  // parents missing
    // Creates the whole chain that CreateDir refused. The spelling given here becomes the one on
    // disk, which the calls below reach in other letter cases.
    EXPECT_TRUE(ForceDirectories(QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk\\")));
    EXPECT_TRUE(DirectoryExists(QStringLiteral("c:\\zumbek\\PELM\\nm\\wrk")));
    EXPECT_TRUE(CreateDir(QStringLiteral("C:\\zumbek\\pelm\\nm\\wrk\\ZTalvorn")));
    // Looks on disk with the exact spelling, so a second tree in lower case would not pass.
    EXPECT_TRUE(QFileInfo(r(QStringLiteral("/c/Zumbek/Pelm/Nm/Wrk/ZTalvorn"))).isDir());
    EXPECT_THROW(ForceDirectories(QString()), EInOutError);

    // Different contents show which of the two files dst holds after each copy.
    touch(r(QStringLiteral("/c/Zumbek/Pelm/Nm/Wrk/Talvorn.csv")), "nuevo");
    touch(r(QStringLiteral("/c/Zumbek/Pelm/Nm/Wrk/ZTalvorn/Talvorn.csv")), "viejo");
    const QString src = QStringLiteral("C:\\ZUMBEK\\Pelm\\Nm\\Wrk\\talvorn.csv");
    const QString dst = QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk\\ZTalvorn\\TALVORN.CSV");
    EXPECT_TRUE(FileExists(src));
    EXPECT_FALSE(FileExists(QStringLiteral("C:\\Zumbek\\Pelm")));  // a folder
    // With true as third argument an existing target is kept. TALVORN.CSV counts as existing
    // because it matches Talvorn.csv.
    EXPECT_FALSE(CopyFile(src, dst, true));
    QFile viejo(r(QStringLiteral("/c/Zumbek/Pelm/Nm/Wrk/ZTalvorn/Talvorn.csv")));
    ASSERT_TRUE(viejo.open(QIODevice::ReadOnly));
    EXPECT_EQ(viejo.readAll(), QByteArray("viejo"));
    // QFile cannot be opened while already open, and the second reading has to start on the
    // replaced contents.
    viejo.close();
    EXPECT_TRUE(CopyFile(src, dst, false));
    ASSERT_TRUE(viejo.open(QIODevice::ReadOnly));
    EXPECT_EQ(viejo.readAll(), QByteArray("nuevo"));
    viejo.close();
    EXPECT_FALSE(CopyFile(QStringLiteral("C:\\no\\hay.txt"), dst, false));

    EXPECT_TRUE(DeleteFile(dst));
    EXPECT_FALSE(FileExists(dst));
    // Deleting a file that is gone answers false and does not throw.
    EXPECT_FALSE(DeleteFile(dst));
}
