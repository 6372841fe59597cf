/*
 * Merges a Word package with rows of data by turning the template into byte strings with numbered
 * slots and replaying them once per record. MergeDocument edits the parsed XML so that fields, ids
 * and header references become markers, serializes and compiles the pieces, and has one Emitter
 * fill the slots for each copy. The Emitter reads tables that MergeDocument builds beforehand, and
 * its drawing counter runs on through the body and header copies. Relationships and content types
 * are brought in line with the new header and footer parts at the end.
 */
#include "platform/word/MailMerge.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "platform/word/FieldReplacer.h"
#include "platform/word/MergeField.h"
#include "platform/word/MergeSlots.h"
#include "platform/word/WordXml.h"

#include <QHash>

#include <cstring>
#include <string>
#include <vector>

namespace word {

using namespace word::xml;

namespace {

// Reads the numeric ids, so it has to run on a tree before slotDrawingIds puts markers in their
// place. Answers 0 when there is no drawing.
long long maxDrawingId(pugi::xml_node root)
{
    long long max = 0;
    ForEachElement(root, [&](pugi::xml_node n) {
        if (std::strcmp(LocalName(n.name()), "docPr") == 0)
            max = std::max(max, n.attribute("id").as_llong());
    });
    return max;
}

// The marker's number is 0 because put ignores it for drawings and takes the next id from its
// counter.
void slotDrawingIds(pugi::xml_node root)
{
    ForEachElement(root, [&](pugi::xml_node n) {
        if (std::strcmp(LocalName(n.name()), "docPr") == 0 && n.attribute("id"))
            n.attribute("id").set_value(merge::Marker(merge::kDrawingId, 0).c_str());
    });
}

// A section break's settings: a section that begins in the same page starts on a new one.
void startOnNewPage(const Names& n, pugi::xml_node sectPr)
{
    pugi::xml_node type = sectPr.child(n.w("type").c_str());
    if (!type)
        return;  // the default is a new page
    pugi::xml_attribute val = type.attribute(n.w("val").c_str());
    const char* v = val.value();
    // Types such as evenPage and oddPage already begin a page and stay as they are. A type element
    // without a value is given one.
    if (std::strcmp(v, "continuous") == 0 || std::strcmp(v, "nextColumn") == 0 || !val)
        (val ? val : type.append_attribute(n.w("val").c_str())).set_value("nextPage");
}

// A header or footer of the main part, kept in a table by relationship id. The segments and the
// two copy lists are filled only when perRecord is set; the lists run parallel, with one entry per
// copy, counted from 0.
struct HeaderPart
{
    QString rId;
    QString partName;
    merge::Segments segments;
    bool perRecord = false;
    QStringList copyIds;    // per record, when perRecord
    QStringList copyParts;
};

// Points to tables that MergeDocument owns, so they must be set before the first put and outlive
// the last one.
class Emitter
{
public:
    const std::vector<MergeFieldRef>* fields = nullptr;
    const QStringList* bookmarkNames = nullptr;
    const QStringList* headerRefs = nullptr;
    const QHash<QString, HeaderPart>* headers = nullptr;
    long long nextDrawingId = 1;
    long long bookmarkStride = 1;
    QByteArray breakXml;
    QByteArray tabXml;

