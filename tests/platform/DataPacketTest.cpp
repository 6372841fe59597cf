/*
 * Checks that a data packet, a list of field definitions plus rows of variants, keeps its contents
 * on the way to XML and back and on the way into and out of a client dataset. EveryType builds a
 * sample packet and ExpectSamePacket compares two packets through SameValue; the round-trip, close
 * and file tests share that sample. Other tests pin the exact XML text, the input that is accepted
 * or refused, and how packet columns bind to declared fields. FakeServer plays the remote side, so
 * that opening a dataset can be followed from command text and parameters to the loaded rows.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/data/XmlDataPacket.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Same type code and value (a null only equals a null).
bool SameValue(const Variant& a, const Variant& b)
{
    // Nulls are settled first, so the type code of a null is not compared and a null never reaches
    // the value comparisons below.
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    // Arrays are compared by their bytes; an array against a plain value is a mismatch.
    if (a.IsArray() || b.IsArray())
        return a.IsArray() && b.IsArray() && a.toBytes() == b.toBytes();
    // The type code must match as well: a smallint 0 that came back as an integer 0 would be
    // numerically equal, yet the packet would have lost its field type.
    return a.BaseType() == b.BaseType() && a.equals(b);
}

// Builds three rows over 15 fields: extreme values, nulls, and zeros or empty text.
// FieldsFromThePacketGoAwayOnClose counts the fields and expects "S" to be required with size 12,
// so a change to the list must be carried over there.
TDataPacket EveryType()
{
    TDataPacket p;
    p.fields = {
        {QStringLiteral("S"), TFieldType::ftString, 12, true},
        {QStringLiteral("W"), TFieldType::ftWideString, 8, false},
        {QStringLiteral("SM"), TFieldType::ftSmallint, 0, false},
        {QStringLiteral("I"), TFieldType::ftInteger, 0, false},
        {QStringLiteral("L"), TFieldType::ftLargeint, 0, false},
        {QStringLiteral("WO"), TFieldType::ftWord, 0, false},
        {QStringLiteral("B"), TFieldType::ftBoolean, 0, false},
        {QStringLiteral("F"), TFieldType::ftFloat, 0, false},
        {QStringLiteral("C"), TFieldType::ftCurrency, 0, false},
        {QStringLiteral("BC"), TFieldType::ftBCD, 4, false},
        {QStringLiteral("D"), TFieldType::ftDate, 0, false},
        {QStringLiteral("T"), TFieldType::ftTime, 0, false},
        {QStringLiteral("DT"), TFieldType::ftDateTime, 0, false},
        {QStringLiteral("M"), TFieldType::ftMemo, 0, false},
        {QStringLiteral("BL"), TFieldType::ftBlob, 0, false},
    };
    Currency money;
    money.scaled = -12345678901;  // -1234567.8901
    Currency bcd;
    bcd.scaled = 5;               // 0.0005
    // Values that a careless text form would damage. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold; 0.1 + 0.2 needs 17 significant digits; the text holds characters that XML must
    // escape. The bare \r, the \n and the \t in the memo would be normalized by an XML parser
    // unless written as character references. The blob is given its length, 5, because it begins
    // with a zero byte.
    p.rows << QList<Variant>{
        Variant(QStringLiteral("<a & \"b\">'")), Variant(QStringLiteral("ñandú€")),
        Variant::fromSmallint(-32768), Variant(int(-2147483647 - 1)), Variant(int64_t(9007199254740993LL)),
        Variant::fromWord(65535), Variant(true), Variant(0.1 + 0.2), Variant::fromCurrency(money),
        Variant::fromCurrency(bcd), Variant::fromDate(EncodeDate(1899, 12, 30)),
        Variant::fromDate(EncodeTime(23, 59, 59, 999)),
        Variant::fromDate(EncodeDateTime(2024, 2, 29, 7, 8, 9, 10)),
        Variant(QStringLiteral("línea 1\rlínea 2\n\tfin ")),
        Variant(QByteArray("\x00\x01\x02\xfe\xff", 5))};
    // One null per field, so the row stays as wide as the field list when fields are added.
    QList<Variant> nulls(p.fields.size(), Variant::Null());
    nulls[0] = Variant(QString());  // an empty text is not a null
    p.rows << nulls;
    // Zeros, false and empty text have to come back as values; SameValue fails if one of them
    // turns into a null. The text in "S" also has outer blanks that must not be trimmed, and the
    // "DT" value is a whole date less half a day, so its fraction must survive too.
    p.rows << QList<Variant>{
        Variant(QStringLiteral("  blancos  ")), Variant(QStringLiteral("x")), Variant::fromSmallint(0),
        Variant(0), Variant(int64_t(-1)), Variant::fromWord(0), Variant(false), Variant(-1.5e-300),
        Variant::fromCurrency(Currency{}), Variant::fromCurrency(Currency{}),
        Variant::fromDate(EncodeDate(1, 1, 1)), Variant::fromDate(0.0),
        Variant::fromDate(EncodeDate(1850, 6, 1) - EncodeTime(12, 0, 0, 0)),
        Variant(QString()), Variant(QByteArray())};
    return p;
}

// Compares fields first, then rows cell by cell. Expects each row to hold at least as many values
// as its packet has fields.
void ExpectSamePacket(const TDataPacket& a, const TDataPacket& b)
{
    // The loops index b with the counts of a, so a difference in size must stop the comparison
    // here. An ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(a.fields.size(), b.fields.size());
    for (qsizetype i = 0; i < a.fields.size(); ++i) {
        EXPECT_EQ(a.fields[i].name, b.fields[i].name);
        EXPECT_EQ(a.fields[i].type, b.fields[i].type) << a.fields[i].name.toStdString();
        EXPECT_EQ(a.fields[i].size, b.fields[i].size) << a.fields[i].name.toStdString();
        EXPECT_EQ(a.fields[i].required, b.fields[i].required);
    }
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (qsizetype r = 0; r < a.rows.size(); ++r)
        for (qsizetype i = 0; i < a.fields.size(); ++i)
            EXPECT_TRUE(SameValue(a.rows[r][i], b.rows[r][i]))
                << "row " << r << " field " << a.fields[i].name.toStdString() << ": "
                << a.rows[r][i].typeName().toStdString() << " vs " << b.rows[r][i].typeName().toStdString();
}

TEST(DataPacketXml, EveryFieldTypeAndNullsRoundTripExactly)
{
    // The same text is read both as a QString and as UTF-8 bytes, since the two entry points take
    // different input but must give the same packet.
    const TDataPacket original = EveryType();
    const QString xml = XmlDataPacket::Write(original);
    ExpectSamePacket(original, XmlDataPacket::Read(xml));
    ExpectSamePacket(original, XmlDataPacket::ReadUtf8(xml.toUtf8()));

    // Through a client dataset: XMLData and Data give back the same packet and text.
    TClientDataSet cds;
    cds.SetXMLData(xml);
    EXPECT_EQ(cds.RecordCount(), 3);
    ExpectSamePacket(original, cds.ToPacket());
    // Equal text is a stricter check than equal packets: field order, number spelling and omitted
    // attributes must match as well.
    EXPECT_EQ(cds.XMLData(), xml);
    TClientDataSet copy;
    // Data() hands the contents to a second dataset, and comparing its XML shows that nothing was
    // lost on that path either.
    copy.SetData(cds.Data());
    EXPECT_EQ(copy.XMLData(), xml);
}

TEST(DataPacketXml, WritesTheDataPacketLayout)
{
    TDataPacket p;
    // The last name, "sum(a.val)", cannot be an XML attribute name because of its parentheses. It
    // is written as F5, after its position counted from 1, and the real name goes into fieldname;
    // the row then uses F5 too.
    p.fields = {{QStringLiteral("COD_EMPL"), TFieldType::ftFloat, 0, true},
                {QStringLiteral("NOM_EMPL"), TFieldType::ftString, 25, false},
                {QStringLiteral("VAL"), TFieldType::ftCurrency, 0, false},
                {QStringLiteral("FEC"), TFieldType::ftDateTime, 0, false},
                {QStringLiteral("sum(a.val)"), TFieldType::ftInteger, 0, false}};
    // The null in VAL has no attribute in the ROW element, which is how a null differs from an
    // empty text.
    p.rows << QList<Variant>{Variant(1.5), Variant(QStringLiteral("Ana")), Variant::Null(),
                             Variant::fromDate(EncodeDateTime(2001, 2, 3, 4, 5, 6, 7)), Variant(3)};
    // Compares the whole text, so a change in attribute order or spacing fails here even if it
    // would read back the same. The date shows the format: 2001-02-03 04:05:06 and 7 milliseconds
    // become 20010203T04:05:06007, with the three millisecond digits directly after the seconds.
    EXPECT_EQ(XmlDataPacket::Write(p),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                             "<FIELD attrname=\"COD_EMPL\" fieldtype=\"r8\" required=\"true\"/>"
                             "<FIELD attrname=\"NOM_EMPL\" fieldtype=\"string\" WIDTH=\"25\"/>"
                             "<FIELD attrname=\"VAL\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
                             "<FIELD attrname=\"FEC\" fieldtype=\"dateTime\"/>"
                             "<FIELD attrname=\"F5\" fieldname=\"sum(a.val)\" fieldtype=\"i4\"/>"
                             "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                             "<ROW COD_EMPL=\"1.5\" NOM_EMPL=\"Ana\" FEC=\"20010203T04:05:06007\" F5=\"3\"/>"
                             "</ROWDATA></DATAPACKET>"));
}

TEST(DataPacketXml, ReadsChangeLogRowsAndOtherSpellings)
{
    // Four ROW elements give two records. The row with RowState 4 is taken as it is; those with
    // RowState 1 and 8 merge into one; the one with RowState 2 yields no record.
    const TDataPacket p = XmlDataPacket::Read(QStringLiteral(
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"NOM\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
        "<FIELD attrname=\"V\" fieldtype=\"fixed\" SUBTYPE=\"Money\"/>"
        "<FIELD attrname=\"H\" fieldtype=\"time\"/>"
        "</FIELDS><PARAMS LCID=\"1033\"/></METADATA><ROWDATA>"
        "<ROW RowState=\"4\" ID=\"1\" NOM=\"uno\" V=\"1.25\" H=\"08:30:00\"/>"
        "<ROW RowState=\"1\" ID=\"2\" NOM=\"dos\"/>"
        "<ROW RowState=\"8\" NOM=\"DOS\"/>"
        "<ROW RowState=\"2\" ID=\"3\"/>"
        "</ROWDATA></DATAPACKET>"));
    ASSERT_EQ(p.fields.size(), 4);
    EXPECT_EQ(p.fields[1].type, TFieldType::ftWideString);
    // The width of a string.uni field counts two bytes per character, so WIDTH 40 gives a size of
    // 20.
    EXPECT_EQ(p.fields[1].size, 20);
    EXPECT_EQ(p.fields[2].type, TFieldType::ftCurrency);
    ASSERT_EQ(p.rows.size(), 2);
    // Currency is held as an integer with four decimals: 1.25 becomes 12500.
    EXPECT_EQ(p.rows[0][2].toCurrency().scaled, 12500);
    EXPECT_EQ(p.rows[0][3].toDateTime(), EncodeTime(8, 30, 0, 0));
    // The merged record keeps ID 2 from the first row of its pair, since the second row leaves it
    // out, and takes NOM "DOS" from the second. V is in neither row and stays null.
    EXPECT_EQ(p.rows[1][0].toInt(), 2);
    EXPECT_EQ(p.rows[1][1].toString(), QStringLiteral("DOS"));
    EXPECT_TRUE(p.rows[1][2].IsNull());
}

TEST(DataPacketXml, AFixedFieldWithAnAbsurdScaleKeepsItsValue)
{
    // The DECIMALS text has twenty nines and does not fit a 64-bit integer, so the reader has to
    // cope with a scale it cannot represent.
    const TDataPacket p = XmlDataPacket::Read(QStringLiteral(
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"V\" fieldtype=\"fixed\" "
        "DECIMALS=\"99999999999999999999\" WIDTH=\"18\"/></FIELDS><PARAMS/></METADATA>"
        "<ROWDATA><ROW V=\"12.3456\"/></ROWDATA></DATAPACKET>"));
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_DOUBLE_EQ(p.rows[0][0].toDouble(), 12.3456);
    // There is no assertion on the result: an exception from writing or reading back the odd scale
    // would fail the test by itself.
    XmlDataPacket::Read(XmlDataPacket::Write(p));
}

TEST(DataPacketXml, MalformedPacketsAreRefused)
{
    // Opens a correct packet with one integer field. With a row and the tail appended, the row is
    // the part under test.
    const QString head = QStringLiteral(
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>");
    const QString tail = QStringLiteral("</ROWDATA></DATAPACKET>");
    // Each entry breaks one rule. Besides those marked, FILA is a wrong row element, OTRO a wrong
    // root, "raro" an unknown field type, one FIELD has no attrname, and 20230229 is no date
    // because 2023 is not a leap year. The last entry would be a valid empty packet without its
    // DOCTYPE, which shows that the declaration alone is enough for refusal.
    const QStringList bad = {
        QString(),
        QStringLiteral("no es xml"),
        head + QStringLiteral("<ROW ID=\"1\">"),                                  // truncated
        head + QStringLiteral("<ROW ID=\"uno\"/>") + tail,                        // bad value
        head + QStringLiteral("<ROW ID=\"99999999999\"/>") + tail,                // out of range
        head + QStringLiteral("<ROW OTRO=\"1\"/>") + tail,                        // unknown column
        head + QStringLiteral("<FILA ID=\"1\"/>") + tail,
        QStringLiteral("<OTRO/>"),
        QStringLiteral("<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>"),   // no metadata
        QStringLiteral("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"X\" fieldtype=\"raro\"/>"
                       "</FIELDS></METADATA></DATAPACKET>"),
        QStringLiteral("<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>"),
        QStringLiteral("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"D\" fieldtype=\"date\"/>"
                       "</FIELDS></METADATA><ROWDATA><ROW D=\"20230229\"/></ROWDATA></DATAPACKET>"),
        // Document type declarations (and so entity definitions) are refused.
        QStringLiteral("<!DOCTYPE DATAPACKET [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>") + head
            + QStringLiteral("<ROW ID=\"&x;\"/>") + tail,
        QStringLiteral("<!DOCTYPE DATAPACKET>") + head + tail,
    };
    for (const QString& xml : bad) {
        EXPECT_THROW(XmlDataPacket::Read(xml), EDatabaseError) << xml.toStdString();
        // A new dataset per entry, so that Active() reflects this load and not an earlier one.
        TClientDataSet cds;
        // Read must refuse empty text, but it is not tried on the dataset, whose own XMLData is
        // empty while it is closed.
        if (!xml.isEmpty()) {
            EXPECT_THROW(cds.SetXMLData(xml), EDatabaseError);
            EXPECT_FALSE(cds.Active());
        }
    }
}

TEST(DataPacketLoad, DeclaredFieldsBindByNameAndKeepTheirShape)
{
    // Packet columns bind to declared fields by name without regard to case or position, and
    // EXTRA, which has no declared field, is ignored.
    TClientDataSet cds;
    cds.AddField(TFieldType::ftInteger, QStringLiteral("Id"));
    cds.AddField(TFieldType::ftString, QStringLiteral("Descripcion"), 5);
    cds.AddField(TFieldType::ftFloat, QStringLiteral("Valor"));
    TDataPacket p;
    p.fields = {{QStringLiteral("ID"), TFieldType::ftFloat, 0, false},
                {QStringLiteral("descripcion"), TFieldType::ftString, 60, false},
                {QStringLiteral("EXTRA"), TFieldType::ftString, 1, false},
                {QStringLiteral("VALOR"), TFieldType::ftCurrency, 0, false}};
    p.rows << QList<Variant>{Variant(7.0), Variant(QStringLiteral("SUELDO BASICO")), Variant(QStringLiteral("x")),
                             Variant::fromCurrency(Currency::fromDouble(10.5))};
    // The declared type and size win over those of the packet: the float 7.0 arrives as an integer
    // 7, "SUELDO BASICO" is cut to the declared 5 characters, and the currency 10.5 is read as a
    // float.
    cds.LoadFromPacket(p);
    ASSERT_EQ(cds.FieldCount(), 3);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Id")).Value().BaseType(), varInteger);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Id")).AsInteger(), 7);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Descripcion")).AsString(), QStringLiteral("SUELD"));
    EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("Valor")).AsFloat(), 10.5);

    // A declared data field that the packet lacks is an error.
    cds.Close();
    // Added after Close, while the dataset is inactive. The earlier fields are still declared, so
    // the missing column is the one reason for the next load to fail.
    cds.AddField(TFieldType::ftInteger, QStringLiteral("Falta"));
    EXPECT_THROW(cds.LoadFromPacket(p), EDatabaseError);
    EXPECT_FALSE(cds.Active());
}

TEST(DataPacketLoad, ThePacketHoldsEveryRecordInInsertionOrder)
{
    TClientDataSet cds;
    cds.AddField(TFieldType::ftInteger, QStringLiteral("ID"));
    cds.CreateDataSet();
    // The ids are deliberately out of order, so that insertion order and index order can be told
    // apart.
    for (int id : {3, 1, 2}) {
        cds.Append();
        cds.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        cds.Post();
    }
    // The index and the filter change what navigation shows, two records (2 and 3), but not what
    // ToPacket returns: all three, as 3, 1, 2.
    cds.SetIndexFieldNames(QStringLiteral("ID"));
    cds.SetFilter(QStringLiteral("ID > 1"));
    cds.SetFiltered(true);
    EXPECT_EQ(cds.RecordCount(), 2);
    const TDataPacket p = cds.ToPacket();
    ASSERT_EQ(p.rows.size(), 3);
    EXPECT_EQ(p.rows[0][0].toInt(), 3);
    EXPECT_EQ(p.rows[1][0].toInt(), 1);
    EXPECT_EQ(p.rows[2][0].toInt(), 2);
}

TEST(DataPacketLoad, RepeatedColumnNamesGetASuffix)
{
    TDataPacket p;
    // Names clash without regard to case and are settled from left to right. "nom" meets "NOM" and
    // becomes "nom_1"; the column really called "NOM_1" then finds that name taken and becomes
    // "NOM_1_1".
    p.fields = {{QStringLiteral("NOM"), TFieldType::ftString, 5, false},
                {QStringLiteral("nom"), TFieldType::ftString, 5, false},
                {QStringLiteral("NOM_1"), TFieldType::ftInteger, 0, false}};
    p.rows << QList<Variant>{Variant(QStringLiteral("a")), Variant(QStringLiteral("b")), Variant(3)};
    TClientDataSet cds;
    cds.LoadFromPacket(p);
    EXPECT_EQ(cds.FieldNames(), (QStringList{QStringLiteral("NOM"), QStringLiteral("nom_1"), QStringLiteral("NOM_1_1")}));
    // Looking up NOM_1 therefore gives the second column, "b", and not the packet's own NOM_1.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOM_1")).AsString(), QStringLiteral("b"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOM_1_1")).AsInteger(), 3);
}

TEST(DataPacketLoad, FieldsFromThePacketGoAwayOnClose)
{
    TClientDataSet cds;
    cds.LoadFromPacket(EveryType());
    EXPECT_EQ(cds.FieldCount(), 15);
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("S")).Required());
    EXPECT_EQ(cds.FieldByName(QStringLiteral("S")).Size(), 12);
    // Fields made by the load vanish on Close, unlike declared ones, while the 15 field
    // definitions remain. The text and packet of a closed dataset are empty, not an error.
    cds.Close();
    EXPECT_EQ(cds.FieldCount(), 0);
    EXPECT_EQ(cds.FieldDefs().Count(), 15);
    EXPECT_EQ(cds.XMLData(), QString());
    EXPECT_TRUE(cds.Data().IsEmpty());
}

// Records what the dataset asked for and answers with an integer column holding one row per
// parameter, so the record count tells how many parameters arrived and the rows show their order.
class FakeServer : public IAppServer
{
public:
    TDataPacket GetRecords(const QString& provider, const QString& commandText,
                           const QList<TParamValue>& params) override
    {
        lastProvider = provider;
        lastCommand = commandText;
        lastParams = params;
        // Checked after the request is stored, so a failing call still leaves its arguments to be
        // inspected.
        if (fail)
            throw EServerError(QStringLiteral("sin conexión"));
        TDataPacket p;
        p.fields = {{QStringLiteral("COD_EMPR"), TFieldType::ftInteger, 0, false}};
        for (const TParamValue& v : params)
            p.rows << QList<Variant>{v.value};
        return p;
    }
    Variant Call(const QString&, QList<Variant>&) override { return Variant(); }

    QString lastProvider, lastCommand;
    QList<TParamValue> lastParams;
    bool fail = false;
};

TEST(DataPacketRemote, OpenAsksTheProviderWithTheParameters)
{
    // Declared before the dataset, which is given its address, so the server is destroyed after
    // it.
    FakeServer server;
    TClientDataSet cds;
    cds.SetRemoteServer(&server);
    cds.SetProviderName(QStringLiteral("DtsPBiEmple"));
    // Setting the text creates the two parameters, which is why they can be looked up by name
    // straight away.
    cds.SetCommandText(QStringLiteral("SELECT * FROM BI_EMPLE WHERE COD_EMPR = :COD_EMPR AND COD_EMPL = :COD_EMPL"));
    cds.ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(3);
    // Gets a type but no value: the server must receive it as a null that still says ftFloat.
    cds.ParamByName(QStringLiteral("COD_EMPL")).SetDataType(TFieldType::ftFloat);
    cds.Open();
    EXPECT_EQ(server.lastProvider, QStringLiteral("DtsPBiEmple"));
    EXPECT_EQ(server.lastCommand, cds.CommandText());
    ASSERT_EQ(server.lastParams.size(), 2);
    EXPECT_EQ(server.lastParams[1].dataType, TFieldType::ftFloat);
    EXPECT_TRUE(server.lastParams[1].value.IsNull());
    EXPECT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("COD_EMPR")).AsInteger(), 3);

    cds.Close();
    // A server error reaches the caller of Open with its own type, and the dataset stays closed.
    server.fail = true;
    EXPECT_THROW(cds.Open(), EServerError);
    EXPECT_FALSE(cds.Active());
}

TEST(DataPacketFile, SavesAndLoadsAFile)
{
    // The directory and the file in it are removed when the object goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("datos.xml"));
    TClientDataSet a;
    a.LoadFromPacket(EveryType());
    a.SaveToFile(path);
    TClientDataSet b;
    b.LoadFromFile(path);
    ExpectSamePacket(a.ToPacket(), b.ToPacket());
    // A file that cannot be opened raises EInOutError, not the EDatabaseError used for malformed
    // contents.
    EXPECT_THROW(b.LoadFromFile(dir.filePath(QStringLiteral("no.xml"))), EInOutError);
}

}  // namespace
