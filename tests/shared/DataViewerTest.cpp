/*
 * Drives the viewer window of `TbxUtils::ShowDataSet` and its export to a workbook, without a
 * person at the screen. Every test starts from the same two-record dataset, which is also saved as
 * a packet file. The save dialog is answered by a handler that records each request, and the
 * shell's open command is a small script that notes the path it was given. Both hooks are
 * installed through free functions, so they must be cleared after each test along with any viewer
 * still on screen.
 */
#include "TestSupport.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/system/Shell.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"
#include "shared/uTbxExcel.h"
#include "shared/uTbxUtils.XMLDataViewer.h"
#include "shared/uTbxUtils.h"
#include "suite/components/TZumbekDBgrid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

namespace {

class DataViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data.AddField(TFieldType::ftString, QStringLiteral("NOMBRE"), 20, QStringLiteral("Nombre"));
        data.AddField(TFieldType::ftFloat, QStringLiteral("VALOR"));
        data.AddField(TFieldType::ftDate, QStringLiteral("FECHA"));
        // MAYUS is calculated, so the saved packet does not carry it; a viewer opened on the file
        // exports three columns, while one opened on `data` exports four.
        data.AddCalcField(TFieldType::ftString, QStringLiteral("MAYUS"), 20);
        data.OnCalcFields = [](TDataSet& d) {
            d.FieldByName(QStringLiteral("MAYUS")).SetAsString(d.FieldByName(QStringLiteral("NOMBRE")).AsString().toUpper());
        };
        data.CreateDataSet();
        // The second name starts with an equals sign on purpose: the export has to keep it as
        // text.
        for (auto [name, value] : {std::pair(u"Peña", 1.5), std::pair(u"=ruiz", -2.0)}) {
            data.Append();
            data.FieldByName(QStringLiteral("NOMBRE")).SetAsString(QString::fromUtf16(name));
            data.FieldByName(QStringLiteral("VALOR")).SetAsFloat(value);
            data.FieldByName(QStringLiteral("FECHA")).SetAsDateTime(EncodeDate(2024, 5, 2));
            data.Post();
        }
        packet = dir.filePath(QStringLiteral("paquete.xml"));
        data.SaveToFile(packet);

        opened = dir.filePath(QStringLiteral("abierto.txt"));
        const QString script = dir.filePath(QStringLiteral("open.sh"));
        // The script writes its first argument with no newline, so the file's content can be
        // compared with the exported path as it stands.
        zbtest::touch(script, QByteArray("#!/bin/sh\nprintf '%s' \"$1\" > '") + opened.toLocal8Bit() + "'\n");
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        SetShellOpenCommand({script});
    }
    void TearDown() override
    {
        // The handler set by `answerSave` captures `this`, so it must not outlive the fixture.
        SetDialogHandler({});
        SetShellOpenCommand({});
        // Guarded pointers are gathered before anything is deleted: if deleting one viewer takes
        // another with it, that entry turns null and its `delete` does nothing.
        QList<QPointer<TbxXMLDataViewer>> viewers;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<TbxXMLDataViewer*>(w))
                viewers << v;
        for (const QPointer<TbxXMLDataViewer>& v : viewers)
            delete v.data();
    }
    // Installs the reply to later save dialogs; an empty path means that the user cancels.
    void answerSave(const QString& path)
    {
        SetDialogHandler([this, path](const TDialogRequest& r) {
            // The request is recorded before the reply is chosen, so cancelled dialogs count as
            // well.
            requests.push_back(r);
            if (path.isEmpty() || !r.answer)
                return mrCancel;
            *r.answer = path;
            return mrOk;
        });
    }
    // Polls every 20 ms for up to five seconds, because the script runs in a process of its own
    // and may finish after the save returns.
    QString openedFile()
    {
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(opened) && t.elapsed() < 5000)
            QThread::msleep(20);
        return QString::fromLocal8Bit(zbtest::readFile(opened));
    }
    // Counts through the grid's model, so it also works when the viewer's dataset is not active.
    static int rows(TbxXMLDataViewer& v) { return v.FDBGrid->Modelo()->rowCount(); }

    QTemporaryDir dir;
    TClientDataSet data;
    QString packet;
    QString opened;
    std::vector<TDialogRequest> requests;
};

