/*
 * Drives the report preview the way a user would, by clicking its named buttons, typing and
 * turning the wheel, and checks the pages, files and messages that result. A test normally
 * prepares the fixture's report, installs a show hook and calls ShowPreparedReport or ShowReport,
 * which hands the preview to the hook; the checks run in there. File, page range and page setup
 * questions are answered by assigning the preview's ask functions, and message boxes go to the
 * dialog handler. The hook and the handler outlive the preview, so the fixture clears them after
 * each test. Tests that read PDF files need the poppler tools and are skipped without them.
 */
#include "ReportTestData.h"

#include "platform/report/PreparedFile.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/Units.h"
#include "platform/system/ShellFolders.h"
#include "platform/ui/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTest>
#include <QTimer>

#include <string_view>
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

// Gives each test a fresh report with the test data attached and the details template loaded, but
// not yet prepared, plus an empty temporary folder for what it writes.
class ReportPreviewDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data.attach(r);
        r.LoadFromFile(reportTestDir() + QStringLiteral("/details/template.xml"));
    }
    // The hook and the handler are not part of the fixture object, and the lambdas in them refer
    // to locals of the test that set them. Left in place, they would be called by a later test
    // with references to variables that are gone.
    void TearDown() override
    {
        ReportPreview::setShowHook(nullptr);
        SetDialogHandler({});
    }

    // The name is the button's objectName and must match it exactly; findChild gives null for
    // anything else.
    static QPushButton* button(ReportPreview& p, const char* name)
    {
        return p.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Prints the preview's pages to a PDF file with the printer set up by setUp; answers the file.
    QString printToPdf(ReportPreview& p, const std::function<void(QPrinter&)>& setUp = {})
    {
        // The same file name each time, so a second call within one test replaces the first PDF.
        const QString out = dir.filePath(QStringLiteral("impreso.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        // Runs after the output is set to a PDF file, so a test can change the range or the
        // orientation without sending anything to a real printer.
        if (setUp)
            setUp(printer);
        p.printTo(printer);
        return out;
    }

    // Looks for pdfinfo alone and takes it as a sign that the whole tool set is installed,
    // pdftotext included.
    static bool hasPoppler() { return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty(); }

    // What pdftotext or pdfinfo says of a PDF file.
    static QString poppler(const char* tool, const QString& pdf)
    {
        QProcess proc;
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        // Wrapping one side in a string_view compares the characters, not the pointers. pdftotext
        // needs "-" to write to standard output, where pdfinfo writes anyway.
        proc.start(program, tool == std::string_view("pdftotext") ? QStringList{pdf, QStringLiteral("-")} : QStringList{pdf});
        EXPECT_TRUE(proc.waitForFinished(60000));
        return QString::fromUtf8(proc.readAllStandardOutput());
    }

    // Shows the prepared pages in a preview on screen and runs the check in it.
    void inPreview(const std::function<void(ReportPreview&)>& check)
    {
        // The events are processed before the check so that the window has its final layout;
        // widths, visibility and key focus mean little earlier. The report has to be prepared
        // beforehand. The check is held by reference, which works because the hook runs before
        // ShowPreparedReport returns.
        ReportPreview::setShowHook([&](ReportPreview& p) {
            p.show();
            QApplication::processEvents();
            check(p);
        });
        r.ShowPreparedReport();
    }

    Report r;
    ReportTestData data;
    QTemporaryDir dir;
};

// The mouse wheel over the page, turned by dy eighths of a degree.
void turnWheel(QScrollArea& scroll, int dy, Qt::KeyboardModifiers modifiers)
{
    // Qt counts the wheel in eighths of a degree, so the 120 used by the tests is one notch of 15
    // degrees; negative values turn towards the user, down the page. sendEvent delivers at once,
    // so the effect can be checked on the next line.
    const QPointF at(10, 10);
    QWheelEvent event(at, scroll.viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll.viewport(), &event);
}

}  // namespace

TEST_F(ReportPreviewDialog, ShowReportPreparesAndTheButtonsMoveThroughThePages)
{
    // Counts the previews. A failed ASSERT inside the hook leaves the hook alone, and the count at
    // the end shows that it ran both times.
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
        // click does nothing on a disabled button, so the page must stay the last one.
        button(p, "BtnSiguiente")->click();
        EXPECT_EQ(p.pageIndex(), 1);
        button(p, "BtnPrimera")->click();
        EXPECT_EQ(p.pageIndex(), 0);

        QWidget* view = p.findChild<QWidget*>(QStringLiteral("PageView"));
        ASSERT_TRUE(view);
        const int width = view->width();
        // The preview opens at zoom 1, so the view doubles in width; 3 pixels are left for
        // rounding.
        p.setZoom(2.0);
        EXPECT_NEAR(view->width(), 2 * width, 3);
        // A zoom beyond the range is brought back to the upper limit of 4 instead of being
        // refused.
        p.setZoom(100);
        EXPECT_DOUBLE_EQ(p.zoom(), 4.0);
    });
    r.ShowReport();
    // The second run replaces the pages of the first. Had it added to them, the hook would find
    // four.
    r.ShowReport();  // prepares again: still two pages
    EXPECT_EQ(shown, 2);
}

