#include "ReportTestData.h"

#include "platform/Dialogs.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/Units.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace report;

namespace {

class ReportPreviewDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data.attach(r);
        r.LoadFromFile(reportTestDir() + QStringLiteral("/details/template.xml"));
    }
    void TearDown() override
    {
        ReportPreview::setShowHook(nullptr);
        SetDialogHandler({});
    }

    static QPushButton* button(ReportPreview& p, const char* name)
    {
        return p.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    Report r;
    ReportTestData data;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(ReportPreviewDialog, ShowReportPreparesAndTheButtonsMoveThroughThePages)
{
    int shown = 0;
    ReportPreview::setShowHook([&](ReportPreview& p) {
        ++shown;
        ASSERT_EQ(p.pageCount(), 2);
        auto* label = p.findChild<QLabel*>(QStringLiteral("LblPagina"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QStringLiteral("Página 1 de 2"));
        EXPECT_FALSE(button(p, "BtnAnterior")->isEnabled());
        button(p, "BtnSiguiente")->click();
        EXPECT_EQ(p.pageIndex(), 1);
        EXPECT_EQ(label->text(), QStringLiteral("Página 2 de 2"));
        EXPECT_FALSE(button(p, "BtnSiguiente")->isEnabled());
        button(p, "BtnSiguiente")->click();
        EXPECT_EQ(p.pageIndex(), 1);
        button(p, "BtnPrimera")->click();
        EXPECT_EQ(p.pageIndex(), 0);

        QWidget* view = p.findChild<QWidget*>(QStringLiteral("PageView"));
        ASSERT_TRUE(view);
        const int width = view->width();
        p.setZoom(2.0);
        EXPECT_NEAR(view->width(), 2 * width, 3);
        p.setZoom(100);
        EXPECT_DOUBLE_EQ(p.zoom(), 4.0);
    });
    r.ShowReport();
    r.ShowReport();  // prepares again: still two pages
    EXPECT_EQ(shown, 2);
}

TEST_F(ReportPreviewDialog, ExportButtonsWriteTheChosenFilesAndCancelWritesNothing)
{
    r.PrepareReport();
    ReportPreview::setShowHook([&](ReportPreview& p) {
        QString answer;
        p.askFileName = [&](const QString&, const QString&, const QString&) { return answer; };
        p.askPageRange = [](int& from, int& to) {
            from = to = 1;  // one page: the chosen name itself
            return true;
        };
        button(p, "BtnPdf")->click();  // cancelled
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
        for (const char* name : {"BtnPdf", "BtnRtf", "BtnJpeg"}) {
            answer = dir.filePath(QString::fromLatin1(name));
            button(p, name)->click();
            EXPECT_GT(QFile(answer).size(), 100) << name;
        }
    });
    r.ShowPreparedReport();
    QFile pdf(dir.filePath(QStringLiteral("BtnPdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
}

TEST_F(ReportPreviewDialog, AFailedExportIsReportedAndThePreviewStaysOpen)
{
    r.PrepareReport();
    QList<TDialogRequest> seen;
    SetDialogHandler([&](const TDialogRequest& request) {
        seen.append(request);
        return IDOK;
    });
    ReportPreview::setShowHook([&](ReportPreview& p) {
        p.askFileName = [&](const QString&, const QString&, const QString&) { return dir.filePath(QStringLiteral("falta/x.rtf")); };
        button(p, "BtnRtf")->click();
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].kind, TDialogRequest::KindMessageBox);
        EXPECT_EQ(seen[0].caption, p.windowTitle());
        EXPECT_TRUE(seen[0].text.startsWith(QStringLiteral("No se puede escribir el archivo"))) << seen[0].text.toStdString();
        EXPECT_EQ(seen[0].flags, MB_OK | MB_ICONWARNING);
        EXPECT_EQ(p.pageCount(), 2);
    });
    r.ShowPreparedReport();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("falta/x.rtf"))));
}

