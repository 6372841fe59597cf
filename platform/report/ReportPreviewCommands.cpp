// The preview's commands on files, paper and printer, and the Report's entries that show it.
#include "platform/report/ReportPreview.h"

#include "platform/report/PreparedFile.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"
#include "platform/report/Units.h"
#include "platform/system/ShellFolders.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"

#include <cmath>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace report {

namespace {

// Asks for all pages or a range; the spin boxes start at the given values.
bool askRangeDialog(QWidget* parent, int count, int& from, int& to)
{
    // The caller's numbers are written after acceptance, so cancelling leaves them as they were.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DlgRangoPaginas"));
    dialog.setWindowTitle(QStringLiteral("Páginas a exportar"));
    auto* all = new QRadioButton(QStringLiteral("Todas"), &dialog);
    auto* range = new QRadioButton(QStringLiteral("Desde"), &dialog);
    auto* fromBox = new QSpinBox(&dialog);
    auto* toBox = new QSpinBox(&dialog);
    // The range goes in before the value because a spin box clamps to its range, which is 0 to 99
    // by default: a preset of 250 would otherwise be cut to 99.
    fromBox->setRange(1, count);
    toBox->setRange(1, count);
    fromBox->setValue(from);
    toBox->setValue(to);
    // While this choice stands, the numbers in the boxes are ignored.
    all->setChecked(true);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(range);
    rangeRow->addWidget(fromBox);
    rangeRow->addWidget(new QLabel(QStringLiteral("hasta"), &dialog));
    rangeRow->addWidget(toBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(all);
    layout->addLayout(rangeRow);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (all->isChecked()) {
        from = 1;
        to = count;
    } else {
        // A reversed range is put in order: 7 to 3 gives 3 to 7.
        from = std::min(fromBox->value(), toBox->value());
        to = std::max(fromBox->value(), toBox->value());
    }
    return true;
}

// A file name in the folder that no file takes yet: "<base>.pdf", "<base> (2).pdf", ...
QString freeName(const QDir& folder, const QString& base, const QString& suffix)
{
    // The plain name is tried first and the counter starts at 2. With "Ventas.pdf" and "Ventas
    // (2).pdf" in the folder, the answer is "Ventas (3).pdf".
    QString name = folder.filePath(base + u'.' + suffix);
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = folder.filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix));
    return name;
}

}  // namespace

// ---------------------------------------------------------------- files

void ReportPreview::setDefaultQuestions()
{
    // The questions below are kept as members that tests may replace. They capture the preview and
    // work out paths when called, so a later change of quickExportFolder takes effect.
    quickExportFolder = SpecialFolderPath(CSIDL_PERSONAL);
    askFileName = [this](const QString& caption, const QString& filter, const QString& proposed) {
        // The proposed folder is made first so that the dialog can open in it. It stays even if
        // the user then cancels.
        QDir().mkpath(QFileInfo(proposed).absolutePath());
        return QFileDialog::getSaveFileName(this, caption, proposed, filter);
    };
    askOpenFileName = [this](const QString& caption, const QString& filter) {
        // Just the folder of this path is used, so the file name and its suffix have no effect
        // here.
        const QString folder = QFileInfo(proposedFileName(QStringLiteral("zbp"))).absolutePath();
        return QFileDialog::getOpenFileName(this, caption, folder, filter);
    };
    askPageRange = [this](int& from, int& to) { return askRangeDialog(this, pageCount(), from, to); };
    askPageLayout = [this](QPageLayout& layout) {
        // The printer merely carries the layout into the dialog and back; the caller's layout
        // changes on acceptance alone.
        QPrinter printer;
        printer.setPageLayout(layout);
        QPageSetupDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        layout = printer.pageLayout();
        return true;
    };
}

void ReportPreview::warn(const QString& message)
{
    MessageBox(message, windowTitle(), MB_OK | MB_ICONWARNING);
}