TEST_F(ReportPreviewDialog, ExportButtonsWriteTheChosenFilesAndCancelWritesNothing)
{
    r.PrepareReport();
    ReportPreview::setShowHook([&](ReportPreview& p) {
        // Empty at first, which stands for a cancelled file dialog. The lambda reads it by
        // reference, so each later assignment changes the answer to the next click.
        QString answer;
        p.askFileName = [&](const QString&, const QString&, const QString&) { return answer; };
        p.askPageRange = [](int& from, int& to) {
            from = to = 1;  // one page: the chosen name itself
            return true;
        };
        button(p, "BtnPdf")->click();  // cancelled
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
        for (const char* name : {"BtnPdf", "BtnRtf", "BtnJpeg"}) {
            // The name carries no extension and the file must exist under exactly this name, so
            // the export takes the chosen name as it is.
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
        // The folder "falta" does not exist, so the file cannot be created and the export fails.
        p.askFileName = [&](const QString&, const QString&, const QString&) { return dir.filePath(QStringLiteral("falta/x.rtf")); };
        button(p, "BtnRtf")->click();
        // Stops the hook if no message arrived, since the lines below read seen[0].
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].kind, TDialogRequest::KindMessageBox);
        EXPECT_EQ(seen[0].caption, p.windowTitle());
        EXPECT_TRUE(seen[0].text.startsWith(QStringLiteral("No se puede escribir el archivo"))) << seen[0].text.toStdString();
        EXPECT_EQ(seen[0].flags, MB_OK | MB_ICONWARNING);
        EXPECT_EQ(p.pageCount(), 2);
    });
    r.ShowPreparedReport();
    // The failed export must leave no file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("falta/x.rtf"))));
}

