#include "platform/word/MailMerge.h"

#include "platform/Exception.h"
#include "platform/word/WordXml.h"

#include <QHash>
#include <QSet>

#include <cstring>
#include <string>
#include <vector>

namespace word {

using namespace word::xml;

namespace {

// Slots left in the serialized XML: U+E000, a kind letter, a number, U+E001.
constexpr char kMarkOpen[] = "\xEE\x80\x80";
constexpr char kMarkClose[] = "\xEE\x80\x81";
constexpr int kMarkLength = 3;

enum SlotKind : char {
    kField = 'F',
    kDrawingId = 'D',
    kBookmarkId = 'B',
    kBookmarkName = 'N',
    kHeaderRef = 'H',
    kFrame = 'X',
};

std::string marker(char kind, long long n)
{
    return std::string(kMarkOpen) + kind + std::to_string(n) + kMarkClose;
}

struct Segment
{
    QByteArray literal;  // written before the slot
    char kind = 0;       // 0: no slot
    long long arg = 0;
};
using Segments = std::vector<Segment>;

Segments compile(const QByteArray& bytes)
{
    Segments segments;
    qsizetype pos = 0;
    while (true) {
        const qsizetype at = bytes.indexOf(kMarkOpen, pos);
        if (at < 0) {
            segments.push_back({bytes.mid(pos), 0, 0});
            return segments;
        }
        const qsizetype close = bytes.indexOf(kMarkClose, at + kMarkLength);
        bool numeric = false;
        const long long arg =
            close < 0 ? 0 : bytes.mid(at + kMarkLength + 1, close - at - kMarkLength - 1).toLongLong(&numeric);
        const char kind = at + kMarkLength < bytes.size() ? bytes.at(at + kMarkLength) : 0;
        if (!numeric || kind == 0 || std::strchr("FDBNHX", kind) == nullptr) {
            // The template's own text: not one of our slots.
            Segment s;
            s.literal = bytes.mid(pos, at + kMarkLength - pos);
            segments.push_back(s);
            pos = at + kMarkLength;
            continue;
        }
        Segment s;
        s.literal = bytes.mid(pos, at - pos);
        s.kind = kind;
        s.arg = arg;
        segments.push_back(s);
        pos = close + kMarkLength;
    }
}

qsizetype literalSize(const Segments& segments)
{
    qsizetype n = 0;
    for (const Segment& s : segments)
        n += s.literal.size();
    return n;
}

// ---- field instructions ----

struct FieldSpec
{
    int column = -1;
    QString before;
    QString after;
    enum Case { None, Upper, Lower, FirstCap, Caps } caseMode = None;
};

struct Token
{
    QString text;
    bool isSwitch = false;
};

QList<Token> tokenize(const QString& s)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('"') || c == QChar(0x201C) || c == QChar(0x201D)) {
            QString text;
            ++i;
            while (i < n && s.at(i) != QLatin1Char('"') && s.at(i) != QChar(0x201D) && s.at(i) != QChar(0x201C)) {
                if (s.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                text += s.at(i++);
            }
            ++i;
            tokens.append({text, false});
        } else if (c == QLatin1Char('\\') && i + 1 < n) {
            tokens.append({s.mid(i, 2), true});
            i += 2;
        } else {
            const qsizetype start = i;
            while (i < n && !s.at(i).isSpace() && s.at(i) != QLatin1Char('\\') && s.at(i) != QLatin1Char('"'))
                ++i;
            tokens.append({s.mid(start, i - start), false});
        }
    }
    return tokens;
}