TEST_F(DataViewer, PacketFileOpensInACentredWindowWithOneSaveCommand)
{
    TbxXMLDataViewer* v = TbxUtils::ShowDataSet(nullptr, QStringLiteral("Empleados"), packet, true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Empleados"));
    EXPECT_EQ(v->size(), QSize(640, 360));
    // The small tolerance absorbs integer rounding in `QRect::center()` for even sizes.
    EXPECT_LE((v->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center()).manhattanLength(), 2);
    EXPECT_TRUE(v->isVisible());
    EXPECT_FALSE(v->isModal());
    EXPECT_EQ(rows(*v), 2);
    EXPECT_EQ(v->FDBGrid->objectName(), QStringLiteral("FDBGrid"));
    EXPECT_EQ(v->FDBGrid->contextMenuPolicy(), Qt::CustomContextMenu);
    ASSERT_EQ(v->FPopup->actions().size(), 1);
    EXPECT_EQ(v->FPopup->actions().first()->text(), QStringLiteral("Save"));

    // This overload takes no title, and the window's caption stays empty.
    TbxXMLDataViewer* untitled = TbxUtils::ShowDataSet(nullptr, packet, true);
    ASSERT_NE(untitled, nullptr);
    EXPECT_NE(untitled, v);
    EXPECT_TRUE(untitled->windowTitle().isEmpty());
    EXPECT_EQ(TbxUtils::ShowDataSet(nullptr, QString(), true), nullptr);
}

TEST_F(DataViewer, SaveExportsToANewWorkbookLeftOpenForTheUser)
{
    TbxXMLDataViewer* v = TbxUtils::ShowDataSet(nullptr, QStringLiteral("x"), packet, true);
    ASSERT_NE(v, nullptr);
    // The folder does not exist yet, so the export has to create it; the blank in its name also
    // shows that the path reaches the script as a single argument.
    const QString target = dir.filePath(QStringLiteral("nueva carpeta/export.xlsx"));
    answerSave(target);
    v->FPopup->actions().first()->trigger();

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, TDialogRequest::KindSaveFile);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Export_\\d{14}$")).match(requests[0].text).hasMatch())
        << requests[0].text.toStdString();
    EXPECT_EQ(requests[0].defaultExt, QStringLiteral("xlsx"));
    EXPECT_EQ(requests[0].filter, QStringLiteral("Archivos de Excel (*.xlsx)|*.xlsx|Archivos de Excel(*.xls)|*.xls|"
                                                 "Todos los Archivos(*.txt)|*.txt"));
    ASSERT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(openedFile(), target);

    TbxExcel back;
    ASSERT_TRUE(back.LoadFromFile(target));
    // Reads one cell past the three packet fields; the empty fourth title shows that MAYUS was not
    // exported.
    const QStringList header{back.Cells(1, 1).AsString(), back.Cells(1, 2).AsString(), back.Cells(1, 3).AsString(),
                             back.Cells(1, 4).AsString()};
    EXPECT_EQ(header, (QStringList{QStringLiteral("NOMBRE"), QStringLiteral("VALOR"), QStringLiteral("FECHA"), QString()}));
    EXPECT_EQ(back.Cells(3, 1).Value(), Variant(u"=ruiz"));  // text, not a formula
    EXPECT_EQ(back.Cells(2, 2).Value(), Variant(1.5));
    EXPECT_EQ(back.ActiveSheet().Cells(2, 3).Value().BaseType(), varDate);
}

TEST_F(DataViewer, CancellingTheSaveDialogChangesNothing)
{
    TbxXMLDataViewer* v = TbxUtils::ShowDataSet(nullptr, QStringLiteral("x"), packet, true);
    ASSERT_NE(v, nullptr);
    answerSave(QString());
    v->SaveClick();
    EXPECT_EQ(requests.size(), 1u);
    // Gives a script started by mistake time to write its file; checking at once could pass too
    // early.
    QThread::msleep(100);
    EXPECT_FALSE(QFileInfo::exists(opened));
    EXPECT_EQ(rows(*v), 2);
}