TEST_F(ReportPreviewDialog, PrintingHonoursThePageRange)
{
    if (!hasPoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    r.PrepareReport();
    QString text;
    ReportPreview::setShowHook([&](ReportPreview& p) {
        text = poppler("pdftotext", printToPdf(p, [](QPrinter& printer) {
                           // A range from 2 to 2 prints the second page alone, which holds the
                           // second contract and not the first.
                           printer.setPrintRange(QPrinter::PageRange);
                           printer.setFromTo(2, 2);
                       }));
    });
    r.ShowPreparedReport();
    // pdftotext closes each page with a form feed, so counting them counts the printed pages.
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
    // Outline pages count from 0, unlike RenderedPage::number, which starts at 1.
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
        // Takes the index of the entry in the outline and turns to the page stored in it; going
        // back to entry 0 shows that it works in both directions.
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
        // A search without result returns false and leaves no matches.
        EXPECT_FALSE(p.find(u"no aparece"_qs));
        EXPECT_EQ(p.matchCount(), 0);
        ASSERT_TRUE(p.find(u"luis gómez"_qs));  // without regard to case
        EXPECT_EQ(p.pageIndex(), 1);
        auto* view = p.findChild<PreviewPageView*>(QStringLiteral("PageView"));
        ASSERT_TRUE(view);
        ASSERT_FALSE(view->matches().isEmpty());
        // The highlight covers the words where they are printed.
        const RenderedPage& page = r.preparedPages()[1];
        // The same search made directly on the pages tells which item holds the words. Its index
        // is used on the second page, the one that prints this contract.
        const QList<TextMatch> all = findText(r.preparedPages(), u"LUIS GÓMEZ"_qs);
        ASSERT_FALSE(all.isEmpty());
        const RenderedItem& item = page.items[size_t(all.first().item)];
        const QRectF hit = view->matches().first();
        EXPECT_TRUE(item.rect.adjusted(-1, -1, 1, 1).contains(hit)) << item.name.toStdString();
        // The name should take between 10 and 40 mm: wide enough to cover the words, too narrow to
        // be the highlight of a whole line.
        EXPECT_GT(hit.width(), Units::fromMm(10));
        EXPECT_LT(hit.width(), Units::fromMm(40));

        ASSERT_TRUE(p.find(u"HOJA DE PRUEBA"_qs));  // the letterhead of each page
        EXPECT_EQ(p.matchCount(), 2);
        const int first = p.currentMatch();
        // With two matches, one step leads to the other and the second step returns to the start.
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
        // Shown at once because a hidden widget puts off its resize events, and the fit checks
        // further down depend on them.
        p.show();
        auto* edit = p.findChild<QSpinBox*>(QStringLiteral("EdtPagina"));
        ASSERT_TRUE(edit);
        edit->setValue(2);
        EXPECT_EQ(p.pageIndex(), 1);
        edit->setValue(1);
        EXPECT_EQ(p.pageIndex(), 0);

        auto* scroll = p.findChild<QScrollArea*>(QStringLiteral("ScrPagina"));
        ASSERT_TRUE(scroll);
        // Page Down turns a whole page and Ctrl+Home returns to the first; both are sent to the
        // scroll area, as if it had the focus.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(scroll, &down);
        EXPECT_EQ(p.pageIndex(), 1);
        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
        QApplication::sendEvent(scroll, &home);
        EXPECT_EQ(p.pageIndex(), 0);

        // The wheel past the bottom of a page turns to the next one.
        p.setZoom(0.5);  // the whole page in view: the scroll bar is at its end already
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        auto wheel = [&](int dy) { turnWheel(*scroll, dy, Qt::NoModifier); };
        wheel(-120);
        EXPECT_EQ(p.pageIndex(), 1);
        // At the top end the wheel turns back a page, the mirror of the step before.
        scroll->verticalScrollBar()->setValue(0);
        wheel(120);
        EXPECT_EQ(p.pageIndex(), 0);

        p.resize(700, 500);
        p.fitWidth();
        auto* view = p.findChild<QWidget*>(QStringLiteral("PageView"));
        EXPECT_LE(view->width(), scroll->viewport()->width());
        // The fitted page may leave up to 30 pixels unused but must not exceed the viewport.
        EXPECT_GE(view->width(), scroll->viewport()->width() - 30);
        p.fitPage();
        EXPECT_LE(view->height(), scroll->viewport()->height());
        EXPECT_LE(view->width(), scroll->viewport()->width());
        // No fit call follows this resize: the chosen fit stays active and has to adapt the page
        // by itself.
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
        // The available geometry leaves out task bars and docks. The preview is measured as it
        // opens, before a test resizes it.
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_LE(p.height(), room.height());
        EXPECT_LE(p.width(), room.width());
    });
    r.ShowPreparedReport();
}

TEST_F(ReportPreviewDialog, SavedPreparedReportsOpenAsTheyWere)
{
    r.PrepareReport();
    // A text copy of the pages taken before saving, to compare with what is read back at the end.
    const QString dump = dumpPages(r.preparedPages());
    const QString path = dir.filePath(QStringLiteral("hojas"));
    ReportPreview::setShowHook([&](ReportPreview& p) {
        p.askFileName = [&](const QString&, const QString&, const QString&) { return path; };
        button(p, "BtnGuardar")->click();
    });
    r.ShowPreparedReport();
    // The chosen name had no extension, so saving adds .zbp.
    const QString saved = path + QStringLiteral(".zbp");
    ASSERT_TRUE(QFile::exists(saved));

    // A report with no template and no pages of its own, so whatever it shows after opening comes
    // from the file. Its preview still opens, with 0 pages.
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
    // The outline travels in the file as well; its size is asserted first because the next line
    // reads entry 1.
    ASSERT_EQ(other.outline().size(), r.outline().size());
    EXPECT_EQ(other.outline()[1].text, r.outline()[1].text);
}

