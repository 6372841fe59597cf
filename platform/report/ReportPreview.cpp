/*
 * Runs the modal preview of a report: it shows one prepared page at a time and lets the user turn
 * pages, zoom, search, follow the outline, print, export or load saved pages. The pages stay in
 * the Report, while the dialog keeps a page index, a zoom with its fit mode and a list of matches
 * with a current one. Changes to this state end in updateState(), which clamps the index and
 * refreshes the view and controls. Questions to the user for names, ranges and layouts mostly go
 * through replaceable function members. The Report entries at the end prepare the pages under a
 * progress dialog and then open the preview.
 */
#include "platform/report/ReportPreview.h"

#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/report/PreparedFile.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"
#include "platform/report/Units.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace report {

namespace {

// The function-local static is built on first use, so a hook can be set even while other static
// objects are still being initialised.
std::function<void(ReportPreview&)>& hookSlot()
{
    static std::function<void(ReportPreview&)> hook;
    return hook;
}

// The zoom box lists these five factors at indexes 0 to 4 and then the two fit entries at 5 and 6.
// Adding a factor here means moving both constants below.
const double kZooms[] = {0.5, 0.75, 1.0, 1.5, 2.0};
constexpr int kFitWidthItem = 5;
constexpr int kFitPageItem = 6;

// Asks for all pages or a range; the spin boxes start at the given values.
bool askRangeDialog(QWidget* parent, int count, int& from, int& to)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DlgRangoPaginas"));
    dialog.setWindowTitle(QStringLiteral("Páginas a exportar"));
    auto* all = new QRadioButton(QStringLiteral("Todas"), &dialog);
    auto* range = new QRadioButton(QStringLiteral("Desde"), &dialog);
    auto* fromBox = new QSpinBox(&dialog);
    auto* toBox = new QSpinBox(&dialog);
    // The ranges come before the values because a spin box clamps its value to the range in force,
    // and its default maximum of 99 would cut higher page numbers. The count must be at least 1;
    // exportJpeg() returns earlier when there are no pages.
    fromBox->setRange(1, count);
    toBox->setRange(1, count);
    fromBox->setValue(from);
    toBox->setValue(to);
    // The two radio buttons share a parent and so exclude each other. Changing a spin box does not
    // select the range: the numbers count only once "Desde" is chosen.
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
    // On cancel the caller's from and to keep their values.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (all->isChecked()) {
        from = 1;
        to = count;
    } else {
        // A range entered backwards is accepted: 7 to 3 gives from = 3 and to = 7.
        from = std::min(fromBox->value(), toBox->value());
        to = std::max(fromBox->value(), toBox->value());
    }
    return true;
}

// A file name in the folder that no file takes yet: "<base>.pdf", "<base> (2).pdf", ...
QString freeName(const QDir& folder, const QString& base, const QString& suffix)
{
    QString name = folder.filePath(base + u'.' + suffix);
    // Counting restarts at 2 on each call, so gaps are filled: with "Ventas.pdf" and "Ventas
    // (3).pdf" in the folder the result is "Ventas (2).pdf".
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = folder.filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix));
    return name;
}

}  // namespace

// One hook serves the whole process. Passing an empty function removes it, and
// ShowPreparedReport() then runs the dialog itself again.
void ReportPreview::setShowHook(std::function<void(ReportPreview&)> hook)
{
    hookSlot() = std::move(hook);
}

const std::function<void(ReportPreview&)>& ReportPreview::showHook()
{
    return hookSlot();
}

