/*
 * Converts a TDataPacket to DATAPACKET 2.0 XML and back. Write settles an attribute name and a
 * Coding for each field before it emits anything, then builds the FIELD elements and the rows from
 * those two lists. Reading goes from Read or ReadUtf8 through Parse, which builds the pugixml
 * tree, to ReadDocument, which needs the complete field list before it can resolve row attributes.
 * ValueText and ParseValue handle the single values in each direction. Input that is not accepted
 * ends in Refuse, so a caller gets a whole packet or an exception.
 */
#include "platform/data/XmlDataPacket.h"

#include "platform/data/XmlDataPacketValues.h"
#include "platform/values/Exception.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <unordered_map>

namespace XmlDataPacket {

namespace {

// Marked noreturn because callers carry on as if the tested condition held: ReadDocument, for one,
// dereferences a map iterator right after the check that calls this.
[[noreturn]] void Refuse(const QString& why)
{
    throw EDatabaseError(QStringLiteral("Paquete de datos XML no válido: ") + why);
}

using detail::Coding;
using detail::ParseValue;
using detail::ValueText;

constexpr char kWideText[] = "WideText";
// Marks a text field written as a WideText memo, with its own field type as the value.
constexpr char kStringType[] = "stringtype";

// ftUnknown counts as text because FieldTypeName writes it as "string"; such a field reads back as
// ftString.
bool IsStringType(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftWideString || type == TFieldType::ftUnknown;
}

// True when XML 1.0 admits every character of the text (tab, line feed and carriage return
// among the controls; no lone surrogate, no U+FFFE or U+FFFF).
bool IsXmlText(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20) {
            if (c != 0x9 && c != 0xA && c != 0xD)
                return false;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            // A valid pair is one character in two units. Without this step its low half would be
            // met next and rejected as a lone surrogate.
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
    }
    return true;
}

// Control characters become numeric references. XML parsers that normalise attribute values turn a
// raw tab or line break into a space, while a reference survives.
void AppendEscaped(QString& out, const QString& text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&apos;"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("&#%1;").arg(c.unicode());
            else
                out += c;
        }
    }
}

void Attr(QString& out, const QString& name, const QString& value)
{
    out += u' ';
    out += name;
    out += QStringLiteral("=\"");
    AppendEscaped(out, value);
    out += u'"';
}

// Admits fewer names than XML does: a colon is refused, for example. Nothing is lost by a refusal,
// because Write then makes up a name and keeps the real one in fieldname.
bool IsXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name[0];
    if (!(first.isLetter() || first == u'_'))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            return false;
    if (name.startsWith(QStringLiteral("xml"), Qt::CaseInsensitive))
        return false;
    return true;
}

QString Str(const pugi::char_t* s)
{
    return QString::fromUtf8(s);
}

// Several packet types share one field type, wide enough for their values: ui1 reaches 255 and
// fits ftSmallint, ui4 reaches 4294967295 and needs ftLargeint. Case is ignored, which is how the
// written dateTime is recognised. The subtype decides between ftFloat and ftCurrency for r8, and
// between ftMemo and ftBlob for bin.hex; without one the result is ftFloat or ftBlob. On false,
// out is left untouched.
bool TypeFromNames(const QString& fieldType, const QString& subType, TFieldType& out)
{
    const QString t = fieldType.toLower();
    const QString sub = subType.toLower();
    if (t == u"string") out = TFieldType::ftString;
    else if (t == u"string.uni") out = TFieldType::ftWideString;
    else if (t == u"i1" || t == u"i2" || t == u"ui1") out = TFieldType::ftSmallint;
    else if (t == u"ui2") out = TFieldType::ftWord;
    else if (t == u"i4") out = TFieldType::ftInteger;
    else if (t == u"i8" || t == u"ui4") out = TFieldType::ftLargeint;
    else if (t == u"boolean") out = TFieldType::ftBoolean;
    else if (t == u"r8" || t == u"r4") out = sub == u"money" ? TFieldType::ftCurrency : TFieldType::ftFloat;
    else if (t == u"fixed" || t == u"fixedfmt") out = sub == u"money" ? TFieldType::ftCurrency : TFieldType::ftBCD;
    else if (t == u"date") out = TFieldType::ftDate;
    else if (t == u"time") out = TFieldType::ftTime;
    else if (t == u"datetime" || t == u"sqldatetime") out = TFieldType::ftDateTime;
    else if (t == u"bin.hex")
        out = (sub == u"text" || sub == u"widetext") ? TFieldType::ftMemo : TFieldType::ftBlob;
    else
        return false;
    return true;
}

}  // namespace

