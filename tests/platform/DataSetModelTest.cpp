/*
 * Checks that DataSetModel shows a TClientDataSet as a Qt table and stays in step with it. The
 * fixture fills a small dataset; the tests read cells and headers through the model, then move,
 * edit, filter and close the dataset and look at the cells and signals that result. The current
 * row works both ways: moving either side moves the other.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class DataSetModelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.AddField(TFieldType::ftInteger, QStringLiteral("cod_empl"), 0, QStringLiteral("Identificación"));
        // The hidden field sits between the two visible ones, so model column 1 is field 2, and
        // mixing up the two numberings would show.
        ds.AddField(TFieldType::ftString, QStringLiteral("oculto"), 5).SetVisible(false);
        ds.AddField(TFieldType::ftString, QStringLiteral("nro_cont"), 12, QStringLiteral("Nro. Contrato"));
        ds.CreateDataSet();
        for (int i = 1; i <= 4; ++i) {
            ds.Append();
            ds.FieldByName(QStringLiteral("cod_empl")).SetAsInteger(i * 10);
            ds.FieldByName(QStringLiteral("nro_cont")).SetAsString(QStringLiteral("C-%1").arg(i));
            ds.Post();
        }
        ds.First();
    }

    TClientDataSet ds;
};

TEST_F(DataSetModelFixture, ShowsVisibleFieldsWithTheirLabels)
{
    DataSetModel model(&ds);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Identificación"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nro. Contrato"));
    // Rows count from 0: row 2 is the record made with i = 3.
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("C-3"));
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), QStringLiteral("40"));
    EXPECT_EQ(model.FieldAt(1), &ds.FieldByName(QStringLiteral("nro_cont")));
    EXPECT_EQ(ds.RecNo(), 1);  // reading rows does not move the dataset
}

TEST_F(DataSetModelFixture, FollowsTheDataSet)
{
    DataSetModel model(&ds);
    // The spies are connected before the first move because they record just the signals sent
    // after that.
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    ds.Last();
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 3);
    model.SetCurrentRow(1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("cod_empl")).AsInteger(), 20);
    EXPECT_EQ(model.CurrentRow(), 1);

    ds.Edit();
    ds.FieldByName(QStringLiteral("nro_cont")).SetAsString(QStringLiteral("NUEVO"));
    ds.Post();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("NUEVO"));

    // 10 and 20 fall out, so row 0 becomes the record with 30.
    ds.SetFilter(QStringLiteral("cod_empl > 20"));
    ds.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("30"));
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_GE(reset.size(), 2);
}

}  // namespace