// Only a reference to the report is kept, so the report must outlive the dialog.
ReportPreview::ReportPreview(Report& report, QWidget* parent) : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Vista previa"));
    quickExportFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // These defaults open the real dialogs and can be replaced from outside. An empty file name,
    // or false from the range and layout questions, means that the user cancelled.
    askFileName = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(this, caption, QString(), filter);
    };
    askOpenFileName = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, QString(), filter);
    };
    askPageRange = [this](int& from, int& to) { return askRangeDialog(this, pageCount(), from, to); };
    askPageLayout = [this](QPageLayout& layout) {
        // The printer object only carries the layout into the setup dialog and back; the caller's
        // layout changes on acceptance alone.
        QPrinter printer;
        printer.setPageLayout(layout);
        QPageSetupDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        layout = printer.pageLayout();
        return true;
    };

    auto button = [this](const char* name, const QString& caption, const QString& tip = {}) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default, so Enter in the search field would also
        // press one of them instead of just finding the next match.
        b->setAutoDefault(false);
        b->setToolTip(tip.isEmpty() ? caption : tip);
        return b;
    };
    QPushButton* print = button("BtnImprimir", QStringLiteral("Imprimir"));
    QPushButton* open = button("BtnAbrir", QStringLiteral("Abrir"), QStringLiteral("Abrir un informe preparado"));
    QPushButton* save = button("BtnGuardar", QStringLiteral("Guardar"), QStringLiteral("Guardar el informe preparado"));
    QPushButton* pdf = button("BtnPdf", QStringLiteral("PDF"), QStringLiteral("Exportar a PDF"));
    QPushButton* rtf = button("BtnRtf", QStringLiteral("RTF"), QStringLiteral("Exportar a RTF"));
    QPushButton* jpeg = button("BtnJpeg", QStringLiteral("JPEG"), QStringLiteral("Exportar páginas a JPEG"));
    QPushButton* quick = button("BtnExportacionRapida", QStringLiteral("Exportación rápida"),
                                QStringLiteral("Exportar a PDF en la carpeta de documentos"));
    QPushButton* setup = button("BtnConfigurarPagina", QStringLiteral("Página..."), QStringLiteral("Configurar página"));
    QPushButton* close = button("BtnCerrar", QStringLiteral("Cerrar"));

    m_first = button("BtnPrimera", QStringLiteral("|<"), QStringLiteral("Primera página"));
    m_prior = button("BtnAnterior", QStringLiteral("<"), QStringLiteral("Página anterior"));
    m_next = button("BtnSiguiente", QStringLiteral(">"), QStringLiteral("Página siguiente"));
    m_last = button("BtnUltima", QStringLiteral(">|"), QStringLiteral("Última página"));
    m_pageEdit = new QSpinBox(this);
    m_pageEdit->setObjectName(QStringLiteral("EdtPagina"));
    // Without keyboard tracking the box reports a typed number once, when editing ends. Typing 12
    // would otherwise show page 1 on the way.
    m_pageEdit->setKeyboardTracking(false);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("LblPagina"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("CmbZoom"));
    // Each factor travels as item data, which the activated handler reads back. The two fit
    // entries carry none and are recognised by index.
    for (double z : kZooms)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(int(z * 100)), z);
    m_zoomBox->addItem(QStringLiteral("Ancho de página"));
    m_zoomBox->addItem(QStringLiteral("Página completa"));
    m_zoomBox->setCurrentIndex(2);
    QPushButton* width = button("BtnAnchoPagina", QStringLiteral("Ancho"), QStringLiteral("Ancho de página"));
    QPushButton* whole = button("BtnPaginaCompleta", QStringLiteral("Completa"), QStringLiteral("Página completa"));
    m_findEdit = new QLineEdit(this);
    m_findEdit->setObjectName(QStringLiteral("EdtBuscar"));
    m_findEdit->setPlaceholderText(QStringLiteral("Buscar"));
    m_findEdit->setClearButtonEnabled(true);
    QPushButton* findButton = button("BtnBuscar", QStringLiteral("Buscar"), QStringLiteral("Buscar el texto siguiente"));
    m_outlineButton = button("BtnEsquema", QStringLiteral("Esquema"));
    m_outlineButton->setCheckable(true);

    auto* commands = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{print, setup, open, save, pdf, rtf, jpeg, quick})
        commands->addWidget(w);
    commands->addStretch();
    commands->addWidget(close);
    auto* navigation = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_outlineButton, m_first, m_prior, m_pageEdit, m_pageLabel,
                                                      m_next, m_last, m_zoomBox, width, whole})
        navigation->addWidget(w);
    navigation->addStretch();
    navigation->addWidget(m_findEdit);
    navigation->addWidget(findButton);

    m_outline = new QTreeWidget(this);
    m_outline->setObjectName(QStringLiteral("TrvEsquema"));
    m_outline->setHeaderHidden(true);
    m_outline->setRootIsDecorated(false);
    m_outline->setVisible(false);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrPagina"));
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PreviewPageView(m_scroll);
    m_scroll->setWidget(m_view);
    // The filter sits on both objects: the viewport receives the wheel and its own resizes, while
    // keys go to the scroll area when that has the focus.
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->installEventFilter(this);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_outline);
    splitter->addWidget(m_scroll);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 700});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(commands);
    layout->addLayout(navigation);
    layout->addWidget(splitter, 1);

    connect(m_first, &QPushButton::clicked, this, [this] { firstPage(); });
    connect(m_prior, &QPushButton::clicked, this, [this] { priorPage(); });
    connect(m_next, &QPushButton::clicked, this, [this] { nextPage(); });
    connect(m_last, &QPushButton::clicked, this, [this] { lastPage(); });
    // The box counts from 1 and m_page from 0. updateState() blocks this signal when it writes the
    // box, so the handler sees the user's changes.
    connect(m_pageEdit, &QSpinBox::valueChanged, this, [this](int n) {
        if (n - 1 != m_page)
            setPageIndex(n - 1);
    });
    // activated fires for user choices only, so setZoom() and the fit methods can set the index
    // without coming back here.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        if (i == kFitWidthItem)
            fitWidth();
        else if (i == kFitPageItem)
            fitPage();
        else
            setZoom(m_zoomBox->itemData(i).toDouble());
    });
    connect(width, &QPushButton::clicked, this, [this] { fitWidth(); });
    connect(whole, &QPushButton::clicked, this, [this] { fitPage(); });
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { findNext(); });
    // textEdited fires for typing but not for setText(), so find() can write the field freely.
    // Dropping the old matches makes the next Enter start a new search instead of stepping through
    // results of the previous text.
    connect(m_findEdit, &QLineEdit::textEdited, this, [this] { m_matches.clear(); m_match = -1; showMatch(); });
    connect(findButton, &QPushButton::clicked, this, [this] { findNext(); });
    connect(m_outlineButton, &QPushButton::toggled, this, [this](bool on) { setOutlineVisible(on); });
    // Outline items are all top-level and in the order of the report's outline, so the item's
    // index is also the entry's index. A click may raise both this signal and itemClicked, which
    // is harmless because the second call lands on the same place.
    connect(m_outline, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        showOutlineEntry(m_outline->indexOfTopLevelItem(item));
    });
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        showOutlineEntry(m_outline->indexOfTopLevelItem(item));
    });
    connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    connect(setup, &QPushButton::clicked, this, [this] { pageSetup(); });
    connect(open, &QPushButton::clicked, this, [this] { openPrepared(); });
    connect(save, &QPushButton::clicked, this, [this] { savePrepared(); });
    connect(pdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    connect(rtf, &QPushButton::clicked, this, [this] { exportRtf(); });
    connect(jpeg, &QPushButton::clicked, this, [this] { exportJpeg(); });
    connect(quick, &QPushButton::clicked, this, [this] { quickExport(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // As large as the page wants, never larger than the screen.
    QSize size(980, 1000);
    // For example, an available area of 1920 x 1080 allows 1824 x 972, so the dialog opens at 980
    // x 972.
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect room = s->availableGeometry();
        size = size.boundedTo(QSize(room.width() * 95 / 100, room.height() * 90 / 100));
    }
    resize(size);
    // This has to come after all widgets exist: an empty outline leads through setOutlineVisible()
    // to applyFit(), which uses the view, the scroll area and the zoom state.
    fillOutline();
    updateState();
}

ReportPreview::~ReportPreview() = default;

int ReportPreview::pageCount() const
{
    return m_report.PreparedPageCount();
}

void ReportPreview::setPageIndex(int index)
{
    // The inner max keeps the upper bound at 0 when there are no pages, since std::clamp needs its
    // bounds in order. With five pages, index 9 becomes 4.
    const int page = std::clamp(index, 0, std::max(0, pageCount() - 1));
    // Only a real page change scrolls back to the top; asking for the current page keeps the
    // reading position.
    if (page != m_page)
        m_scroll->verticalScrollBar()->setValue(0);
    m_page = page;
    updateState();
}

void ReportPreview::setZoom(double zoom)
{
    // An explicit zoom ends the fit mode, so later resizes leave it alone.
    m_fit = Fit::None;
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    // The comparison has a tolerance because wheel steps multiply by 1.1 and 1 / 1.1, and a return
    // to 100 % may miss 1.0 by a rounding error.
    int item = -1;
    for (int i = 0; i < int(std::size(kZooms)); ++i)
        if (std::abs(kZooms[i] - m_zoom) < 1e-9)
            item = i;
    if (item >= 0)
        m_zoomBox->setCurrentIndex(item);
    else
        m_zoomBox->setEditText(QStringLiteral("%1%").arg(std::lround(m_zoom * 100)));
    updateState();
}

void ReportPreview::fitWidth()
{
    m_fit = Fit::Width;
    m_zoomBox->setCurrentIndex(kFitWidthItem);
    applyFit();
}

void ReportPreview::fitPage()
{
    m_fit = Fit::Page;
    m_zoomBox->setCurrentIndex(kFitPageItem);
    applyFit();
}

// Recomputes the zoom for the stored fit mode and does nothing without one, so callers may use it
// after any change of room. m_page must be a valid index when there are pages, because it is used
// here before updateState() clamps it.
void ReportPreview::applyFit()
{
    if (m_fit == Fit::None)
        return;
    const QSizeF page = pageCount() > 0 ? m_report.preparedPages()[size_t(m_page)].size
                                        : QSizeF(Units::fromMm(210), Units::fromMm(297));
    const double perDot = double(m_view->logicalDpiX()) / Units::kDotsPerInch;  // pixels per dot at 100 %
    const QSize room = m_scroll->viewport()->size() - QSize(4, 4);
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    // With a viewport of 804 x 604, a page of 400 x 800 pixels at 100 % and a 16 pixel bar,
    // fitting the width gives (800 - 16) / 400 = 1.96. Fitting the page takes the smaller of 800 /
    // 400 and 600 / 800, which is 0.75.
    const double byWidth = (room.width() - (m_fit == Fit::Width ? bar : 0)) / (page.width() * perDot);
    const double byHeight = room.height() / (page.height() * perDot);
    // The lower limit is 0.1 here against 0.25 in setZoom(), so a fit can shrink a large page
    // further than a manual zoom can.
    m_zoom = std::clamp(m_fit == Fit::Width ? byWidth : std::min(byWidth, byHeight), 0.1, 4.0);
    updateState();
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    applyFit();
}

// Brings everything on screen in line with m_page, m_zoom and the matches. Without pages the view
// gets a null page, the label reads "0 de 0" and the page box is held at 0. After the report's
// pages are replaced it must run again, so that the view is given a page of the new list.
void ReportPreview::updateState()
{
    const int count = pageCount();
    m_page = std::clamp(m_page, 0, std::max(0, count - 1));
    m_view->show(count > 0 ? &m_report.preparedPages()[size_t(m_page)] : nullptr, m_zoom);
    m_pageLabel->setText(QStringLiteral("Página %1 de %2").arg(count > 0 ? m_page + 1 : 0).arg(count));
    {
        // Setting the range can itself change the value. Going from page 8 of 10 to page 1 of a
        // 3-page report, setRange() first cuts the box to 3, and an unblocked signal would turn to
        // page 3.
        const QSignalBlocker block(m_pageEdit);
        m_pageEdit->setRange(count > 0 ? 1 : 0, std::max(count, 0));
        m_pageEdit->setValue(count > 0 ? m_page + 1 : 0);
    }
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < count);
    m_last->setEnabled(m_page + 1 < count);
    // current is an index into rects, not into m_matches. With matches on pages 0, 0, 1 and 1 and
    // m_match = 3, page 1 gets two rectangles and current = 1.
    QList<QRectF> rects;
    int current = -1;
    for (int i = 0; i < m_matches.size(); ++i) {
        if (m_matches[i].page != m_page)
            continue;
        if (i == m_match)
            current = int(rects.size());
        rects.append(matchRect(m_report.preparedPages()[size_t(m_page)], m_matches[i]));
    }
    m_view->setMatches(rects, current);
}

// ---------------------------------------------------------------- keys and wheel

bool ReportPreview::pageKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool control = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_PageDown: nextPage(); return true;
    case Qt::Key_PageUp: priorPage(); return true;
    // Home and End without Ctrl are left to the focused widget, where they move the cursor in a
    // text field, for instance.
    case Qt::Key_Home: if (!control) return false; firstPage(); return true;
    case Qt::Key_End: if (!control) return false; lastPage(); return true;
    default: return false;
    }
}