TEST_F(ReportPreviewDialog, PrintingHonoursThePageRange)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    r.PrepareReport();
    const QString out = dir.filePath(QStringLiteral("impreso.pdf"));
    ReportPreview::setShowHook([&](ReportPreview& p) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        p.printTo(printer);
    });
    r.ShowPreparedReport();
    QProcess proc;
    proc.start(pdftotext, {out, QStringLiteral("-")});
    ASSERT_TRUE(proc.waitForFinished(60000));
    const QString text = QString::fromUtf8(proc.readAllStandardOutput());
    EXPECT_EQ(text.count(u'\f'), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("LUIS GÓMEZ")));
    EXPECT_FALSE(text.contains(QStringLiteral("ANA PÉREZ")));
}

TEST_F(ReportPreviewDialog, TheOutlineHasAnEntryPerContractAndGoesToItsPage)
{
    r.PrepareReport();
    ASSERT_EQ(r.outline().size(), 2u);
    EXPECT_EQ(r.outline()[0].text, u"1001 - ANA PÉREZ"_qs);
    EXPECT_EQ(r.outline()[1].text, u"1002 - LUIS GÓMEZ"_qs);
    EXPECT_EQ(r.outline()[0].page, 0);
    EXPECT_EQ(r.outline()[1].page, 1);
    // The entry points at the contract's band, below the letterhead of its page.
    EXPECT_NEAR(Units::toMm(r.outline()[1].y), 20.0, 0.01);
    ReportPreview::setShowHook([&](ReportPreview& p) {
        auto* tree = p.findChild<QTreeWidget*>(QStringLiteral("TrvEsquema"));
        ASSERT_TRUE(tree);
        EXPECT_FALSE(p.outlineVisible());
        button(p, "BtnEsquema")->click();
        EXPECT_TRUE(p.outlineVisible());
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->topLevelItem(1)->text(0), u"1002 - LUIS GÓMEZ"_qs);
        p.showOutlineEntry(1);
        EXPECT_EQ(p.pageIndex(), 1);
        p.showOutlineEntry(0);
        EXPECT_EQ(p.pageIndex(), 0);
    });
    r.ShowPreparedReport();
}

TEST_F(ReportPreviewDialog, FindGoesFromMatchToMatchAndHighlightsThem)
{
    r.PrepareReport();
    ReportPreview::setShowHook([&](ReportPreview& p) {
        EXPECT_FALSE(p.find(u"no aparece"_qs));
        EXPECT_EQ(p.matchCount(), 0);
        ASSERT_TRUE(p.find(u"luis gómez"_qs));  // without regard to case
        EXPECT_EQ(p.pageIndex(), 1);
        auto* view = p.findChild<PreviewPageView*>(QStringLiteral("PageView"));
        ASSERT_TRUE(view);
        ASSERT_FALSE(view->matches().isEmpty());
        // The highlight covers the words where they are printed.
        const RenderedPage& page = r.preparedPages()[1];
        const QList<TextMatch> all = findText(r.preparedPages(), u"LUIS GÓMEZ"_qs);
        ASSERT_FALSE(all.isEmpty());
        const RenderedItem& item = page.items[size_t(all.first().item)];
        const QRectF hit = view->matches().first();
        EXPECT_TRUE(item.rect.adjusted(-1, -1, 1, 1).contains(hit)) << item.name.toStdString();
        EXPECT_GT(hit.width(), Units::fromMm(10));
        EXPECT_LT(hit.width(), Units::fromMm(40));

        ASSERT_TRUE(p.find(u"HOJA DE PRUEBA"_qs));  // the letterhead of each page
        EXPECT_EQ(p.matchCount(), 2);
        const int first = p.currentMatch();
        EXPECT_TRUE(p.findNext());
        EXPECT_NE(p.currentMatch(), first);
        EXPECT_TRUE(p.findNext());
        EXPECT_EQ(p.currentMatch(), first);  // wraps round
    });
    r.ShowPreparedReport();
}