bool parseMergeField(const QString& instruction, const QHash<QString, int>& columns, FieldSpec& spec)
{
    const QList<Token> tokens = tokenize(instruction);
    if (tokens.isEmpty() || tokens.first().isSwitch
        || tokens.first().text.compare(QLatin1String("MERGEFIELD"), Qt::CaseInsensitive) != 0)
        return false;
    bool named = false;
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens.at(i);
        if (!t.isSwitch) {
            if (!named) {
                spec.column = columns.value(t.text.toCaseFolded(), -1);
                named = true;
            }
            continue;
        }
        const QString sw = t.text.toLower();
        const bool hasArg = i + 1 < tokens.size() && !tokens.at(i + 1).isSwitch;
        if (sw == QLatin1String("\\b") || sw == QLatin1String("\\f")) {
            if (hasArg)
                (sw == QLatin1String("\\b") ? spec.before : spec.after) = tokens.at(++i).text;
        } else if (sw == QLatin1String("\\*")) {
            if (hasArg) {
                const QString format = tokens.at(++i).text.toLower();
                if (format == QLatin1String("upper"))
                    spec.caseMode = FieldSpec::Upper;
                else if (format == QLatin1String("lower"))
                    spec.caseMode = FieldSpec::Lower;
                else if (format == QLatin1String("firstcap"))
                    spec.caseMode = FieldSpec::FirstCap;
                else if (format == QLatin1String("caps"))
                    spec.caseMode = FieldSpec::Caps;
            }
        } else if (sw == QLatin1String("\\@") || sw == QLatin1String("\\#")) {
            if (hasArg)
                ++i;
        }
    }
    return named;
}

QString applyField(const FieldSpec& spec, const QString& raw)
{
    if (raw.isEmpty())
        return raw;
    QString v = raw;
    switch (spec.caseMode) {
    case FieldSpec::Upper:
        v = v.toUpper();
        break;
    case FieldSpec::Lower:
        v = v.toLower();
        break;
    case FieldSpec::FirstCap:
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (v.at(i).isLetter()) {
                v[i] = v.at(i).toUpper();
                break;
            }
        }
        break;
    case FieldSpec::Caps: {
        bool start = true;
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (v.at(i).isLetter()) {
                if (start)
                    v[i] = v.at(i).toUpper();
                start = false;
            } else {
                start = v.at(i).isSpace();
            }
        }
        break;
    }
    case FieldSpec::None:
        break;
    }
    return spec.before + v + spec.after;
}

// ---- the template transformed: fields and ids become slots ----

class Transformer
{
public:
    Transformer(const Names& names, const QHash<QString, int>& columns, std::vector<FieldSpec>& fields)
        : m_n(names), m_columns(columns), m_fields(fields)
    {
    }

    // Replaces the merge fields under root by runs holding a field slot; the number replaced.
    int replaceFields(pugi::xml_node root)
    {
        return replaceSimpleFields(root) + replaceComplexFields(root);
    }

private:
    const Names& m_n;
    const QHash<QString, int>& m_columns;
    std::vector<FieldSpec>& m_fields;

    bool is(const pugi::xml_node& node, const char* local) const { return node.name() == m_n.w(local); }

    void insertValueRun(pugi::xml_node after, const pugi::xml_node& rPr, const FieldSpec& spec, bool before = false)
    {
        pugi::xml_node parent = after.parent();
        pugi::xml_node run = before ? parent.insert_child_before(m_n.w("r").c_str(), after)
                                    : parent.insert_child_after(m_n.w("r").c_str(), after);
        if (rPr)
            run.append_copy(rPr);
        pugi::xml_node t = run.append_child(m_n.w("t").c_str());
        t.append_attribute("xml:space") = "preserve";
        m_fields.push_back(spec);
        t.append_child(pugi::node_pcdata).set_value(marker(kField, static_cast<long long>(m_fields.size() - 1)).c_str());
    }