// Each name returned here must be known to TypeFromNames, or a written packet could not be read
// back. ftFloat and ftCurrency share a name, as do ftMemo and ftBlob, and are told apart by
// SUBTYPE.
QString FieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString: return QStringLiteral("string");
    case TFieldType::ftWideString: return QStringLiteral("string.uni");
    case TFieldType::ftSmallint: return QStringLiteral("i2");
    case TFieldType::ftInteger: return QStringLiteral("i4");
    case TFieldType::ftLargeint: return QStringLiteral("i8");
    case TFieldType::ftWord: return QStringLiteral("ui2");
    case TFieldType::ftBoolean: return QStringLiteral("boolean");
    case TFieldType::ftFloat: return QStringLiteral("r8");
    case TFieldType::ftCurrency: return QStringLiteral("r8");
    case TFieldType::ftBCD: return QStringLiteral("fixed");
    case TFieldType::ftDate: return QStringLiteral("date");
    case TFieldType::ftTime: return QStringLiteral("time");
    case TFieldType::ftDateTime: return QStringLiteral("dateTime");
    case TFieldType::ftMemo:
    case TFieldType::ftBlob: return QStringLiteral("bin.hex");
    case TFieldType::ftUnknown: return QStringLiteral("string");
    }
    return QStringLiteral("string");
}

// An empty result means the type needs no SUBTYPE. ReadDocument also uses the ftBlob entry, to
// leave the usual Binary out of the field's subType and keep only a different one.
QString FieldSubType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftCurrency: return QStringLiteral("Money");
    case TFieldType::ftMemo: return QStringLiteral("Text");
    case TFieldType::ftBlob: return QStringLiteral("Binary");
    default: return QString();
    }
}

