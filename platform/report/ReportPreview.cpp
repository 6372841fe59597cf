#include "platform/report/ReportPreview.h"

#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/report/PagePainter.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"
#include "platform/report/Units.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace report {

// Paints one prepared page at the preview's zoom.
class PageView : public QWidget
{
public:
    explicit PageView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("PageView")); }

    void show(const RenderedPage* page, double zoom)
    {
        m_page = page;
        m_zoom = zoom;
        const QSizeF size = page ? page->size : QSizeF(Units::fromMm(210), Units::fromMm(297));
        const double s = scale();
        setFixedSize(int(size.width() * s) + 1, int(size.height() * s) + 1);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!m_page)
            return;
        painter.scale(scale(), scale());
        paintPage(*m_page, painter);
    }

private:
    double scale() const { return m_zoom * logicalDpiX() / Units::kDotsPerInch; }

    const RenderedPage* m_page = nullptr;
    double m_zoom = 1.0;
};

namespace {

std::function<void(ReportPreview&)>& hookSlot()
{
    static std::function<void(ReportPreview&)> hook;
    return hook;
}

const double kZooms[] = {0.5, 0.75, 1.0, 1.5, 2.0};

}  // namespace

void ReportPreview::setShowHook(std::function<void(ReportPreview&)> hook)
{
    hookSlot() = std::move(hook);
}

const std::function<void(ReportPreview&)>& ReportPreview::showHook()
{
    return hookSlot();
}

ReportPreview::ReportPreview(Report& report, QWidget* parent) : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Vista previa"));
    resize(900, 1000);
    askFileName = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(this, caption, QString(), filter);
    };

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_first = button("BtnPrimera", QStringLiteral("|<"));
    m_prior = button("BtnAnterior", QStringLiteral("<"));
    m_next = button("BtnSiguiente", QStringLiteral(">"));
    m_last = button("BtnUltima", QStringLiteral(">|"));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("LblPagina"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("CmbZoom"));
    for (double z : kZooms)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(int(z * 100)), z);
    m_zoomBox->setCurrentIndex(2);
    QPushButton* print = button("BtnImprimir", QStringLiteral("Imprimir"));
    QPushButton* pdf = button("BtnPdf", QStringLiteral("PDF"));
    QPushButton* rtf = button("BtnRtf", QStringLiteral("RTF"));
    QPushButton* jpeg = button("BtnJpeg", QStringLiteral("JPEG"));
    QPushButton* close = button("BtnCerrar", QStringLiteral("Cerrar"));

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_first, m_prior, m_pageLabel, m_next, m_last, m_zoomBox})
        bar->addWidget(w);
    bar->addStretch();
    for (QWidget* w : {print, pdf, rtf, jpeg, close})
        bar->addWidget(w);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrPagina"));
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(m_scroll);
    m_scroll->setWidget(m_view);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(m_first, &QPushButton::clicked, this, [this] { firstPage(); });
    connect(m_prior, &QPushButton::clicked, this, [this] { priorPage(); });
    connect(m_next, &QPushButton::clicked, this, [this] { nextPage(); });
    connect(m_last, &QPushButton::clicked, this, [this] { lastPage(); });
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) { setZoom(m_zoomBox->itemData(i).toDouble()); });
    connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    connect(pdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    connect(rtf, &QPushButton::clicked, this, [this] { exportRtf(); });
    connect(jpeg, &QPushButton::clicked, this, [this] { exportJpeg(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    updateState();
}

ReportPreview::~ReportPreview() = default;

int ReportPreview::pageCount() const
{
    return m_report.PreparedPageCount();
}

void ReportPreview::setPageIndex(int index)
{
    m_page = std::clamp(index, 0, std::max(0, pageCount() - 1));
    updateState();
}

void ReportPreview::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    updateState();
}

void ReportPreview::updateState()
{
    const int count = pageCount();
    m_view->show(count > 0 ? &m_report.preparedPages()[size_t(m_page)] : nullptr, m_zoom);
    m_pageLabel->setText(QStringLiteral("Página %1 de %2").arg(count > 0 ? m_page + 1 : 0).arg(count));
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < count);
    m_last->setEnabled(m_page + 1 < count);
}

void ReportPreview::runExport(const QString& caption, const QString& filter,
                              const std::function<void(const QString&)>& write)
{
    const QString path = askFileName ? askFileName(caption, filter) : QString();
    if (path.isEmpty())
        return;
    try {
        write(path);
    } catch (const Exception& e) {
        MessageBox(e.Message(), windowTitle(), MB_OK | MB_ICONWARNING);
    }
}

void ReportPreview::exportPdf()
{
    runExport(QStringLiteral("Exportar a PDF"), QStringLiteral("PDF (*.pdf)"),
              [this](const QString& path) { m_report.ExportToPdf(path); });
}

void ReportPreview::exportRtf()
{
    runExport(QStringLiteral("Exportar a RTF"), QStringLiteral("RTF (*.rtf)"),
              [this](const QString& path) { m_report.ExportToRtf(path); });
}

void ReportPreview::exportJpeg()
{
    runExport(QStringLiteral("Exportar a JPEG"), QStringLiteral("JPEG (*.jpg)"),
              [this](const QString& path) { report::exportJpeg(m_report.preparedPages(), path, 150, 90, m_page); });
}

void ReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, std::max(1, pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

void ReportPreview::printTo(QPrinter& printer)
{
    int from = printer.fromPage(), to = printer.toPage();
    if (printer.printRange() == QPrinter::CurrentPage)
        from = to = m_page + 1;
    try {
        printPages(m_report.preparedPages(), printer, from, to);
    } catch (const Exception& e) {
        MessageBox(e.Message(), windowTitle(), MB_OK | MB_ICONWARNING);
    }
}

void Report::ShowReport(QWidget* parent)
{
    PrepareReport();
    ShowPreparedReport(parent);
}

void Report::ShowPreparedReport(QWidget* parent)
{
    ReportPreview preview(*this, parent);
    if (ReportPreview::showHook())
        ReportPreview::showHook()(preview);
    else
        preview.exec();
}

}  // namespace report
