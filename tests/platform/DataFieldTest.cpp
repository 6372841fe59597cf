/*
 * Exercises the typed fields of a client dataset, mostly through a fixture that holds one field of
 * each tested type and one freshly appended record. Values go in as one type and come out as
 * another, so conversion, cutting, rounding and refusal all show at the field itself. The last
 * test builds its own dataset because it checks what may be declared before and after the dataset
 * is created.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

class DataField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fields have to be declared before CreateDataSet, since adding one afterwards throws
        // EDatabaseError. The size of 5 given here is what cuts longer text in the tests below.
        ds.AddField(TFieldType::ftString, QStringLiteral("S"), 5);
        ds.AddField(TFieldType::ftSmallint, QStringLiteral("SM"));
        ds.AddField(TFieldType::ftInteger, QStringLiteral("I"));
        ds.AddField(TFieldType::ftLargeint, QStringLiteral("L"));
        ds.AddField(TFieldType::ftFloat, QStringLiteral("F"));
        ds.AddField(TFieldType::ftCurrency, QStringLiteral("C"));
        ds.AddField(TFieldType::ftDate, QStringLiteral("D"));
        ds.AddField(TFieldType::ftDateTime, QStringLiteral("DT"));
        ds.AddField(TFieldType::ftBoolean, QStringLiteral("B"));
        ds.AddField(TFieldType::ftMemo, QStringLiteral("M"));
        ds.AddField(TFieldType::ftBlob, QStringLiteral("BL"));
        ds.CreateDataSet();
        // The new record starts with null fields and accepts writes at once, so the tests neither
        // call Edit nor post.
        ds.Append();
    }

    // Returns the dataset's own field, so a display format, read-only flag or handler set through
    // one call is still there at the next.
    TField& F(const char16_t* name) { return ds.FieldByName(QString::fromUtf16(name)); }

    TClientDataSet ds;
};

TEST_F(DataField, NullFieldsReadAsEmptyValues)
{
    for (const auto& f : ds.Fields()) {
        EXPECT_TRUE(f->IsNull()) << f->FieldName().toStdString();
        EXPECT_TRUE(f->Value().IsNull());
        EXPECT_EQ(f->AsString(), QString());
        EXPECT_EQ(f->DisplayText(), QString());
    }
    EXPECT_EQ(F(u"I").AsInteger(), 0);
    EXPECT_EQ(F(u"F").AsFloat(), 0.0);
    // Typed reads of a null give a plain default instead of throwing, so only IsNull tells a null
    // integer from a stored 0.
    EXPECT_EQ(F(u"D").AsDateTime(), kNoDate);
    EXPECT_FALSE(F(u"B").AsBoolean());
    EXPECT_TRUE(F(u"BL").AsBytes().isEmpty());
}

TEST_F(DataField, TextConvertsToTheFieldsType)
{
    F(u"I").SetAsString(QStringLiteral("42"));
    EXPECT_EQ(F(u"I").Value().BaseType(), varInteger);
    EXPECT_EQ(F(u"I").AsInteger(), 42);
    // The variant arrives as an integer but is stored as varSmallint: the field's type decides the
    // stored type, not the caller's.
    F(u"SM").SetValue(Variant(12));
    EXPECT_EQ(F(u"SM").Value().BaseType(), varSmallint);
    // 9000000000 is above 2147483647, so any step through a 32-bit integer would spoil it.
    F(u"L").SetAsString(QStringLiteral("9000000000"));
    EXPECT_EQ(F(u"L").AsLargeInt(), int64_t(9000000000));
    // The comma is the decimal separator here, so 1234,5 reads as 1234.5.
    F(u"F").SetAsString(QStringLiteral("1234,5"));
    EXPECT_DOUBLE_EQ(F(u"F").AsFloat(), 1234.5);
    // Currency is a count of ten-thousandths: 10.12345 is 101234.5 of them, and the expected
    // result is rounded up to 101235.
    F(u"C").SetAsFloat(10.12345);
    EXPECT_EQ(F(u"C").AsCurrency().scaled, 101235);
    F(u"D").SetAsString(QStringLiteral("31/12/1996"));
    EXPECT_EQ(F(u"D").AsDateTime(), EncodeDate(1996, 12, 31));
    F(u"D").SetAsDateTime(EncodeDateTime(2000, 1, 2, 13, 0, 0, 0));  // a date field drops the time
    EXPECT_EQ(F(u"D").AsDateTime(), EncodeDate(2000, 1, 2));
    F(u"DT").SetAsDateTime(EncodeDateTime(2000, 1, 2, 13, 0, 0, 0));
    EXPECT_EQ(F(u"DT").AsDateTime(), EncodeDateTime(2000, 1, 2, 13, 0, 0, 0));
    F(u"B").SetAsString(QStringLiteral("true"));
    EXPECT_TRUE(F(u"B").AsBoolean());
    EXPECT_EQ(F(u"B").AsString(), QStringLiteral("True"));
    // The text 123456 is cut to the field's five characters, and the integer read then parses what
    // was stored, giving 12345.
    F(u"S").SetAsInteger(123456);
    EXPECT_EQ(F(u"S").AsString(), QStringLiteral("12345"));
    EXPECT_EQ(F(u"S").AsInteger(), 12345);
    F(u"M").SetAsString(QStringLiteral("línea 1\r\nlínea 2"));
    EXPECT_EQ(F(u"M").AsString(), QStringLiteral("línea 1\r\nlínea 2"));
    // The length is passed because the data begins with a zero byte; without it the array would
    // end there and be empty.
    F(u"BL").SetAsBytes(QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(F(u"BL").AsBytes(), QByteArray("\x00\x01\xff", 3));
    // Empty text clears a non-text field.
    F(u"I").SetAsString(QString());
    EXPECT_TRUE(F(u"I").IsNull());
}

TEST_F(DataField, ConversionsThatFailRaiseAClearError)
{
    EXPECT_THROW(F(u"I").SetAsString(QStringLiteral("doce")), EConvertError);
    EXPECT_THROW(F(u"F").SetAsString(QStringLiteral("1,2,3")), EConvertError);
    // The text has the right shape, but February has no day 31, so the calendar is checked too.
    EXPECT_THROW(F(u"D").SetAsString(QStringLiteral("31/02/2020")), EConvertError);
    EXPECT_THROW(F(u"B").SetAsString(QStringLiteral("quizás")), EConvertError);
    // 40000 is a valid number above the smallint limit of 32767. A range failure raises
    // EDatabaseError, while text that cannot be parsed raises EConvertError.
    EXPECT_THROW(F(u"SM").SetAsInteger(40000), EDatabaseError);
    F(u"S").SetAsString(QStringLiteral("abc"));
    EXPECT_THROW(F(u"S").AsInteger(), EConvertError);
    EXPECT_THROW(F(u"S").AsDateTime(), EConvertError);
    // A failed write leaves the old value.
    F(u"I").SetAsInteger(5);
    EXPECT_THROW(F(u"I").SetAsString(QStringLiteral("x")), EConvertError);
    EXPECT_EQ(F(u"I").AsInteger(), 5);
}

TEST_F(DataField, DisplayTextUsesTheDisplayFormat)
{
    F(u"F").SetAsFloat(1598668.98148);
    EXPECT_EQ(F(u"F").Text(), FloatToStr(1598668.98148));
    // The format reaches DisplayText only; Text goes on giving the plain conversion, as the
    // repeated check shows.
    F(u"F").SetDisplayFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(F(u"F").DisplayText(), FormatFloat(QStringLiteral("#,##0.00"), 1598668.98148));
    EXPECT_EQ(F(u"F").Text(), FloatToStr(1598668.98148));
    F(u"D").SetAsDateTime(EncodeDate(2024, 2, 29));
    EXPECT_EQ(F(u"D").DisplayText(), DateToStr(EncodeDate(2024, 2, 29)));
    // A null blob shows nothing, while one with content shows a fixed marker instead of its bytes.
    EXPECT_EQ(F(u"BL").DisplayText(), QString());
    F(u"BL").SetAsBytes(QByteArray("x"));
    EXPECT_EQ(F(u"BL").DisplayText(), QStringLiteral("(BLOB)"));
}

TEST_F(DataField, ReadOnlyFieldRefusesWrites)
{
    F(u"I").SetReadOnly(true);
    try {
        F(u"I").SetAsInteger(1);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'I' cannot be modified"));
    }
}

TEST_F(DataField, OnChangeRunsAfterEachWrite)
{
    QStringList seen;
    // The handler reads the field after the value is stored, so it sees the cut text "bcdef" and
    // not the "bcdefgh" that was passed in.
    F(u"S").OnChange = [&](TField& f) { seen << f.AsString(); };
    F(u"S").SetAsString(QStringLiteral("a"));
    F(u"S").SetAsString(QStringLiteral("bcdefgh"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("bcdef")}));
}

TEST(DataFieldDefs, DeclaredFieldsKeepPropertiesAndRefuseDuplicates)
{
    TClientDataSet ds;
    TField& f = ds.AddField(TFieldType::ftString, QStringLiteral("NOM_EMPL"), 40, QStringLiteral("Nombre"));
    f.SetTag(7);
    f.SetVisible(false);
    // Field names are compared without regard to letter case, so this counts as a duplicate even
    // though the type differs.
    EXPECT_THROW(ds.AddField(TFieldType::ftInteger, QStringLiteral("nom_empl")), EDatabaseError);
    ds.CreateDataSet();
    EXPECT_THROW(ds.AddField(TFieldType::ftInteger, QStringLiteral("OTRO")), EDatabaseError);
    EXPECT_EQ(ds.FieldDefs().Count(), 1);
    EXPECT_EQ(ds.FieldDefs()[0].Size, 40);
    // CreateDataSet keeps the declared field objects, so the reference taken before it stays valid
    // and the tag, label and visibility survive.
    TField& same = ds.FieldByName(QStringLiteral("Nom_Empl"));
    EXPECT_EQ(&same, &f);
    EXPECT_EQ(same.DisplayLabel(), QStringLiteral("Nombre"));
    EXPECT_EQ(same.Tag(), 7);
    EXPECT_FALSE(same.Visible());
    EXPECT_EQ(same.Index(), 0);
}

}  // namespace