QString Write(const TDataPacket& packet)
{
    const qsizetype nf = packet.fields.size();
    // Attribute names: the field name when it is a usable XML name, else a made-up one.
    QStringList attrNames;
    // Holds names in lower case, so fields called Name and NAME get attributes that differ by more
    // than case. rowstate is taken from the start because ReadDocument reads a RowState attribute
    // as change flags, not as a field.
    QSet<QString> used;
    used.insert(QStringLiteral("rowstate"));
    for (qsizetype i = 0; i < nf; ++i) {
        const QString& name = packet.fields[i].name;
        QString attr = name;
        if (!IsXmlName(attr) || used.contains(attr.toLower())) {
            // With fields "a b" and "F1", the first is no XML name and becomes F1. The second then
            // finds F1 taken, starts from its own position 2 and becomes F2. The counter climbs
            // until a name is free, and fieldname restores both originals on reading.
            int k = int(i) + 1;
            do
                attr = QStringLiteral("F%1").arg(k++);
            while (used.contains(attr.toLower()));
        }
        used.insert(attr.toLower());
        attrNames << attr;
    }

    // Each field's coding; a text field holding a character that XML 1.0 cannot carry goes
    // as a WideText memo whose bytes keep the text exactly.
    QList<Coding> codings(nf, Coding::Plain);
    for (qsizetype i = 0; i < nf; ++i) {
        const TPacketField& f = packet.fields[i];
        if (f.type == TFieldType::ftMemo)
            codings[i] = f.subType.compare(QLatin1String(kWideText), Qt::CaseInsensitive) == 0 ? Coding::Wide
                                                                                            : Coding::CodePage;
        else if (f.type == TFieldType::ftBlob)
            codings[i] = Coding::Bytes;
        else if (IsStringType(f.type))
            for (const QList<Variant>& row : packet.rows)
                if (i < row.size() && !row[i].IsEmptyOrNull() && !IsXmlText(row[i].toString())) {
                    // One such value switches the whole column, since the coding is declared once
                    // per field and applied to every row. The scan can therefore stop at the first
                    // one found.
                    codings[i] = Coding::Wide;
                    break;
                }
    }

    QString out;
    // An estimate of 16 characters per value; it affects only how often the string has to grow.
    out.reserve(256 + packet.rows.size() * nf * 16);
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    out += QStringLiteral("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    for (qsizetype i = 0; i < nf; ++i) {
        const TPacketField& f = packet.fields[i];
        out += QStringLiteral("<FIELD");
        Attr(out, QStringLiteral("attrname"), attrNames[i]);
        if (attrNames[i] != f.name)
            Attr(out, QStringLiteral("fieldname"), f.name);
        // Such a field is declared as bin.hex with subtype WideText, and stringtype carries its
        // text type so that ReadDocument can restore it. WIDTH below still follows the field's
        // real type.
        const bool textAsMemo = IsStringType(f.type) && codings[i] == Coding::Wide;
        Attr(out, QStringLiteral("fieldtype"), textAsMemo ? FieldTypeName(TFieldType::ftMemo) : FieldTypeName(f.type));
        if (textAsMemo)
            Attr(out, QLatin1String(kStringType), FieldTypeName(f.type));
        // WIDTH is doubled for wide strings, so a size of 20 is written as 40 and halved again by
        // ReadDocument. A size of zero leaves the attribute out, which reads back as 0.
        if (f.type == TFieldType::ftString && f.size > 0)
            Attr(out, QStringLiteral("WIDTH"), QString::number(f.size));
        else if (f.type == TFieldType::ftWideString && f.size > 0)
            Attr(out, QStringLiteral("WIDTH"), QString::number(f.size * 2));
        else if (f.type == TFieldType::ftBCD && f.size > 0)
            Attr(out, QStringLiteral("DECIMALS"), QString::number(f.size));
        QString sub = FieldSubType(f.type);
        // The wide coding has to win here, because for a memo the reader chooses between UTF-16
        // and code page bytes by this attribute.
        if (codings[i] == Coding::Wide)
            sub = QLatin1String(kWideText);
        else if (f.type == TFieldType::ftBlob && !f.subType.isEmpty())
            sub = f.subType;
        if (!sub.isEmpty())
            Attr(out, QStringLiteral("SUBTYPE"), sub);
        if (f.required)
            Attr(out, QStringLiteral("required"), QStringLiteral("true"));
        out += QStringLiteral("/>");
    }
    out += QStringLiteral("</FIELDS><PARAMS/></METADATA><ROWDATA>");
    for (const QList<Variant>& row : packet.rows) {
        out += QStringLiteral("<ROW");
        // A row may be shorter than the field list: its missing cells get no attribute and read
        // back as null. Cells past the last field are ignored.
        const qsizetype n = std::min(nf, row.size());
        for (qsizetype i = 0; i < n; ++i) {
            const Variant& v = row[i];
            if (v.IsEmptyOrNull())
                continue;
            Attr(out, attrNames[i], ValueText(v, packet.fields[i], codings[i]));
        }
        out += QStringLiteral("/>");
    }
    out += QStringLiteral("</ROWDATA></DATAPACKET>");
    return out;
}

QByteArray WriteUtf8(const TDataPacket& packet)
{
    return Write(packet).toUtf8();
}