QString ReportPreview::proposedFileName(const QString& suffix) const
{
    QString base = m_report.displayTitle();
    // These characters cannot stand in a Windows file name. Replacing the slashes also keeps a
    // title from naming a subfolder: "Ventas 1/2: Norte" becomes "Ventas 1_2_ Norte".
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    base.replace(unsafe, QStringLiteral("_"));
    if (base.startsWith(u'.'))
        base.prepend(u'_');
    const QString folder = quickExportFolder.isEmpty() ? QDir::homePath() : quickExportFolder;
    return QDir(folder).filePath(base + u'.' + suffix);
}

void ReportPreview::runExport(const QString& caption, const QString& filter, const QString& suffix,
                              const std::function<void(const QString&)>& write)
{
    // Without a question to ask, the path stays empty, which counts as a cancel. The write
    // function runs before this method returns, so callers may pass lambdas that capture their
    // locals by reference.
    const QString path = askFileName ? askFileName(caption, filter, proposedFileName(suffix)) : QString();
    if (path.isEmpty())
        return;
    try {
        write(path);
    } catch (const Exception& e) {
        warn(e.Message());
    }
}

void ReportPreview::exportPdf()
{
    runExport(QStringLiteral("Exportar a PDF"), QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"),
              [this](const QString& path) { m_report.ExportToPdf(path); });
}

void ReportPreview::exportRtf()
{
    runExport(QStringLiteral("Exportar a RTF"), QStringLiteral("RTF (*.rtf)"), QStringLiteral("rtf"),
              [this](const QString& path) { m_report.ExportToRtf(path); });
}

void ReportPreview::exportJpeg()
{
    if (pageCount() == 0)
        return;
    // Pages count from 1 here, unlike m_page. If no range question is set, these values stand and
    // all pages are exported.
    int from = 1, to = pageCount();
    if (askPageRange && !askPageRange(from, to))
        return;
    runExport(QStringLiteral("Exportar a JPEG"), QStringLiteral("JPEG (*.jpg)"), QStringLiteral("jpg"),
              [&](const QString& path) { exportJpegRange(m_report.preparedPages(), path, from, to); });
}

void ReportPreview::quickExport()
{
    // Cleared first and set again after the export succeeds, so a failed run leaves it empty and
    // not on the path of an earlier one.
    m_lastQuickExport.clear();
    try {
        const QFileInfo proposed(proposedFileName(QStringLiteral("pdf")));
        QDir folder(proposed.absolutePath());
        // mkpath(".") creates the folder itself along with any missing parents.
        if (!folder.exists() && !folder.mkpath(QStringLiteral(".")))
            throw EInOutError(QStringLiteral("No se puede crear la carpeta '%1'").arg(folder.path()));
        // completeBaseName() drops just the last suffix: "Ventas v1.2.pdf" keeps "Ventas v1.2",
        // where baseName() would cut it to "Ventas v1".
        const QString path = freeName(folder, proposed.completeBaseName(), QStringLiteral("pdf"));
        m_report.ExportToPdf(path);
        m_lastQuickExport = path;
        MessageBox(QStringLiteral("Informe exportado a '%1'").arg(QDir::toNativeSeparators(path)), windowTitle(),
                   MB_OK | MB_ICONINFORMATION);
    } catch (const Exception& e) {
        warn(e.Message());
    }
}

void ReportPreview::openPrepared()
{
    const QString path = askOpenFileName ? askOpenFileName(QStringLiteral("Abrir informe preparado"), preparedFilter())
                                         : QString();
    if (path.isEmpty())
        return;
    try {
        // Loaded into a local first: a file that cannot be read throws before the report is
        // touched, and the pages on view stay.
        PreparedReport loaded = loadPrepared(path);
        m_report.setPreparedPages(std::move(loaded.pages), std::move(loaded.outline));
    } catch (const Exception& e) {
        warn(e.Message());
        return;
    }
    // From here canPrepareAgain() answers false, so pageSetup() will not replace the opened pages
    // with newly prepared ones.
    m_fromFile = true;
    m_page = 0;
    pagesReplaced();
}

void ReportPreview::pagesReplaced()
{
    // Matches belong to the pages they were found in, so they are dropped before anything is shown
    // again. m_page is left to the caller: openPrepared() sets it to 0 first, pageSetup() keeps
    // it.
    m_matches.clear();
    m_match = -1;
    m_findMissed = false;
    fillOutline();
    updateState();
    showMatch();
    applyFit();
}

