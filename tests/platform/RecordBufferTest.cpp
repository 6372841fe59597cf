#include "platform/DateTime.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/RecordBuffer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Every kind a field can hold comes back with its own type code and value.
TEST(RecordBuffer, KeepsTypeAndValueOfEveryKind)
{
    const std::vector<Variant> values = {
        Variant(), Variant::Null(), Variant::fromSmallint(-32768), Variant(int(-2147483647 - 1)),
        Variant(int64_t(9007199254740993LL)), Variant::fromWord(65535), Variant::fromByte(255),
        Variant::fromShortInt(-128), Variant::fromLongWord(4294967295u), Variant::fromSingle(1.1f),
        Variant(0.1 + 0.2), Variant::fromDate(EncodeDate(1899, 12, 30) + 0.5),
        Variant::fromCurrency(Currency{-922337203685477580LL}), Variant(true), Variant(false),
        Variant(QString()), Variant(QStringLiteral("Peña ñandú \u20AC")), Variant::fromOleStr(QStringLiteral("ole")),
        Variant::fromAnsiString(QStringLiteral("ansi")), Variant(QByteArray("\x00\x01\xff", 3)),
        Variant::fromUInt64(18446744073709551615ull), VarArrayOf({Variant(1), Variant(QStringLiteral("x"))}),
    };
    const TRecordBuffer buffer(values);
    ASSERT_EQ(buffer.Count(), int(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const Variant back = buffer.Value(int(i));
        EXPECT_EQ(back.VarType(), values[i].VarType());
        EXPECT_EQ(back.IsEmptyOrNull(), values[i].IsEmptyOrNull());
        EXPECT_EQ(buffer.IsEmptyOrNull(int(i)), values[i].IsEmptyOrNull());
        if (values[i].IsArray())
            EXPECT_EQ(back.items(), values[i].items());
        else if (!values[i].IsEmptyOrNull())
            EXPECT_TRUE(back.equals(values[i]));
    }
    EXPECT_EQ(buffer.Value(int(values.size())).VarType(), varNull);
    EXPECT_EQ(buffer.Value(3).toInt(), -2147483647 - 1);
    EXPECT_EQ(buffer.Value(12).toCurrency().scaled, -922337203685477580LL);

    // Copies are deep: the copy outlives the original.
    std::unique_ptr<TRecordBuffer> original = std::make_unique<TRecordBuffer>(values);
    TRecordBuffer copy(*original);
    original.reset();
    EXPECT_EQ(copy.Value(16).toString(), QStringLiteral("Peña ñandú \u20AC"));
    EXPECT_EQ(copy.Value(19).toBytes(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(copy.Value(21).items(), (QList<Variant>{Variant(1), Variant(QStringLiteral("x"))}));
    TTextRef text;
    ASSERT_TRUE(copy.Text(16, text));
    EXPECT_EQ(text.ToString(), QStringLiteral("Peña ñandú \u20AC"));
    EXPECT_FALSE(text.latin1);
    ASSERT_TRUE(copy.Text(17, text));
    EXPECT_TRUE(text.latin1);
    EXPECT_EQ(text.size, 3);
    EXPECT_FALSE(copy.Text(3, text));
    EXPECT_TRUE(TRecordBuffer().IsEmpty());
    EXPECT_EQ(TRecordBuffer().Value(0).VarType(), varNull);
}

// A located record through the sorted view is the one a scan over the same view finds first.
TEST(LocateWithIndex, FindsTheSameRecordAsAScan)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NOM"), TFieldType::ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("VAL"), TFieldType::ftFloat);
    ds.FieldDefs().Add(QStringLiteral("SEQ"), TFieldType::ftInteger);
    ds.CreateDataSet();
    std::mt19937 rng(7);
    const QStringList names = {QStringLiteral("ana"), QStringLiteral("Ana"), QStringLiteral("anabel"),
                               QStringLiteral("Beto"), QStringLiteral("beto"), QStringLiteral("Ñoño"), QString()};
    for (int i = 0; i < 400; ++i) {
        ds.Append();
        if (rng() % 9)
            ds.FieldByName(QStringLiteral("ID")).SetAsInteger(int(rng() % 60));
        const QString n = names[int(rng() % names.size())];
        if (!n.isNull())
            ds.FieldByName(QStringLiteral("NOM")).SetAsString(n);
        ds.FieldByName(QStringLiteral("VAL")).SetAsFloat(double(rng() % 5) / 4);
        ds.FieldByName(QStringLiteral("SEQ")).SetAsInteger(i);
        ds.Post();
    }

    struct Case
    {
        QString index;
        QString fields;
        Variant key;
        TLocateOptions options;
    };
    std::vector<Case> cases;
    for (int id : {-1, 0, 7, 59, 60})
        cases.push_back({QStringLiteral("ID"), QStringLiteral("ID"), Variant(id), {}});
    cases.push_back({QStringLiteral("ID;NOM"), QStringLiteral("ID"), Variant::Null(), {}});
    for (const QString& n : names) {
        const Variant k = n.isNull() ? Variant::Null() : Variant(n);
        cases.push_back({QStringLiteral("NOM;ID"), QStringLiteral("NOM"), k, {}});
        cases.push_back({QStringLiteral("NOM"), QStringLiteral("NOM"), k, {loPartialKey}});
        cases.push_back({QStringLiteral("NOM"), QStringLiteral("NOM"), k, {loCaseInsensitive}});
        for (int id : {3, 30})
            cases.push_back({QStringLiteral("NOM;ID;VAL"), QStringLiteral("NOM;ID"), VarArrayOf({k, Variant(id)}), {}});
    }
    cases.push_back({QStringLiteral("NOM"), QStringLiteral("NOM"), Variant(QStringLiteral("an")), {loPartialKey}});
    cases.push_back({QStringLiteral("NOM"), QStringLiteral("NOM"), Variant(QStringLiteral("b")), {loPartialKey}});
    cases.push_back({QStringLiteral("VAL;ID"), QStringLiteral("VAL"), Variant(0.75), {}});
    cases.push_back({QStringLiteral("VAL;ID"), QStringLiteral("VAL;ID"), VarArrayOf({Variant(0.5), Variant(12)}), {}});

    for (const Case& c : cases) {
        SCOPED_TRACE((c.index + QLatin1Char('|') + c.fields + QLatin1Char('|')
                      + (c.key.IsArray() ? c.key.at(0).toString() + QLatin1Char(',') + c.key.at(1).toString()
                                         : c.key.toString())).toStdString());
        ds.SetIndexFieldNames(c.index);
        // The scan: the first record of the view that matches, read in view order.
        int expected = -1;
        const std::vector<QString> keyFields = [&] {
            std::vector<QString> out;
            for (const QString& f : c.fields.split(QLatin1Char(';')))
                out.push_back(f);
            return out;
        }();
        for (ds.First(); !ds.Eof(); ds.Next()) {
            bool all = true;
            for (size_t i = 0; i < keyFields.size() && all; ++i) {
                const Variant k = keyFields.size() == 1 ? c.key : c.key.at(int(i));
                const TField& f = ds.FieldByName(keyFields[i]);
                if (k.IsEmptyOrNull() || f.IsNull()) {
                    all = k.IsEmptyOrNull() && f.IsNull();
                    continue;
                }
                if (f.IsStringType()) {
                    const Qt::CaseSensitivity cs = c.options.Contains(loCaseInsensitive) ? Qt::CaseInsensitive
                                                                                         : Qt::CaseSensitive;
                    all = c.options.Contains(loPartialKey) ? f.AsString().startsWith(k.toString(), cs)
                                                           : f.AsString().compare(k.toString(), cs) == 0;
                } else {
                    all = f.AsFloat() == k.toDouble();
                }
            }
            if (all) {
                expected = ds.FieldByName(QStringLiteral("SEQ")).AsInteger();
                break;
            }
        }
        ds.First();
        const bool found = ds.Locate(c.fields, c.key, c.options);
        EXPECT_EQ(found, expected >= 0);
        if (found && expected >= 0)
            EXPECT_EQ(ds.FieldByName(QStringLiteral("SEQ")).AsInteger(), expected);
    }
}

}  // namespace