TEST_F(ReportPreviewDialog, OpeningWhatIsNoPreparedReportWarnsAndKeepsThePages)
{
    r.PrepareReport();
    QFile junk(dir.filePath(QStringLiteral("x.zbp")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("ZBRP") + QByteArray(40, '\xff'));
    // Closed before the preview opens it, so that all 44 bytes are on disk.
    junk.close();
    QStringList warnings;
    SetDialogHandler([&](const TDialogRequest& request) {
        warnings.append(request.text);
        return IDOK;
    });
    ReportPreview::setShowHook([&](ReportPreview& p) {
        p.askOpenFileName = [&](const QString&, const QString&) { return junk.fileName(); };
        button(p, "BtnAbrir")->click();
        // The file is refused as a whole and the pages shown before stay.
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
        // The range arrives filled in with the whole report, 1 to 2; returning true without
        // touching it accepts all pages.
        p.askPageRange = [](int& from, int& to) {
            EXPECT_EQ(from, 1);
            EXPECT_EQ(to, 2);
            return true;  // all pages
        };
        // With more than one page each gets its own file, numbered before the extension: hoja.jpg
        // becomes hoja_1.jpg and hoja_2.jpg. The single page further down keeps the chosen name,
        // solo.jpg.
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

        // The folder does not exist yet; the quick export creates it and asks for no file name. As
        // Hojas.pdf is taken at the second click, that one becomes "Hojas (2).pdf".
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
    if (!hasPoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    r.PrepareReport();
    QString info;
    ReportPreview::setShowHook([&](ReportPreview& p) {
        // The layout is passed by reference and replaced whole; returning true accepts it.
        p.askPageLayout = [](QPageLayout& layout) {
            layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                 QPageLayout::Millimeter);
            return true;
        };
        button(p, "BtnConfigurarPagina")->click();
        ASSERT_TRUE(p.pageLayout().has_value());
        info = poppler("pdfinfo", printToPdf(p));
    });
    r.ShowPreparedReport();
    // A4 on its side measures 297 x 210 mm, about 842 x 595 points, and the pattern accepts 841.89
    // as well as 842.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12][.\\d]* x 595")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2")))) << info.toStdString();
}

TEST_F(ReportPreviewDialog, ALongPreparationCanBeCancelledFromItsProgress)
{
    int shown = 0;
    ReportPreview::setShowHook([&](ReportPreview&) { ++shown; });
    int records = 0;
    // Called during the preparation while the progress dialog is open. The first call looks for
    // that dialog among the top-level windows by its object name and cancels it, as the user
    // would.
    r.OnProgress = [&](int, int, int) {
        if (++records != 1)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && w->objectName() == u"DlgProgreso")
                progress->cancel();
    };
    // A cancelled preparation opens no preview and leaves no pages, and the single record counted
    // shows that it stopped right there.
    r.ShowReport();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(r.PreparedPageCount(), 0);
    r.OnProgress = nullptr;
    // The cancel does not stick: the same report prepares and shows normally on the next call.
    r.ShowReport();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(r.PreparedPageCount(), 2);
}

namespace {

// Every widget of the two toolbar rows, as the dialog holds them.
QList<QWidget*> toolbarWidgets(ReportPreview& p)
{
    QList<QWidget*> out;
    // Direct children alone, because spin boxes and editable combo boxes hold a line edit of their
    // own that would otherwise be listed as a toolbar widget.
    for (QWidget* w : p.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible() && (qobject_cast<QPushButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QSpinBox*>(w)
                               || qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w)))
            out.append(w);
    return out;
}

// A copy of the prepared pages, n times over: a long report without a long preparation.
void repeatPages(Report& r, int times)
{
    // The copies are collected in a separate vector because the source is the list being replaced.
    // Each copy keeps the page number of its original, and times is the final multiple: 2 pages
    // taken 5 times make 10.
    std::vector<RenderedPage> pages;
    for (int i = 0; i < times; ++i)
        for (const RenderedPage& page : r.preparedPages())
            pages.push_back(page);
    r.setPreparedPages(std::move(pages));
}

}  // namespace

TEST_F(ReportPreviewDialog, TheToolbarFitsA1024x768ScreenWhateverTheFindTextAndPageLabel)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The limits below are meant for this screen size, so the test stops on any other.
    ASSERT_EQ(room.size(), QSize(1024, 768));
    r.PrepareReport();
    Report longer;
    longer.setPreparedPages(r.preparedPages(), r.outline());
    // 2 pages taken 800 times make 1600, which gives the page label four digits on both sides.
    repeatPages(longer, 800);  // "Página 1 de 1600"
    const QString saved = dir.filePath(QStringLiteral("largo.zbp"));
    savePrepared(PreparedReport{longer.preparedPages(), longer.outline()}, saved);
    inPreview([&](ReportPreview& p) {
        // Taken before typing and opening, to show later that neither the long search text nor the
        // wider label made the window grow.
        const int width = p.width();
        auto* find = p.findChild<QLineEdit*>(QStringLiteral("EdtBuscar"));
        ASSERT_TRUE(find);
        QTest::keyClicks(find, u"BLANCA SANDRA LOZANO LÓPEZ DE LA TORRE"_qs);
        QTest::keyClick(find, Qt::Key_Return);  // not found: marked
        // Many more pages than when it opened: the page number and its label widen.
        p.askOpenFileName = [&](const QString&, const QString&) { return saved; };
        button(p, "BtnAbrir")->click();
        // The last page gives the longest label, "Página 1600 de 1600".
        p.lastPage();
        QApplication::processEvents();
        EXPECT_EQ(p.width(), width);
        EXPECT_LE(p.frameGeometry().width(), room.width());
        EXPECT_LE(p.frameGeometry().height(), room.height());
        EXPECT_GE(find->width(), 160);
        const QList<QWidget*> widgets = toolbarWidgets(p);
        // Guards the loop: with an empty or short list its checks would pass without having looked
        // at the toolbar.
        EXPECT_GT(widgets.size(), 15);
        for (QWidget* w : widgets) {
            EXPECT_TRUE(p.rect().contains(w->geometry())) << w->objectName().toStdString() << " leaves the window";
            // A widget may shrink below its preferred width, but not under 28 pixels, or under its
            // own hint if that is smaller: a hint of 90 requires 28, a hint of 20 requires 20.
            EXPECT_GE(w->width(), std::min(w->sizeHint().width(), 28)) << w->objectName().toStdString();
        }
        auto* label = p.findChild<QLabel*>(QStringLiteral("LblPagina"));
        EXPECT_EQ(label->text(), u"Página 1600 de 1600"_qs);
        // The label must be at least as wide as its text, or the page number would be cut off.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    });
}

TEST_F(ReportPreviewDialog, TheZoomBoxShowsTheZoomHoweverItChanges)
{
    r.PrepareReport();
    inPreview([&](ReportPreview& p) {
        auto* box = p.findChild<QComboBox*>(QStringLiteral("CmbZoom"));
        auto* scroll = p.findChild<QScrollArea*>(QStringLiteral("ScrPagina"));
        ASSERT_TRUE(box && scroll);
        auto ctrlWheel = [&](int dy) { turnWheel(*scroll, dy, Qt::ControlModifier); };
        auto key = [&](QWidget* target, int k) { QTest::keyClick(target, Qt::Key(k), Qt::ControlModifier); };
        // One action with the zoom and the box text expected after it. A zoom of -1 is not
        // compared, since a fit depends on the size of the window.
        struct Step
        {
            const char* what;
            std::function<void()> act;
            double zoom;
            QString shown;
        };
        // The order matters, as each step starts from the zoom left by the one before. The wheel
        // multiplies by 1.1 (1.1, then 1.21), while the keys move between fixed steps: from 1.1 up
        // to 1.25, not to 1.21, and back down to 1.1. The last step gives 1.5 / 1.1 = 1.3636,
        // shown as 136%.
        const std::vector<Step> steps{
            {"Ctrl+wheel up", [&] { ctrlWheel(120); }, 1.1, u"110%"_qs},
            {"Ctrl+wheel up again", [&] { ctrlWheel(120); }, 1.21, u"121%"_qs},
            {"Ctrl+0", [&] { key(scroll, Qt::Key_0); }, 1.0, u"100%"_qs},
            {"Ctrl++", [&] { key(scroll, Qt::Key_Plus); }, 1.1, u"110%"_qs},
            {"Ctrl+= (plus without shift)", [&] { key(scroll, Qt::Key_Equal); }, 1.25, u"125%"_qs},
            {"Ctrl+- in the find box", [&] { key(p.findChild<QLineEdit*>(QStringLiteral("EdtBuscar")), Qt::Key_Minus); }, 1.1, u"110%"_qs},
            {"fit width", [&] { p.fitWidth(); }, -1, u"Ancho de página"_qs},
            {"typed 150", [&] {
                 // Selects the text left by the fit, so that typing replaces it instead of adding
                 // to it.
                 box->lineEdit()->selectAll();
                 QTest::keyClicks(box->lineEdit(), u"150"_qs);
                 QTest::keyClick(box->lineEdit(), Qt::Key_Return);
             }, 1.5, u"150%"_qs},
            {"Ctrl+wheel down", [&] { ctrlWheel(-120); }, 1.5 / 1.1, u"136%"_qs},
        };
        for (const Step& step : steps) {
            step.act();
            if (step.zoom > 0) {
                EXPECT_NEAR(p.zoom(), step.zoom, 1e-6) << step.what;
            }
            EXPECT_EQ(box->currentText(), step.shown) << step.what;
        }
    });
}

TEST_F(ReportPreviewDialog, TheFindBoxIsMarkedOnlyAfterAMissAndEscapeEmptiesIt)
{
    r.PrepareReport();
    inPreview([&](ReportPreview& p) {
        auto* find = p.findChild<QLineEdit*>(QStringLiteral("EdtBuscar"));
        ASSERT_TRUE(find);
        // The background before any search, against which the mark of a miss is compared.
        const QColor normal = find->palette().color(QPalette::Base);
        QTest::keyClicks(find, u"LUIS GÓMEZX"_qs);  // no prefix of it was searched
        EXPECT_FALSE(p.findMissed());
        EXPECT_EQ(find->palette().color(QPalette::Base), normal);
        // Return starts the search. The text with its extra X is nowhere in the pages, so the box
        // is marked.
        QTest::keyClick(find, Qt::Key_Return);
        EXPECT_TRUE(p.findMissed());
        EXPECT_NE(find->palette().color(QPalette::Base), normal);
        QTest::keyClick(find, Qt::Key_Backspace);  // the text changed: no longer a miss
        EXPECT_FALSE(p.findMissed());
        EXPECT_EQ(find->palette().color(QPalette::Base), normal);
        // Without the X the name is found, so the box stays unmarked and the preview turns to the
        // second page.
        QTest::keyClick(find, Qt::Key_Return);
        EXPECT_FALSE(p.findMissed());
        EXPECT_EQ(p.pageIndex(), 1);

        // The first Escape clears the text and the matches. A dialog closes on Escape by default,
        // so the preview has to keep the key from getting that far, even when the box is already
        // empty.
        QTest::keyClick(find, Qt::Key_Escape);
        EXPECT_TRUE(find->text().isEmpty());
        EXPECT_TRUE(p.isVisible());
        EXPECT_EQ(p.matchCount(), 0);
        QTest::keyClick(find, Qt::Key_Escape);  // empty: still open
        EXPECT_TRUE(p.isVisible());
    });
}

TEST_F(ReportPreviewDialog, ThePageBoxGoesNoFurtherThanTheFirstAndLastPages)
{
    r.PrepareReport();
    repeatPages(r, 5);  // 10 pages
    struct Typed
    {
        QString text;
        int page;  // 0-based
    };
    inPreview([&](ReportPreview& p) {
        auto* box = p.findChild<QSpinBox*>(QStringLiteral("EdtPagina"));
        ASSERT_TRUE(box);
        // The box counts from 1 and pageIndex from 0. With 10 pages, 99 and 123456 go to index 9
        // and the box then shows 10, while 0 goes to the first page.
        for (const Typed& t : {Typed{u"99"_qs, 9}, Typed{u"3"_qs, 2}, Typed{u"0"_qs, 0}, Typed{u"10"_qs, 9}, Typed{u"123456"_qs, 9}}) {
            box->selectAll();
            QTest::keyClicks(box, t.text);
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_EQ(p.pageIndex(), t.page) << t.text.toStdString();
            EXPECT_EQ(box->value(), t.page + 1) << t.text.toStdString();
        }
    });
}

namespace {

// A legal page with uneven margins, read again at every preparation as the module's layouts are.
const QByteArray kLegal = R"(<Report name="frxPrueba" title="Resolución de prueba">
  <Page name="Page1" paper="Legal" orientation="portrait" marginLeft="27" marginTop="25" marginRight="20" marginBottom="42.5">
    <MasterData name="M" rowCount="3" height="20" startNewPage="true" outline="Contrato">
      <Memo name="Texto" width="160" height="10" text="RESUELVE"/>
    </MasterData>
  </Page></Report>)";

}  // namespace

TEST_F(ReportPreviewDialog, PageSetupShowsTheLayoutsPaperAndPreparesThePagesAgainInTheNewOne)
{
    Report legal;
    // Counts how often the template is read: once for the first preparation and once more when the
    // page setup is accepted.
    int loads = 0;
    legal.OnLoadTemplate = [&](Report& rep) {
        ++loads;
        rep.LoadFromXml(kLegal);
    };
    ASSERT_TRUE(legal.PrepareReport());
    ASSERT_EQ(legal.PreparedPageCount(), 3);
    ReportPreview::setShowHook([&](ReportPreview& p) {
        // Keeps the layout as it was offered, before the lambda changes it.
        QPageLayout shown;
        p.askPageLayout = [&](QPageLayout& layout) {
            shown = layout;
            layout.setOrientation(QPageLayout::Landscape);
            layout.setMargins(QMarginsF(15, 15, 15, 15));
            return true;
        };
        p.setPageIndex(2);
        button(p, "BtnConfigurarPagina")->click();
        // The question starts from the template's own paper and margins, not from the printer's
        // defaults.
        EXPECT_EQ(shown.pageSize().id(), QPageSize::Legal);
        EXPECT_EQ(shown.orientation(), QPageLayout::Portrait);
        EXPECT_EQ(shown.margins(QPageLayout::Millimeter), QMarginsF(27, 25, 20, 42.5));
        // Prepared again, on landscape legal paper with the new margins.
        EXPECT_EQ(loads, 2);
        ASSERT_EQ(p.pageCount(), 3);
        // Legal paper is 8.5 x 14 inches, or 215.9 x 355.6 mm, so on its side the width is 355.6.
        // The report's own pages are read, which shows that they were prepared again and not just
        // drawn differently.
        for (const RenderedPage& page : legal.preparedPages()) {
            EXPECT_TRUE(page.landscape);
            EXPECT_NEAR(Units::toMm(page.size.width()), 355.6, 0.05);
            EXPECT_NEAR(Units::toMm(page.size.height()), 215.9, 0.05);
        }
        // The first memo sits at the corner of the body, so its position equals the new left and
        // top margins.
        const RenderedItem& text = legal.preparedPages()[0].items.front();
        EXPECT_NEAR(Units::toMm(text.rect.left()), 15, 0.01);
        EXPECT_NEAR(Units::toMm(text.rect.top()), 15, 0.01);
        EXPECT_EQ(p.pageLayout()->orientation(), QPageLayout::Landscape);
        EXPECT_EQ(p.findChild<QTreeWidget*>(QStringLiteral("TrvEsquema"))->topLevelItemCount(), 3);

        // Cancelled: nothing changes.
        p.askPageLayout = [](QPageLayout&) { return false; };
        // A refused page setup must not prepare again: the count of loads stays at 2.
        button(p, "BtnConfigurarPagina")->click();
        EXPECT_EQ(loads, 2);
    });
    legal.ShowPreparedReport();
    // Once the preview closes, the layout's own paper again.
    ASSERT_TRUE(legal.PrepareReport());
    // The paper chosen in the preview lasts no longer than the preview; the next preparation takes
    // the template's orientation and margins again.
    EXPECT_FALSE(legal.preparedPages()[0].landscape);
    EXPECT_EQ(legal.pageSetup()->marginsMm, QMarginsF(27, 25, 20, 42.5));
}

TEST_F(ReportPreviewDialog, OpenedPagesKeepTheirPaperAndThePreviewSaysSo)
{
    if (!hasPoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    r.PrepareReport();
    const QString saved = dir.filePath(QStringLiteral("hojas.zbp"));
    savePrepared(PreparedReport{r.preparedPages(), r.outline()}, saved);
    QStringList said;
    SetDialogHandler([&](const TDialogRequest& request) {
        said.append(request.text);
        return IDOK;
    });
    QString info;
    Report other;
    ReportPreview::setShowHook([&](ReportPreview& p) {
        p.askOpenFileName = [&](const QString&, const QString&) { return saved; };
        button(p, "BtnAbrir")->click();
        ASSERT_EQ(p.pageCount(), 2);
        // These pages came from a file and the report has no template, so there is nothing to
        // prepare them from.
        EXPECT_FALSE(p.canPrepareAgain());
        p.askPageLayout = [](QPageLayout& layout) {
            EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
            layout.setOrientation(QPageLayout::Landscape);
            return true;
        };
        // The question offers the paper of the opened pages. Accepting a new layout cannot change
        // them, so a single message says that they cannot be prepared again.
        button(p, "BtnConfigurarPagina")->click();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(u"no se pueden preparar de nuevo"_qs)) << said[0].toStdString();
        info = poppler("pdfinfo", printToPdf(p, [](QPrinter& printer) {
                           printer.setPageOrientation(QPageLayout::Landscape);  // the sheet follows the page, not this
                       }));
    });
    other.ShowPreparedReport();
    // The pages stay upright A4, 595 x 842 points, although both the layout and the printer were
    // set to landscape.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595[.\\d]* x 84[12]")))) << info.toStdString();
}

TEST_F(ReportPreviewDialog, ThePrintDialogOffersTheCurrentPageAndPrintsIt)
{
    if (!hasPoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    r.PrepareReport();
    QString text;
    ReportPreview::setShowHook([&](ReportPreview& p) {
        bool offered = false, seen = false;
        // Queued before print is called, because print does not return while its dialog is open.
        // The timer fires inside the dialog's event loop, notes the option and rejects the dialog,
        // which lets print return.
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                seen = true;
                offered = dialog->testOption(QAbstractPrintDialog::PrintCurrentPage);
                dialog->reject();
            }
        });
        p.print();
        // Checked apart from the option, so that a dialog that never opened can be told from one
        // that lacks the choice.
        EXPECT_TRUE(seen);
        EXPECT_TRUE(offered);

        // The current page is the one shown in the preview, here the second, so the output must be
        // that page alone.
        p.setPageIndex(1);
        text = poppler("pdftotext", printToPdf(p, [](QPrinter& printer) { printer.setPrintRange(QPrinter::CurrentPage); }));
    });
    r.ShowPreparedReport();
    EXPECT_EQ(text.count(u'\f'), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("LUIS GÓMEZ")));
}