void ReportPreview::savePrepared()
{
    runExport(QStringLiteral("Guardar informe preparado"), preparedFilter(), QString::fromUtf16(kPreparedSuffix),
              [this](const QString& path) {
                  // The suffix is added when the name has none: "informe" gets it, while
                  // "informe.v2" already counts as having one and is kept.
                  QString target = path;
                  if (QFileInfo(target).suffix().isEmpty())
                      target += u'.' + QString::fromUtf16(kPreparedSuffix);
                  // The namespace is needed because the plain name would find this member
                  // function.
                  report::savePrepared(PreparedReport{m_report.preparedPages(), m_report.outline()}, target);
              });
}

// ---------------------------------------------------------------- paper and printer

namespace {

QPageLayout layoutOf(const PageSetup& setup)
{
    // The paper is given in portrait and the orientation turns it: 210 x 297 with landscape set
    // lies 297 wide. setupOf() is the way back.
    return QPageLayout(QPageSize(setup.paperMm, QPageSize::Millimeter), setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       setup.marginsMm, QPageLayout::Millimeter);
}

PageSetup setupOf(const QPageLayout& layout)
{
    QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
    if (paper.width() > paper.height())
        paper.transpose();  // in portrait: the orientation says how it lies
    return PageSetup{paper, layout.orientation() == QPageLayout::Landscape, layout.margins(QPageLayout::Millimeter)};
}

bool sameSetup(const PageSetup& a, const PageSetup& b)
{
    // The tolerance in millimetres absorbs rounding from unit conversions: 209.97 and 210 count as
    // the same paper, 210.1 does not.
    auto near = [](double x, double y) { return std::abs(x - y) < 0.05; };
    return near(a.paperMm.width(), b.paperMm.width()) && near(a.paperMm.height(), b.paperMm.height())
           && a.landscape == b.landscape && near(a.marginsMm.left(), b.marginsMm.left())
           && near(a.marginsMm.top(), b.marginsMm.top()) && near(a.marginsMm.right(), b.marginsMm.right())
           && near(a.marginsMm.bottom(), b.marginsMm.bottom());
}

}  // namespace

bool ReportPreview::canPrepareAgain() const
{
    // pageLayout() relies on this check before it dereferences the report's page setup.
    return !m_fromFile && m_report.pageSetup().has_value();
}

std::optional<QPageLayout> ReportPreview::pageLayout() const
{
    if (canPrepareAgain())
        return layoutOf(*m_report.pageSetup());
    if (pageCount() == 0)
        return std::nullopt;
    // Opened pages know their paper, not their margins.
    const RenderedPage& page = m_report.preparedPages()[size_t(m_page)];
    QSizeF mm(Units::toMm(page.size.width()), Units::toMm(page.size.height()));
    // The size is that of the page as it lies, while a PageSetup wants it in portrait: a landscape
    // page of 297 x 210 is turned back to 210 x 297.
    if (page.landscape)
        mm.transpose();
    return layoutOf(PageSetup{mm, page.landscape, QMarginsF()});
}

