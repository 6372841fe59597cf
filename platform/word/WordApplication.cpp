/*
 * Imitates the word processor's automation objects over packages held in memory. The application
 * owns the collection, the collection owns the documents, and each document owns its Content and
 * its mail merge. A merge runs in order: Open a template, OpenDatasource to load the rows into the
 * template's Content, Execute to append a new document to the collection, then SaveAs on that one.
 * Only the old binary format, in reading or saving, goes through the office converter and a
 * temporary folder.
 */
#include "platform/word/WordApplication.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "platform/word/MailMerge.h"
#include "platform/word/MergeDataFile.h"
#include "platform/word/OfficeConverter.h"
#include "platform/word/OoxmlPackage.h"
#include "platform/word/WordXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace word {

// State shared by the document and its TMailMerge. As the header row is counted in dataRows, 3
// rows mean 2 records.
struct TWordDocument::Content
{
    OoxmlPackage package;
    QList<QStringList> dataRows;  // the attached data file, header first
    bool hasDataSource = false;
};

namespace {

const QByteArray kOleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// The format is told from the first bytes, not from the extension, so a package named .doc opens
// without the converter.
OoxmlPackage readDocument(const QString& fileName)
{
    const QString local = LocalPath(fileName);
    QFile f(local);
    if (!QFileInfo(local).isFile() || !f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se encuentra el documento %1").arg(ShownPath(fileName)));
    const QByteArray bytes = f.readAll();
    if (OoxmlPackage::LooksLikeZip(bytes)) {
        OoxmlPackage package = OoxmlPackage::FromBytes(bytes, fileName);
        // Called for its error alone: a ZIP package without a main document part is refused here
        // and not later, in the merge.
        xml::MainDocumentPart(package, fileName);
        return package;
    }
    if (bytes.startsWith(kOleSignature)) {
        if (!OfficeAvailable()) {
            throw EInOutError(QStringLiteral("El documento %1 tiene el formato de Word 97-2003 y no se puede abrir: "
                                             "LibreOffice no está instalado")
                                  .arg(fileName));
        }
        QTemporaryDir work;
        // The converter names its result after the source: give it a plain name of its own.
        const QString copy = work.filePath(QStringLiteral("documento.doc"));
        if (!QFile::copy(local, copy))
            throw EInOutError(QStringLiteral("No se puede leer el documento %1").arg(ShownPath(fileName)));
        QString converted;
        try {
            converted = ConvertWithOffice(copy, QStringLiteral("docx"), work.path());
        } catch (const Exception&) {
            // The converter's own message would name the temporary copy, which means nothing to
            // the user, so it is replaced by one with the original name.
            throw EInOutError(
                QStringLiteral("No se puede abrir el documento %1: LibreOffice no pudo convertirlo").arg(ShownPath(fileName)));
        }
        // The package is read wholly into memory here, before work goes out of scope and deletes
        // the converted file.
        OoxmlPackage package = OoxmlPackage::Read(converted);
        xml::MainDocumentPart(package, fileName);
        return package;
    }
    throw EInOutError(QStringLiteral("El archivo %1 no es un documento de Word").arg(ShownPath(fileName)));
}

void writeBytesAtomically(const QString& local, const QByteArray& bytes, const QString& fileName)
{
    QSaveFile f(local);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo %1").arg(ShownPath(fileName)));
}

}  // namespace

// ---- TMailMerge ----

void TMailMerge::OpenDatasource(const QString& Name, const Variant&, const Variant&, const Variant&, const Variant&,
                                const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
                                const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
                                const Variant&)
{
    if (!FileExists(Name))
        throw EInOutError(QStringLiteral("No se encuentra el origen de datos %1").arg(ShownPath(Name)));
    TWordDocument::Content& content = m_document.content();
    // The rows are read now, not in Execute, so later changes to the file are not seen until it is
    // attached again. If reading throws, the previous rows and source name stay in force.
    content.dataRows = ReadMergeDataFile(Name);
    content.hasDataSource = true;
    m_dataSourceName = Name;
}

void TMailMerge::Execute(const Variant&)
{
    TWordDocument::Content& content = m_document.content();
    if (!content.hasDataSource) {
        throw EInOutError(
            QStringLiteral("El documento %1 no tiene un origen de datos para combinar").arg(ShownPath(m_document.FullName())));
    }
    if (m_destination != kWdSendToNewDocument)
        throw EInOutError(QStringLiteral("La combinación solo puede enviarse a un documento nuevo"));
    // One row is the header alone, which leaves no record to merge.
    if (content.dataRows.size() < 2)
        throw EInOutError(QStringLiteral("El archivo de datos %1 no tiene registros para combinar en el documento %2")
                              .arg(ShownPath(m_dataSourceName), ShownPath(m_document.FullName())));
    OoxmlPackage merged = MergeDocument(content.package, content.dataRows, m_dataSource.FirstRecord(),
                                        m_dataSource.LastRecord(), m_document.FullName());
    TDocuments& documents = m_document.m_application.Documents();
    // The count is taken before the new document is added: with just the template open the result
    // is named Cartas1. It goes to the end of the collection, where item(Count()) finds it, and
    // the template's own package is not replaced.
    auto result = std::make_unique<TWordDocument>(m_document.m_application,
                                                  QStringLiteral("Cartas%1").arg(documents.Count()));
    result->content().package = std::move(merged);
    documents.m_items.push_back(std::move(result));
}

// ---- TWordDocument ----

TWordDocument::TWordDocument(TWordApplication& application, QString fullName)
    : m_application(application),
      m_fullName(std::move(fullName)),
      m_content(std::make_unique<Content>()),
      m_mailMerge(std::make_unique<TMailMerge>(*this))
{
}

// Defined here because Content is incomplete in the header, where unique_ptr could not delete it.
TWordDocument::~TWordDocument() = default;

void TWordDocument::Close(const Variant&, const Variant&, const Variant&)
{
    auto& items = m_application.Documents().m_items;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->get() == this) {
            // Ownership is moved out first, so the vector is already in order when the object is
            // destroyed at the return. After that, neither this nor a reference obtained from Open
            // or item may be used. A document that is not in the collection is left untouched.
            std::unique_ptr<TWordDocument> self = std::move(*it);
            items.erase(it);
            return;  // this object goes with self
        }
    }
}

