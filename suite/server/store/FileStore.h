#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Writes one piece of a file; false stops the writing.
using PieceWriter = std::function<bool(const char* data, qsizetype size)>;
// Hands a file's bytes to write, piece after piece in order; false when the writing stopped.
using FilePieces = std::function<bool(const PieceWriter& write)>;
// The pieces of bytes already in memory.
FilePieces PiecesOf(const QByteArray& bytes);

// The server's file store, confined to one folder. Client names are bare file names, relative
// paths or Windows paths ("C:\Zumbek\Pelm\nm\wrk\PlantRetrrural.txt" lands in
// ROOT/c/Zumbek/Pelm/nm/wrk/PlantRetrrural.txt); components match existing entries without
// regard to case. Every refusal raises EServerError with the message for the client.
class FileStore
{
public:
    // Bare names (no folder part) resolve inside bareFolder, a server path such as
    // "C:\Zumbek\Pelm\nm\wrk\"; empty keeps them at the root.
    FileStore(QString root, int64_t maxFileSize, QString bareFolder = {});

    QString Resolve(const QString& remoteName) const;  // absolute local path
    // The name's path in the store, folded to one case: equal for names that differ in case
    // only. Refuses what Resolve refuses, without looking at the disk.
    QString Key(const QString& remoteName) const;
    // Refuses contents over the size limit.
    void CheckSize(const QString& remoteName, qint64 size) const;
    void Put(const QString& remoteName, const QByteArray& contents) const;
    // A file of size bytes written as its pieces come, replaced only once all have.
    void Put(const QString& remoteName, qint64 size, const FilePieces& pieces) const;
    // The stored file; sized, when given, learns its size before it is read (and may refuse it).
    QByteArray Get(const QString& remoteName, const std::function<void(qint64)>& sized = {}) const;

    const QString& root() const { return m_root; }
    int64_t maxFileSize() const { return m_maxFileSize; }

private:
    QStringList Parts(const QString& remoteName) const;

    QString m_root;
    int64_t m_maxFileSize;
    QString m_bareFolder;
};
