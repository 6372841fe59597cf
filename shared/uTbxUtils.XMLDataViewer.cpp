#include "shared/uTbxUtils.XMLDataViewer.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/StringList.h"
#include "shared/uTbxExcel.h"
#include "shared/uTbxHelpers.Data.h"
#include "shared/uTbxHelpers.System.h"
#include "shared/uTbxUtils.h"
#include "suite/components/TZumbekDBgrid.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The file's text: UTF-8 when it is an XML document in UTF-8 (the packet's own declaration,
// or none), else as a string list reads it.
QString packetText(const QString& path)
{
    QFile f(LocalPath(path));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    static const QRegularExpression decl(QStringLiteral("^<\\?xml[^>]*encoding=[\"']([^\"']+)[\"']"));
    // Latin-1 turns each byte into one character, so the declaration can be read before the
    // encoding is known. The whole declaration up to its encoding must lie within these 200 bytes
    // to be seen.
    const QString head = QString::fromLatin1(bytes.left(200));
    const auto m = decl.match(head);
    TTextEncoding found = TTextEncoding::Ansi;
    const TTextEncoding utf8 = TTextEncoding::UTF8NoBOM;
    // A declaration without an encoding counts as UTF-8, while one naming ISO-8859-1 does not. A
    // byte order mark in front also makes this false, as the head then does not start with
    // "<?xml"; DecodeText gets no preset encoding in those cases.
    const bool xmlUtf8 = head.startsWith(QLatin1String("<?xml"))
                         && (!m.hasMatch() || m.captured(1).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0);
    QString text = TStringList::DecodeText(bytes, xmlUtf8 ? &utf8 : nullptr, found);
    // Passing through the list splits the text into lines and joins them again with the list's own
    // line ends.
    TStringList lines;
    lines.SetText(text);
    return lines.Text();
}

} // namespace

TbxXMLDataViewer::TbxXMLDataViewer(QWidget* AOwner, int32_t)
    : QWidget(AOwner, Qt::Window), FCDS(std::make_unique<TClientDataSet>())
{
    setObjectName(QStringLiteral("TbxXMLDataViewer"));
    setAttribute(Qt::WA_DeleteOnClose);  // closing frees the viewer
    setWindowTitle(QStringLiteral("Data Viewer"));
    resize(640, 360);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Half of the 640 by 360 size is taken off the centre, which puts the window in the middle
        // of the free screen area.
        move(area.center() - QPoint(320, 180));
    }

    FDTS = new TDataSource(this);
    FDTS->setObjectName(QStringLiteral("FDTS"));
    FDTS->SetDataSet(FCDS.get());
    FDBGrid = new TZumbekDBgrid(this);
    FDBGrid->setObjectName(QStringLiteral("FDBGrid"));
    FDBGrid->SetDataSource(FDTS);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FDBGrid);

    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("FPopup"));
    FSaveItem = FPopup->addAction(QStringLiteral("Save"));
    FSaveItem->setObjectName(QStringLiteral("Save1"));
    // Qt does not support exceptions leaving a slot, so errors of the export are caught and shown
    // here.
    connect(FSaveItem, &QAction::triggered, this, [this] {
        try {
            SaveClick();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    });
    FDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, hence the mapping through the
    // viewport and not the grid.
    connect(FDBGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FPopup->popup(FDBGrid->viewport()->mapToGlobal(pos)); });
}

// Members are destroyed before the QWidget base deletes its child widgets, so without the explicit
// deletes the dataset would go while the grid still used it. Deleting a child also takes it off
// the parent's list, so it is not deleted twice.
TbxXMLDataViewer::~TbxXMLDataViewer()
{
    // The grid and the data source let go of the dataset before it goes.
    delete FDBGrid;
    delete FDTS;
    FCDS.reset();
}

void TbxXMLDataViewer::setDataSet(TDataSet& pDataSet)
{
    FCDS->Close();
    // Cloning walks the caller's dataset from first to last record and then puts its position
    // back.
    TbxDataSetHelper::CloneDataSet(*FCDS, pDataSet, true, false);
}

void TbxXMLDataViewer::LoadFromString(const QString& pXMLData)
{
    FCDS->Close();
    FCDS->SetXMLData(pXMLData);
    FCDS->Open();
}

void TbxXMLDataViewer::LoadFromFile(const QString& pArchivo)
{
    try {
        FCDS->Close();
        if (!QFileInfo(LocalPath(pArchivo)).isFile())
            return;
        FCDS->SetXMLData(packetText(pArchivo));
        FCDS->Open();
    } catch (const std::exception&) {
        // Loading may fail with the dataset already changed, so it is closed again; an error in
        // that close is ignored too.
        try {
            FCDS->Close();
        } catch (const std::exception&) {
        }
    }
}

void TbxXMLDataViewer::setXML(const QString& pParametroSTR, bool pEsArchivo)
{
    if (pEsArchivo)
        LoadFromFile(pParametroSTR);
    else
        LoadFromString(pParametroSTR);
}

void TbxXMLDataViewer::SaveClick()
{
    TSaveDialogOptions options;
    options.DefaultExt = QStringLiteral("xlsx");
    // Both parts without separators give a name such as "Export_20240305140709", free of
    // characters that Windows forbids in file names.
    options.FileName = QStringLiteral("Export_") + TimeStampText(false, true, true);
    options.Filter = QStringLiteral(
        "Archivos de Excel (*.xlsx)|*.xlsx|Archivos de Excel(*.xls)|*.xls|Todos los Archivos(*.txt)|*.txt");
    const QString chosen = PromptForFileName(options);
    if (chosen.isEmpty())
        return;
    // The exporter lives for this one command and is freed at its end, also when a step throws.
    std::unique_ptr<TbxExcel> excel(new TbxExcel(this));
    excel->SetFileName(chosen);
    excel->FillFromDataSet(*FCDS, QString(), false, 1, 1, false);
    excel->Save(QString(), false);
    excel->Open(false);
}

// The three ways in

TbxXMLDataViewer* TbxUtils::ShowDataSet(QWidget* AOwner, const QString& pTitulo, TDataSet& pDataSet,
                                        bool pShowIfEmpty)
{
    // Callers must expect null: an inactive dataset gives no window, and an empty one gives a
    // window only when pShowIfEmpty is set.
    if (!pDataSet.Active() || (pDataSet.IsEmpty() && !pShowIfEmpty))
        return nullptr;
    // Until the release below, an exception from loading frees the half-built window. After it,
    // closing the window deletes the viewer, so the caller must not delete it again or use the
    // pointer later.
    auto viewer = std::make_unique<TbxXMLDataViewer>(AOwner, 0);
    viewer->setWindowTitle(pTitulo);
    viewer->setDataSet(pDataSet);
    viewer->show();
    return viewer.release();
}

TbxXMLDataViewer* TbxUtils::ShowDataSet(QWidget* AOwner, const QString& pTitulo, const QString& pData,
                                        bool pEsArchivo)
{
    if (pData.isEmpty())
        return nullptr;
    auto viewer = std::make_unique<TbxXMLDataViewer>(AOwner, 0);
    viewer->setWindowTitle(pTitulo);
    // A bad packet given as text throws from here and no window appears, while a bad file is
    // absorbed by LoadFromFile and an empty window is shown.
    viewer->setXML(pData, pEsArchivo);
    viewer->show();
    return viewer.release();
}

TbxXMLDataViewer* TbxUtils::ShowDataSet(QWidget* AOwner, const QString& pData, bool pEsArchivo)
{
    // The empty title replaces the constructor's "Data Viewer" caption.
    return ShowDataSet(AOwner, QString(), pData, pEsArchivo);
}