void TWordDocument::SaveAs(const QString& FileName)
{
    QString target = FileName;
    QString extension = ExtractFileExt(target).toLower();
    // A name without extension is completed: "carta" is saved as "carta.docx", and FullName
    // answers that name afterwards.
    if (extension.isEmpty()) {
        target += QStringLiteral(".docx");
        extension = QStringLiteral(".docx");
    }
    const QString local = LocalPath(target);
    if (extension == QLatin1String(".doc")) {
        if (!OfficeAvailable()) {
            throw EInOutError(QStringLiteral("No se puede guardar %1 en el formato de Word 97-2003: "
                                             "LibreOffice no está instalado")
                                  .arg(target));
        }
        // The converter works in a folder of its own and the target is replaced in one step from
        // the result, so a failed conversion does not harm an existing file. The package in memory
        // stays Open XML and can be saved again.
        QTemporaryDir work;
        const QString docx = work.filePath(QStringLiteral("documento.docx"));
        m_content->package.Write(docx);
        QString converted;
        try {
            converted = ConvertWithOffice(docx, QStringLiteral("doc:MS Word 97"), work.path());
        } catch (const Exception& e) {
            throw EInOutError(QStringLiteral("No se puede guardar %1: %2").arg(ShownPath(target), e.Message()));
        }
        QFile f(converted);
        if (!f.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("No se puede guardar %1").arg(ShownPath(target)));
        writeBytesAtomically(local, f.readAll(), target);
    } else {
        m_content->package.Write(local);
    }
    // Reached after a successful save; a failed one leaves the document with its former name.
    m_fullName = target;
}

// ---- TDocuments ----

TDocuments::~TDocuments() = default;

TWordDocument& TDocuments::Open(const QString& FileName)
{
    // Read before the document is created, so a file that cannot be opened adds nothing to the
    // collection.
    OoxmlPackage package = readDocument(FileName);
    auto document = std::make_unique<TWordDocument>(m_application, FileName);
    document->content().package = std::move(package);
    m_items.push_back(std::move(document));
    // The vector holds pointers, so this reference stays valid while other documents are added or
    // closed, until this one is closed.
    return *m_items.back();
}

TWordDocument& TDocuments::item(int index)
{
    // Index 1 is the first document; 0 and Count() + 1 are both refused.
    if (index < 1 || index > Count())
        throw EInOutError(QStringLiteral("El miembro solicitado de la colección no existe."));
    return *m_items.at(size_t(index - 1));
}

// ---- TWordApplication ----

TWordApplication::TWordApplication() : m_documents(*this) {}

TWordApplication::~TWordApplication() = default;

void TWordApplication::Quit(const Variant&)
{
    // Close takes the document out of the collection, so the count falls by one each time round
    // and the loop ends. Going from the last one avoids shifting the rest.
    while (m_documents.Count() > 0)
        m_documents.item(m_documents.Count()).Close();
}

std::unique_ptr<TWordApplication> CreateWordApplication()
{
    return std::make_unique<TWordApplication>();
}

}  // namespace word