TEST_F(ReportPreviewDialog, TitlesAndProposedFilesAreTheReportsTitleInTheDocumentsFolder)
{
    if (!hasPoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    const QString documents = dir.filePath(QStringLiteral("Documentos"));
    // Points the documents folder into the temporary one, so the exports do not write to the
    // user's real folder.
    SetSpecialFolderOverride(CSIDL_PERSONAL, documents);
    struct Reset
    {
        // Runs however the test ends, also when a failed ASSERT returns early, so the override
        // does not reach other tests.
        ~Reset() { SetSpecialFolderOverride(CSIDL_PERSONAL, QString()); }
    } reset;
    SetDialogHandler([](const TDialogRequest&) { return IDOK; });
    struct Named
    {
        QString title;
        QString file;
    };
    // Characters that a file name cannot hold turn into underscores, so "Pagos: 2013/03" is
    // offered as "Pagos_ 2013_03". The windows and the title inside the PDF keep the original
    // text.
    for (const Named& n : {Named{u"Hoja Trabajo (Planta)"_qs, u"Hoja Trabajo (Planta)"_qs},
                           Named{u"Pagos: 2013/03"_qs, u"Pagos_ 2013_03"_qs}}) {
        r.setTitle(n.title);
        QString progressTitle;
        // The progress dialog exists only while the report is being prepared, so its title is read
        // from within a progress call.
        r.OnProgress = [&](int, int, int) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == u"DlgProgreso")
                    progressTitle = w->windowTitle();
        };
        QString proposed;
        ReportPreview::setShowHook([&](ReportPreview& p) {
            EXPECT_TRUE(p.windowTitle().contains(n.title)) << p.windowTitle().toStdString();
            // Notes the proposed path and answers with an empty name, which cancels this export;
            // the file checked below comes from the quick export.
            p.askFileName = [&](const QString&, const QString&, const QString& offered) {
                proposed = offered;
                return QString();
            };
            button(p, "BtnPdf")->click();
            button(p, "BtnExportacionRapida")->click();
        });
        r.ShowReport();
        // Cleared because the callback refers to progressTitle, which ends with this turn of the
        // loop.
        r.OnProgress = nullptr;
        EXPECT_EQ(progressTitle, n.title);
        EXPECT_EQ(proposed, documents + u'/' + n.file + QStringLiteral(".pdf"));
        const QString quick = documents + u'/' + n.file + QStringLiteral(".pdf");
        ASSERT_TRUE(QFile::exists(quick)) << quick.toStdString();
        const QString info = poppler("pdfinfo", quick);
        // The title is escaped because its parentheses would otherwise form a group in the pattern
        // and not match themselves.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+") + QRegularExpression::escape(n.title))))
            << info.toStdString();
        EXPECT_FALSE(info.contains(u"Hojas"_qs));  // never the component's name
    }
}