namespace {

// The field's attribute of that name in any letter case.
pugi::xml_attribute AnyCase(const pugi::xml_node& node, const char* name)
{
    // With no match the null attribute comes back. pugixml gives it an empty value and makes
    // as_int return its default, so callers need no test.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (qstricmp(a.name(), name) == 0)
            return a;
    return pugi::xml_attribute();
}

TDataPacket ReadDocument(const pugi::xml_document& doc)
{
    // This check depends on kParseOptions asking for doctype nodes; pugixml leaves them out of the
    // tree otherwise.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            Refuse(QStringLiteral("no se admiten declaraciones de tipo de documento"));
    const pugi::xml_node root = doc.document_element();
    if (!root || Str(root.name()) != u"DATAPACKET")
        Refuse(QStringLiteral("falta el elemento DATAPACKET"));
    const pugi::xml_node metadata = root.child("METADATA");
    // Asking a null node for a child yields another null node, so this lookup may run before
    // metadata is tested.
    const pugi::xml_node fields = metadata.child("FIELDS");
    if (!metadata || !fields)
        Refuse(QStringLiteral("falta METADATA/FIELDS"));

    TDataPacket packet;
    QList<Coding> codings;
    QHash<QString, int> byAttr;
    for (pugi::xml_node f = fields.first_child(); f; f = f.next_sibling()) {
        if (f.type() != pugi::node_element)
            continue;
        if (Str(f.name()) != u"FIELD")
            Refuse(QStringLiteral("elemento inesperado '%1' en FIELDS").arg(Str(f.name())));
        const QString attr = Str(f.attribute("attrname").value());
        const QString fieldType = Str(f.attribute("fieldtype").value());
        if (attr.isEmpty() || fieldType.isEmpty())
            Refuse(QStringLiteral("FIELD sin attrname o fieldtype"));
        TPacketField pf;
        pf.name = f.attribute("fieldname") ? Str(f.attribute("fieldname").value()) : attr;
        const QString subType = Str(AnyCase(f, "SUBTYPE").value());
        if (!TypeFromNames(fieldType, subType, pf.type))
            Refuse(QStringLiteral("tipo de campo desconocido '%1' en '%2'").arg(fieldType, attr));
        Coding coding = Coding::Plain;
        if (pf.type == TFieldType::ftMemo) {
            const bool wide = subType.compare(QLatin1String(kWideText), Qt::CaseInsensitive) == 0;
            coding = wide ? Coding::Wide : Coding::CodePage;
            if (wide)
                pf.subType = QLatin1String(kWideText);
            // A text field that went as a WideText memo gets its own type back.
            if (const pugi::xml_attribute own = f.attribute(kStringType); own && wide) {
                TFieldType ownType;
                if (!TypeFromNames(Str(own.value()), QString(), ownType) || !IsStringType(ownType))
                    Refuse(QStringLiteral("tipo de texto desconocido '%1' en '%2'").arg(Str(own.value()), attr));
                // The type changes while the coding stays Wide: values are still decoded from
                // base64 but belong to a text field. This has to precede the reading of WIDTH, as
                // the size is taken according to the final type.
                pf.type = ownType;
                pf.subType.clear();
            }
        } else if (pf.type == TFieldType::ftBlob) {
            coding = Coding::Bytes;
            if (subType.compare(FieldSubType(TFieldType::ftBlob), Qt::CaseInsensitive) != 0)
                pf.subType = subType;
        }
        const int width = AnyCase(f, "WIDTH").as_int(0);
        if (pf.type == TFieldType::ftString)
            pf.size = width;
        else if (pf.type == TFieldType::ftWideString)
            pf.size = width / 2;
        else if (pf.type == TFieldType::ftBCD)
            pf.size = AnyCase(f, "DECIMALS").as_int(0);
        pf.required = QString::fromUtf8(f.attribute("required").value()).compare(u"true", Qt::CaseInsensitive) == 0;
        if (byAttr.contains(attr))
            Refuse(QStringLiteral("campo repetido '%1'").arg(attr));
        byAttr.insert(attr, int(packet.fields.size()));
        packet.fields << pf;
        codings << coding;
    }

    const qsizetype nf = packet.fields.size();
    // Row attributes are looked up by their UTF-8 bytes, which spares building a QString for the
    // name of each value. The match is exact in case.
    std::unordered_map<std::string, int> byRawAttr;
    for (auto it = byAttr.constBegin(); it != byAttr.constEnd(); ++it)
        byRawAttr.emplace(it.key().toStdString(), it.value());
    const pugi::xml_node rowData = root.child("ROWDATA");
    for (pugi::xml_node r = rowData.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element)
            continue;
        if (std::strcmp(r.name(), "ROW") != 0)
            Refuse(QStringLiteral("elemento inesperado '%1' en ROWDATA").arg(Str(r.name())));
        QList<Variant> values(nf, Variant::Null());
        // Tells an attribute that was given from one left out, which the initial nulls in values
        // cannot show and a change row depends on.
        QList<bool> present(nf, false);
        int rowState = 0;
        for (pugi::xml_attribute a = r.first_attribute(); a; a = a.next_attribute()) {
            if (std::strcmp(a.name(), "RowState") == 0) {
                rowState = a.as_int(0);
                continue;
            }
            const auto it = byRawAttr.find(a.name());
            if (it == byRawAttr.end())
                Refuse(QStringLiteral("atributo desconocido '%1' en ROW").arg(Str(a.name())));
            const int index = it->second;
            const TPacketField& pf = packet.fields[index];
            // An empty attribute is not a null: for a numeric field it fails to parse and the
            // whole packet is refused.
            Variant v;
            if (!ParseValue(Str(a.value()), pf, codings[index], v))
                Refuse(QStringLiteral("valor '%1' no válido para el campo '%2'")
                           .arg(Str(a.value()), pf.name));
            values[index] = v;
            present[index] = true;
        }
        // Tested after the attributes are read, so a bad value in a deleted row still has the
        // packet refused. It also precedes the change test: a state of 10 has both bits, and the
        // row is dropped.
        if (rowState & 2)       // deleted in the change log
            continue;
        // Only the attributes given replace values: Id 1 and Name A, followed by a row with
        // RowState 8 and Name B, yield the single row 1, B. With no row before it, a change row is
        // added as an ordinary one.
        if ((rowState & 8) && !packet.rows.isEmpty()) {  // changes to the previous row
            QList<Variant>& prev = packet.rows.last();
            for (qsizetype i = 0; i < nf; ++i)
                if (present[i])
                    prev[i] = values[i];
            continue;
        }
        packet.rows << values;
    }
    return packet;
}