    int replaceSimpleFields(pugi::xml_node root)
    {
        std::vector<pugi::xml_node> found;
        const std::string name = m_n.w("fldSimple");
        for (pugi::xml_node n = root.first_child(); n;) {
            if (name == n.name())
                found.push_back(n);
            if (n.first_child()) {
                n = n.first_child();
            } else {
                while (n && n != root && !n.next_sibling())
                    n = n.parent();
                if (!n || n == root)
                    break;
                n = n.next_sibling();
            }
        }
        int count = 0;
        // The last first, so that a field nested in another goes before the outer one.
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            pugi::xml_node fld = *it;
            FieldSpec spec;
            if (!parseMergeField(QString::fromUtf8(fld.attribute(m_n.w("instr").c_str()).value()), m_columns, spec))
                continue;
            pugi::xml_node rPr;
            for (pugi::xml_node r = fld.child(m_n.w("r").c_str()); r && !rPr; r = r.next_sibling(m_n.w("r").c_str()))
                rPr = r.child(m_n.w("rPr").c_str());
            insertValueRun(fld, rPr, spec, true);
            fld.parent().remove_child(fld);
            ++count;
        }
        return count;
    }

    struct Item
    {
        pugi::xml_node run;
        pugi::xml_node child;
    };
    struct Replacement
    {
        size_t begin;
        size_t separate;
        size_t end;
        FieldSpec spec;
    };

    int replaceComplexFields(pugi::xml_node root)
    {
        std::vector<Item> seq;
        struct Open
        {
            size_t begin;
            size_t separate;
            QString instruction;
            bool inResult;
        };
        std::vector<Open> open;
        std::vector<Replacement> replacements;
        const std::string runName = m_n.w("r");
        const std::string typeAttr = m_n.w("fldCharType");

        for (pugi::xml_node n = root.first_child(); n;) {
            bool descend = true;
            if (runName == n.name()) {
                descend = false;
                for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                    if (is(c, "fldChar")) {
                        const char* type = c.attribute(typeAttr.c_str()).value();
                        if (std::strcmp(type, "begin") == 0) {
                            open.push_back({seq.size(), 0, QString(), false});
                        } else if (std::strcmp(type, "separate") == 0 && !open.empty()) {
                            open.back().inResult = true;
                            open.back().separate = seq.size();
                        } else if (std::strcmp(type, "end") == 0 && !open.empty()) {
                            Open field = open.back();
                            open.pop_back();
                            FieldSpec spec;
                            if ((open.empty() || open.back().inResult)
                                && parseMergeField(field.instruction, m_columns, spec)) {
                                replacements.push_back(
                                    {field.begin, field.inResult ? field.separate : seq.size(), seq.size(), spec});
                            }
                        }
                    } else if (is(c, "instrText") && !open.empty() && !open.back().inResult) {
                        open.back().instruction += QString::fromUtf8(c.text().get());
                    }
                    seq.push_back({n, c});
                }
            }
            if (descend && n.first_child()) {
                n = n.first_child();
            } else {
                while (n && n != root && !n.next_sibling())
                    n = n.parent();
                if (!n || n == root)
                    break;
                n = n.next_sibling();
            }
        }

        // Applied from the last; a replacement inside one that comes later is dropped with it.
        int count = 0;
        size_t floor = SIZE_MAX;
        for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
            if (it->end >= floor)
                continue;
            floor = it->begin;
            pugi::xml_node rPr;
            for (size_t k = it->separate; k < it->end && !rPr; ++k) {
                if (is(seq[k].child, "t"))
                    rPr = seq[k].run.child(m_n.w("rPr").c_str());
            }
            if (!rPr)
                rPr = seq[it->begin].run.child(m_n.w("rPr").c_str());
            insertValueRun(seq[it->begin].run, rPr, it->spec);
            std::vector<pugi::xml_node> touched;
            for (size_t k = it->begin; k <= it->end; ++k) {
                seq[k].run.remove_child(seq[k].child);
                if (touched.empty() || touched.back() != seq[k].run)
                    touched.push_back(seq[k].run);
            }
            for (pugi::xml_node run : touched) {
                bool empty = true;
                for (pugi::xml_node c = run.first_child(); c && empty; c = c.next_sibling())
                    empty = is(c, "rPr");
                if (empty)
                    run.parent().remove_child(run);
            }
            ++count;
        }
        return count;
    }
};