void ReportPreview::pageSetup()
{
    const std::optional<QPageLayout> current = pageLayout();
    QPageLayout layout = current.value_or(layoutOf(PageSetup{QSizeF(210, 297), false, QMarginsF(10, 10, 10, 10)}));
    if (!askPageLayout || !askPageLayout(layout))
        return;
    const PageSetup chosen = setupOf(layout);
    // Both sides pass through setupOf(), so they are compared in the same form. An unchanged
    // answer ends here, without a new preparation or the message below.
    if (current && sameSetup(chosen, setupOf(*current)))
        return;
    if (!canPrepareAgain()) {
        MessageBox(QStringLiteral("Estas páginas se abrieron ya preparadas y no se pueden preparar de nuevo en otro "
                                  "papel: se imprimen en el suyo."),
                   windowTitle(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Prepared again in the new setup; a failed or cancelled run leaves the pages as they were.
    std::vector<RenderedPage> pages = m_report.preparedPages();
    std::vector<OutlineEntry> outline = m_report.outline();
    // Holds a setup just when an override was in force. Otherwise it is empty, so that undoing
    // does not turn the report's own setup into an override.
    const std::optional<PageSetup> before = m_report.hasPageSetupOverride() ? m_report.pageSetup() : std::nullopt;
    m_report.setPageSetup(chosen);
    // Stays false when the preparation throws, so failure and cancelling share the branch that
    // restores setup, pages and outline.
    bool done = false;
    try {
        done = prepareShowingProgress(m_report, this);
    } catch (const Exception& e) {
        warn(e.Message());
    }
    if (!done) {
        m_report.setPageSetup(before);
        m_report.setPreparedPages(std::move(pages), std::move(outline));
    } else {
        m_setupChanged = true;
    }
    pagesReplaced();
}

void ReportPreview::setUpPrinter(QPrinter& printer) const
{
    if (pageCount() == 0)
        return;
    // The page on view decides the printer's initial paper. Without pages the printer keeps its
    // own settings.
    usePageOf(printer, m_report.preparedPages()[size_t(m_page)]);
    printer.setDocName(m_report.displayTitle());
}

void ReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    // The lower bound of 1 keeps the range valid when there are no pages.
    dialog.setMinMax(1, std::max(1, pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

void ReportPreview::printTo(QPrinter& printer)
{
    // Both are 0 when no range was chosen, which in Qt means the whole document.
    int from = printer.fromPage(), to = printer.toPage();
    // The printer counts from 1 and m_page from 0: the third page has m_page 2 and prints as 3 to
    // 3.
    if (printer.printRange() == QPrinter::CurrentPage)
        from = to = m_page + 1;
    try {
        printPages(m_report.preparedPages(), printer, from, to);  // each page on its own paper
    } catch (const Exception& e) {
        warn(e.Message());
    }
}

// ---------------------------------------------------------------- Report's preview entries

bool prepareShowingProgress(Report& report, QWidget* parent)
{
    // Long preparations show their progress and may be cancelled; short ones finish before it shows.
    QProgressDialog progress(QStringLiteral("Preparando el informe..."), QStringLiteral("Cancelar"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("DlgProgreso"));
    progress.setWindowTitle(report.displayTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // Otherwise the dialog would reset and hide itself on reaching the maximum, though pages may
    // still be in preparation at the last record.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const auto hostProgress = report.OnProgress;
    // Puts the host's handler back on return and on an exception alike. This must happen because
    // the handler set below refers to locals of this function; declared after the dialog, the
    // guard is destroyed before it.
    struct Restore
    {
        Report& r;
        std::function<void(int, int, int)> saved;
        ~Restore() { r.OnProgress = saved; }
    } restore{report, hostProgress};
    // The host's own handler is still called, ahead of the dialog's update.
    report.OnProgress = [&](int pages, int record, int records) {
        if (hostProgress)
            hostProgress(pages, record, records);
        if (records > 0 && progress.maximum() != records)
            progress.setMaximum(records);
        progress.setLabelText(records > 0 ? QStringLiteral("Preparando el informe: registro %1 de %2, %3 páginas")
                                                .arg(record).arg(records).arg(pages)
                                          : QStringLiteral("Preparando el informe: %1 páginas").arg(pages));
        // Capped at the maximum: record 12 of 10 shows as 10. Without a known total the bar has no
        // range and stays in its busy state.
        progress.setValue(records > 0 ? std::min(record, records) : 0);
        // The preparation occupies this thread, so pending events are handled here; a click on the
        // cancel button is then seen by the check that follows.
        QCoreApplication::processEvents();
        if (progress.wasCanceled())
            report.CancelPreparation();
    };
    // Exceptions pass through to the caller: pageSetup() catches them, ShowReport() does not.
    const bool done = report.PrepareReport();
    progress.close();
    return done;
}

bool Report::ShowReport(QWidget* parent)
{
    if (!prepareShowingProgress(*this, parent))
        return false;
    ShowPreparedReport(parent);
    return true;
}

void Report::ShowPreparedReport(QWidget* parent)
{
    // The preview keeps a reference to this report and lives until the hook or the modal loop
    // returns.
    ReportPreview preview(*this, parent);
    if (ReportPreview::showHook())
        ReportPreview::showHook()(preview);
    else
        preview.exec();
}

}  // namespace report
