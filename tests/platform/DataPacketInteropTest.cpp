/*
 * Reads and writes XML data packets, checking both the values that come back and the exact text or
 * bytes that are written. Small helpers assemble a packet from field and row markup, encode the
 * payloads, and take a payload back out of written XML, so that an error shared by reader and
 * writer cannot cancel itself out. Several tests also send the XML through a client dataset, and
 * two gather their documents for a second opinion from Python's XML parser.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/data/XmlDataPacket.h"
#include "platform/values/CodePage.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Python's own XML parser must take every document; NUL, which no XML document holds,
// separates them.
void ExpectWellFormed(const QList<QByteArray>& documents)
{
    // The check depends on python3 being found and started; otherwise the function returns and the
    // test rests on its other expectations.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return;
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                                    "for i, d in enumerate(sys.stdin.buffer.read().split(b'\\0')):\n"
                                    "    try: E.fromstring(d)\n"
                                    "    except Exception as e: print(i, e)\n")});
    if (!p.waitForStarted())
        return;
    p.write(documents.join('\0'));
    // The script reads its input to the end before it splits it, so it would wait until the
    // timeout if the channel stayed open.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // The script catches parse errors and prints them with the document's position in the list,
    // counted from 0. A nonzero exit code therefore means that the script itself failed, while a
    // rejected document shows up as output.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString complaints = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(complaints.isEmpty()) << complaints.toStdString() << "\n"
                                      << QString::fromUtf8(documents.join('\n')).toStdString();
}

// Both arguments are inserted as finished markup without escaping, so callers must pass valid
// elements with their attribute values already encoded.
QString Packet(const QString& fields, const QString& rows)
{
    return QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>")
           + fields + QStringLiteral("</FIELDS><PARAMS/></METADATA><ROWDATA>") + rows
           + QStringLiteral("</ROWDATA></DATAPACKET>");
}

QString Base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Writes the low byte of each code unit first whatever the host's byte order: ñ (U+00F1) gives F1
// 00 and € (U+20AC) gives AC 20. A character outside the BMP goes out as its two surrogates.
QByteArray Utf16Le(const QString& s)
{
    QByteArray b;
    for (QChar c : s) {
        b += char(c.unicode() & 0xFF);
        b += char(c.unicode() >> 8);
    }
    return b;
}

// The base64 text of a row attribute in the written packet.
QByteArray WrittenBytes(const QString& xml, const QString& attr)
{
    // Finds the first row that carries the attribute and returns its decoded bytes. The pattern
    // cannot run past the end of a tag, and the space before the name keeps "M" from matching the
    // tail of a longer name.
    const auto m = QRegularExpression(QStringLiteral("<ROW[^>]* %1=\"([^\"]*)\"").arg(attr)).match(xml);
    // The marker text keeps a missing attribute apart from one that is present but empty, which
    // would decode to an empty array.
    return m.hasMatch() ? QByteArray::fromBase64(m.captured(1).toLatin1()) : QByteArray("<none>");
}

TEST(DataPacketXml, TextsWithCharactersXmlCannotHoldStayWellFormedAndReadBackExactly)
{
    const QString loneHigh(QChar(char16_t(0xD800)));
    const QString loneLow(QChar(char16_t(0xDC00)));
    // Each text covers another kind of trouble: a control character, a leading NUL, legal tab and
    // line breaks beside illegal controls, the noncharacters FFFE and FFFF, unpaired surrogates,
    // and markup characters with a valid surrogate pair. The first literal is split because
    // "\x01b" would be read as one hex escape.
    const QStringList texts = {
        QStringLiteral("a\x01" "b"),
        QString(QChar(u'\0')) + QStringLiteral("cero"),
        QStringLiteral("tab\tcr\rlf\nok") + QChar(char16_t(0x0B)) + QChar(char16_t(0x0C)) + QChar(char16_t(0x1F)),
        QStringLiteral("fin") + QChar(char16_t(0xFFFE)) + QChar(char16_t(0xFFFF)),
        QStringLiteral("medio") + loneHigh + QStringLiteral("x") + loneLow,
        QStringLiteral("&<>\"'ñ") + QString::fromUcs4(U"\U0001F600") + QChar(char16_t(0x7)),
    };
    QList<QByteArray> written;
    for (const QString& text : texts) {
        TDataPacket p;
        p.fields = {{QStringLiteral("S"), TFieldType::ftString, 20, true},
                    {QStringLiteral("W"), TFieldType::ftWideString, 30, false},
                    {QStringLiteral("OK"), TFieldType::ftString, 10, false}};
        // The third value holds only a tab, which XML allows, so its field must stay plain text.
        // The tab has to be written as &#9; because a parser turns a raw tab inside an attribute
        // into a space.
        p.rows << QList<Variant>{Variant(text), Variant(text), Variant(QStringLiteral("plano\t"))};
        // Nulls sit in a field whose other row needs the special form, so reading that form back
        // must still keep null apart from text.
        p.rows << QList<Variant>{Variant::Null(), Variant(QStringLiteral("otro")), Variant::Null()};
        const QString xml = XmlDataPacket::Write(p);
        written << xml.toUtf8();
        // Only the fields that need it change their form.
        EXPECT_TRUE(xml.contains(QStringLiteral("OK=\"plano&#9;\""))) << xml.toStdString();

        // The string reader and the UTF-8 reader must agree. Type, size and the required flag are
        // checked as well, because a changed form for the text must not leak into the field's
        // definition.
        for (const TDataPacket& back : {XmlDataPacket::Read(xml), XmlDataPacket::ReadUtf8(xml.toUtf8())}) {
            ASSERT_EQ(back.fields.size(), 3);
            EXPECT_EQ(back.fields[0].type, TFieldType::ftString);
            EXPECT_EQ(back.fields[0].size, 20);
            EXPECT_TRUE(back.fields[0].required);
            EXPECT_EQ(back.fields[1].type, TFieldType::ftWideString);
            EXPECT_EQ(back.fields[1].size, 30);
            ASSERT_EQ(back.rows.size(), 2);
            EXPECT_EQ(back.rows[0][0].toString(), text);
            EXPECT_EQ(back.rows[0][1].toString(), text);
            EXPECT_EQ(back.rows[0][2].toString(), QStringLiteral("plano\t"));
            EXPECT_TRUE(back.rows[1][0].IsNull());
            EXPECT_EQ(back.rows[1][1].toString(), QStringLiteral("otro"));
        }

        // Through a client dataset the same.
        TClientDataSet cds;
        cds.SetXMLData(xml);
        EXPECT_EQ(cds.FieldByName(QStringLiteral("S")).AsString(), text);
        // What the dataset produces joins the list, so its output faces the outside parser too.
        written << cds.Data().toBytes();
    }
    ExpectWellFormed(written);
}

TEST(DataPacketXml, MemoSubtypesDecideTheTextEncoding)
{
    const QString pena = QStringLiteral("Peña €");
    struct Case
    {
        const char* what;
        QString field;
        QByteArray bytes;
        QString expected;
    };
    // The Text subtype does not say which encoding was used, so the bytes decide. Peña in
    // Windows-1252 has F1 followed by an "a", which is not valid UTF-8 and is read by code page;
    // the same text as C3 B1 is valid UTF-8 and is read as such.
    const QList<Case> cases = {
        {"WideText is UTF-16LE", QStringLiteral("fieldtype=\"bin.hex\" SUBTYPE=\"WideText\""), Utf16Le(pena), pena},
        {"Text in Windows-1252", QStringLiteral("fieldtype=\"bin.hex\" SUBTYPE=\"Text\""), ToAnsi(pena), pena},
        {"Text in UTF-8", QStringLiteral("fieldtype=\"bin.hex\" SUBTYPE=\"Text\""), pena.toUtf8(), pena},
        {"subtype in lower case", QStringLiteral("fieldtype=\"bin.hex\" subtype=\"widetext\""), Utf16Le(pena), pena},
        {"Text, a control character", QStringLiteral("fieldtype=\"bin.hex\" SUBTYPE=\"Text\""),
         QByteArray("a\x01\xf1", 3), QStringLiteral("a\x01ñ")},
    };
    QList<QByteArray> written;
    for (const Case& c : cases) {
        const QString xml = Packet(QStringLiteral("<FIELD attrname=\"M\" ") + c.field + QStringLiteral("/>"),
                                   QStringLiteral("<ROW M=\"%1\"/>").arg(Base64(c.bytes)));
        const TDataPacket p = XmlDataPacket::Read(xml);
        ASSERT_EQ(p.fields.size(), 1) << c.what;
        EXPECT_EQ(p.fields[0].type, TFieldType::ftMemo) << c.what;
        EXPECT_EQ(p.rows[0][0].toString(), c.expected) << c.what;

        // Written again, the memo keeps its subtype and reads back the same.
        const QString again = XmlDataPacket::Write(p);
        written << again.toUtf8();
        EXPECT_EQ(XmlDataPacket::Read(again).rows[0][0].toString(), c.expected) << c.what;
        // Only the WideText cases contain "ide", in either letter case, so this demands that they
        // come back as WideText and that Text cases do not turn into it. The lower-case input is
        // also written back in the usual spelling.
        EXPECT_EQ(again.contains(QStringLiteral("SUBTYPE=\"WideText\"")), c.field.contains(u"ide", Qt::CaseInsensitive))
            << c.what;
    }
    ExpectWellFormed(written);

    // A WideText memo with an odd number of bytes is not UTF-16.
    EXPECT_THROW(XmlDataPacket::Read(Packet(QStringLiteral("<FIELD attrname=\"M\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>"),
                                            QStringLiteral("<ROW M=\"%1\"/>").arg(Base64("abc")))),
                 EDatabaseError);
}

TEST(DataPacketXml, TextMemosAreWrittenInTheCodePageWhenItHoldsThemExactly)
{
    struct Case
    {
        QString text;
        QByteArray bytes;  // what the packet carries
    };
    // In the code page "Ã±" would be the bytes C3 B1, which are also the UTF-8 form of ñ, so a
    // reader would return the wrong text. That is why it goes out as UTF-8 although the code page
    // holds both characters.
    const QList<Case> cases = {
        {QStringLiteral("Peña"), QByteArray("Pe\xf1" "a")},
        {QStringLiteral("plain"), QByteArray("plain")},
        // Its code-page bytes would read as UTF-8, and the arrow has no code-page byte: UTF-8.
        {QStringLiteral("Ã±"), QStringLiteral("Ã±").toUtf8()},
        {QStringLiteral("a → b"), QStringLiteral("a → b").toUtf8()},
    };
    for (const Case& c : cases) {
        TDataPacket p;
        p.fields = {{QStringLiteral("M"), TFieldType::ftMemo, 0, false}};
        p.rows << QList<Variant>{Variant(c.text)};
        const QString xml = XmlDataPacket::Write(p);
        EXPECT_TRUE(xml.contains(QStringLiteral("SUBTYPE=\"Text\""))) << xml.toStdString();
        // The bytes are compared apart from the round trip below, which would also pass if the
        // writer used UTF-8 for everything.
        EXPECT_EQ(WrittenBytes(xml, QStringLiteral("M")), c.bytes) << c.text.toStdString();
        EXPECT_EQ(XmlDataPacket::Read(xml).rows[0][0].toString(), c.text);
    }

    // A WideText memo is written as UTF-16LE.
    TDataPacket w;
    // The fifth value names the subtype; the packets above leave it out and get Text.
    w.fields = {{QStringLiteral("M"), TFieldType::ftMemo, 0, false, QStringLiteral("WideText")}};
    w.rows << QList<Variant>{Variant(QStringLiteral("Peña"))};
    EXPECT_EQ(WrittenBytes(XmlDataPacket::Write(w), QStringLiteral("M")), Utf16Le(QStringLiteral("Peña")));
}

TEST(DataPacketXml, AClientDataSetWritesBackTheSubtypesItLoaded)
{
    // The arrow in M has no Windows-1252 byte, and T holds F1 as a code-page byte, so the two
    // memos cannot share one encoding without a visible change.
    const QString xml = Packet(QStringLiteral("<FIELD attrname=\"M\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>"
                                              "<FIELD attrname=\"G\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\"/>"
                                              "<FIELD attrname=\"T\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"),
                               QStringLiteral("<ROW M=\"%1\" G=\"AAE=\" T=\"%2\"/>")
                                   .arg(Base64(Utf16Le(QStringLiteral("Peña → x"))), Base64("Pe\xf1" "a")));
    TClientDataSet cds;
    cds.SetXMLData(xml);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("M")).AsString(), QStringLiteral("Peña → x"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("T")).AsString(), QStringLiteral("Peña"));
    const QString again = cds.XMLData();
    for (const char* field : {"<FIELD attrname=\"M\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>",
                              "<FIELD attrname=\"G\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\"/>",
                              "<FIELD attrname=\"T\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"})
        EXPECT_TRUE(again.contains(QLatin1String(field))) << field << "\n" << again.toStdString();
    // Keeping the subtype in the field definition is not enough: the payload has to be encoded to
    // match, or the next reader would decode it wrongly.
    EXPECT_EQ(WrittenBytes(again, QStringLiteral("M")), Utf16Le(QStringLiteral("Peña → x")));
    EXPECT_EQ(WrittenBytes(again, QStringLiteral("T")), QByteArray("Pe\xf1" "a"));

    // A dataset created from its own definitions starts again from the usual forms.
    cds.Close();
    // Creating the dataset anew forgets the loaded subtype, so M changes from WideText to Text.
    cds.CreateDataSet();
    EXPECT_TRUE(cds.XMLData().contains(QStringLiteral("<FIELD attrname=\"M\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>")))
        << cds.XMLData().toStdString();
}

TEST(DataPacketXml, FieldAttributesAreReadInAnyLetterCase)
{
    const TDataPacket p = XmlDataPacket::Read(Packet(
        QStringLiteral("<FIELD attrname=\"S\" fieldtype=\"string\" width=\"30\"/>"
                       "<FIELD attrname=\"U\" fieldtype=\"string.uni\" Width=\"40\"/>"
                       "<FIELD attrname=\"V\" fieldtype=\"r8\" subtype=\"money\"/>"
                       "<FIELD attrname=\"B\" fieldtype=\"fixed\" decimals=\"2\" width=\"10\"/>"
                       "<FIELD attrname=\"G\" fieldtype=\"bin.hex\" SubType=\"Graphics\"/>"),
        QStringLiteral("<ROW S=\"x\" V=\"1.25\" B=\"3.5\" G=\"AAE=\"/>")));
    ASSERT_EQ(p.fields.size(), 5);
    EXPECT_EQ(p.fields[0].size, 30);
    // The width of a string.uni field counts bytes, two for each UTF-16 unit, so 40 becomes a size
    // of 20.
    EXPECT_EQ(p.fields[1].size, 20);
    EXPECT_EQ(p.fields[2].type, TFieldType::ftCurrency);
    // The money subtype makes an r8 field a currency, held in ten-thousandths: 1.25 gives 12500.
    EXPECT_EQ(p.rows[0][2].toCurrency().scaled, 12500);
    EXPECT_EQ(p.fields[3].type, TFieldType::ftBCD);
    // For a fixed field the size is the number of decimals, 2, and not the width of 10.
    EXPECT_EQ(p.fields[3].size, 2);
    EXPECT_EQ(p.fields[4].type, TFieldType::ftBlob);
    EXPECT_EQ(p.rows[0][4].toBytes(), QByteArray("\x00\x01", 2));

    // Another writer's blob kind is written back as it came.
    const QString xml = XmlDataPacket::Write(p);
    EXPECT_TRUE(xml.contains(QStringLiteral("<FIELD attrname=\"G\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\"/>")))
        << xml.toStdString();
    // The value came in as 3.5 and is padded to the two declared decimals.
    EXPECT_TRUE(xml.contains(QStringLiteral("B=\"3.50\""))) << xml.toStdString();
}

TEST(DataPacketXml, BcdValuesKeepTheDeclaredDecimals)
{
    // Six decimals are more than the four a currency can hold, so passing through one would turn
    // 1.123456 into 1.1235.
    const QString xml = Packet(QStringLiteral("<FIELD attrname=\"B\" fieldtype=\"fixed\" DECIMALS=\"6\" WIDTH=\"18\"/>"),
                               QStringLiteral("<ROW B=\"1.123456\"/><ROW B=\"-0.0000015\"/><ROW B=\"42\"/>"));
    const TDataPacket p = XmlDataPacket::Read(xml);
    ASSERT_EQ(p.rows.size(), 3);
    EXPECT_EQ(p.fields[0].size, 6);
    EXPECT_DOUBLE_EQ(p.rows[0][0].toDouble(), 1.123456);
    // The seventh decimal is rounded away on reading: -0.0000015 becomes -0.000002, where plain
    // cutting would give -0.000001.
    EXPECT_DOUBLE_EQ(p.rows[1][0].toDouble(), -0.000002);

    const QString written = XmlDataPacket::Write(p);
    EXPECT_TRUE(written.contains(QStringLiteral("DECIMALS=\"6\""))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("<ROW B=\"1.123456\"/><ROW B=\"-0.000002\"/><ROW B=\"42.000000\"/>")))
        << written.toStdString();

    // A client dataset keeps them too.
    TClientDataSet cds;
    cds.SetXMLData(xml);
    TField& b = cds.FieldByName(QStringLiteral("B"));
    EXPECT_DOUBLE_EQ(b.AsFloat(), 1.123456);
    EXPECT_EQ(b.AsString(), FloatToStr(1.123456));
    EXPECT_TRUE(cds.XMLData().contains(QStringLiteral("B=\"1.123456\""))) << cds.XMLData().toStdString();
    cds.Edit();
    // Values set in code are held to the declared decimals as well: 2.0000004 rounds to 2.000000.
    b.SetAsFloat(2.0000004);
    cds.Post();
    EXPECT_DOUBLE_EQ(b.AsFloat(), 2.0);
}

TEST(DataPacketXml, CurrencyValuesOutOfRangeAreRefused)
{
    struct Case
    {
        const char* text;
        bool accepted;
        int64_t scaled;
    };
    // A currency is a 64-bit count of ten-thousandths, so INT64_MAX stands for
    // 922337203685477.5807, and the negative side reaches one step further. A fifth decimal of 4
    // rounds down and still fits, while .5808 is one step too far. Doubles near this limit lie
    // 1024 steps apart, so a conversion through double could not tell these cases apart. The value
    // 1000000000000000 would need 10^19 steps, and 1.5e3 shows that exponents are accepted when
    // the result fits: 1500 gives 15000000.
    const QList<Case> cases = {
        {"922337203685477.5807", true, INT64_MAX},
        {"-922337203685477.5808", true, INT64_MIN},
        {"922337203685477.58074", true, INT64_MAX},
        {"922337203685477.5808", false, 0},
        {"-922337203685477.5809", false, 0},
        {"1000000000000000", false, 0},
        {"9999999999999999.99", false, 0},
        {"-1000000000000000", false, 0},
        {"99999999999999999999999", false, 0},
        {"1e300", false, 0},
        {"-1e16", false, 0},
        {"1.5e3", true, 15000000},
    };
    // A fixed field without declared decimals has to keep the same limits as a money field, so
    // both run through the whole table.
    for (const char* type : {"fieldtype=\"r8\" SUBTYPE=\"Money\"", "fieldtype=\"fixed\""}) {
        for (const Case& c : cases) {
            const QString xml = Packet(QStringLiteral("<FIELD attrname=\"V\" %1/>").arg(QLatin1String(type)),
                                       QStringLiteral("<ROW V=\"%1\"/>").arg(QLatin1String(c.text)));
            if (c.accepted) {
                TDataPacket p;
                // The assertion ends the test if reading throws, because the next line would
                // otherwise index into a packet without rows.
                ASSERT_NO_THROW(p = XmlDataPacket::Read(xml)) << c.text;
                EXPECT_EQ(p.rows[0][0].toCurrency().scaled, c.scaled) << c.text;
            } else {
                EXPECT_THROW(XmlDataPacket::Read(xml), EDatabaseError) << type << " " << c.text;
            }
        }
    }
}

}  // namespace