TEST_F(DataViewer, DatasetCopyHoldsCalculatedFieldsAsData)
{
    // Passing the dataset itself, not a packet, makes the viewer copy the calculated values into
    // plain data fields.
    TbxXMLDataViewer* v = TbxUtils::ShowDataSet(nullptr, QStringLiteral("Copia"), data, false);
    ASSERT_NE(v, nullptr);
    TField* mayus = v->FCDS->FindField(QStringLiteral("MAYUS"));
    ASSERT_NE(mayus, nullptr);
    EXPECT_EQ(mayus->FieldKind(), TFieldKind::fkData);
    v->FCDS->First();
    EXPECT_EQ(mayus->AsString(), QStringLiteral("PEÑA"));
    data.Close();  // the copy is the viewer's own
    EXPECT_EQ(rows(*v), 2);

    const QString target = dir.filePath(QStringLiteral("copia.xlsx"));
    answerSave(target);
    v->SaveClick();
    TbxExcel back;
    ASSERT_TRUE(back.LoadFromFile(target));
    EXPECT_EQ(back.Cells(1, 4).AsString(), QStringLiteral("MAYUS"));
    EXPECT_EQ(back.Cells(2, 4).AsString(), QStringLiteral("PEÑA"));
}

TEST_F(DataViewer, NothingIsShownForAClosedOrEmptyDataset)
{
    TClientDataSet empty;
    empty.AddField(TFieldType::ftInteger, QStringLiteral("N"));
    // A closed dataset gives no viewer even when the last argument is true; for an open one
    // without records, that argument decides between no viewer and an empty grid.
    EXPECT_EQ(TbxUtils::ShowDataSet(nullptr, QStringLiteral("x"), empty, true), nullptr);  // closed
    empty.CreateDataSet();
    EXPECT_EQ(TbxUtils::ShowDataSet(nullptr, QStringLiteral("x"), empty, false), nullptr);
    TbxXMLDataViewer* v = TbxUtils::ShowDataSet(nullptr, QStringLiteral("x"), empty, true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(rows(*v), 0);
}

TEST_F(DataViewer, BadFilesLeaveTheGridEmptyWhileBadTextRaises)
{
    // The packet is cut off after an opening tag, so this file exists but cannot be parsed, while
    // `falta.xml` does not exist at all.
    zbtest::touch(dir.filePath(QStringLiteral("roto.xml")), "<DATAPACKET Version=\"2.0\"><METADATA>");
    for (const QString& file : {dir.filePath(QStringLiteral("falta.xml")), dir.filePath(QStringLiteral("roto.xml"))}) {
        TbxXMLDataViewer* v = TbxUtils::ShowDataSet(nullptr, QStringLiteral("x"), file, true);
        ASSERT_NE(v, nullptr);
        EXPECT_FALSE(v->FCDS->Active());
        EXPECT_EQ(rows(*v), 0);
    }
    // With false the string is the packet's text, not a file name, and a parse failure reaches the
    // caller as an exception.
    EXPECT_THROW(TbxUtils::ShowDataSet(nullptr, QStringLiteral("x"), QStringLiteral("<no es un paquete"), false), Exception);
    TbxXMLDataViewer* ok = TbxUtils::ShowDataSet(nullptr, QStringLiteral("x"), data.XMLData(), false);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(rows(*ok), 2);
}

TEST_F(DataViewer, ClosingFreesTheViewerAndItsCopy)
{
    QWidget owner;
    // The guarded pointer turns null when the viewer is destroyed, which is what the last check
    // relies on.
    QPointer<TbxXMLDataViewer> v = TbxUtils::ShowDataSet(&owner, QStringLiteral("x"), packet, true);
    ASSERT_FALSE(v.isNull());
    EXPECT_EQ(v->parentWidget(), &owner);
    EXPECT_TRUE(v->isWindow());
    v->close();
    // Deferred deletes wait for an event loop, and the test runs none, so they are delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(v.isNull());
}

} // namespace