TEST_F(ReportPreviewDialog, PageNumberKeysWheelAndFitZoom)
{
    r.PrepareReport();
    ReportPreview::setShowHook([&](ReportPreview& p) {
        p.show();
        auto* edit = p.findChild<QSpinBox*>(QStringLiteral("EdtPagina"));
        ASSERT_TRUE(edit);
        edit->setValue(2);
        EXPECT_EQ(p.pageIndex(), 1);
        edit->setValue(1);
        EXPECT_EQ(p.pageIndex(), 0);

        auto* scroll = p.findChild<QScrollArea*>(QStringLiteral("ScrPagina"));
        ASSERT_TRUE(scroll);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(scroll, &down);
        EXPECT_EQ(p.pageIndex(), 1);
        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
        QApplication::sendEvent(scroll, &home);
        EXPECT_EQ(p.pageIndex(), 0);

        // The wheel past the bottom of a page turns to the next one.
        p.setZoom(0.5);  // the whole page in view: the scroll bar is at its end already
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        auto wheel = [&](int dy) {
            const QPointF at(10, 10);
            QWheelEvent event(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroll->viewport(), &event);
        };
        wheel(-120);
        EXPECT_EQ(p.pageIndex(), 1);
        scroll->verticalScrollBar()->setValue(0);
        wheel(120);
        EXPECT_EQ(p.pageIndex(), 0);

        p.resize(700, 500);
        p.fitWidth();
        auto* view = p.findChild<QWidget*>(QStringLiteral("PageView"));
        EXPECT_LE(view->width(), scroll->viewport()->width());
        EXPECT_GE(view->width(), scroll->viewport()->width() - 30);
        p.fitPage();
        EXPECT_LE(view->height(), scroll->viewport()->height());
        EXPECT_LE(view->width(), scroll->viewport()->width());
        p.resize(900, 700);  // the fit follows the window
        EXPECT_LE(view->height(), scroll->viewport()->height());
        EXPECT_GE(view->height(), scroll->viewport()->height() - 30);
    });
    r.ShowPreparedReport();
}

TEST_F(ReportPreviewDialog, ThePreviewFitsTheScreen)
{
    r.PrepareReport();
    ReportPreview::setShowHook([&](ReportPreview& p) {
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_LE(p.height(), room.height());
        EXPECT_LE(p.width(), room.width());
    });
    r.ShowPreparedReport();
}

TEST_F(ReportPreviewDialog, SavedPreparedReportsOpenAsTheyWere)
{
    r.PrepareReport();
    const QString dump = dumpPages(r.preparedPages());
    const QString path = dir.filePath(QStringLiteral("hojas"));
    ReportPreview::setShowHook([&](ReportPreview& p) {
        p.askFileName = [&](const QString&, const QString&, const QString&) { return path; };
        button(p, "BtnGuardar")->click();
    });
    r.ShowPreparedReport();
    const QString saved = path + QStringLiteral(".zbp");
    ASSERT_TRUE(QFile::exists(saved));

    Report other;
    ReportPreview::setShowHook([&](ReportPreview& p) {
        EXPECT_EQ(p.pageCount(), 0);
        p.askOpenFileName = [&](const QString&, const QString&) { return saved; };
        button(p, "BtnAbrir")->click();
        EXPECT_EQ(p.pageCount(), 2);
        EXPECT_EQ(p.findChild<QTreeWidget*>(QStringLiteral("TrvEsquema"))->topLevelItemCount(), 2);
    });
    other.ShowPreparedReport();
    EXPECT_EQ(dumpPages(other.preparedPages()), dump);
    // Every painted pixel is the same.
    EXPECT_EQ(renderPage(other.preparedPages()[0], 40), renderPage(r.preparedPages()[0], 40));
    ASSERT_EQ(other.outline().size(), r.outline().size());
    EXPECT_EQ(other.outline()[1].text, r.outline()[1].text);
}

