/*
 * Checks that values survive being packed into records, singly in TRecordBuffer and in bulk in
 * TRecordStore, and that Locate over a sorted view agrees with a plain scan. ExpectSameValues is
 * the common check for a packed record, read through a TRecordView; ValuesTaking builds records of
 * an exact size for the layout tests. The larger tests compare against a simple model kept
 * alongside. Their random generators have fixed seeds, so a failure repeats with the same data.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/data/RecordBuffer.h"
#include "platform/data/RecordStore.h"
#include "platform/values/DateTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

// Every kind a field can hold comes back with its own type code and value.
TEST(RecordBuffer, KeepsTypeAndValueOfEveryKind)
{
    // The checks below pick values by position (3, 12, 16, 17, 19 and 21), so add new ones at the
    // end. Most numbers are limits of their type; 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so a detour through double would show.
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
        // Compared apart from emptiness: an unset Variant and Null both count as empty but have
        // different type codes.
        EXPECT_EQ(back.VarType(), values[i].VarType());
        EXPECT_EQ(back.IsEmptyOrNull(), values[i].IsEmptyOrNull());
        EXPECT_EQ(buffer.IsEmptyOrNull(int(i)), values[i].IsEmptyOrNull());
        if (values[i].IsArray()) {
            EXPECT_EQ(back.items(), values[i].items());
        } else if (!values[i].IsEmptyOrNull()) {
            EXPECT_TRUE(back.equals(values[i]));
        }
    }
    // One past the last index gives Null, not an error.
    EXPECT_EQ(buffer.Value(int(values.size())).VarType(), varNull);
    EXPECT_EQ(buffer.Value(3).toInt(), -2147483647 - 1);
    // The scaled integer is compared directly, since a comparison through double could hide a loss
    // in the last digits.
    EXPECT_EQ(buffer.Value(12).toCurrency().scaled, -922337203685477580LL);

    // Copies are deep: the copy outlives the original.
    std::unique_ptr<TRecordBuffer> original = std::make_unique<TRecordBuffer>(values);
    TRecordBuffer copy(*original);
    // Destroyed before the copy is read, so a copy that shared the original's text, bytes or array
    // would fail.
    original.reset();
    EXPECT_EQ(copy.Value(16).toString(), QStringLiteral("Peña ñandú \u20AC"));
    EXPECT_EQ(copy.Value(19).toBytes(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(copy.Value(21).items(), (QList<Variant>{Variant(1), Variant(QStringLiteral("x"))}));
    TTextRef text;
    // The euro sign lies outside Latin-1, so text 16 is kept in the wide form; "ole" fits and
    // takes one byte per character, hence size 3.
    ASSERT_TRUE(copy.Text(16, text));
    EXPECT_EQ(text.ToString(), QStringLiteral("Peña ñandú \u20AC"));
    EXPECT_FALSE(text.latin1);
    ASSERT_TRUE(copy.Text(17, text));
    EXPECT_TRUE(text.latin1);
    EXPECT_EQ(text.size, 3);
    // Value 3 is an integer, and Text refuses what is not text instead of converting it.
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
    // SEQ is the insertion number and unique, so it tells which of several equal records was
    // found.
    ds.FieldDefs().Add(QStringLiteral("SEQ"), TFieldType::ftInteger);
    ds.CreateDataSet();
    std::mt19937 rng(7);
    const QStringList names = {QStringLiteral("ana"), QStringLiteral("Ana"), QStringLiteral("anabel"),
                               QStringLiteral("Beto"), QStringLiteral("beto"), QStringLiteral("Ñoño"), QString()};
    // 400 records share 60 IDs and a handful of names, so many keys have duplicates and finding
    // the first one is a real test.
    for (int i = 0; i < 400; ++i) {
        ds.Append();
        // About one record in nine keeps a null ID; likewise the null entry in names leaves NOM
        // unset.
        if (rng() % 9)
            ds.FieldByName(QStringLiteral("ID")).SetAsInteger(int(rng() % 60));
        const QString n = names[int(rng() % names.size())];
        if (!n.isNull())
            ds.FieldByName(QStringLiteral("NOM")).SetAsString(n);
        // Quarters from 0 to 1 are exact in binary, so the scan may compare them with ==.
        ds.FieldByName(QStringLiteral("VAL")).SetAsFloat(double(rng() % 5) / 4);
        ds.FieldByName(QStringLiteral("SEQ")).SetAsInteger(i);
        ds.Post();
    }

    // In each case the searched fields are the leading fields of the index, so records with equal
    // keys lie together in the view.
    struct Case
    {
        QString index;
        QString fields;
        Variant key;
        TLocateOptions options;
    };
    std::vector<Case> cases;
    // IDs run from 0 to 59: -1 and 60 must not be found, while 0 and 59 are the ends of the range.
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
    // Partial but case-sensitive: "an" matches ana and anabel, not Ana.
    cases.push_back({QStringLiteral("NOM"), QStringLiteral("NOM"), Variant(QStringLiteral("an")), {loPartialKey}});
    cases.push_back({QStringLiteral("NOM"), QStringLiteral("NOM"), Variant(QStringLiteral("b")), {loPartialKey}});
    cases.push_back({QStringLiteral("VAL;ID"), QStringLiteral("VAL"), Variant(0.75), {}});
    cases.push_back({QStringLiteral("VAL;ID"), QStringLiteral("VAL;ID"), VarArrayOf({Variant(0.5), Variant(12)}), {}});

    for (const Case& c : cases) {
        SCOPED_TRACE((c.index + QLatin1Char('|') + c.fields + QLatin1Char('|')
                      + (c.key.IsArray() ? c.key.at(0).toString() + QLatin1Char(',') + c.key.at(1).toString()
                                         : c.key.toString())).toStdString());
        // Set before both the scan and Locate, because "first" means first in this order.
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
                // A key for one field is the value itself; for several fields it is an array in
                // field order.
                const Variant k = keyFields.size() == 1 ? c.key : c.key.at(int(i));
                const TField& f = ds.FieldByName(keyFields[i]);
                // Null matches only null. After a mismatch the continue ends the loop, since its
                // condition tests all.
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
                // Stays -1 when nothing matches, which is how a failed Locate is told from a found
                // one below.
                expected = ds.FieldByName(QStringLiteral("SEQ")).AsInteger();
                break;
            }
        }
        // The scan stops on the very record Locate should find, so the cursor is moved away first;
        // otherwise a Locate that did not move could pass.
        ds.First();
        const bool found = ds.Locate(c.fields, c.key, c.options);
        EXPECT_EQ(found, expected >= 0);
        if (found && expected >= 0) {
            EXPECT_EQ(ds.FieldByName(QStringLiteral("SEQ")).AsInteger(), expected);
        }
    }
}

// The value read back has the type and the value that went in.
void ExpectSameValues(const TRecordView& record, const std::vector<Variant>& values)
{
    // A record with no values is still a record: count 0 in the round-trip test must pass here,
    // unlike a default-constructed buffer.
    ASSERT_FALSE(record.IsEmpty());
    // Must stop here on a mismatch, because the loop indexes the record by the expected count.
    ASSERT_EQ(record.Count(), int(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const Variant back = record.Value(int(i));
        ASSERT_EQ(back.VarType(), values[i].VarType());
        EXPECT_EQ(record.IsEmptyOrNull(int(i)), values[i].IsEmptyOrNull());
        if (values[i].IsArray()) {
            EXPECT_EQ(back.items(), values[i].items());
        } else if (values[i].IsString()) {
            EXPECT_EQ(back.toString(), values[i].toString());
            TTextRef text;
            // Strings are read by two routes, Value and Text, and both must give the same
            // characters.
            ASSERT_TRUE(record.Text(int(i), text));
            EXPECT_EQ(text.ToString(), values[i].toString());
        } else if (!values[i].IsEmptyOrNull()) {
            EXPECT_TRUE(back.equals(values[i]));
        }
    }
}

// Values of every kind, with one Latin-1 text long enough that the values take exactly
// `bytes` bytes.
std::vector<Variant> ValuesTaking(size_t bytes)
{
    std::vector<Variant> values = {
        Variant(int(-7)), Variant::Null(), Variant(QString()), Variant(QStringLiteral("\u20AC\u00F1")),
        Variant(QByteArray("\x00\xfe", 2)), VarArrayOf({Variant(2), Variant(QStringLiteral("\u0416"))}), Variant(),
    };
    // The integer takes 4 bytes, the two UTF-16 characters 4, and the byte array and the array one
    // pointer each; null, unset and empty text take none. With 8-byte pointers that is 24, so
    // bytes = 32 leaves a text of 8 characters. A request below this sum would wrap around in the
    // unsigned subtraction.
    const size_t fixed = 4 + 4 + 2 * sizeof(void*);
    values.push_back(Variant(QString(qsizetype(bytes - fixed), QLatin1Char('\xE1'))));
    return values;
}

// Records come back whole on both sides of each change of the layout's widths: the offsets
// at one, two and four bytes, and counts around the one-byte count.
TEST(RecordBuffer, RoundTripAtLayoutBoundaries)
{
    // 255/256 and 65535/65536 are the pairs on either side of a change in offset width.
    for (size_t bytes : {size_t(32), size_t(255), size_t(256), size_t(65535), size_t(65536), size_t(70000)}) {
        SCOPED_TRACE(bytes);
        const std::vector<Variant> values = ValuesTaking(bytes);
        const TRecordBuffer buffer(values);
        ExpectSameValues(buffer.View(), values);
        const TRecordBuffer copy(buffer);
        ExpectSameValues(copy.View(), values);
    }
    // Crossing 255 bytes widens every offset by one byte; crossing 65,535 by two more.
    const size_t n = ValuesTaking(255).size();
    // There are 8 values, so going from 255 to 256 adds 1 byte of text and 8 of offsets, 9 in all;
    // going from 65535 to 65536 adds 1 + 2 * 8 = 17.
    EXPECT_EQ(TRecordBuffer(ValuesTaking(256)).View().ByteSize(), TRecordBuffer(ValuesTaking(255)).View().ByteSize() + 1 + n);
    EXPECT_EQ(TRecordBuffer(ValuesTaking(65536)).View().ByteSize(),
              TRecordBuffer(ValuesTaking(65535)).View().ByteSize() + 1 + 2 * n);

    std::mt19937 rng(3);
    for (int count : {0, 1, 47, 48, 49, 62, 63, 64, 300}) {
        SCOPED_TRACE(count);
        std::vector<Variant> values;
        for (int i = 0; i < count; ++i) {
            // Mixes null, empty, Latin-1 and wider texts, so neighbouring values differ in length
            // and several share the same offset. The byte arrays are 0 to 4 long.
            switch (rng() % 7) {
            case 0: values.push_back(Variant::Null()); break;
            case 1: values.push_back(Variant(int(rng()))); break;
            case 2: values.push_back(Variant(QString())); break;
            case 3: values.push_back(Variant(QStringLiteral("Peña %1").arg(i))); break;
            case 4: values.push_back(Variant(QStringLiteral("\u4E2D%1").arg(i))); break;
            case 5: values.push_back(Variant::fromDate(EncodeDate(2000, 1, 1) + i)); break;
            default: values.push_back(Variant(QByteArray(i % 5, 'x'))); break;
            }
        }
        const TRecordBuffer buffer(values);
        ExpectSameValues(buffer.View(), values);
        EXPECT_EQ(buffer.Value(count).VarType(), varNull);
    }
}

// A store under appends, replacements and erasures of records small and large (some with
// values on the heap) answers what a plain copy of every record answers, through its
// compactions.
TEST(RecordStore, KeepsEveryRecordThroughChangesAndCompaction)
{
    std::mt19937 rng(11);
    // The first value is the step number, so a record read from the wrong slot or left over from
    // an earlier step is noticed. Sizes range from a few bytes to texts of thousands of
    // characters.
    auto makeRecord = [&](int seq) {
        std::vector<Variant> values = {Variant(seq), Variant(QStringLiteral("fila %1").arg(seq))};
        switch (rng() % 6) {
        case 0: values.push_back(Variant(QByteArray(int(rng() % 40), char(seq)))); break;
        case 1: values.push_back(Variant(QString(qsizetype(600 + rng() % 7000), QChar(0x3B1)))); break;
        case 2: values.push_back(Variant(QString(qsizetype(9000 + rng() % 3000), QLatin1Char('z')))); break;
        case 3: values.push_back(VarArrayOf({Variant(seq), Variant(QString())})); break;
        default: values.push_back(Variant::Null()); break;
        }
        return values;
    };
    TRecordStore store;
    // One entry per slot; an empty optional stands for an erased record.
    std::vector<std::optional<std::vector<Variant>>> model;
    size_t peakLive = 0;
    for (int step = 0; step < 6000; ++step) {
        const unsigned op = rng() % 10;
        // The first step must append, because a modulo by the empty model's size would divide by
        // zero. After that about 40% of steps append, 40% replace and 20% erase.
        if (model.empty() || op < 4) {
            model.push_back(makeRecord(step));
            // Append returns the next slot number even when earlier slots were erased: slots are
            // not reused, so a number held by a caller keeps its meaning.
            ASSERT_EQ(store.Append(*model.back()), model.size() - 1);
        } else if (op < 8) {
            // The slot may be an erased one, in which case Set brings it back to life.
            const size_t slot = rng() % model.size();
            model[slot] = makeRecord(step);
            store.Set(slot, *model[slot]);
        } else {
            const size_t slot = rng() % model.size();
            model[slot].reset();
            // May hit a slot that is already erased; that must change nothing.
            store.Erase(slot);
        }
        peakLive = std::max(peakLive, store.LiveBytes());
        // Every slot is compared, which is slow, so only each 500th step and the last one do it.
        if (step % 500 == 0 || step == 5999) {
            ASSERT_EQ(store.size(), model.size());
            for (size_t slot = 0; slot < model.size(); ++slot) {
                SCOPED_TRACE(slot);
                ASSERT_EQ(store.Live(slot), model[slot].has_value());
                if (model[slot])
                    ExpectSameValues(store[slot], *model[slot]);
                else
                    EXPECT_TRUE(store[slot].IsEmpty());
            }
        }
    }
    // Unused bytes never outgrow the used ones by much.
    EXPECT_LT(store.HeldBytes(), 3 * peakLive + 256 * 1024);
    // Clear drops the slots themselves, whereas erasing each record would leave size() unchanged.
    store.Clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.LiveBytes(), 0u);
}

// Replacing a record by one of the same size takes no new room, also when the old one held a
// value on the heap; a replacement with heap values takes new room.
TEST(RecordStore, ReplacesARecordOfTheSameSizeInPlace)
{
    TRecordStore store;
    // With 8-byte pointers the array takes as much room in the record as a double does, so the
    // plain record below has the same size as this one.
    store.Append({Variant(1), VarArrayOf({Variant(QStringLiteral("uno"))})});
    store.Append({Variant(2), Variant(2.5)});
    const size_t held = store.HeldBytes();
    const size_t live = store.LiveBytes();
    const std::vector<Variant> plain = {Variant(3), Variant(3.5)};
    store.Set(0, plain);
    store.Set(1, plain);
    // Held bytes unchanged means no new room was taken; live bytes unchanged means the old records
    // were not counted twice.
    EXPECT_EQ(store.HeldBytes(), held);
    EXPECT_EQ(store.LiveBytes(), live);
    ExpectSameValues(store[0], plain);
    ExpectSameValues(store[1], plain);

    const std::vector<Variant> withArray = {Variant(4), VarArrayOf({Variant(4)})};
    // Kept for its address only; its content is not read after the Set.
    const TRecordView before = store[1];
    store.Set(1, withArray);
    // The sizes match again, but this time the new record holds a heap value, so it must move.
    EXPECT_NE(store[1].Data(), before.Data());
    ExpectSameValues(store[1], withArray);
    // The neighbour must not be disturbed by the move.
    ExpectSameValues(store[0], plain);
}

}  // namespace
