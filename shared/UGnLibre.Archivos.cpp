// Numbered and random file names, and the in-use test they rely on.

#include "shared/UGnLibre.h"

#include "platform/system/Shell.h"
#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include <QFile>
#include <QRandomGenerator>

#include <chrono>

bool TDtmGnLibre::ArchivoenUso(const QString& pStFileName)
{
    return FileIsInUse(pStFileName);
}

// Tries _001, _002 and so on before the extension: "informe.pdf" becomes "informe_001.pdf". With
// pBoUseExist an existing file that is not in use is also accepted, so the caller may receive a
// name that already has content. The file is not created here, so the name is not reserved.
QString TDtmGnLibre::GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist)
{
    const QString carpeta = ExtractFilePath(pStFileName);
    const QString nombre = ExtractFileName(pStFileName);
    const QString extension = ExtractFileExt(pStFileName);
    // The base name ends where the extension text first appears (nothing without one).
    const QString base = nombre.left(qMax(0, int(nombre.indexOf(extension))));
    for (int n = 1;; ++n) {
        const QString candidato = carpeta + base + QStringLiteral("_") + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'))
                                  + extension;
        if (!FileExists(candidato))
            return candidato;
        if (pBoUseExist && !ArchivoenUso(candidato))
            return candidato;
    }
}

void TDtmGnLibre::GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt,
                                          QString& pStArchivoError)
{
    QRandomGenerator azar(static_cast<quint32>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Every number taken and locked would loop for ever: give up after many draws.
    for (int intento = 0; intento < 2000; ++intento) {
        // bounded(100) draws 0 to 99, so one prefix has at most a hundred names. Over 2000 draws
        // the chance of missing a given one is about two in a billion.
        const QString candidato = pStFileName + FormatFloat(QStringLiteral("00#"), azar.bounded(100))
                                  + QStringLiteral(".") + pStFileExt;
        if (!FileExists(candidato)) {
            pStArchivoError = candidato;
            return;
        }
        QFile archivo(LocalPath(candidato));
        // Append keeps the existing content; WriteOnly alone would truncate the file merely by
        // testing it.
        if (archivo.open(QIODevice::WriteOnly | QIODevice::Append)) {
            archivo.close();
            pStArchivoError = candidato;
            return;
        }
    }
    // pStArchivoError keeps its incoming value in this case.
    throw EInOutError(QStringLiteral("No se encontró un nombre libre para el archivo de errores %1").arg(pStFileName));
}
