/*
 * Exercises the client dataset as an in-memory table: navigation, editing, bookmarks, indexes,
 * locating, filters, calculated and lookup fields, events and data sources. Many tests share a
 * fixture with five employees and read the visible order back through Codes, which walks the
 * dataset with the cursor. The others build their own dataset, attach handlers and compare what
 * those recorded. The last test runs random changes against both the dataset and a plain vector
 * and compares the two from time to time.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

// One employee row. Nulls are told by nullptr, an empty optional or a zero date, so a real date of
// 0 cannot be given here.
struct Emp
{
    int cod;
    const char16_t* nom;  // nullptr = null
    std::optional<double> sueldo;
    TDateTime fec;        // 0 = null
};

// Expects an open dataset with these four fields. A missing value is left unwritten rather than
// set, so the new record keeps its null there.
void Fill(TClientDataSet& ds, const std::vector<Emp>& rows)
{
    for (const Emp& e : rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("COD")).SetAsInteger(e.cod);
        if (e.nom)
            ds.FieldByName(QStringLiteral("NOM")).SetAsString(QString::fromUtf16(e.nom));
        if (e.sueldo)
            ds.FieldByName(QStringLiteral("SUELDO")).SetAsFloat(*e.sueldo);
        if (e.fec != 0)
            ds.FieldByName(QStringLiteral("FEC")).SetAsDateTime(e.fec);
        ds.Post();
    }
}

// The tests depend on this data: the insertion order 3, 1, 2, 5, 4, the nulls of COD 2, the equal
// SUELDO of 1 and 4, and names in mixed case.
class DataSetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs().Add(QStringLiteral("COD"), TFieldType::ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NOM"), TFieldType::ftString, 10);
        ds.FieldDefs().Add(QStringLiteral("SUELDO"), TFieldType::ftFloat);
        ds.FieldDefs().Add(QStringLiteral("FEC"), TFieldType::ftDate);
        ds.CreateDataSet();
        Fill(ds, {{3, u"Carlos", 1500.5, EncodeDate(1996, 12, 31)},
                  {1, u"ana", 2000.0, EncodeDate(1997, 1, 1)},
                  {2, nullptr, std::nullopt, 0},
                  {5, u"Beatriz", 900.0, EncodeDate(2001, 5, 20)},
                  {4, u"Anibal", 2000.0, EncodeDate(1990, 3, 3)}});
        // Filling leaves the cursor on the last record added; the tests start from the first.
        ds.First();
    }

    // Lists COD in the visible order, so an active index or filter shows in the result. It moves
    // the cursor and leaves it at Eof on the last record; a test that needs a position afterwards
    // must set it again.
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out.push_back(ds.FieldByName(QStringLiteral("COD")).AsInteger());
        return out;
    }

    TClientDataSet ds;
};

TEST_F(DataSetFixture, NavigatesWithBofAndEof)
{
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    // Last sets Eof at once while still standing on the last record, COD 4; the Next after it
    // changes nothing.
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("cod")).AsInteger(), 4);
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);
    EXPECT_EQ(Codes(), (std::vector<int>{3, 1, 2, 5, 4}));
    // Record numbers count from 1, so 3 is the employee with nulls. AsFloat answers 0.0 for a
    // null, so IsNull is needed to tell it from a real zero.
    ds.SetRecNo(3);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("COD")).AsInteger(), 2);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("NOM")).IsNull());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SUELDO")).AsFloat(), 0.0);
}

TEST_F(DataSetFixture, FieldByNameRaisesAndFindFieldAnswersNone)
{
    EXPECT_EQ(ds.FindField(QStringLiteral("NADA")), nullptr);
    // The addresses are compared: a lookup in another letter case must give the same field object.
    EXPECT_EQ(ds.FindField(QStringLiteral("nom")), &ds.FieldByName(QStringLiteral("NOM")));
    try {
        ds.FieldByName(QStringLiteral("NADA"));
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'NADA' not found"));
    }
}

TEST_F(DataSetFixture, BookmarksSurviveDeletingOtherRecordsAndDieWithTheirOwn)
{
    ds.SetRecNo(4);  // 5
    const TBookmark five = ds.GetBookmark();
    ds.SetRecNo(2);  // 1
    const TBookmark one = ds.GetBookmark();
    // Removing COD 1 at position 2 moves COD 5 from record number 4 to 3, so its bookmark has to
    // follow the record and not the position.
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(one));
    EXPECT_THROW(ds.GotoBookmark(one), EDatabaseError);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("COD")).AsInteger(), 2);  // the next record
    ASSERT_TRUE(ds.BookmarkValid(five));
    ds.GotoBookmark(five);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("COD")).AsInteger(), 5);
    EXPECT_EQ(ds.RecNo(), 3);
    ds.Last();
    ds.Delete();  // deleting the last record lands on the new last one
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("COD")).AsInteger(), 5);
    EXPECT_EQ(Codes(), (std::vector<int>{3, 2, 5}));
}

TEST_F(DataSetFixture, DeleteInALoopRemovesMatchingRecords)
{
    ds.First();
    // There is no Next after a Delete, because the cursor already stands on the following record
    // and another step would skip one. Deleting the last record, COD 4, sets Eof and ends the
    // loop. The null SUELDO of COD 2 reads as 0 and is kept.
    while (!ds.Eof()) {
        if (ds.FieldByName(QStringLiteral("SUELDO")).AsFloat() >= 2000)
            ds.Delete();
        else
            ds.Next();
    }
    EXPECT_EQ(Codes(), (std::vector<int>{3, 2, 5}));
}

TEST_F(DataSetFixture, EditPostCancelAndInsert)
{
    ds.SetRecNo(2);
    ds.Edit();
    EXPECT_EQ(ds.State(), dsEdit);
    ds.FieldByName(QStringLiteral("NOM")).SetAsString(QStringLiteral("Ana María"));
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOM")).AsString(), QStringLiteral("ana"));
    ds.Edit();
    ds.FieldByName(QStringLiteral("NOM")).SetAsString(QStringLiteral("Ana María"));
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOM")).AsString(), QStringLiteral("Ana María"));

    ds.SetRecNo(2);
    // Insert puts the new record before the current one, so it takes number 2 and pushes COD 1 to
    // 3.
    ds.Insert();
    ds.FieldByName(QStringLiteral("COD")).SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(Codes(), (std::vector<int>{3, 9, 1, 2, 5, 4}));

    // Writing outside edit state is refused.
    EXPECT_THROW(ds.FieldByName(QStringLiteral("COD")).SetAsInteger(1), EDatabaseError);
}

TEST_F(DataSetFixture, NavigationPostsAModifiedRecordAndDropsAnUntouchedAppend)
{
    // An append without any change leaves no record when the cursor moves on; once a field has
    // been written, the same move posts it.
    ds.Append();
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.Append();
    ds.FieldByName(QStringLiteral("COD")).SetAsInteger(6);
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 6);
}

TEST_F(DataSetFixture, StringLongerThanTheFieldIsCut)
{
    ds.Edit();
    // The field holds 10 characters, so "Maximiliano José" loses everything after "Maximilian"
    // without an error.
    ds.FieldByName(QStringLiteral("NOM")).SetAsString(QStringLiteral("Maximiliano José"));
    ds.Post();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOM")).AsString(), QStringLiteral("Maximilian"));
}

TEST_F(DataSetFixture, IndexFieldNamesSortsNullsFirstAndKeepsTheCurrentRecord)
{
    ds.SetRecNo(4);  // 5
    // Sorted by SUELDO with COD to break ties: null (2), 900 (5), 1500.5 (3), then 2000 twice (1
    // before 4). The cursor stays on its record, COD 5, although that moves from number 4 to 2.
    ds.SetIndexFieldNames(QStringLiteral("SUELDO;COD"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("COD")).AsInteger(), 5);
    EXPECT_EQ(Codes(), (std::vector<int>{2, 5, 3, 1, 4}));
    // A new record goes to its sorted place.
    ds.Append();
    ds.FieldByName(QStringLiteral("COD")).SetAsInteger(0);
    // 1000 falls between 900 and 1500.5, so after Post the record is number 3 and the cursor has
    // gone with it.
    ds.FieldByName(QStringLiteral("SUELDO")).SetAsFloat(1000);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(Codes(), (std::vector<int>{2, 5, 0, 3, 1, 4}));
    // Without an index the insertion order returns, with the new record at the end where it was
    // appended.
    ds.SetIndexFieldNames(QString());
    EXPECT_EQ(Codes(), (std::vector<int>{3, 1, 2, 5, 4, 0}));
    EXPECT_THROW(ds.SetIndexFieldNames(QStringLiteral("NADA")), EDatabaseError);
}

// One search with its expected result; an empty found means that Locate must answer false.
struct LocateCase
{
    const char* name;
    QString fields;
    Variant values;
    TLocateOptions options;
    std::optional<int> found;  // COD of the record found
};

TEST_F(DataSetFixture, LocateOverTypedValuesAndNulls)
{
    // "an" with both options gives COD 1, because "ana" comes before "Anibal" in the dataset; "An"
    // with case respected skips it and gives 4. Two fields take an array with one value each, and
    // both must match the same record.
    const std::vector<LocateCase> cases = {
        {"integer", QStringLiteral("COD"), Variant(5), {}, 5},
        {"integer given as text", QStringLiteral("cod"), Variant(QStringLiteral("4")), {}, 4},
        {"missing", QStringLiteral("COD"), Variant(42), {}, std::nullopt},
        {"exact text is case sensitive", QStringLiteral("NOM"), Variant(QStringLiteral("ANA")), {}, std::nullopt},
        {"case insensitive", QStringLiteral("NOM"), Variant(QStringLiteral("ANA")), {loCaseInsensitive}, 1},
        {"partial key", QStringLiteral("NOM"), Variant(QStringLiteral("An")), {loPartialKey}, 4},
        {"partial and case insensitive", QStringLiteral("NOM"), Variant(QStringLiteral("an")),
         {loCaseInsensitive, loPartialKey}, 1},
        {"null", QStringLiteral("NOM"), Variant::Null(), {}, 2},
        {"float", QStringLiteral("SUELDO"), Variant(1500.5), {}, 3},
        {"date", QStringLiteral("FEC"), Variant::fromDate(EncodeDate(2001, 5, 20)), {}, 5},
        {"two fields", QStringLiteral("SUELDO;NOM"), VarArrayOf({Variant(2000.0), Variant(QStringLiteral("Anibal"))}), {}, 4},
        {"two fields, one differs", QStringLiteral("SUELDO;NOM"),
         VarArrayOf({Variant(900.0), Variant(QStringLiteral("Anibal"))}), {}, std::nullopt},
    };
    for (const LocateCase& c : cases) {
        // Starting from the third record shows that the search covers the whole dataset: COD 1 is
        // found although it lies before the cursor.
        ds.SetRecNo(3);
        const bool found = ds.Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.found.has_value()) << c.name;
        // Both are checked before reading, so that a wrong answer is reported by the check above
        // and not by dereferencing an empty optional.
        if (c.found && found) {
            EXPECT_EQ(ds.FieldByName(QStringLiteral("COD")).AsInteger(), *c.found) << c.name;
        }
        if (!c.found) {
            EXPECT_EQ(ds.RecNo(), 3) << c.name << ": the cursor must stay";
        }
    }
    // A text that cannot become an integer raises an error instead of counting as not found.
    EXPECT_THROW(ds.Locate(QStringLiteral("COD"), Variant(QStringLiteral("x")), {}), EConvertError);
}

// A filter text and the COD values it must leave, in insertion order.
struct FilterCase
{
    const char16_t* filter;
    std::vector<int> codes;
};

TEST_F(DataSetFixture, FiltersOverTypedValuesAndNulls)
{
    // A comparison with a null field is unknown, and so is its negation: SUELDO <> 2000 leaves out
    // COD 2 as well. "= NULL" works like IS NULL. A trailing * matches the start of a text, with
    // case respected, so 'An*' finds Anibal but not ana. Lower case sorts after upper case, which
    // puts ana above 'B' and leaves Anibal below it.
    const std::vector<FilterCase> cases = {
        {u"COD = 3", {3}},
        {u"cod<>3", {1, 2, 5, 4}},
        {u"(Cod <> 1) and (COD <> 2) AND (cod <> 3)", {5, 4}},
        {u"SUELDO >= 1500.5", {3, 1, 4}},
        {u"SUELDO < 1000 or COD = 1", {1, 5}},
        {u"not (SUELDO > 1000)", {5}},  // null is neither greater nor not
        {u"NOM = 'ana'", {1}},
        {u"NOM = 'An*'", {4}},
        {u"NOM > 'B'", {3, 1, 5}},
        {u"NOM IS NULL", {2}},
        {u"NOM IS NOT NULL and SUELDO = 2000", {1, 4}},
        {u"NOM = NULL", {2}},
        {u"FEC >= '01/01/1997'", {1, 5}},
        {u"FEC < '1997-01-01'", {3, 4}},
        {u"COD = '4'", {4}},
        {u"SUELDO <> 2000", {3, 5}},
    };
    for (const FilterCase& c : cases) {
        ds.SetFilter(QString::fromUtf16(c.filter));
        ds.SetFiltered(true);
        EXPECT_EQ(Codes(), c.codes) << QString::fromUtf16(c.filter).toStdString();
        EXPECT_EQ(ds.RecordCount(), int(c.codes.size()));
        // Filtering is switched off before the next text is set, so each case also goes through
        // the check made when filtering starts.
        ds.SetFiltered(false);
    }
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(DataSetFixture, MalformedFiltersAreRefused)
{
    // Syntax errors are found by SetFilter itself, before filtering is switched on.
    for (const char16_t* bad : {u"COD = ", u"(COD = 1", u"NOM = 'abc", u"COD = 1 2", u"COD ? 1",
                                u"AND COD = 1", u"NOM IS 3"}) {
        EXPECT_THROW(ds.SetFilter(QString::fromUtf16(bad)), EDatabaseError)
            << QString::fromUtf16(bad).toStdString();
    }
    // Names and literals are checked against the fields when filtering starts.
    for (const char16_t* bad : {u"NADA = 1", u"FEC = 'mañana'", u"SUELDO > 'mucho'"}) {
        // The syntax is right, so the text is accepted; the unknown field or the unconvertible
        // literal shows up in SetFiltered, and the full five records stay visible.
        ds.SetFilter(QString::fromUtf16(bad));
        EXPECT_THROW(ds.SetFiltered(true), EDatabaseError) << QString::fromUtf16(bad).toStdString();
        EXPECT_EQ(ds.RecordCount(), 5);
    }
    ds.SetFiltered(false);
    ds.SetFilter(QStringLiteral("COD = 1"));
    ds.SetFiltered(true);
    // With filtering on, a new text is checked against the fields at once. The refused one must
    // leave the previous filter in force, both its text and its single record.
    EXPECT_THROW(ds.SetFilter(QStringLiteral("NADA = 1")), EDatabaseError);
    EXPECT_EQ(ds.Filter(), QStringLiteral("COD = 1"));
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(DataSetFixture, AFilterSwitchedOffIsNotCheckedAgainstTheFields)
{
    ds.Close();
    ds.SetFilter(QStringLiteral("cod_empr > 0"));
    ds.CreateDataSet();  // no such field, but filtering is off
    EXPECT_TRUE(ds.Active());
    // The failed switch leaves filtering off, so a corrected text can be set and switched on
    // without reopening.
    EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(ds.Filtered());
    ds.SetFilter(QStringLiteral("COD > 0"));
    ds.SetFiltered(true);
    EXPECT_TRUE(ds.Filtered());
}

TEST_F(DataSetFixture, FilterAndIndexAppliesToEditsAndLocate)
{
    // Beatriz (900) and the record with null SUELDO are filtered out. The rest sort as Anibal,
    // Carlos, ana, since upper case comes before lower case.
    ds.SetIndexFieldNames(QStringLiteral("NOM"));
    ds.SetFilter(QStringLiteral("SUELDO >= 1500"));
    ds.SetFiltered(true);
    EXPECT_EQ(Codes(), (std::vector<int>{4, 3, 1}));
    EXPECT_FALSE(ds.Locate(QStringLiteral("COD"), Variant(5)));  // filtered out
    ASSERT_TRUE(ds.Locate(QStringLiteral("COD"), Variant(3)));
    ds.Edit();
    // 100 no longer meets the filter, so the posted record leaves the view. It is not deleted:
    // five records are back once filtering is off.
    ds.FieldByName(QStringLiteral("SUELDO")).SetAsFloat(100);
    ds.Post();
    EXPECT_EQ(Codes(), (std::vector<int>{4, 1}));
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(DataSetFixture, EmptyDataSetKeepsTheStructure)
{
    // With no records, Bof and Eof are both true and Delete has nothing to act on, so it raises.
    // The four fields remain and new records can be added without reopening.
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.Active());
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.FieldCount(), 4);
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    Fill(ds, {{8, u"x", 1.0, 0}});
    EXPECT_EQ(Codes(), (std::vector<int>{8}));
}

TEST(DataSetRequired, PostRefusesANullRequiredField)
{
    TClientDataSet ds;
    ds.AddField(TFieldType::ftInteger, QStringLiteral("ID")).SetRequired(true);
    ds.AddField(TFieldType::ftString, QStringLiteral("NOM"), 20);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("NOM")).SetAsString(QStringLiteral("x"));
    try {
        // The required check happens on Post. A refused record stays in dsInsert with what was
        // typed, so supplying ID and posting again is enough.
        ds.Post();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'ID' must have a value"));
    }
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName(QStringLiteral("ID")).SetAsInteger(1);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(DataSetEvents, CalculatedFieldsAreReadyBeforeAfterOpenAndFollowPost)
{
    TClientDataSet ds;
    ds.AddField(TFieldType::ftString, QStringLiteral("NOM"), 20, QStringLiteral("Nombre"));
    ds.AddField(TFieldType::ftString, QStringLiteral("APE"), 20);
    // The packet loaded below has no such column; unlike a declared data field, a calculated one
    // need not be in it.
    ds.AddCalcField(TFieldType::ftString, QStringLiteral("Empleado"), 12);
    int calcCalls = 0;
    // Handlers get the dataset as an argument. The result is assigned like any text and cut to the
    // 12 characters of the field: "Bernardo Gómez Ruiz" is kept as "Bernardo Góm".
    ds.OnCalcFields = [&](TDataSet& d) {
        ++calcCalls;
        d.FieldByName(QStringLiteral("Empleado"))
            .SetAsString(d.FieldByName(QStringLiteral("NOM")).AsString() + QStringLiteral(" ")
                         + d.FieldByName(QStringLiteral("APE")).AsString());
    };
    TDataPacket packet;
    packet.fields = {{QStringLiteral("NOM"), TFieldType::ftString, 20, false},
                     {QStringLiteral("APE"), TFieldType::ftString, 20, false}};
    packet.rows = {{Variant(QStringLiteral("Ana")), Variant(QStringLiteral("Pérez"))},
                   {Variant(QStringLiteral("Bernardo")), Variant(QStringLiteral("Gómez Ruiz"))}};
    QStringList seenInAfterOpen;
    // Walks the records inside the event, so the calculated values must be ready before AfterOpen
    // runs.
    ds.AfterOpen = [&](TDataSet& d) {
        for (d.First(); !d.Eof(); d.Next())
            seenInAfterOpen << d.FieldByName(QStringLiteral("Empleado")).AsString();
    };
    ds.LoadFromPacket(packet);
    EXPECT_EQ(seenInAfterOpen, (QStringList{QStringLiteral("Ana Pérez"), QStringLiteral("Bernardo Góm")}));
    // One calculation per record, even though the handler has just walked through both: reading a
    // record does not calculate it again.
    EXPECT_EQ(calcCalls, 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOM")).DisplayLabel(), QStringLiteral("Nombre"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("APE")).DisplayLabel(), QStringLiteral("APE"));

    // Changing a source field and posting calculates the record again, so Empleado follows APE.
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("APE")).SetAsString(QStringLiteral("Ruiz"));
    ds.Post();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Empleado")).AsString(), QStringLiteral("Ana Ruiz"));
    // Calculated values can only be written while calculating or editing.
    EXPECT_THROW(ds.FieldByName(QStringLiteral("Empleado")).SetAsString(QStringLiteral("x")), EDatabaseError);
}

TEST(DataSetEvents, LookupFieldsTakeTheValueOfTheMatchingRecord)
{
    // Declared first, so the lookup dataset is destroyed after the one that points to it.
    TClientDataSet cargos;
    cargos.AddField(TFieldType::ftString, QStringLiteral("COD_CARG"), 6);
    cargos.AddField(TFieldType::ftString, QStringLiteral("NOM_CARG"), 40);
    cargos.CreateDataSet();
    // std::pair deduces pointers from the literals and not arrays, so texts of different length
    // still give pairs of one type that fit in one list.
    for (const auto& [cod, nom] : {std::pair{u"A1", u"Auxiliar"}, std::pair{u"J2", u"Jefe"}}) {
        cargos.Append();
        cargos.FieldByName(QStringLiteral("COD_CARG")).SetAsString(QString::fromUtf16(cod));
        cargos.FieldByName(QStringLiteral("NOM_CARG")).SetAsString(QString::fromUtf16(nom));
        cargos.Post();
    }
    TClientDataSet contratos;
    contratos.AddField(TFieldType::ftString, QStringLiteral("cod_carg"), 6);
    // The field stores no column of its own here. Its value comes from matching cod_carg of the
    // current record with COD_CARG in the other dataset and taking NOM_CARG.
    TField& cargo = contratos.AddField(TFieldType::ftString, QStringLiteral("Cargo"), 40, QString(),
                                       TFieldKind::fkLookup);
    cargo.SetLookupDataSet(&cargos);
    cargo.SetKeyFields(QStringLiteral("cod_carg"));
    cargo.SetLookupKeyFields(QStringLiteral("COD_CARG"));
    cargo.SetLookupResultField(QStringLiteral("NOM_CARG"));
    contratos.CreateDataSet();
    // J2 exists in cargos and X9 does not; the second shows that a missing match reads as null.
    for (const char16_t* cod : {u"J2", u"X9"}) {
        contratos.Append();
        contratos.FieldByName(QStringLiteral("cod_carg")).SetAsString(QString::fromUtf16(cod));
        contratos.Post();
    }
    contratos.First();
    EXPECT_EQ(cargo.AsString(), QStringLiteral("Jefe"));
    contratos.Next();
    EXPECT_TRUE(cargo.IsNull());
}

TEST(DataSetEvents, OnNewRecordSeesTheCountWithoutTheNewRowAndScrollEventsFire)
{
    TClientDataSet ds;
    ds.AddField(TFieldType::ftInteger, QStringLiteral("Id"));
    ds.AddField(TFieldType::ftFloat, QStringLiteral("Valor"));
    // The new row is not yet counted here, so RecordCount() + 1 numbers the records 1, 2, 3.
    ds.OnNewRecord = [](TDataSet& d) {
        d.FieldByName(QStringLiteral("Id")).SetAsInteger(d.RecordCount() + 1);
        d.FieldByName(QStringLiteral("Valor")).SetAsFloat(0);
    };
    QStringList log;
    ds.BeforeOpen = [&](TDataSet&) { log << QStringLiteral("BeforeOpen"); };
    ds.AfterOpen = [&](TDataSet&) { log << QStringLiteral("AfterOpen"); };
    ds.AfterClose = [&](TDataSet&) { log << QStringLiteral("AfterClose"); };
    ds.BeforePost = [&](TDataSet&) { log << QStringLiteral("BeforePost"); };
    ds.AfterPost = [&](TDataSet&) { log << QStringLiteral("AfterPost"); };
    ds.CreateDataSet();
    for (int i = 0; i < 3; ++i) {
        ds.Append();
        ds.Post();
    }
    // A new record holding only its defaults is dropped when the cursor moves.
    ds.Append();
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 3);
    std::vector<int> ids;
    int scrolls = 0;
    // Attached only now, so the moves made while filling are not counted.
    ds.AfterScroll = [&](TDataSet& d) {
        ++scrolls;
        ids.push_back(d.FieldByName(QStringLiteral("Id")).AsInteger());
    };
    // Fires although the cursor is already on the first record, which gives three scrolls from
    // First and two Next calls.
    ds.First();
    ds.Next();
    ds.Next();
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(scrolls, 3);
    ds.Close();
    EXPECT_EQ(log, (QStringList{QStringLiteral("BeforeOpen"), QStringLiteral("AfterOpen"),
                                QStringLiteral("BeforePost"), QStringLiteral("AfterPost"),
                                QStringLiteral("BeforePost"), QStringLiteral("AfterPost"),
                                QStringLiteral("BeforePost"), QStringLiteral("AfterPost"),
                                QStringLiteral("AfterClose")}));
    // Fields declared in code survive Close.
    EXPECT_EQ(ds.FieldCount(), 2);
    EXPECT_THROW(ds.Open(), EDatabaseError);  // no provider and no packet
}

TEST(DataSetEvents, DataSourceReportsChangesExceptWhileControlsAreDisabled)
{
    TClientDataSet ds;
    ds.AddField(TFieldType::ftInteger, QStringLiteral("Id"));
    ds.CreateDataSet();
    TDataSource source;
    int changes = 0;
    std::vector<TField*> fieldsSeen;
    // The field is given when a single field changed and is null for other changes, so just the
    // former are collected.
    source.OnDataChange = [&](TDataSource&, TField* f) {
        ++changes;
        if (f)
            fieldsSeen.push_back(f);
    };
    source.SetDataSet(&ds);
    // Attaching the dataset may already report a change; the count starts from the edits below.
    changes = 0;
    ds.Append();
    ds.FieldByName(QStringLiteral("Id")).SetAsInteger(1);
    ds.Post();
    EXPECT_GT(changes, 0);
    ASSERT_EQ(fieldsSeen.size(), 1u);
    EXPECT_EQ(fieldsSeen[0], &ds.FieldByName(QStringLiteral("Id")));

    changes = 0;
    ds.DisableControls();
    // Disabling nests: two calls need two EnableControls. The first one must report nothing, and
    // the second sends one notification for all the changes made meanwhile.
    ds.DisableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
    for (int i = 2; i < 10; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("Id")).SetAsInteger(i);
        ds.Post();
    }
    ds.First();
    ds.EnableControls();
    EXPECT_EQ(changes, 0);
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_EQ(changes, 1);
}

TEST(DataSetEvents, DataSourceReportsStateChanges)
{
    TClientDataSet ds;
    ds.AddField(TFieldType::ftInteger, QStringLiteral("Id"));
    TDataSource source;
    source.SetDataSet(&ds);
    std::vector<TDataSetState> states;
    // Attached before the dataset opens, yet opening adds nothing to the list: its first entry is
    // the dsInsert of Append.
    source.OnStateChange = [&](TDataSource& s) { states.push_back(s.State()); };
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("Id")).SetAsInteger(1);
    ds.Post();
    // Editing through the source puts the dataset itself in edit state, which is why Cancel on the
    // dataset ends it.
    source.Edit();
    ds.Cancel();
    EXPECT_EQ(states, (std::vector<TDataSetState>{dsInsert, dsBrowse, dsEdit, dsBrowse}));
}

TEST(DataSetEvents, DataSourceForgetsADestroyedDataSet)
{
    // Outlives the dataset on purpose. The dying dataset must detach itself, or the source would
    // keep a dangling pointer.
    TDataSource source;
    {
        TClientDataSet ds;
        source.SetDataSet(&ds);
        EXPECT_EQ(source.DataSet(), &ds);
    }
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(source.State(), dsInactive);
}

// Appends, inserts, edits and deletes in any order leave the records, their order, the
// record numbers and the bookmarks as a plain list of the same changes has them, with an
// index switched on and off on the way and memos and blobs of every size.
TEST(DataSetStore, RandomChangesMatchAPlainList)
{
    // One record of the plain list. seq is given out once per round, so it identifies a record
    // when bookmarks are checked.
    struct Rec
    {
        int seq;
        QString memo;
        QByteArray blob;
    };
    TClientDataSet ds;
    ds.AddField(TFieldType::ftInteger, QStringLiteral("SEQ"));
    ds.AddField(TFieldType::ftMemo, QStringLiteral("MEMO"));
    ds.AddField(TFieldType::ftBlob, QStringLiteral("BLOB"));
    ds.AddCalcField(TFieldType::ftInteger, QStringLiteral("DOBLE"));
    ds.OnCalcFields = [](TDataSet& d) {
        d.FieldByName(QStringLiteral("DOBLE")).SetAsInteger(2 * d.FieldByName(QStringLiteral("SEQ")).AsInteger());
    };
    ds.CreateDataSet();
    TField& seq = ds.FieldByName(QStringLiteral("SEQ"));
    TField& memo = ds.FieldByName(QStringLiteral("MEMO"));
    TField& blob = ds.FieldByName(QStringLiteral("BLOB"));

    // A fixed seed repeats the same changes on each run. Plain remainders are used instead of
    // standard distributions, whose results differ between library implementations.
    std::mt19937 rng(5);
    // Gives an empty memo, a short one with a non-ASCII letter, 200 to 599 Cyrillic letters, or up
    // to 19999 plain ones, so that records differ widely in size.
    auto memoFor = [&](int n) {
        switch (rng() % 4) {
        case 0: return QString();
        case 1: return QStringLiteral("nota %1 \u00F1").arg(n);
        case 2: return QString(qsizetype(200 + rng() % 400), QChar(0x416));
        default: return QString(qsizetype(rng() % 20000), QLatin1Char('m'));
        }
    };
    // Needs the dataset in insert or edit state, and ends it with Post. Empty memos and blobs are
    // stored as nulls, which check reads back as empty.
    auto write = [&](const Rec& r) {
        seq.SetAsInteger(r.seq);
        memo.SetValue(r.memo.isEmpty() ? Variant::Null() : Variant(r.memo));
        blob.SetValue(r.blob.isEmpty() ? Variant::Null() : Variant(r.blob));
        ds.Post();
    };
    std::vector<Rec> model;
    TBookmark mark;
    int markedSeq = -1;
    // Compares the dataset with the list record by record, then the bookmark. It moves the cursor:
    // to the bookmarked record if that still exists, otherwise it stays at the end. An ASSERT in
    // here leaves the lambda and not the test.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(ds.RecordCount(), int(model.size()));
        size_t i = 0;
        for (ds.First(); !ds.Eof(); ds.Next(), ++i) {
            ASSERT_LT(i, model.size());
            ASSERT_EQ(seq.AsInteger(), model[i].seq);
            ASSERT_EQ(ds.RecNo(), int(i) + 1);
            ASSERT_EQ(memo.AsString(), model[i].memo);
            ASSERT_EQ(blob.Value().IsEmptyOrNull() ? QByteArray() : blob.Value().toBytes(), model[i].blob);
            ASSERT_EQ(ds.FieldByName(QStringLiteral("DOBLE")).AsInteger(), 2 * model[i].seq);
        }
        ASSERT_EQ(i, model.size());
        // No record has seq -1, so before a bookmark is taken the default one must be invalid.
        const bool markLives = std::any_of(model.begin(), model.end(), [&](const Rec& r) { return r.seq == markedSeq; });
        ASSERT_EQ(ds.BookmarkValid(mark), markLives);
        if (markLives) {
            ds.GotoBookmark(mark);
            ASSERT_EQ(seq.AsInteger(), markedSeq);
        }
    };

    // Each round starts with records appended in order, then leaves that order a different
    // way (deleting the last record, deleting one in the middle, inserting), then changes
    // records at random.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ds.EmptyDataSet();
        model.clear();
        markedSeq = -1;
        mark = TBookmark{};
        auto append = [&](int n) {
            // Braces evaluate their parts from left to right, so the random numbers are drawn in a
            // fixed order. The blob gets 0, 5 or 10 bytes.
            const Rec r{n, memoFor(n), QByteArray(int(rng() % 3) * 5, char(n))};
            ds.Append();
            write(r);
            model.push_back(r);
        };
        for (int n = 0; n < 20; ++n)
            append(n);
        // Numbers count from 1 and seq from 0, so the fifth record holds seq 4.
        ds.SetRecNo(5);
        mark = ds.GetBookmark();
        markedSeq = 4;
        check("appended in order");
        // Round 0 deletes the last of the 20 records, round 1 the tenth, and round 2 inserts
        // before the tenth, which is index 9 in the list.
        ds.SetRecNo(round == 0 ? 20 : 10);
        if (round < 2) {
            // The list is changed first, because Delete may change RecNo: after removing record 20
            // the cursor stands on 19.
            model.erase(model.begin() + (ds.RecNo() - 1));
            ds.Delete();
        } else {
            const Rec r{20, QStringLiteral("insertado"), {}};
            ds.Insert();
            write(r);
            model.insert(model.begin() + 9, r);
        }
        check("after the first change of order");
        append(21);
        check("after one more append");

        for (int step = 22; step < 1500; ++step) {
            // Of twelve equal chances, three append, two insert, three edit, two delete and two
            // move the cursor.
            const unsigned op = rng() % 12;
            // Taken before the change, since inserting moves the cursor. With an empty list it is
            // not used, as the step then appends.
            const int pos = ds.RecNo() - 1;
            if (model.empty() || op < 3) {
                append(step);
            } else if (op < 5) {
                const Rec r{step, memoFor(step), {}};
                ds.Insert();
                write(r);
                model.insert(model.begin() + pos, r);
            } else if (op < 8) {
                ds.Edit();
                // The list is updated first and then written out whole, so both sides get the same
                // random values; seq stays as it was.
                model[size_t(pos)].memo = memoFor(step);
                model[size_t(pos)].blob = QByteArray(int(rng() % 4), 'b');
                write(model[size_t(pos)]);
            } else if (op < 10) {
                // Half of the deletions take the last record, where the cursor has to fall back
                // instead of moving on.
                if (op == 9)
                    ds.Last();
                model.erase(model.begin() + (ds.RecNo() - 1));
                ds.Delete();
            } else {
                // Gives 1 to the number of records; the list cannot be empty in this branch. One
                // move in three also takes a new bookmark and notes its seq.
                ds.SetRecNo(1 + int(rng() % model.size()));
                if (rng() % 3 == 0) {
                    mark = ds.GetBookmark();
                    markedSeq = seq.AsInteger();
                }
            }
            if (step % 100 == 0)
                check("after a change");
            if (step % 500 == 0 && !model.empty()) {
                // Sorting by memo reorders the whole view; clearing the index must bring back the
                // order of the list, including the records inserted in the middle.
                ds.SetIndexFieldNames(QStringLiteral("MEMO;SEQ"));
                ds.SetIndexFieldNames(QString());
                check("after an index came and went");
            }
        }
        check("at the end");
    }
}

}  // namespace
