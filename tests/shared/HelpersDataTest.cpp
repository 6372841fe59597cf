/*
 * Runs the dataset copy helpers on a small three-row source and checks what lands in the target.
 * Each test starts with src filled by the fixture and dst without fields; most copy the structure
 * first, because the row copies write into fields the target already has. Later checks look at
 * what a copy must leave behind on both sides: row position, enabled controls, edit state and null
 * values. The last test copies structure, rows and computed values in one call.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/values/Exception.h"
#include "shared/uTbxHelpers.Data.h"

#include <gtest/gtest.h>

namespace {

// Source: COD_EMPL (integer, required), NOM_EMPL (string 40, label "Nombre"),
// FOTO (blob) and a calculated NOM_MAYUS.
class HelpersData : public ::testing::Test
{
protected:
    // Fields and the calculation handler are in place before CreateDataSet opens the source, and
    // the rows go in only after that.
    void SetUp() override
    {
        src.AddField(TFieldType::ftInteger, QStringLiteral("COD_EMPL")).SetRequired(true);
        src.AddField(TFieldType::ftString, QStringLiteral("NOM_EMPL"), 40, QStringLiteral("Nombre"));
        src.AddField(TFieldType::ftBlob, QStringLiteral("FOTO"));
        src.AddCalcField(TFieldType::ftString, QStringLiteral("NOM_MAYUS"), 40, QStringLiteral("Mayúsculas"));
        src.OnCalcFields = [](TDataSet& d) {
            d.FieldByName(QStringLiteral("NOM_MAYUS"))
                .SetAsString(d.FieldByName(QStringLiteral("NOM_EMPL")).AsString().toUpper());
        };
        src.CreateDataSet();
        // The rows cover the null cases: 10 has a name and a photo, 20 has no photo, 30 has no
        // name.
        Add(10, QStringLiteral("ana"), QByteArray("\x01\x02", 2));
        Add(20, QStringLiteral("luis"), QByteArray());
        Add(30, QString(), QByteArray("\xff", 1));
    }

    // A null name or an empty photo is not assigned at all, so the field stays null and later
    // IsNull checks have something real to test.
    void Add(int cod, const QString& nom, const QByteArray& foto)
    {
        src.Append();
        src.FieldByName(QStringLiteral("COD_EMPL")).SetAsInteger(cod);
        if (!nom.isNull())
            src.FieldByName(QStringLiteral("NOM_EMPL")).SetAsString(nom);
        if (!foto.isEmpty())
            src.FieldByName(QStringLiteral("FOTO")).SetAsBytes(foto);
        src.Post();
    }

    static QStringList Names(const TDataSet& ds)
    {
        QStringList out;
        for (const auto& f : ds.Fields())
            out << f->FieldName();
        return out;
    }

    // Walks the whole dataset, then returns to the bookmarked row so that checking the rows does
    // not move the position under test.
    static std::vector<int> Codes(TDataSet& ds)
    {
        std::vector<int> out;
        const TBookmark bm = ds.GetBookmark();
        for (ds.First(); !ds.Eof(); ds.Next())
            out.push_back(ds.FieldByName(QStringLiteral("COD_EMPL")).AsInteger());
        if (ds.BookmarkValid(bm))
            ds.GotoBookmark(bm);
        return out;
    }

    TClientDataSet src;
    TClientDataSet dst;
};

TEST_F(HelpersData, CopyStructureExFiltersByIncludeAndExcludeLists)
{
    struct Case
    {
        const char16_t* include;
        const char16_t* exclude;
        QStringList names;
    };
    // An empty include list means all fields, though the calculated NOM_MAYUS is still left out.
    // The exclude list is applied on top: "NOM_EMPL;COD_EMPL" less "COD_EMPL" leaves NOM_EMPL.
    // Names match in either case, and an unknown name gives no fields rather than an error.
    const std::vector<Case> cases = {
        {u"", u"", {QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL"), QStringLiteral("FOTO")}},
        {u"NOM_EMPL;COD_EMPL", u"COD_EMPL", {QStringLiteral("NOM_EMPL")}},
        {u"nom_empl", u"", {QStringLiteral("NOM_EMPL")}},
        {u"", u"foto;cod_empl", {QStringLiteral("NOM_EMPL")}},
        {u"COD_EMPL; NOM_EMPL", u"", {QStringLiteral("COD_EMPL")}},  // a blank beside ";" matches nothing
        {u"OTRO", u"", {}},
    };
    for (const Case& c : cases) {
        // dst is shared by all the cases, so each call has to replace the fields left by the one
        // before. With both flags false it also stays closed.
        TbxDataSetHelper::CopyStructureEx(dst, src, QString::fromUtf16(c.include),
                                          QString::fromUtf16(c.exclude), false, false);
        EXPECT_EQ(Names(dst), c.names) << QString::fromUtf16(c.include).toStdString() << " / "
                                       << QString::fromUtf16(c.exclude).toStdString();
        EXPECT_FALSE(dst.Active());
    }
}

TEST_F(HelpersData, CopyStructureCopiesShapeLabelsAndRequiredFlagsWhenAsked)
{
    TbxDataSetHelper::CopyStructure(dst, src, true, true);
    ASSERT_TRUE(dst.Active());
    EXPECT_TRUE(dst.IsEmpty());
    EXPECT_EQ(Names(dst), (QStringList{QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL"), QStringLiteral("FOTO")}));
    EXPECT_TRUE(dst.FieldByName(QStringLiteral("COD_EMPL")).Required());
    EXPECT_EQ(dst.FieldByName(QStringLiteral("NOM_EMPL")).Size(), 40);
    EXPECT_EQ(dst.FieldByName(QStringLiteral("NOM_EMPL")).DisplayLabel(), QStringLiteral("Nombre"));
    EXPECT_EQ(dst.FieldByName(QStringLiteral("FOTO")).DataType(), TFieldType::ftBlob);

    // Copying again over an open target replaces its fields; with the last flag false the Required
    // mark is not carried over.
    TbxDataSetHelper::CopyStructure(dst, src, true, false);
    EXPECT_FALSE(dst.FieldByName(QStringLiteral("COD_EMPL")).Required());
}

TEST_F(HelpersData, CopyStructureFromAClosedSourceLeavesTheTargetClosedAndBare)
{
    // dst first gets fields and is opened, so the second call has something to close and strip.
    // Without this step the checks would pass on a target that was never touched.
    TbxDataSetHelper::CopyStructure(dst, src, true, true);
    src.Close();
    TbxDataSetHelper::CopyStructure(dst, src, true, true);
    EXPECT_FALSE(dst.Active());
    EXPECT_EQ(dst.FieldCount(), 0);
    EXPECT_EQ(dst.FieldDefs().Count(), 0);
}

TEST_F(HelpersData, CopyRecordsAppendsEveryRowAndRestoresTheSourcePosition)
{
    TbxDataSetHelper::CopyStructure(dst, src, true, true);
    // Row 2 is neither first nor last, so finding code 20 afterwards proves the position was
    // restored and not just reset.
    src.SetRecNo(2);
    TbxDataSetHelper::CopyRecords(dst, src);
    EXPECT_EQ(src.FieldByName(QStringLiteral("COD_EMPL")).AsInteger(), 20);
    // The target does not stay on the last row appended; it ends on its first.
    EXPECT_EQ(dst.RecNo(), 1);
    EXPECT_EQ(Codes(dst), (std::vector<int>{10, 20, 30}));
    EXPECT_FALSE(src.ControlsDisabled());
    EXPECT_FALSE(dst.ControlsDisabled());
    // Row 3 had no name and row 2 no photo: both must arrive as null, not as empty values.
    dst.SetRecNo(3);
    EXPECT_TRUE(dst.FieldByName(QStringLiteral("NOM_EMPL")).IsNull());
    EXPECT_EQ(dst.FieldByName(QStringLiteral("FOTO")).AsBytes(), QByteArray("\xff", 1));
    dst.SetRecNo(2);
    EXPECT_TRUE(dst.FieldByName(QStringLiteral("FOTO")).IsNull());
}

TEST_F(HelpersData, CopyRecordsCancelsAHalfEditedTargetRowAndSkipsNamedFields)
{
    TbxDataSetHelper::CopyStructure(dst, src, true, false);
    // This insert is never posted. Code 99 must be missing from the result, which shows the copy
    // drops pending work before it appends.
    dst.Append();
    dst.FieldByName(QStringLiteral("COD_EMPL")).SetAsInteger(99);
    // The blanks and lower case are deliberate: entries here are trimmed and matched without case,
    // unlike the ";" lists of CopyStructureEx, where a blank spoils the match.
    TbxDataSetHelper::CopyRecordsExcept(dst, src, {QStringLiteral(" nom_empl ")});
    EXPECT_EQ(Codes(dst), (std::vector<int>{10, 20, 30}));
    for (dst.First(); !dst.Eof(); dst.Next())
        EXPECT_TRUE(dst.FieldByName(QStringLiteral("NOM_EMPL")).IsNull());
}

TEST_F(HelpersData, CopyRecordsFromAnEmptyOrClosedSourceChangesNothing)
{
    TbxDataSetHelper::CopyStructure(dst, src, true, false);
    dst.Append();
    dst.FieldByName(QStringLiteral("COD_EMPL")).SetAsInteger(1);
    // With nothing to copy the helper leaves before it cancels the target's edit, so the pending
    // insert with code 1 survives both an empty and a closed source.
    src.EmptyDataSet();
    TbxDataSetHelper::CopyRecords(dst, src);
    EXPECT_EQ(dst.State(), dsInsert);
    src.Close();
    TbxDataSetHelper::CopyRecords(dst, src);
    EXPECT_EQ(dst.State(), dsInsert);
    EXPECT_EQ(dst.FieldByName(QStringLiteral("COD_EMPL")).AsInteger(), 1);
}

TEST_F(HelpersData, AFailureKeepsTheRowsCopiedSoFarAndReenablesControls)
{
    // This target has no FOTO, yet rows 10 and 20 go in, so a source field without a counterpart
    // is skipped. The required name makes row 30 fail.
    dst.AddField(TFieldType::ftInteger, QStringLiteral("COD_EMPL"));
    dst.AddField(TFieldType::ftString, QStringLiteral("NOM_EMPL"), 10).SetRequired(true);
    dst.CreateDataSet();
    src.SetRecNo(3);
    EXPECT_THROW(TbxDataSetHelper::CopyRecords(dst, src), EDatabaseError);  // row 30 has no name
    EXPECT_FALSE(src.ControlsDisabled());
    EXPECT_FALSE(dst.ControlsDisabled());
    EXPECT_EQ(src.FieldByName(QStringLiteral("COD_EMPL")).AsInteger(), 30);
    EXPECT_EQ(dst.State(), dsInsert);
    // The refused row is still pending, so it is dropped before the rows that were kept are
    // listed.
    dst.Cancel();
    EXPECT_EQ(Codes(dst), (std::vector<int>{10, 20}));
}

TEST_F(HelpersData, CopyRecordWritesOnlyFieldsThatDiffer)
{
    TbxDataSetHelper::CopyStructure(dst, src, true, false);
    TbxDataSetHelper::CopyRecords(dst, src);
    QStringList written;
    // The hooks are set after the bulk copy, so the list holds only the writes made by CopyRecord.
    for (const auto& f : dst.Fields())
        f->OnChange = [&](TField& changed) { written << changed.FieldName(); };
    src.First();
    dst.First();
    // Both sides stand on row 10 with equal code and name, so neither is written. The row is left
    // in edit state: posting or cancelling is up to the caller.
    TbxDataSetHelper::CopyRecord(dst, src, {});
    EXPECT_EQ(dst.State(), dsEdit);
    EXPECT_EQ(written, QStringList{QStringLiteral("FOTO")});  // blobs are always copied
    dst.Cancel();

    written.clear();
    // Only the source moves on. Its row 20 now meets the target's row 10, so code and name both
    // differ, while FOTO is kept out by the list.
    src.Next();
    TbxDataSetHelper::CopyRecord(dst, src, {QStringLiteral("FOTO")});
    EXPECT_EQ(written, (QStringList{QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL")}));
    dst.Post();
    EXPECT_EQ(dst.FieldByName(QStringLiteral("NOM_EMPL")).AsString(), QStringLiteral("luis"));

    // Into an empty target the row is appended.
    TClientDataSet empty;
    TbxDataSetHelper::CopyStructure(empty, src, true, false);
    TbxDataSetHelper::CopyRecord(empty, src, {});
    EXPECT_EQ(empty.State(), dsInsert);
    empty.Post();
    EXPECT_EQ(Codes(empty), (std::vector<int>{20}));
}

TEST_F(HelpersData, CloneDataSetStoresCalculatedFieldsAsData)
{
    // The third argument brings in calculated fields, the fourth the Required marks. NOM_MAYUS
    // becomes a plain data field holding the computed text, so it reads "LUIS" although dst has no
    // calculation handler.
    TbxDataSetHelper::CloneDataSet(dst, src, true, false);
    EXPECT_EQ(Names(dst), (QStringList{QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL"),
                                       QStringLiteral("FOTO"), QStringLiteral("NOM_MAYUS")}));
    const TField& upper = dst.FieldByName(QStringLiteral("NOM_MAYUS"));
    EXPECT_EQ(upper.FieldKind(), TFieldKind::fkData);
    EXPECT_EQ(upper.DisplayLabel(), QStringLiteral("Mayúsculas"));
    dst.SetRecNo(2);
    EXPECT_EQ(upper.AsString(), QStringLiteral("LUIS"));
    EXPECT_FALSE(dst.FieldByName(QStringLiteral("COD_EMPL")).Required());

    TClientDataSet plain;
    // Same call with the two flags swapped: no calculated field, but Required is kept.
    TbxDataSetHelper::CloneDataSet(plain, src, false, true);
    EXPECT_EQ(plain.FindField(QStringLiteral("NOM_MAYUS")), nullptr);
    EXPECT_TRUE(plain.FieldByName(QStringLiteral("COD_EMPL")).Required());
    EXPECT_EQ(Codes(plain), (std::vector<int>{10, 20, 30}));
}

}  // namespace