template <typename F>
void forEachElement(pugi::xml_node root, F&& f)
{
    for (pugi::xml_node n = root.first_child(); n;) {
        if (n.type() == pugi::node_element)
            f(n);
        if (n.first_child()) {
            n = n.first_child();
        } else {
            while (n && n != root && !n.next_sibling())
                n = n.parent();
            if (!n || n == root)
                break;
            n = n.next_sibling();
        }
    }
}

long long maxDrawingId(pugi::xml_node root)
{
    long long max = 0;
    forEachElement(root, [&](pugi::xml_node n) {
        if (std::strcmp(LocalName(n.name()), "docPr") == 0)
            max = std::max(max, n.attribute("id").as_llong());
    });
    return max;
}

void slotDrawingIds(pugi::xml_node root)
{
    forEachElement(root, [&](pugi::xml_node n) {
        if (std::strcmp(LocalName(n.name()), "docPr") == 0 && n.attribute("id"))
            n.attribute("id").set_value(marker(kDrawingId, 0).c_str());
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
    if (std::strcmp(v, "continuous") == 0 || std::strcmp(v, "nextColumn") == 0 || !val)
        (val ? val : type.append_attribute(n.w("val").c_str())).set_value("nextPage");
}

void appendEscaped(QByteArray& out, const QString& value, const QByteArray& breakXml, const QByteArray& tabXml)
{
    const QByteArray u = value.toUtf8();
    const char* p = u.constData();
    const qsizetype n = u.size();
    qsizetype run = 0;  // start of the plain stretch
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x20 && c != '&' && c != '<' && c != '>')
            continue;
        out.append(p + run, i - run);
        run = i + 1;
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '\t':
            out.append(tabXml);
            break;
        case '\r':
            if (i + 1 < n && p[i + 1] == '\n') {
                ++i;
                run = i + 1;
            }
            out.append(breakXml);
            break;
        case '\n':
            out.append(breakXml);
            break;
        default:
            break;  // other control characters have no place in XML text
        }
    }
    out.append(p + run, n - run);
}

struct HeaderPart
{
    QString rId;
    QString partName;
    Segments segments;
    bool perRecord = false;
    QStringList copyIds;    // per record, when perRecord
    QStringList copyParts;
};

class Emitter
{
public:
    const std::vector<FieldSpec>* fields = nullptr;
    const QStringList* bookmarkNames = nullptr;
    const QStringList* headerRefs = nullptr;
    const QHash<QString, HeaderPart>* headers = nullptr;
    long long nextDrawingId = 1;
    long long bookmarkStride = 1;
    QByteArray breakXml;
    QByteArray tabXml;

