#include "ReportTestData.h"

#include "platform/Dialogs.h"
#include "platform/report/ReportPreview.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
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
        p.askFileName = [&](const QString&, const QString&) { return answer; };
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
        p.askFileName = [&](const QString&, const QString&) { return dir.filePath(QStringLiteral("falta/x.rtf")); };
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