// Without parse_escapes the references written by AppendEscaped would stay in the values as raw
// text. Text, comments and CDATA sections are not asked for and leave no nodes in the tree.
constexpr unsigned kParseOptions = pugi::parse_escapes | pugi::parse_doctype;

// load_buffer works on its own copy, so the caller's bytes stay as they are. Str copies each
// string out in turn, so the packet may outlive doc.
TDataPacket Parse(const void* data, size_t size, pugi::xml_encoding encoding)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(data, size, kParseOptions, encoding);
    if (!result)
        Refuse(QStringLiteral("%1 (posición %2)")
                   .arg(QString::fromUtf8(result.description())).arg(result.offset));
    return ReadDocument(doc);
}

}  // namespace

TDataPacket Read(const QString& xml)
{
    const QByteArray utf8 = xml.toUtf8();
    if (utf8.trimmed().isEmpty())
        Refuse(QStringLiteral("el texto está vacío"));
    // UTF-8 is forced because the text was just encoded that way, whatever its declaration says:
    // ReadUtf8 passes text here that still declares a single-byte code page.
    return Parse(utf8.constData(), size_t(utf8.size()), pugi::encoding_utf8);
}

TDataPacket ReadUtf8(const QByteArray& xml)
{
    if (xml.trimmed().isEmpty())
        Refuse(QStringLiteral("el texto está vacío"));
    // A declared single-byte code page is decoded here; anything else is UTF-8/16.
    const qsizetype declEnd = xml.startsWith("<?xml") ? xml.indexOf("?>") : -1;
    // The declaration is found only when the bytes begin with it in ASCII form. Input with a byte
    // order mark or in UTF-16 skips this branch and leaves the detection to pugixml.
    if (declEnd > 0) {
        const QByteArray decl = xml.left(declEnd).toLower();
        if (decl.contains("windows-1252") || decl.contains("iso-8859-1") || decl.contains("latin1")) {
            // ISO-8859-1 input is decoded with this table too; the two differ only from 0x80 to
            // 0x9F, where Windows-1252 has characters such as the euro sign at 0x80. Latin1 steps
            // in where Qt offers no such decoder.
            QStringDecoder decoder("windows-1252");
            if (!decoder.isValid())
                decoder = QStringDecoder(QStringDecoder::Latin1);
            return Read(decoder.decode(xml));
        }
    }
    return Parse(xml.constData(), size_t(xml.size()), pugi::encoding_auto);
}

}  // namespace XmlDataPacket