void ReportPreview::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F3 || (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier))) {
        if (event->key() == Qt::Key_F3)
            findNext();
        else
            m_findEdit->setFocus();
        return;
    }
    if (pageKey(event->key(), event->modifiers()))
        return;
    // The base class still has to see the other keys, among them Escape, which closes the dialog.
    QDialog::keyPressEvent(event);
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    // Page keys are taken before the scroll area sees them; it would otherwise scroll by a
    // screenful instead of turning the page.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (pageKey(key->key(), key->modifiers()))
            return true;
    }
    // Moving the splitter or showing the outline resizes the viewport without resizing the dialog,
    // so resizeEvent() alone would miss it. The event is not consumed here and still reaches the
    // scroll area.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_fit != Fit::None && !m_fitting) {
        m_fitting = true;  // the fit may show or hide a scroll bar, which resizes the viewport again
        applyFit();
        m_fitting = false;
    }
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int dy = wheel->angleDelta().y();
        // Each wheel event is one step of 10 % whatever its delta, and stepping back divides by
        // the same factor: 1.0, 1.1, 1.0. Going through setZoom() also leaves the fit mode.
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (dy != 0)
                setZoom(m_zoom * (dy > 0 ? 1.1 : 1 / 1.1));
            return true;
        }
        // Past the end of a page the wheel turns it.
        QScrollBar* bar = m_scroll->verticalScrollBar();
        // When the whole page fits, the bar's minimum and maximum are equal, so every downward
        // turn moves on a page. On the last page the event goes on to the scroll area.
        if (dy < 0 && bar->value() >= bar->maximum() && m_page + 1 < pageCount()) {
            nextPage();
            bar->setValue(bar->minimum());
            return true;
        }
        if (dy > 0 && bar->value() <= bar->minimum() && m_page > 0) {
            priorPage();
            // Going back lands at the bottom of the earlier page, so reading continues upwards.
            // This must follow the page change, because setPageIndex() scrolls a new page to the
            // top.
            bar->setValue(bar->maximum());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- find and outline

bool ReportPreview::find(const QString& text)
{
    if (m_findEdit->text() != text)
        m_findEdit->setText(text);
    m_matches = findText(m_report.preparedPages(), text);
    m_match = -1;
    // Takes the first match in the list at or after the current page, else the first of all. With
    // matches on pages 0, 2 and 5, starting from page 3 picks index 2 and starting from page 6
    // wraps to index 0.
    for (int i = 0; i < m_matches.size() && m_match < 0; ++i)
        if (m_matches[i].page >= m_page)
            m_match = i;
    if (m_match < 0 && !m_matches.isEmpty())
        m_match = 0;
    showMatch();
    return m_match >= 0;
}

bool ReportPreview::findNext()
{
    // With no current match this starts a new search from the field's text, which is how Enter
    // works for the first search and after an edit.
    if (m_matches.isEmpty() || m_match < 0)
        return find(m_findEdit->text());
    // The step wraps round: after index 2 of three matches comes index 0.
    m_match = (m_match + 1) % int(m_matches.size());
    showMatch();
    return true;
}

void ReportPreview::showMatch()
{
    // The page is set directly rather than through setPageIndex(), which would scroll to the top;
    // ensureVisible() below then moves only as far as needed. Matches must belong to the current
    // pages, since their page number is used as an index.
    if (m_match >= 0)
        m_page = m_matches[m_match].page;
    // The view has to show the match's page before its scale is used and the scroll position is
    // set.
    updateState();
    if (m_match >= 0) {
        const QRectF r = matchRect(m_report.preparedPages()[size_t(m_page)], m_matches[m_match]);
        const double s = m_view->scale();
        m_scroll->ensureVisible(int(r.center().x() * s), int(r.center().y() * s), 40, int(r.height() * s) + 40);
    }
    m_findEdit->setStyleSheet(!m_findEdit->text().isEmpty() && m_matches.isEmpty() && m_match < 0
                                  ? QStringLiteral("background: #ffd0d0")
                                  : QString());
}

void ReportPreview::fillOutline()
{
    m_outline->clear();
    for (const OutlineEntry& entry : m_report.outline())
        m_outline->addTopLevelItem(new QTreeWidgetItem(QStringList{entry.text}));
    m_outlineButton->setEnabled(!m_report.outline().empty());
    // Without entries the panel is closed as well as the button disabled, since the user could no
    // longer close it with that button.
    if (m_report.outline().empty())
        setOutlineVisible(false);
}

void ReportPreview::setOutlineVisible(bool visible)
{
    m_outline->setVisible(visible);
    // The button's toggled signal calls this method, so when the change comes from code the button
    // is updated with its signals blocked.
    if (m_outlineButton->isChecked() != visible) {
        const QSignalBlocker block(m_outlineButton);
        m_outlineButton->setChecked(visible);
    }
    // The panel takes width from the page, so an active fit must be computed again.
    applyFit();
}

bool ReportPreview::outlineVisible() const
{
    // isVisible() would be false as long as the dialog itself is not shown; isHidden() reflects
    // only the panel's own setting.
    return !m_outline->isHidden();
}

void ReportPreview::showOutlineEntry(int index)
{
    const auto& outline = m_report.outline();
    // An item that is not in the tree gives index -1 and is ignored here.
    if (index < 0 || index >= int(outline.size()))
        return;
    setPageIndex(outline[size_t(index)].page);
    // The entry's y is in page units and needs the view's scale to become a scroll position. It is
    // set after setPageIndex(), which may reset the scroll bar.
    m_scroll->verticalScrollBar()->setValue(int(outline[size_t(index)].y * m_view->scale()));
    if (m_outline->currentItem() != m_outline->topLevelItem(index))
        m_outline->setCurrentItem(m_outline->topLevelItem(index));
}

// ---------------------------------------------------------------- files

void ReportPreview::warn(const QString& message)
{
    MessageBox(message, windowTitle(), MB_OK | MB_ICONWARNING);
}

// Common frame of the exports and of saving: ask for a name, write, and turn an Exception into a
// warning. write runs before this returns, so it may capture the caller's locals by reference.
// Other exception types pass through to the caller.
void ReportPreview::runExport(const QString& caption, const QString& filter,
                              const std::function<void(const QString&)>& write)
{
    const QString path = askFileName ? askFileName(caption, filter) : QString();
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
    if (pageCount() == 0)
        return;
    // The range counts from 1 and includes both ends. If no range question is set, all pages are
    // exported.
    int from = 1, to = pageCount();
    if (askPageRange && !askPageRange(from, to))
        return;
    runExport(QStringLiteral("Exportar a JPEG"), QStringLiteral("JPEG (*.jpg)"),
              [&](const QString& path) { exportJpegRange(m_report.preparedPages(), path, from, to); });
}

void ReportPreview::quickExport()
{
    // The path is cleared first and set again only after the export succeeds, so an empty value
    // after the call means failure.
    m_lastQuickExport.clear();
    try {
        QDir folder(quickExportFolder.isEmpty() ? QDir::homePath() : quickExportFolder);
        // mkpath(".") creates the folder itself together with any missing parents.
        if (!folder.exists() && !folder.mkpath(QStringLiteral(".")))
            throw EInOutError(QStringLiteral("No se puede crear la carpeta '%1'").arg(folder.path()));
        QString base = m_report.name().isEmpty() ? QStringLiteral("Informe") : m_report.name();
        // A slash in the report name would be read as a subfolder: "Ventas 1/2" becomes "Ventas
        // 1_2".
        base.replace(u'/', u'_');
        const QString path = freeName(folder, base, QStringLiteral("pdf"));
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
        // The file is loaded into a local first, so a failed load leaves the report's present
        // pages and the dialog's state as they were.
        PreparedReport loaded = loadPrepared(path);
        m_report.setPreparedPages(std::move(loaded.pages), std::move(loaded.outline));
    } catch (const Exception& e) {
        warn(e.Message());
        return;
    }
    // Old matches point into the replaced pages. They and the page index are reset before
    // fillOutline(), which can reach applyFit() and index the new pages with m_page.
    m_matches.clear();
    m_match = -1;
    m_page = 0;
    fillOutline();
    updateState();
    applyFit();
}

void ReportPreview::savePrepared()
{
    runExport(QStringLiteral("Guardar informe preparado"), preparedFilter(), [this](const QString& path) {
        QString target = path;
        // "ventas" gets the suffix, while "ventas.2" counts as having one and stays as typed.
        if (QFileInfo(target).suffix().isEmpty())
            target += u'.' + QString::fromUtf16(kPreparedSuffix);
        // The namespace is needed because the member function of the same name hides the free one.
        report::savePrepared(PreparedReport{m_report.preparedPages(), m_report.outline()}, target);
    });
}

void ReportPreview::pageSetup()
{
    QPageLayout layout = m_layout.value_or(QPageLayout());
    // Until a layout has been chosen, the question starts from the first page's size.
    if (!m_layout && pageCount() > 0) {
        const RenderedPage& page = m_report.preparedPages().front();
        const QSizeF mm(Units::toMm(page.size.width()), Units::toMm(page.size.height()));
        // The page size is given in portrait with the orientation apart, so a landscape page of
        // 297 x 210 mm is passed as 210 x 297 plus Landscape. Without the transposition the sides
        // would be swapped twice.
        layout = QPageLayout(QPageSize(page.landscape ? mm.transposed() : mm, QPageSize::Millimeter),
                             page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    }
    // Only an accepted layout is kept; from then on print() and printTo() use it.
    if (askPageLayout && askPageLayout(layout))
        m_layout = layout;
}

void ReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    if (m_layout)
        printer.setPageLayout(*m_layout);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, std::max(1, pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

void ReportPreview::printTo(QPrinter& printer)
{
    // QPrinter counts pages from 1 and reports 0 for both ends when no range was chosen; these
    // values are handed on unchanged. For the current page the dialog's own index is converted to
    // that count.
    int from = printer.fromPage(), to = printer.toPage();
    if (printer.printRange() == QPrinter::CurrentPage)
        from = to = m_page + 1;
    try {
        if (m_layout)
            printPages(m_report.preparedPages(), printer, *m_layout, from, to);
        else
            printPages(m_report.preparedPages(), printer, from, to);
    } catch (const Exception& e) {
        warn(e.Message());
    }
}

// ---------------------------------------------------------------- Report's preview entries

void Report::ShowReport(QWidget* parent)
{
    // Long reports show their progress and may be cancelled; short ones finish before it shows.
    QProgressDialog progress(QStringLiteral("Preparando el informe..."), QStringLiteral("Cancelar"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("DlgProgreso"));
    progress.setWindowTitle(name().isEmpty() ? QStringLiteral("Informe") : name());
    // Events are processed while the report is being prepared, so the parent window must be
    // blocked or the user could work in it meanwhile.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // Both are switched off because reaching the maximum would otherwise reset and hide the dialog
    // while preparation may still be running.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const auto hostProgress = OnProgress;
    struct Restore
    {
        Report& r;
        std::function<void(int, int, int)> saved;
        // The destructor gives the host its callback back on every way out, exceptions included.
        // The lambda set below refers to locals of this function and must not remain in OnProgress
        // after it returns.
        ~Restore() { r.OnProgress = saved; }
    } restore{*this, hostProgress};
    OnProgress = [&](int pages, int record, int records) {
        if (hostProgress)
            hostProgress(pages, record, records);
        // The dialog starts with a range of 0 to 0, which shows a busy indicator, and gets a real
        // maximum once the number of records is known.
        if (records > 0 && progress.maximum() != records)
            progress.setMaximum(records);
        progress.setLabelText(records > 0 ? QStringLiteral("Preparando el informe: registro %1 de %2, %3 páginas")
                                                .arg(record).arg(records).arg(pages)
                                          : QStringLiteral("Preparando el informe: %1 páginas").arg(pages));
        progress.setValue(records > 0 ? std::min(record, records) : 0);
        // Lets the dialog repaint and the click on "Cancelar" arrive, as preparation runs in this
        // same thread. The cancellation is then requested from inside the callback.
        QCoreApplication::processEvents();
        if (progress.wasCanceled())
            CancelPreparation();
    };
    const bool done = PrepareReport();
    progress.close();
    // The preview opens only when PrepareReport() returns true.
    if (done)
        ShowPreparedReport(parent);
}

void Report::ShowPreparedReport(QWidget* parent)
{
    // The preview lives on the stack, so a hook may use the reference only during its call. With a
    // hook set, exec() is not called here and it is up to the hook whether the dialog appears.
    ReportPreview preview(*this, parent);
    if (ReportPreview::showHook())
        ReportPreview::showHook()(preview);
    else
        preview.exec();
}

}  // namespace report
