/*
 * Turns names sent by clients into paths below one root folder, and reads and writes the files
 * there. Every name goes through Parts, which checks its text and splits it into components; Key
 * joins these into a case-folded string, while Resolve walks them on disk, matching existing
 * entries and refusing links. Put and Get both start from Resolve, so neither opens a path that
 * skipped those checks. Writes take turns under one process-wide lock and replace the target only
 * when complete; reads take no lock.
 */
#include "suite/server/store/FileStore.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

namespace {

[[noreturn]] void refuse(const QString& name)
{
    throw EServerError(QStringLiteral("Error: nombre de archivo no permitido: \"%1\"").arg(name));
}

} // namespace

// The returned function keeps a reference to bytes, not a copy, so the array must outlive it.
// Pieces are at most 1 MiB: 2.5 MiB goes out as 1, 1 and 0.5. An empty array makes no call to
// write and still answers true.
FilePieces PiecesOf(const QByteArray& bytes)
{
    return [&bytes](const PieceWriter& write) {
        constexpr qsizetype kPiece = 1 << 20;
        for (qsizetype at = 0; at < bytes.size(); at += kPiece)
            if (!write(bytes.constData() + at, std::min(kPiece, bytes.size() - at)))
                return false;
        return true;
    };
}

FileStore::FileStore(QString root, int64_t maxFileSize, QString bareFolder)
    : m_root(QDir(root).absolutePath()), m_maxFileSize(maxFileSize), m_bareFolder(std::move(bareFolder))
{
}

QStringList FileStore::Parts(const QString& remoteName) const
{
    // Checks run on the trimmed name, but refusals quote the name as the client sent it.
    QString name = remoteName.trimmed();
    if (name.isEmpty())
        throw EServerError(QStringLiteral("Error: falta el nombre del archivo"));
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == u'*' || c == u'?' || c == u'<' || c == u'>' || c == u'|')
            refuse(remoteName);
    // Only a name without any separator is put in the bare folder: with "C:\A" set, "x.txt"
    // becomes "C:\A\x.txt" and then passes the same checks as a full path. This must come before
    // the slashes are unified and the drive is looked for.
    if (!m_bareFolder.isEmpty() && !name.contains(u'\\') && !name.contains(u'/'))
        name.prepend(m_bareFolder.endsWith(u'\\') || m_bareFolder.endsWith(u'/') ? m_bareFolder
                                                                              : m_bareFolder + u'\\');
    name.replace(u'\\', u'/');

    QStringList parts;
    // A drive letter becomes an ordinary lower-case first folder, so "C:\A\b.txt" gives c, A,
    // b.txt. "C:b.txt" and a lone "C:" are refused.
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter() && name[0].unicode() < 128) {
        if (name.size() < 3 || name[2] != u'/')
            refuse(remoteName);  // drive-relative path
        parts << name.left(1).toLower();
        name = name.mid(3);
    } else if (name.startsWith(u'/')) {
        // An absolute path is accepted only inside the store itself.
        const QString clean = QDir::cleanPath(name);
        // The slash after the root matters: with root /srv/files, the path /srv/files2/x must not
        // pass as a prefix match. ".." is looked for in the uncleaned name, because cleanPath has
        // already folded it away in clean.
        if (!clean.startsWith(m_root + u'/') || name.contains(QStringLiteral("/../")) || name.endsWith(QStringLiteral("/..")))
            refuse(remoteName);
        name = clean.mid(m_root.size() + 1);
    }
    for (const QString& p : name.split(u'/', Qt::SkipEmptyParts)) {
        // Trimmed before the test, so ".. " with a blank is caught as ".." too.
        const QString part = p.trimmed();
        if (part == u"..")
            refuse(remoteName);
        if (part.isEmpty() || part == u".")
            continue;
        if (part.contains(u':') || part.contains(u'"'))
            refuse(remoteName);
        parts << part;
    }
    // A name that comes down to nothing, such as "./.", or that ends in a separator means a
    // folder, not a file.
    if (parts.isEmpty() || remoteName.endsWith(u'/') || remoteName.endsWith(u'\\'))
        refuse(remoteName);
    return parts;
}

QString FileStore::Key(const QString& remoteName) const
{
    return Parts(remoteName).join(u'/').toCaseFolded();
}

void FileStore::CheckSize(const QString& remoteName, qint64 size) const
{
    // A limit of 0 or less means no limit; contents of exactly the limit are accepted.
    if (m_maxFileSize > 0 && size > m_maxFileSize)
        throw EServerError(QStringLiteral(
            "Error: el archivo \"%1\" excede el tamaño máximo permitido de %2 bytes")
                               .arg(remoteName).arg(m_maxFileSize));
}

// Walks one component at a time, because each match depends on the folder found before it. The
// file need not exist, so Put can use the result for a new one.
QString FileStore::Resolve(const QString& remoteName) const
{
    const QStringList parts = Parts(remoteName);
    QDir dir(m_root);
    QString path = m_root;
    for (const QString& part : std::as_const(parts)) {
        path = dir.filePath(MatchEntryName(dir.path(), part));
        // No link on the way, not even a dangling one: it could lead out of the store.
        if (QFileInfo(path).isSymLink())
            refuse(remoteName);
        dir.setPath(path);
    }
    return path;
}

void FileStore::Put(const QString& remoteName, const QByteArray& contents) const
{
    Put(remoteName, contents.size(), PiecesOf(contents));
}

void FileStore::Put(const QString& remoteName, qint64 size, const FilePieces& pieces) const
{
    // Names are matched to what exists without regard to case; one writer at a time, so that
    // two names differing in case never create two folders or files.
    static QMutex writers;
    // Taken before Resolve, since the path found depends on what is on disk: another writer could
    // otherwise create the folder between the look and mkpath. The mutex is static, so it covers
    // all FileStore objects in the process.
    QMutexLocker lock(&writers);
    const QString path = Resolve(remoteName);
    // Tests the announced size before any piece is asked for. The comparison with written below
    // then keeps longer contents from being committed.
    CheckSize(remoteName, size);
    if (QFileInfo(path).isDir())
        refuse(remoteName);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw EServerError(QStringLiteral("Error: no se pudo crear la carpeta del archivo \"%1\"").arg(remoteName));
    QSaveFile file(path);
    qint64 written = 0;
    const auto write = [&](const char* data, qsizetype n) {
        if (file.write(data, n) != n)
            return false;
        written += n;
        return true;
    };
    // The order of the tests matters: commit comes last, so a short, overlong or interrupted
    // transfer never replaces the old file. QSaveFile writes to a temporary file until then.
    if (!file.open(QIODevice::WriteOnly) || !pieces(write) || written != size || !file.commit()) {
        file.cancelWriting();
        throw EServerError(QStringLiteral("Error: no se pudo guardar el archivo \"%1\"").arg(remoteName));
    }
}

QByteArray FileStore::Get(const QString& remoteName, const std::function<void(qint64)>& sized) const
{
    const QString path = Resolve(remoteName);
    QFileInfo info(path);
    if (!info.isFile())
        throw EServerError(QStringLiteral("Error: el archivo \"%1\" no existe en el servidor").arg(remoteName));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EServerError(QStringLiteral("Error: no se pudo leer el archivo \"%1\"").arg(remoteName));
    // Called before readAll, so a callback that throws stops the read before the contents take up
    // memory.
    if (sized)
        sized(file.size());
    return file.readAll();
}