    // Appends one copy of a compiled piece: each segment's literal bytes, then the content of its
    // slot. copy counts from 0 whatever the first record is, since it picks ids and header copies,
    // not data.
    void put(QByteArray& out, const merge::Segments& segments, const QStringList& record, int copy)
    {
        for (const merge::Segment& s : segments) {
            out.append(s.literal);
            switch (s.kind) {
            case merge::kField: {
                const MergeFieldRef& ref = (*fields)[size_t(s.arg)];
                // A name missing from the header has column -1, and a short row may end before the
                // column; both merge as an empty value.
                const QString raw = ref.column >= 0 && ref.column < record.size() ? record.at(ref.column) : QString();
                merge::AppendEscaped(out, ApplyMergeField(ref, raw), breakXml, tabXml);
                break;
            }
            case merge::kDrawingId:
                out.append(QByteArray::number(nextDrawingId++));
                break;
            case merge::kBookmarkId:
                // Gives each copy its own range of ids. With a largest id of 7 the stride is 8, so
                // bookmark 3 becomes 3, 11 and 19 in the first three copies. A start and its end
                // share the id and so stay paired.
                out.append(QByteArray::number(s.arg + copy * bookmarkStride));
                break;
            case merge::kBookmarkName: {
                QString name = bookmarkNames->at(int(s.arg));
                if (copy > 0) {
                    // The first copy keeps the name, and later ones end in "_2", "_3" and so on.
                    // Word limits bookmark names to 40 characters, so a name of 40 is cut to 38
                    // before "_2" is added.
                    const QString suffix = QStringLiteral("_%1").arg(copy + 1);
                    name = name.left(40 - suffix.size()) + suffix;
                }
                merge::AppendEscaped(out, name, breakXml, tabXml);
                break;
            }
            case merge::kHeaderRef: {
                const QString& rId = headerRefs->at(int(s.arg));
                const auto it = headers->constFind(rId);
                // A header without fields serves all the copies under its own relationship id; an
                // id that is not in the table is also written back unchanged.
                if (it != headers->constEnd() && it->perRecord)
                    out.append(it->copyIds.at(copy).toUtf8());
                else
                    out.append(rId.toUtf8());
                break;
            }
            default:
                break;
            }
        }
    }
};

QByteArray serializeRange(const std::vector<pugi::xml_node>& nodes, size_t from, size_t to)
{
    QByteArray out;
    for (size_t i = from; i < to; ++i)
        out.append(Serialize(nodes[i]));
    return out;
}

// Extends the relationships that the part already has. The new entries carry no TargetMode, which
// makes them internal to the package.
void addRelationships(OoxmlPackage& package, const QString& partName, const QList<Relationship>& added,
                      const QString& fileName)
{
    if (added.isEmpty())
        return;
    const QString relsName = RelationshipsPartName(partName);
    pugi::xml_document doc;
    Parse(doc, package.Part(relsName), relsName, fileName);
    pugi::xml_node root = doc.document_element();
    for (const Relationship& rel : added) {
        pugi::xml_node n = root.append_child("Relationship");
        n.append_attribute("Id") = rel.id.toUtf8().constData();
        n.append_attribute("Type") = rel.type.toUtf8().constData();
        n.append_attribute("Target") = rel.target.toUtf8().constData();
    }
    package.SetPart(relsName, Serialize(doc));
}

void addOverrides(OoxmlPackage& package, const QList<QPair<QString, QString>>& copies, const QString& fileName)
{
    // copies: (new part, part whose content type it shares)
    if (copies.isEmpty())
        return;
    const QString name = QStringLiteral("[Content_Types].xml");
    pugi::xml_document doc;
    Parse(doc, package.Part(name), name, fileName);
    pugi::xml_node root = doc.document_element();
    QHash<QString, QString> types;
    for (pugi::xml_node n : root.children()) {
        if (std::strcmp(LocalName(n.name()), "Override") == 0)
            types.insert(QString::fromUtf8(n.attribute("PartName").value()).toLower(),
                         QString::fromUtf8(n.attribute("ContentType").value()));
    }
    for (const auto& copy : copies) {
        // Part names compare without regard to case and are listed with a leading slash, so the
        // lookup key is lower-cased and prefixed to match the table.
        const QString type = types.value(QLatin1Char('/') + copy.second.toLower());
        if (type.isEmpty())
            continue;  // the extension's default covers it
        pugi::xml_node n = root.append_child("Override");
        n.append_attribute("PartName") = (QLatin1Char('/') + copy.first).toUtf8().constData();
        n.append_attribute("ContentType") = type.toUtf8().constData();
    }
    package.SetPart(name, Serialize(doc));
}

}  // namespace

OoxmlPackage MergeDocument(const OoxmlPackage& document, const QList<QStringList>& data, int firstRecord,
                           int lastRecord, const QString& fileName)
{
    // Row 0 is the header. Empty data gives last 0 against a first of at least 1, so the check
    // below throws before data.first() is reached.
    const qsizetype recordCount = data.isEmpty() ? 0 : data.size() - 1;
    const int first = std::max(firstRecord, 1);
    // With 5 records, the range 2 to 9 becomes 2 to 5 and makes 4 copies.
    const int last = lastRecord < 1 || lastRecord > recordCount ? int(recordCount) : lastRecord;
    if (first > last)
        throw EInOutError(QStringLiteral("El origen de datos de %1 no tiene registros para combinar").arg(ShownPath(fileName)));
    const int copies = last - first + 1;

    QHash<QString, int> columns;
    const QStringList header = data.first();
    // Going from right to left lets the leftmost of equal names win: a name in columns 1 and 4 is
    // stored as 4 and then overwritten with 1.
    for (int i = header.size() - 1; i >= 0; --i)
        columns.insert(header.at(i).trimmed().toCaseFolded(), i);

    // Starts as the template, so parts that are not rewritten below carry over as they are.
    OoxmlPackage result = document;
    const QString mainPart = MainDocumentPart(document, fileName);
    pugi::xml_document doc;
    Parse(doc, document.Part(mainPart), mainPart, fileName);
    pugi::xml_node root = doc.document_element();
    const Names n(root);
    pugi::xml_node body = root.child(n.w("body").c_str());
    if (!body)
        throw EInOutError(QStringLiteral("El archivo %1 no es un documento de Word").arg(ShownPath(fileName)));

    std::vector<MergeFieldRef> fields;
    long long maxId = maxDrawingId(root);

    // Headers and footers: parts with fields get a copy per record.
    QHash<QString, HeaderPart> headers;
    for (const Relationship& rel : ReadRelationships(document, mainPart, fileName)) {
        if (rel.external || !(HasType(rel, "header") || HasType(rel, "footer")))
            continue;
        HeaderPart part;
        part.rId = rel.id;
        part.partName = ResolvePartName(mainPart, rel.target);
        if (!document.HasPart(part.partName))
            continue;
        pugi::xml_document hdoc;
        Parse(hdoc, document.Part(part.partName), part.partName, fileName);
        // Headers without fields keep their drawing ids, so the new ids must start above theirs as
        // well.
        maxId = std::max(maxId, maxDrawingId(hdoc.document_element()));
        // The fields vector is shared by headers and body, because a slot's number is an index
        // into it and one Emitter serves them all.
        part.perRecord =
            merge::ReplaceMergeFields(hdoc.document_element(), Names(hdoc.document_element()), columns, fields) > 0;
        if (part.perRecord) {
            slotDrawingIds(hdoc.document_element());
            part.segments = merge::Compile(Serialize(hdoc));
        }
        headers.insert(rel.id, part);
    }

    // The body: fields, drawing and bookmark ids, header references.
    merge::ReplaceMergeFields(body, n, columns, fields);
    slotDrawingIds(body);
    QStringList bookmarkNames;
    long long maxBookmark = 0;
    QStringList headerRefs;
    std::vector<pugi::xml_node> sections;
    ForEachElement(body, [&](pugi::xml_node e) {
        const char* name = e.name();
        if (name == n.w("bookmarkStart") || name == n.w("bookmarkEnd")) {
            pugi::xml_attribute id = e.attribute(n.w("id").c_str());
            // The largest id is taken before the marker overwrites the number.
            maxBookmark = std::max(maxBookmark, id.as_llong());
            id.set_value(merge::Marker(merge::kBookmarkId, id.as_llong()).c_str());
            if (pugi::xml_attribute nm = e.attribute(n.w("name").c_str())) {
                bookmarkNames.append(QString::fromUtf8(nm.value()));
                nm.set_value(merge::Marker(merge::kBookmarkName, bookmarkNames.size() - 1).c_str());
            }
        } else if (name == n.w("p") || name == n.w("tr")) {
            for (pugi::xml_attribute a = e.first_attribute(); a;) {
                // The next attribute is fetched first, since removing the current one invalidates
                // it.
                pugi::xml_attribute next = a.next_attribute();
                const char* local = LocalName(a.name());
                // These prefixed ids identify a single paragraph or row; repeated in every copy
                // they would no longer be unique, so they are dropped.
                if (local != a.name() && (std::strcmp(local, "paraId") == 0 || std::strcmp(local, "textId") == 0))
                    e.remove_attribute(a);
                a = next;
            }
        } else if (name == n.w("sectPr")) {
            sections.push_back(e);
        } else if (name == n.w("headerReference") || name == n.w("footerReference")) {
            pugi::xml_attribute id = e.attribute(n.r("id").c_str());
            headerRefs.append(QString::fromUtf8(id.value()));
            // The marker holds the position in headerRefs, as a slot carries a number and the
            // relationship id is text.
            id.set_value(merge::Marker(merge::kHeaderRef, headerRefs.size() - 1).c_str());
        }
    });

    std::vector<pugi::xml_node> content;
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling())
        content.push_back(c);
    pugi::xml_node finalSection;
    // The section settings at the end of the body belong to its last section. They leave the
    // content here, to be written once after the last copy and as a paragraph's section break
    // between copies.
    if (!content.empty() && content.back().name() == n.w("sectPr")) {
        finalSection = content.back();
        content.pop_back();
    }
    // Owns the nodes made up below, so it has to live as long as finalSection is used.
    pugi::xml_document scratch;
    if (!finalSection)
        finalSection = scratch.append_child(n.w("sectPr").c_str());
    // A single copy needs no break before it, so its section types stay untouched.
    if (copies > 1) {
        startOnNewPage(n, finalSection);
        for (pugi::xml_node s : sections) {
            if (s != finalSection) {
                startOnNewPage(n, s);  // the first section of every copy after the first
                break;
            }
        }
    }

