#include "shared/uTbxDCOMFileTransfer.h"

#include "platform/system/Shell.h"
#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "suite/base/TDCOMConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/file.h>

namespace {

TDCOMConnection& connection(TDCOMConnection* pDCOM)
{
    if (!pDCOM)
        throw EServerError(QStringLiteral("Error: no hay conexión con el servidor de aplicaciones"));
    return *pDCOM;
}

// Opens the file for reading, locked against other users for the time it is open.
class ExclusiveReader
{
public:
    explicit ExclusiveReader(const QString& path) : m_file(path)
    {
        // LOCK_NB makes a busy file fail at once instead of waiting. When this throws, the
        // destructor does not run, but m_file closes itself and the lock goes with it.
        if (!m_file.open(QIODevice::ReadOnly) || ::flock(m_file.handle(), LOCK_EX | LOCK_NB) != 0)
            throw EInOutError(QStringLiteral("No se puede abrir el archivo \"%1\"").arg(path));
    }
    ~ExclusiveReader()
    {
        if (m_file.isOpen())
            ::flock(m_file.handle(), LOCK_UN);
    }
    QFile& file() { return m_file; }

private:
    QFile m_file;
};

} // namespace

Variant ReadFileToVariant(QIODevice& pStream, qint64 pSize)
{
    // Sizes from 0 to 2147483647 pass; 2^31 and above are refused before any memory is taken.
    if (pSize < 0 || pSize >= (qint64(1) << 31))
        throw EInOutError(QStringLiteral("Tamaño de archivo no válido: %1").arg(pSize));
    QByteArray bytes(qsizetype(pSize), Qt::Uninitialized);
    qint64 done = 0;
    // One read may give fewer bytes than asked for, so it is repeated; an early end of the stream
    // counts as an error.
    while (done < pSize) {
        const qint64 n = pStream.read(bytes.data() + done, pSize - done);
        if (n <= 0)
            throw EInOutError(QStringLiteral("Error de lectura del archivo"));
        done += n;
    }
    return Variant(bytes);
}

void SaveVariantToFile(const QString& pFileName, const Variant& pData)
{
    const QString path = LocalPath(pFileName);
    const QByteArray bytes = pData.toBytes();
    // Checked first, because the commit below replaces the file by renaming and would not notice
    // another user's lock.
    if (FileIsInUse(path))
        throw EInOutError(QStringLiteral("No se puede crear el archivo \"%1\"").arg(pFileName));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("No se puede crear el archivo \"%1\"").arg(pFileName));
    // The bytes go to a temporary file until commit, so a failed write leaves an existing file as
    // it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Error de escritura del archivo \"%1\"").arg(pFileName));
}

bool DCOMPutFile(const QString& pLocalFile, const QString& pRemoteFile, TDCOMConnection* pDCOM,
                 QString& pMensaje)
{
    const QString path = LocalPath(pLocalFile);
    // Lives until the function returns, so the lock also covers the remote call.
    ExclusiveReader reader(path);
    const Variant contents = ReadFileToVariant(reader.file(), reader.file().size());
    TDCOMConnection& dcom = connection(pDCOM);
    QList<Variant> args{
        Variant::arrayOf({Variant(QStringLiteral("PutFile")), Variant(QFileInfo(path).fileName()),
                          Variant(pRemoteFile), contents}),
        Variant()};
    const int answer = dcom.Call(QStringLiteral("Generic"), args).toInt();
    if (answer == 0)
        return true;
    pMensaje = args[1].at(0).toString();
    return false;
}

bool DCOMGetFile(const QString& pRemoteFile, const QString& pLocalFile, TDCOMConnection* pDCOM,
                 QString& pMensaje)
{
    pMensaje.clear();
    TDCOMConnection& dcom = connection(pDCOM);
    QList<Variant> args{Variant::arrayOf({Variant(QStringLiteral("GetFile")), Variant(pRemoteFile)}),
                        Variant()};
    const int answer = dcom.Call(QStringLiteral("Generic"), args).toInt();
    if (answer == 0) {
        pMensaje.clear();
        // An upper bound of 0 means that the reply has no element 1, and so no contents to save.
        if (args[1].HighBound(1) > 0) {
            SaveVariantToFile(pLocalFile, args[1].at(1));
            return true;
        }
        pMensaje = QStringLiteral("Error: Archivo no recuperado");
        return false;
    }
    pMensaje = args[1].at(0).toString();
    return false;
}