TEST_F(ReportPreviewDialog, OpeningWhatIsNoPreparedReportWarnsAndKeepsThePages)
{
    r.PrepareReport();
    QFile junk(dir.filePath(QStringLiteral("x.zbp")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("ZBRP") + QByteArray(40, '\xff'));
    junk.close();
    QStringList warnings;
    SetDialogHandler([&](const TDialogRequest& request) {
        warnings.append(request.text);
        return IDOK;
    });
    ReportPreview::setShowHook([&](ReportPreview& p) {
        p.askOpenFileName = [&](const QString&, const QString&) { return junk.fileName(); };
        button(p, "BtnAbrir")->click();
        EXPECT_EQ(p.pageCount(), 2);
    });
    r.ShowPreparedReport();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(u"no es un informe preparado"_qs)) << warnings[0].toStdString();
}

TEST_F(ReportPreviewDialog, JpegExportWritesTheChosenRangeAndQuickExportWritesAPdf)
{
    r.PrepareReport();
    SetDialogHandler([](const TDialogRequest&) { return IDOK; });
    ReportPreview::setShowHook([&](ReportPreview& p) {
        p.askFileName = [&](const QString&, const QString&, const QString&) { return dir.filePath(QStringLiteral("hoja.jpg")); };
        p.askPageRange = [](int& from, int& to) {
            EXPECT_EQ(from, 1);
            EXPECT_EQ(to, 2);
            return true;  // all pages
        };
        button(p, "BtnJpeg")->click();
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("hoja_1.jpg"))));
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("hoja_2.jpg"))));
        p.askPageRange = [](int& from, int& to) {
            from = to = 2;
            return true;
        };
        p.askFileName = [&](const QString&, const QString&, const QString&) { return dir.filePath(QStringLiteral("solo.jpg")); };
        button(p, "BtnJpeg")->click();
        EXPECT_GT(QFile(dir.filePath(QStringLiteral("solo.jpg"))).size(), 100);

        p.quickExportFolder = dir.filePath(QStringLiteral("rapida"));
        button(p, "BtnExportacionRapida")->click();
        button(p, "BtnExportacionRapida")->click();  // never over the first one
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("rapida/Hojas.pdf"))));
        EXPECT_EQ(p.lastQuickExport(), dir.filePath(QStringLiteral("rapida/Hojas (2).pdf")));
    });
    r.ShowPreparedReport();
}

TEST_F(ReportPreviewDialog, PageSetupIsUsedWhenPrinting)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    r.PrepareReport();
    const QString out = dir.filePath(QStringLiteral("apaisado.pdf"));
    ReportPreview::setShowHook([&](ReportPreview& p) {
        p.askPageLayout = [](QPageLayout& layout) {
            layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                 QPageLayout::Millimeter);
            return true;
        };
        button(p, "BtnConfigurarPagina")->click();
        ASSERT_TRUE(p.pageLayout().has_value());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        p.printTo(printer);
    });
    r.ShowPreparedReport();
    QProcess proc;
    proc.start(pdfinfo, {out});
    ASSERT_TRUE(proc.waitForFinished(60000));
    const QString info = QString::fromUtf8(proc.readAllStandardOutput());
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12][.\\d]* x 595")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2")))) << info.toStdString();
}

TEST_F(ReportPreviewDialog, ALongPreparationCanBeCancelledFromItsProgress)
{
    int shown = 0;
    ReportPreview::setShowHook([&](ReportPreview&) { ++shown; });
    int records = 0;
    r.OnProgress = [&](int, int, int) {
        if (++records != 1)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && w->objectName() == u"DlgProgreso")
                progress->cancel();
    };
    r.ShowReport();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(r.PreparedPageCount(), 0);
    r.OnProgress = nullptr;
    r.ShowReport();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(r.PreparedPageCount(), 2);
}