    // The copy's last paragraph carries the section break to the next copy.
    size_t tail = content.size();
    // Looks backwards for the last block, passing over elements such as a bookmark end. For a
    // paragraph, a paragraph and a bookmarkEnd, tail becomes 1, and the bookmarkEnd goes with the
    // paragraph. When the last block is a table, a content control or a paragraph that already
    // ends a section, tail stays at the end and a separate paragraph will carry the break.
    for (size_t i = content.size(); i-- > 0;) {
        const char* name = content[i].name();
        if (name == n.w("p") || name == n.w("tbl") || name == n.w("sdt")) {
            if (name == n.w("p") && !content[i].child(n.w("pPr").c_str()).child(n.w("sectPr").c_str()))
                tail = i;
            break;
        }
    }
    const QByteArray mid = serializeRange(content, 0, tail);
    // Has to be serialized before the section break is put into the same paragraph below, because
    // the last copy ends without that break.
    const QByteArray tailPlain = serializeRange(content, tail, content.size());
    QByteArray tailBreak;
    if (tail < content.size()) {
        pugi::xml_node p = content[tail];
        pugi::xml_node pPr = p.child(n.w("pPr").c_str());
        if (!pPr)
            pPr = p.prepend_child(n.w("pPr").c_str());
        // The schema wants the section settings before the record of tracked paragraph changes,
        // which closes the paragraph properties.
        pugi::xml_node change = pPr.child(n.w("pPrChange").c_str());
        if (change)
            pPr.insert_copy_before(finalSection, change);
        else
            pPr.append_copy(finalSection);
        tailBreak = serializeRange(content, tail, content.size());
    } else {
        pugi::xml_node p = scratch.append_child(n.w("p").c_str());
        // The extra paragraph exists only between copies, as the last copy uses tailPlain.
        p.append_child(n.w("pPr").c_str()).append_copy(finalSection);
        tailBreak = tailPlain + Serialize(p);
    }
    // Taken before the body is emptied, which destroys the nodes of content and usually
    // finalSection too.
    const QByteArray finalBytes = Serialize(finalSection);

