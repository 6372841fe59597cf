/*
 * Common ground for reading the package's XML: parsing and writing with pugixml, namespace
 * prefixes, and the way from one part to another through relationships. MainDocumentPart shows the
 * path: the part name gives the relationships part, ReadRelationships parses it, HasType picks the
 * entry and ResolvePartName turns its target into a part name. An empty part name stands for the
 * package itself.
 */
#include "platform/word/WordXml.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"

#include <QDir>

#include <cstring>

namespace word::xml {

namespace {

// pugixml hands over its output in pieces, so each call appends to what is there.
struct ByteWriter : pugi::xml_writer
{
    QByteArray out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
};

// Finds the prefix a document really uses, colon included so that it can be put straight before a
// local name. A root with xmlns:x bound to ns gives "x:", a default namespace gives an empty
// string, and a root that does not declare ns falls back to the usual prefix.
std::string prefixFor(const pugi::xml_node& root, const char* ns, const char* usual)
{
    for (const pugi::xml_attribute& a : root.attributes()) {
        if (std::strcmp(a.value(), ns) != 0)
            continue;
        const char* name = a.name();
        if (std::strcmp(name, "xmlns") == 0)
            return std::string();
        if (std::strncmp(name, "xmlns:", 6) == 0)
            return std::string(name + 6) + ':';
    }
    return std::string(usual) + ':';
}

}  // namespace

void Parse(pugi::xml_document& doc, const QByteArray& bytes, const QString& partName, const QString& fileName)
{
    // White space is kept where it is the sole content of an element, as in a w:t holding one
    // space; without this option words in the merged text would run together. The declaration is
    // kept as a node, so that it is written back.
    const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
    const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()), options,
                                                          pugi::encoding_utf8);
    if (!result) {
        throw EInOutError(QStringLiteral("El documento %1 está dañado: la parte %2 no es XML válido (%3)")
                              .arg(fileName, partName, QString::fromUtf8(result.description())));
    }
}

QByteArray Serialize(const pugi::xml_node& node)
{
    ByteWriter writer;
    writer.out.reserve(64 * 1024);
    // Saving a document includes the XML declaration; printing a single element does not, so its
    // text can be placed inside other XML. Raw format adds no indentation or line breaks.
    if (node.type() == pugi::node_document)
        static_cast<const pugi::xml_document&>(node).save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    else
        node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(writer.out);
}

Names::Names(const pugi::xml_node& root)
    : m_w(prefixFor(root, kWordNs, "w")), m_r(prefixFor(root, kRelNs, "r"))
{
}

// "w:p" gives "p". The result points into the argument and lives no longer than it.
const char* LocalName(const char* qualified)
{
    const char* colon = std::strchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

// "word/document.xml" gives "word/_rels/document.xml.rels"; an empty name gives "_rels/.rels", the
// relationships of the package.
QString RelationshipsPartName(const QString& partName)
{
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash < 0 ? QString() : partName.left(slash + 1);
    return dir + QStringLiteral("_rels/") + partName.mid(slash + 1) + QStringLiteral(".rels");
}

// Relative targets count from the folder of the part that holds them: from "word/document.xml",
// "../customXml/item1.xml" gives "customXml/item1.xml". A target with a leading slash counts from
// the package root.
QString ResolvePartName(const QString& partName, const QString& target)
{
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target).mid(1);
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash < 0 ? QString() : partName.left(slash + 1);
    QString path = QDir::cleanPath(QStringLiteral("/") + dir + target);
    return path.mid(1);
}

QList<Relationship> ReadRelationships(const OoxmlPackage& package, const QString& partName, const QString& fileName)
{
    QList<Relationship> rels;
    const QString relsName = RelationshipsPartName(partName);
    // A part without relationships is normal and gives an empty list; a relationships part that is
    // there but is not valid XML raises an error.
    if (!package.HasPart(relsName))
        return rels;
    pugi::xml_document doc;
    Parse(doc, package.Part(relsName), relsName, fileName);
    for (const pugi::xml_node& n : doc.document_element().children()) {
        if (std::strcmp(LocalName(n.name()), "Relationship") != 0)
            continue;
        Relationship rel;
        rel.id = QString::fromUtf8(n.attribute("Id").value());
        rel.type = QString::fromUtf8(n.attribute("Type").value());
        rel.target = QString::fromUtf8(n.attribute("Target").value());
        // An absent TargetMode reads as an empty string, so the target counts as internal.
        rel.external = QString::fromUtf8(n.attribute("TargetMode").value()).compare(QLatin1String("External"),
                                                                                   Qt::CaseInsensitive) == 0;
        rels.append(rel);
    }
    return rels;
}

bool HasType(const Relationship& rel, const char* name)
{
    // Compares just the last segment, so the namespace before it may vary. The slash keeps
    // "header" from matching a longer name that merely ends that way.
    return rel.type.endsWith(QLatin1Char('/') + QLatin1String(name));
}

QString MainDocumentPart(const OoxmlPackage& package, const QString& fileName)
{
    for (const Relationship& rel : ReadRelationships(package, QString(), fileName)) {
        if (HasType(rel, "officeDocument") && !rel.external) {
            const QString part = ResolvePartName(QString(), rel.target);
            if (package.HasPart(part))
                return part;
        }
    }
    // Reached when no relationship leads to a part that exists; the customary name is tried before
    // the file is refused.
    if (package.HasPart(QStringLiteral("word/document.xml")))
        return QStringLiteral("word/document.xml");
    throw EInOutError(QStringLiteral("El archivo %1 no es un documento de Word").arg(ShownPath(fileName)));
}

}  // namespace word::xml