TEST_F(ReportPreviewDialog, OutlineEntriesAreNeverCutAtThePanesWidth)
{
    r.PrepareReport();
    // A copy of the outline with one very long entry, put back together with the unchanged pages.
    std::vector<OutlineEntry> outline = r.outline();
    outline[1].text = u"1002 - 7 - LUIS ALBERTO GÓMEZ DE LAS CASAS Y FERNÁNDEZ DE CÓRDOBA"_qs;
    r.setPreparedPages(r.preparedPages(), outline);
    inPreview([&](ReportPreview& p) {
        p.setOutlineVisible(true);
        QApplication::processEvents();
        auto* tree = p.findChild<QTreeWidget*>(QStringLiteral("TrvEsquema"));
        ASSERT_TRUE(tree);
        QTreeWidgetItem* item = tree->topLevelItem(1);
        EXPECT_EQ(item->text(0), outline[1].text);
        EXPECT_EQ(item->toolTip(0), outline[1].text);
        // Width of the long entry in the font of the tree, the measure for the checks that follow.
        const int needed = tree->fontMetrics().horizontalAdvance(outline[1].text);
        // The pane opens wide enough for the shorter entries, at most two fifths of the window.
        EXPECT_GE(tree->viewport()->width(), tree->fontMetrics().horizontalAdvance(outline[0].text));
        EXPECT_LE(tree->width(), p.width() * 2 / 5 + 4);
        // A precondition: if the entry fitted in the pane, the checks for scrolling would say
        // nothing.
        ASSERT_GT(needed, tree->viewport()->width());  // wider than the pane
        // The column has to be as wide as the text, not as the pane. A narrower column would cut
        // the entry and leave nothing to scroll to.
        EXPECT_GE(tree->header()->sectionSize(0), needed);  // the pane scrolls to show it whole
        EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    });
}