    void put(QByteArray& out, const Segments& segments, const QStringList& record, int copy)
    {
        for (const Segment& s : segments) {
            out.append(s.literal);
            switch (s.kind) {
            case kField: {
                const FieldSpec& spec = (*fields)[size_t(s.arg)];
                const QString raw = spec.column >= 0 && spec.column < record.size() ? record.at(spec.column) : QString();
                appendEscaped(out, applyField(spec, raw), breakXml, tabXml);
                break;
            }
            case kDrawingId:
                out.append(QByteArray::number(nextDrawingId++));
                break;
            case kBookmarkId:
                out.append(QByteArray::number(s.arg + copy * bookmarkStride));
                break;
            case kBookmarkName: {
                QString name = bookmarkNames->at(int(s.arg));
                if (copy > 0) {
                    const QString suffix = QStringLiteral("_%1").arg(copy + 1);
                    name = name.left(40 - suffix.size()) + suffix;
                }
                appendEscaped(out, name, breakXml, tabXml);
                break;
            }
            case kHeaderRef: {
                const QString& rId = headerRefs->at(int(s.arg));
                const auto it = headers->constFind(rId);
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
    const qsizetype recordCount = data.isEmpty() ? 0 : data.size() - 1;
    const int first = std::max(firstRecord, 1);
    const int last = lastRecord < 1 || lastRecord > recordCount ? int(recordCount) : lastRecord;
    if (first > last)
        throw EInOutError(QStringLiteral("El origen de datos de %1 no tiene registros para combinar").arg(fileName));
    const int copies = last - first + 1;

    QHash<QString, int> columns;
    const QStringList header = data.first();
    for (int i = header.size() - 1; i >= 0; --i)
        columns.insert(header.at(i).trimmed().toCaseFolded(), i);

    OoxmlPackage result = document;
    const QString mainPart = MainDocumentPart(document, fileName);
    pugi::xml_document doc;
    Parse(doc, document.Part(mainPart), mainPart, fileName);
    pugi::xml_node root = doc.document_element();
    const Names n(root);
    pugi::xml_node body = root.child(n.w("body").c_str());
    if (!body)
        throw EInOutError(QStringLiteral("El archivo %1 no es un documento de Word").arg(fileName));

    std::vector<FieldSpec> fields;
    Transformer transformer(n, columns, fields);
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
        maxId = std::max(maxId, maxDrawingId(hdoc.document_element()));
        Transformer ht(Names(hdoc.document_element()), columns, fields);
        part.perRecord = ht.replaceFields(hdoc.document_element()) > 0;
        if (part.perRecord) {
            slotDrawingIds(hdoc.document_element());
            part.segments = compile(Serialize(hdoc));
        }
        headers.insert(rel.id, part);
    }

    // The body: fields, drawing and bookmark ids, header references.
    transformer.replaceFields(body);
    slotDrawingIds(body);
    QStringList bookmarkNames;
    long long maxBookmark = 0;
    QStringList headerRefs;
    std::vector<pugi::xml_node> sections;
    forEachElement(body, [&](pugi::xml_node e) {
        const char* name = e.name();
        if (name == n.w("bookmarkStart") || name == n.w("bookmarkEnd")) {
            pugi::xml_attribute id = e.attribute(n.w("id").c_str());
            maxBookmark = std::max(maxBookmark, id.as_llong());
            id.set_value(marker(kBookmarkId, id.as_llong()).c_str());
            if (pugi::xml_attribute nm = e.attribute(n.w("name").c_str())) {
                bookmarkNames.append(QString::fromUtf8(nm.value()));
                nm.set_value(marker(kBookmarkName, bookmarkNames.size() - 1).c_str());
            }
        } else if (name == n.w("p") || name == n.w("tr")) {
            for (pugi::xml_attribute a = e.first_attribute(); a;) {
                pugi::xml_attribute next = a.next_attribute();
                const char* local = LocalName(a.name());
                if (local != a.name() && (std::strcmp(local, "paraId") == 0 || std::strcmp(local, "textId") == 0))
                    e.remove_attribute(a);
                a = next;
            }
        } else if (name == n.w("sectPr")) {
            sections.push_back(e);
        } else if (name == n.w("headerReference") || name == n.w("footerReference")) {
            pugi::xml_attribute id = e.attribute(n.r("id").c_str());
            headerRefs.append(QString::fromUtf8(id.value()));
            id.set_value(marker(kHeaderRef, headerRefs.size() - 1).c_str());
        }
    });

    std::vector<pugi::xml_node> content;
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling())
        content.push_back(c);
    pugi::xml_node finalSection;
    if (!content.empty() && content.back().name() == n.w("sectPr")) {
        finalSection = content.back();
        content.pop_back();
    }
    pugi::xml_document scratch;
    if (!finalSection)
        finalSection = scratch.append_child(n.w("sectPr").c_str());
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
    for (size_t i = content.size(); i-- > 0;) {
        const char* name = content[i].name();
        if (name == n.w("p") || name == n.w("tbl") || name == n.w("sdt")) {
            if (name == n.w("p") && !content[i].child(n.w("pPr").c_str()).child(n.w("sectPr").c_str()))
                tail = i;
            break;
        }
    }
    const QByteArray mid = serializeRange(content, 0, tail);
    const QByteArray tailPlain = serializeRange(content, tail, content.size());
    QByteArray tailBreak;
    if (tail < content.size()) {
        pugi::xml_node p = content[tail];
        pugi::xml_node pPr = p.child(n.w("pPr").c_str());
        if (!pPr)
            pPr = p.prepend_child(n.w("pPr").c_str());
        pugi::xml_node change = pPr.child(n.w("pPrChange").c_str());
        if (change)
            pPr.insert_copy_before(finalSection, change);
        else
            pPr.append_copy(finalSection);
        tailBreak = serializeRange(content, tail, content.size());
    } else {
        pugi::xml_node p = scratch.append_child(n.w("p").c_str());
        p.append_child(n.w("pPr").c_str()).append_copy(finalSection);
        tailBreak = tailPlain + Serialize(p);
    }
    const QByteArray finalBytes = Serialize(finalSection);

    // The frame around the copies.
    while (body.first_child())
        body.remove_child(body.first_child());
    body.append_child(pugi::node_pcdata).set_value(marker(kFrame, 0).c_str());
    const QByteArray frame = Serialize(doc);
    const qsizetype at = frame.indexOf(marker(kFrame, 0).c_str());
    const QByteArray prefix = frame.left(at);
    const QByteArray suffix = frame.mid(at + qsizetype(marker(kFrame, 0).size()));

    const Segments midSeg = compile(mid);
    const Segments tailPlainSeg = compile(tailPlain);
    const Segments tailBreakSeg = compile(tailBreak);
    const Segments finalSeg = compile(finalBytes);

    // Per-record header and footer parts.
    QList<Relationship> addedRels;
    QList<QPair<QString, QString>> addedParts;
    int serial = 0;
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
    emitter.nextDrawingId = maxId + 1;
    emitter.bookmarkStride = maxBookmark + 1;
    const std::string wt = n.w("t");
    emitter.breakXml = QByteArray("</") + wt.c_str() + "><" + n.w("br").c_str() + "/><" + wt.c_str()
                       + " xml:space=\"preserve\">";
    emitter.tabXml = QByteArray("</") + wt.c_str() + "><" + n.w("tab").c_str() + "/><" + wt.c_str()
                     + " xml:space=\"preserve\">";

    QByteArray out;
    out.reserve(prefix.size() + suffix.size()
                + (literalSize(midSeg) + literalSize(tailBreakSeg) + 8 * qsizetype(fields.size()) + 64) * copies
                + literalSize(finalSeg));
    out.append(prefix);
    static const QStringList kNoRecord;
    for (int k = 0; k < copies; ++k) {
        const QStringList& record = data.at(first + k);
        emitter.put(out, midSeg, record, k);
        emitter.put(out, k + 1 < copies ? tailBreakSeg : tailPlainSeg, record, k);
    }
    emitter.put(out, finalSeg, data.at(last), copies - 1);
    out.append(suffix);
    result.SetPart(mainPart, out);

    const QString relsName = RelationshipsPartName(mainPart);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (!it->perRecord)
            continue;
        const QString headerRels = RelationshipsPartName(it->partName);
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
            if (document.HasPart(headerRels))
                result.SetPart(RelationshipsPartName(it->copyParts.at(k)), document.Part(headerRels));
            Relationship rel;
            rel.id = it->copyIds.at(k);
            rel.type = original.type;
            const qsizetype slash = it->copyParts.at(k).lastIndexOf(QLatin1Char('/'));
            const qsizetype mainSlash = mainPart.lastIndexOf(QLatin1Char('/'));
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
        for (pugi::xml_node r = rels.document_element().first_child(); r;) {
            pugi::xml_node next = r.next_sibling();
            const auto it = headers.constFind(QString::fromUtf8(r.attribute("Id").value()));
            if (it != headers.constEnd() && it->perRecord)
                rels.document_element().remove_child(r);
            r = next;
        }
        result.SetPart(relsName, Serialize(rels));
        addRelationships(result, mainPart, addedRels, fileName);
        addOverrides(result, addedParts, fileName);
        pugi::xml_document types;
        const QString typesName = QStringLiteral("[Content_Types].xml");
        Parse(types, result.Part(typesName), typesName, fileName);
        for (pugi::xml_node o = types.document_element().first_child(); o;) {
            pugi::xml_node next = o.next_sibling();
            const QString partName = QString::fromUtf8(o.attribute("PartName").value()).mid(1);
            for (const HeaderPart& h : std::as_const(headers)) {
                if (h.perRecord && partName.compare(h.partName, Qt::CaseInsensitive) == 0)
                    types.document_element().remove_child(o);
            }
            o = next;
        }
        result.SetPart(typesName, Serialize(types));
    }
    RemoveMailMergeLink(result, fileName);
    return result;
}

void RemoveMailMergeLink(OoxmlPackage& package, const QString& fileName)
{
    const QString mainPart = MainDocumentPart(package, fileName);
    QString settingsPart;
    for (const Relationship& rel : ReadRelationships(package, mainPart, fileName)) {
        if (HasType(rel, "settings") && !rel.external)
            settingsPart = ResolvePartName(mainPart, rel.target);
    }
    if (settingsPart.isEmpty() || !package.HasPart(settingsPart))
        return;
    pugi::xml_document settings;
    Parse(settings, package.Part(settingsPart), settingsPart, fileName);
    const Names n(settings.document_element());
    pugi::xml_node mailMerge = settings.document_element().child(n.w("mailMerge").c_str());
    QSet<QString> ids;
    if (mailMerge) {
        forEachElement(mailMerge, [&](pugi::xml_node e) {
            if (pugi::xml_attribute id = e.attribute(n.r("id").c_str()))
                ids.insert(QString::fromUtf8(id.value()));
        });
        settings.document_element().remove_child(mailMerge);
        package.SetPart(settingsPart, Serialize(settings));
    }

    const QString relsName = RelationshipsPartName(settingsPart);
    if (!package.HasPart(relsName))
        return;
    pugi::xml_document rels;
    Parse(rels, package.Part(relsName), relsName, fileName);
    QStringList removedParts;
    bool changed = false;
    for (pugi::xml_node r = rels.document_element().first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        Relationship rel;
        rel.id = QString::fromUtf8(r.attribute("Id").value());
        rel.type = QString::fromUtf8(r.attribute("Type").value());
        rel.external = QString::fromUtf8(r.attribute("TargetMode").value()).compare(QLatin1String("External"),
                                                                                   Qt::CaseInsensitive) == 0;
        if (ids.contains(rel.id) || HasType(rel, "mailMergeSource") || HasType(rel, "mailMergeHeaderSource")
            || HasType(rel, "recipientData")) {
            if (!rel.external)
                removedParts.append(ResolvePartName(settingsPart, QString::fromUtf8(r.attribute("Target").value())));
            rels.document_element().remove_child(r);
            changed = true;
        }
        r = next;
    }
    if (!changed)
        return;
    package.SetPart(relsName, Serialize(rels));
    if (removedParts.isEmpty())
        return;
    for (const QString& part : std::as_const(removedParts))
        package.RemovePart(part);
    const QString typesName = QStringLiteral("[Content_Types].xml");
    pugi::xml_document types;
    Parse(types, package.Part(typesName), typesName, fileName);
    for (pugi::xml_node o = types.document_element().first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        const QString partName = QString::fromUtf8(o.attribute("PartName").value()).mid(1);
        if (removedParts.contains(partName, Qt::CaseInsensitive))
            types.document_element().remove_child(o);
        o = next;
    }
    package.SetPart(typesName, Serialize(types));
}

}  // namespace word
