/*
 * Finds the text data file that a mail-merge document names in its own settings, and writes the
 * merged copy beside the document. LinkedDataFile and WriteMergedCopy both go through dataFileOf,
 * which walks from the main part to its settings part and from there, through that part's
 * relationships, to a local path. LinkedDataFile turns an Exception into an empty answer, while
 * WriteMergedCopy reports a missing link, file or record as an error that names the document.
 */
#include "platform/word/LinkedDocument.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "platform/word/MailMerge.h"
#include "platform/word/MergeDataFile.h"
#include "platform/word/OoxmlPackage.h"
#include "platform/word/WordXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cstring>

namespace word {

using namespace word::xml;

namespace {

QString dataFileOf(const OoxmlPackage& package, const QString& documentPath)
{
    const QString mainPart = MainDocumentPart(package, documentPath);
    QString settingsPart;
    for (const Relationship& rel : ReadRelationships(package, mainPart, documentPath)) {
        if (HasType(rel, "settings") && !rel.external)
            settingsPart = ResolvePartName(mainPart, rel.target);
    }
    if (settingsPart.isEmpty() || !package.HasPart(settingsPart))
        return QString();
    pugi::xml_document settings;
    Parse(settings, package.Part(settingsPart), settingsPart, documentPath);
    const Names n(settings.document_element());
    const pugi::xml_node mailMerge = settings.document_element().child(n.w("mailMerge").c_str());
    // Only a text data file is ours to read; other sources (databases, workbooks) are not followed.
    if (!mailMerge
        || std::strcmp(mailMerge.child(n.w("dataType").c_str()).attribute(n.w("val").c_str()).value(), "textFile") != 0)
        return QString();
    const QString dataSourceId = QString::fromUtf8(
        mailMerge.child(n.w("dataSource").c_str()).attribute(n.r("id").c_str()).value());

    QString target;
    for (const Relationship& rel : ReadRelationships(package, settingsPart, documentPath)) {
        if (!HasType(rel, "mailMergeSource") || !rel.external)
            continue;
        // The first external source serves as a fallback, and the one whose id the settings name
        // replaces it: with rId1 and rId2 listed and rId2 named, target is first that of rId1,
        // then that of rId2.
        if (target.isEmpty() || rel.id == dataSourceId)
            target = rel.target;
    }
    if (target.isEmpty())
        return QString();

    if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        QString local = QUrl(target).toLocalFile();
        if (local.isEmpty())
            local = QUrl::fromPercentEncoding(target.mid(5).toUtf8());
        // file:///C:/x names a Windows drive.
        static const QRegularExpression drive(QStringLiteral("^/+([A-Za-z]:)"));
        // Where the URL conversion leaves "/C:/datos/a.csv", the slashes before the drive go,
        // giving "C:/datos/a.csv".
        local.replace(drive, QStringLiteral("\\1"));
        return LocalPath(local);
    }
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    static const QRegularExpression absolute(QStringLiteral("^([A-Za-z]:[\\\\/]|[\\\\/])"));
    if (absolute.match(decoded).hasMatch())
        return LocalPath(decoded);
    // A relative link counts from the document's folder, not from the working directory:
    // "datos\lista.csv" linked by a document in /cartas is looked up as /cartas/datos/lista.csv.
    QString relative = decoded;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return LocalPath(QFileInfo(documentPath).absolutePath() + QLatin1Char('/') + relative);
}

}  // namespace

QString LinkedDataFile(const QString& documentPath)
{
    const QString local = LocalPath(documentPath);
    QFile f(local);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Peeking leaves the read position at the start, so readAll below still gets the whole
    // package.
    if (!OoxmlPackage::LooksLikeZip(f.peek(4)))
        return QString();
    try {
        return dataFileOf(OoxmlPackage::FromBytes(f.readAll(), documentPath), local);
    } catch (const Exception&) {
        return QString();
    }
}

QString MergedCopyPath(const QString& documentPath)
{
    const QFileInfo fi(LocalPath(documentPath));
    // Only the last extension is dropped: "carta.v2.docx" gives "carta.v2 combinado.docx".
    return fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(" combinado.docx"));
}

QString WriteMergedCopy(const QString& documentPath)
{
    const QString local = LocalPath(documentPath);
    const OoxmlPackage package = OoxmlPackage::Read(local);
    const QString dataFile = dataFileOf(package, local);
    if (dataFile.isEmpty())
        throw EInOutError(QStringLiteral("El documento %1 no está vinculado a un archivo de datos").arg(ShownPath(documentPath)));
    if (!QFileInfo(dataFile).isFile())
        throw EInOutError(QStringLiteral("No se encuentra el archivo de datos %1 del documento %2").arg(ShownPath(dataFile), ShownPath(documentPath)));
    const QList<QStringList> rows = ReadMergeDataFile(dataFile);
    // Row 0 is the header, so a file with records has at least two rows.
    if (rows.size() < 2)
        throw EInOutError(QStringLiteral("El archivo de datos %1 no tiene registros para el documento %2").arg(ShownPath(dataFile), ShownPath(documentPath)));
    // The range 1 to -1 takes in all the records.
    const OoxmlPackage merged = MergeDocument(package, rows, 1, -1, documentPath);
    const QString copy = MergedCopyPath(local);
    merged.Write(copy);
    return copy;
}

}  // namespace word
