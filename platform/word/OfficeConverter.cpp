/*
 * Finds the LibreOffice program on PATH and runs it as a child process to turn one file into
 * another format. ConvertWithOffice works out beforehand which file the converter will write,
 * clears that name, waits for the process within a time limit and then judges the run by the file
 * left behind. Failures come out as EInOutError with the source's name, and the temporary profile
 * folder goes when the function is left.
 */
#include "platform/word/OfficeConverter.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace word {

QString OfficeProgram()
{
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString ConvertWithOffice(const QString& source, const QString& target, const QString& outDir, int timeoutMs)
{
    const QString program = OfficeProgram();
    if (program.isEmpty()) {
        throw EInOutError(
            QStringLiteral("No se puede convertir el documento %1: LibreOffice no está instalado").arg(ShownPath(source)));
    }
    QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/zb-lo-XXXXXX"));
    if (!profile.isValid())
        throw EInOutError(QStringLiteral("No se puede convertir el documento %1: sin carpeta temporal").arg(ShownPath(source)));
    // A target may carry a filter name after a colon: "doc:MS Word 97" gives the extension "doc",
    // so documento.docx is expected back as documento.doc in outDir.
    const QString extension = target.section(QLatin1Char(':'), 0, 0);
    const QString result = QDir(outDir).filePath(QFileInfo(source).completeBaseName() + QLatin1Char('.') + extension);
    // A file left by an earlier run would otherwise pass the check below as this run's result.
    QFile::remove(result);

    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(program, {QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                         QStringLiteral("--nolockcheck"),
                         QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                         QStringLiteral("--convert-to"), target, QStringLiteral("--outdir"), outDir, source});
    if (!proc.waitForStarted())
        throw EInOutError(QStringLiteral("No se puede convertir el documento %1: LibreOffice no arranca").arg(ShownPath(source)));
    if (!proc.waitForFinished(timeoutMs)) {
        // The killed process is waited for, so that it is gone before its profile folder is
        // deleted.
        proc.kill();
        proc.waitForFinished();
        throw EInOutError(QStringLiteral("No se puede convertir el documento %1: LibreOffice no terminó").arg(ShownPath(source)));
    }
    const QFileInfo written(result);
    // The exit code is not looked at: a normal exit that leaves a non-empty file counts as
    // success.
    if (proc.exitStatus() != QProcess::NormalExit || !written.exists() || written.size() == 0) {
        QStringList lines = QString::fromLocal8Bit(proc.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("Warning:")); });
        const QString output = lines.join(QLatin1Char(' ')).trimmed();
        throw EInOutError(QStringLiteral("No se puede convertir el documento %1 (%2)")
                              .arg(ShownPath(source), output.isEmpty() ? QStringLiteral("LibreOffice no escribió nada") : output));
    }
    return result;
}

}  // namespace word