    // The frame around the copies.
    while (body.first_child())
        body.remove_child(body.first_child());
    // A single marker stands where the content was. Splitting the serialized document at it gives
    // the bytes before the copies, with the root's namespace declarations that the pieces rely on,
    // and the bytes after them.
    body.append_child(pugi::node_pcdata).set_value(merge::Marker(merge::kFrame, 0).c_str());
    const QByteArray frame = Serialize(doc);
    const qsizetype at = frame.indexOf(merge::Marker(merge::kFrame, 0).c_str());
    const QByteArray prefix = frame.left(at);
    const QByteArray suffix = frame.mid(at + qsizetype(merge::Marker(merge::kFrame, 0).size()));

    // Compiled once here and replayed per record, so the XML is not parsed or serialized again for
    // each copy.
    const merge::Segments midSeg = merge::Compile(mid);
    const merge::Segments tailPlainSeg = merge::Compile(tailPlain);
    const merge::Segments tailBreakSeg = merge::Compile(tailBreak);
    const merge::Segments finalSeg = merge::Compile(finalBytes);

    // Per-record header and footer parts.
    QList<Relationship> addedRels;
    QList<QPair<QString, QString>> addedParts;
    int serial = 0;
    // The names must exist before anything is emitted, since header reference slots read copyIds.
    // For the first such part, word/header1.xml, the second copy gets the id rIdZb1r2 and the name
    // word/header1_r2.xml.
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (!it->perRecord)
            continue;
        ++serial;
        const QString base = it->partName.left(it->partName.size() - 4);  // without ".xml"
        for (int k = 0; k < copies; ++k) {
            it->copyIds.append(QStringLiteral("rIdZb%1r%2").arg(serial).arg(k + 1));
            it->copyParts.append(QStringLiteral("%1_r%2.xml").arg(base).arg(k + 1));
        }
    }

    Emitter emitter;
    emitter.fields = &fields;
    emitter.bookmarkNames = &bookmarkNames;
    emitter.headerRefs = &headerRefs;
    emitter.headers = &headers;
    // Starts above the largest id found in the main document and its headers and footers.
    emitter.nextDrawingId = maxId + 1;
    emitter.bookmarkStride = maxBookmark + 1;
    const std::string wt = n.w("t");
    // A value sits inside a text element, so a line break closes that element, adds the break and
    // opens a new one that keeps its blanks. The merged value "a", line break, "b" thus ends up in
    // two text elements around a break.
    emitter.breakXml = QByteArray("</") + wt.c_str() + "><" + n.w("br").c_str() + "/><" + wt.c_str()
                       + " xml:space=\"preserve\">";
    emitter.tabXml = QByteArray("</") + wt.c_str() + "><" + n.w("tab").c_str() + "/><" + wt.c_str()
                     + " xml:space=\"preserve\">";

    QByteArray out;
    // Room for every copy at once: growing a buffer of tens of megabytes costs more than the merge.
    qsizetype valueChars = 0;
    for (int k = 0; k < copies; ++k) {
        for (const QString& v : data.at(first + k))
            valueChars += v.size();
    }
    // A value may show in several fields; accented letters take two bytes, escapes more.
    const qsizetype uses = qsizetype(fields.size()) / qMax<qsizetype>(1, header.size()) + 1;
    const qsizetype perCopy = merge::LiteralSize(midSeg) + merge::LiteralSize(tailBreakSeg) + 32 * qsizetype(fields.size());
    out.reserve(prefix.size() + suffix.size() + merge::LiteralSize(finalSeg) + perCopy * copies + 3 * valueChars * uses);
    out.append(prefix);
    for (int k = 0; k < copies; ++k) {
        const QStringList& record = data.at(first + k);
        emitter.put(out, midSeg, record, k);
        // Every copy but the last ends in a section break; the section settings of the last copy
        // follow after the loop.
        emitter.put(out, k + 1 < copies ? tailBreakSeg : tailPlainSeg, record, k);
    }
    // Uses the last copy's index so that the closing section refers to that copy's headers and
    // footers.
    emitter.put(out, finalSeg, data.at(last), copies - 1);
    out.append(suffix);
    result.SetPart(mainPart, out);

    const QString relsName = RelationshipsPartName(mainPart);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (!it->perRecord)
            continue;
        const QString headerRels = RelationshipsPartName(it->partName);
        // Looked up for its type, which tells a header from a footer and is handed on to the
        // copies.
        const Relationship original = [&] {
            for (const Relationship& rel : ReadRelationships(document, mainPart, fileName)) {
                if (rel.id == it->rId)
                    return rel;
            }
            return Relationship();
        }();
        for (int k = 0; k < copies; ++k) {
            QByteArray bytes;
            emitter.put(bytes, it->segments, data.at(first + k), k);
            result.SetPart(it->copyParts.at(k), bytes);
            // The copy lies in the same folder as the original, so relative targets in the
            // duplicated relationships, such as those of images, still resolve.
            if (document.HasPart(headerRels))
                result.SetPart(RelationshipsPartName(it->copyParts.at(k)), document.Part(headerRels));
            Relationship rel;
            rel.id = it->copyIds.at(k);
            rel.type = original.type;
            const qsizetype slash = it->copyParts.at(k).lastIndexOf(QLatin1Char('/'));
            const qsizetype mainSlash = mainPart.lastIndexOf(QLatin1Char('/'));
            // A copy in the main part's folder is named relative to it: for word/document.xml,
            // word/header1_r1.xml becomes header1_r1.xml. One in another folder is named from the
            // package root with a leading slash.
            rel.target = it->copyParts.at(k).left(slash + 1) == mainPart.left(mainSlash + 1)
                             ? it->copyParts.at(k).mid(slash + 1)
                             : QLatin1Char('/') + it->copyParts.at(k);
            addedRels.append(rel);
            addedParts.append({it->copyParts.at(k), it->partName});
        }
        // Every section names its own copy now.
        result.RemovePart(it->partName);
        result.RemovePart(headerRels);
    }
    if (!addedRels.isEmpty()) {
        pugi::xml_document rels;
        Parse(rels, result.Part(relsName), relsName, fileName);
        // The relationships of the replaced headers go first, as their parts are no longer in the
        // package; the ones for the copies are then added.
        for (pugi::xml_node r = rels.document_element().first_child(); r;) {
            pugi::xml_node next = r.next_sibling();
            const auto it = headers.constFind(QString::fromUtf8(r.attribute("Id").value()));
            if (it != headers.constEnd() && it->perRecord)
                rels.document_element().remove_child(r);
            r = next;
        }
        result.SetPart(relsName, Serialize(rels));
        addRelationships(result, mainPart, addedRels, fileName);
        // Must come before the originals' overrides are removed below, because each copy takes its
        // content type from its original's entry.
        addOverrides(result, addedParts, fileName);
        pugi::xml_document types;
        const QString typesName = QStringLiteral("[Content_Types].xml");
        Parse(types, result.Part(typesName), typesName, fileName);
        for (pugi::xml_node o = types.document_element().first_child(); o;) {
            pugi::xml_node next = o.next_sibling();
            // Drops the leading slash, which partName in the table does not have.
            const QString partName = QString::fromUtf8(o.attribute("PartName").value()).mid(1);
            for (const HeaderPart& h : std::as_const(headers)) {
                if (h.perRecord && partName.compare(h.partName, Qt::CaseInsensitive) == 0)
                    types.document_element().remove_child(o);
            }
            o = next;
        }
        result.SetPart(typesName, Serialize(types));
    }
    // Without the link, LinkedDataFile finds nothing in the merged document and it is not merged a
    // second time.
    RemoveMailMergeLink(result, fileName);
    return result;
}

}  // namespace word
