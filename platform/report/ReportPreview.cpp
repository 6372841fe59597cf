/*
 * Shows the prepared pages of a report one at a time in a dialog with controls for paging, zoom,
 * search, outline, printing and export. The constructor builds the widgets and wires their signals
 * to methods. Changes of page, zoom or match are stored in m_page, m_zoom or m_match and end in
 * updateState(), which brings the page view, label, buttons and match marks into line. The page
 * box, zoom box and outline button have their signals blocked while the code sets them, so a
 * setter is not called back by its own change. A fit mode recomputes the zoom when the room for
 * the page changes.
 */
#include "platform/report/ReportPreview.h"

#include "platform/report/Report.h"
#include "platform/report/Units.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace report {

namespace {

// One hook serves the whole program. It is built on first use, so it can be set before any preview
// exists.
std::function<void(ReportPreview&)>& hookSlot()
{
    static std::function<void(ReportPreview&)> hook;
    return hook;
}

const double kZooms[] = {0.5, 0.75, 1.0, 1.5, 2.0};
// The two fit entries sit right after the five kZooms entries (0 to 4) in the zoom box; adding a
// zoom there moves both.
constexpr int kFitWidthItem = 5;
constexpr int kFitPageItem = 6;
// Must stay ascending: zoomIn() takes the first larger step, and zoomOut() searches from the back
// for the first smaller one.
const double kZoomSteps[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0};

// The page number box: a number past the last page goes to the last page, one before the
// first to the first, instead of being refused digit by digit.
class PageNumberBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    // QSpinBox calls a number over the maximum invalid and would refuse the keystroke.
    // Intermediate lets it in, and fixup() later brings it into range: 12 typed with 5 pages
    // becomes 5. The limit of nine characters keeps the number within an int.
    QValidator::State validate(QString& input, int& pos) const override
    {
        const QValidator::State state = QSpinBox::validate(input, pos);
        bool number = false;
        const qlonglong n = input.trimmed().toLongLong(&number);
        if (state == QValidator::Invalid && number && n > maximum() && input.trimmed().size() <= 9)
            return QValidator::Intermediate;
        return state;
    }
    // Runs when editing ends on text that is not acceptable yet. The number is clamped in 64 bits
    // before it is narrowed to int, and text that is no number goes to the base class.
    void fixup(QString& input) const override
    {
        bool number = false;
        const qlonglong n = input.trimmed().toLongLong(&number);
        if (number)
            input = locale().toString(int(std::clamp<qlonglong>(n, minimum(), maximum())));
        else
            QSpinBox::fixup(input);
    }
};

// A push button as wide as its caption needs (the style's minimum width does not fit a
// toolbar on a small screen).
void fitCaption(QPushButton* button)
{
    // The caption gets three average characters and 8 pixels of padding; the floor of 28 keeps
    // one-character buttons from becoming too narrow.
    const int width = button->fontMetrics().horizontalAdvance(button->text()) + 3 * button->fontMetrics().averageCharWidth() + 8;
    button->setFixedWidth(std::max(width, 28));
}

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
    setWindowTitle(QStringLiteral("%1 - Vista previa").arg(report.displayTitle()));
    setDefaultQuestions();

    auto button = [this](const char* name, const QString& caption, const QString& tip = {}) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Otherwise Enter in the find box would also press a button of the dialog.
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
    m_pageEdit = new PageNumberBox(this);
    m_pageEdit->setObjectName(QStringLiteral("EdtPagina"));
    // valueChanged then comes when the entry is finished, not at each digit, so typing 12 does not
    // show page 1 on the way.
    m_pageEdit->setKeyboardTracking(false);
    m_pageEdit->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("LblPagina"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("CmbZoom"));
    m_zoomBox->setEditable(true);  // shows any zoom, and takes a typed one
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    for (double z : kZooms)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(int(z * 100)), z);
    m_zoomBox->addItem(QStringLiteral("Ancho de página"));
    m_zoomBox->addItem(QStringLiteral("Página completa"));
    // Index 2 is the 100 % entry of kZooms.
    m_zoomBox->setCurrentIndex(2);
    m_findEdit = new QLineEdit(this);
    m_findEdit->setObjectName(QStringLiteral("EdtBuscar"));
    m_findEdit->setPlaceholderText(QStringLiteral("Buscar"));
    m_findEdit->setClearButtonEnabled(true);
    m_findEdit->setMinimumWidth(160);
    m_findEdit->setMaximumWidth(280);
    m_findEdit->installEventFilter(this);
    QPushButton* findButton = button("BtnBuscar", QStringLiteral("Buscar"), QStringLiteral("Buscar el texto siguiente"));
    m_outlineButton = button("BtnEsquema", QStringLiteral("Esquema"));
    m_outlineButton->setCheckable(true);

    for (QPushButton* b : {print, open, save, pdf, rtf, jpeg, quick, setup, close, m_first, m_prior, m_next, m_last,
                           findButton, m_outlineButton})
        fitCaption(b);

    auto* commands = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{print, setup, open, save, pdf, rtf, jpeg, quick})
        commands->addWidget(w);
    commands->addStretch();
    commands->addWidget(close);
    auto* navigation = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_outlineButton, m_first, m_prior, m_pageEdit, m_pageLabel,
                                                      m_next, m_last, m_zoomBox})
        navigation->addWidget(w);
    navigation->addStretch();
    navigation->addWidget(m_findEdit);
    navigation->addWidget(findButton);

    m_outline = new QTreeWidget(this);
    m_outline->setObjectName(QStringLiteral("TrvEsquema"));
    m_outline->setHeaderHidden(true);
    m_outline->setRootIsDecorated(false);
    // Entries keep their whole text: the pane scrolls sideways, and each shows it as a tip.
    m_outline->header()->setStretchLastSection(false);
    m_outline->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_outline->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_outline->setVisible(false);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrPagina"));
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PreviewPageView(m_scroll);
    m_scroll->setWidget(m_view);
    // Wheel and resize events arrive at the viewport, key presses at the scroll area, so
    // eventFilter() has to watch both.
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->installEventFilter(this);
    m_splitter = new QSplitter(this);
    m_splitter->addWidget(m_outline);
    m_splitter->addWidget(m_scroll);
    // The page pane takes the extra width when the window grows; the outline keeps its own.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 700});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(commands);
    layout->addLayout(navigation);
    layout->addWidget(m_splitter, 1);

    connect(m_first, &QPushButton::clicked, this, [this] { firstPage(); });
    connect(m_prior, &QPushButton::clicked, this, [this] { priorPage(); });
    connect(m_next, &QPushButton::clicked, this, [this] { nextPage(); });
    connect(m_last, &QPushButton::clicked, this, [this] { lastPage(); });
    // The box counts pages from 1, m_page from 0.
    connect(m_pageEdit, &QSpinBox::valueChanged, this, [this](int n) {
        if (n - 1 != m_page)
            setPageIndex(n - 1);
    });
    // The fit entries carry no zoom as item data, so they have to be sorted out before itemData()
    // is read.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        if (i == kFitWidthItem)
            fitWidth();
        else if (i == kFitPageItem)
            fitPage();
        else
            setZoom(m_zoomBox->itemData(i).toDouble());
    });
    connect(m_zoomBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Takes a number with an optional decimal part and per cent sign: "66,5 %" gives 0.665.
        // Other text, such as the name of a fit, leaves the zoom alone, and showZoom() puts the
        // box back.
        static const QRegularExpression percent(QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)\\s*%?\\s*$"));
        const QRegularExpressionMatch m = percent.match(m_zoomBox->currentText());
        if (m.hasMatch())
            setZoom(QString(m.captured(1)).replace(u',', u'.').toDouble() / 100);
        else
            showZoom();
    });
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { findNext(); });
    // New text makes the old matches stale. They are dropped at once, so the next findNext() sees
    // an empty list and searches afresh.
    connect(m_findEdit, &QLineEdit::textChanged, this, [this] {
        m_matches.clear();
        m_match = -1;
        m_findMissed = false;
        showMatch();
    });
    connect(findButton, &QPushButton::clicked, this, [this] { findNext(); });
    connect(m_outlineButton, &QPushButton::toggled, this, [this](bool on) { setOutlineVisible(on); });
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
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect room = s->availableGeometry();
        setMaximumSize(room.size());
        // An available area of 1366 x 728 allows 1297 x 655, so the dialog opens at 980 x 655
        // there.
        size = size.boundedTo(QSize(room.width() * 95 / 100, room.height() * 90 / 100));
    }
    resize(size);
    fillOutline();
    updateState();
    showZoom();
}

ReportPreview::~ReportPreview()
{
    if (m_setupChanged)
        m_report.setPageSetup(std::nullopt);  // the next run prepares on the layout's own paper
}

int ReportPreview::pageCount() const
{
    return m_report.PreparedPageCount();
}

void ReportPreview::setPageIndex(int index)
{
    // With no pages the upper bound is 0 rather than -1, so clamp() has a valid range and m_page
    // becomes 0.
    const int page = std::clamp(index, 0, std::max(0, pageCount() - 1));
    // The view goes back to the top on a real page change and keeps its position when the same
    // page is set again.
    if (page != m_page)
        m_scroll->verticalScrollBar()->setValue(0);
    m_page = page;
    updateState();
}

void ReportPreview::setZoom(double zoom)
{
    // A chosen zoom ends the fit; otherwise the next resize would overwrite it.
    m_fit = Fit::None;
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    showZoom();
    updateState();
}

void ReportPreview::zoomIn()
{
    // The small margin skips the step the zoom already stands on, despite rounding: 1.0 goes to
    // 1.1, and 1.2 goes to 1.25.
    for (double step : kZoomSteps)
        if (step > m_zoom + 1e-6) {
            setZoom(step);
            return;
        }
    setZoom(kZoomSteps[std::size(kZoomSteps) - 1]);
}

void ReportPreview::zoomOut()
{
    // The test reads the index before lowering it, so the unsigned counter can reach element 0 and
    // stop. A zoom of 1.2 goes down to 1.1.
    for (size_t i = std::size(kZoomSteps); i-- > 0;)
        if (kZoomSteps[i] < m_zoom - 1e-6) {
            setZoom(kZoomSteps[i]);
            return;
        }
    setZoom(kZoomSteps[0]);
}

// The box names the fit while one is on, else the zoom in per cent.
void ReportPreview::showZoom()
{
    const QSignalBlocker block(m_zoomBox);
    if (m_fit != Fit::None) {
        m_zoomBox->setCurrentIndex(m_fit == Fit::Width ? kFitWidthItem : kFitPageItem);
        return;
    }
    int item = -1;
    for (int i = 0; i < int(std::size(kZooms)); ++i)
        if (std::abs(kZooms[i] - m_zoom) < 1e-9)
            item = i;
    // Index -1 clears the text of the box, so the edit text has to be set after it. A zoom of 1.1
    // is no entry of the list and shows as "110%".
    m_zoomBox->setCurrentIndex(item);
    m_zoomBox->setEditText(QStringLiteral("%1%").arg(std::lround(m_zoom * 100)));
}

void ReportPreview::fitWidth()
{
    m_fit = Fit::Width;
    // The box shows the name of the fit, which depends on m_fit alone, so this can come before the
    // zoom is worked out.
    showZoom();
    applyFit();
}

void ReportPreview::fitPage()
{
    m_fit = Fit::Page;
    showZoom();
    applyFit();
}

void ReportPreview::applyFit()
{
    if (m_fit == Fit::None)
        return;
    // With no pages the fit is worked out for an A4 sheet.
    const QSizeF page = pageCount() > 0 ? m_report.preparedPages()[size_t(m_page)].size
                                        : QSizeF(Units::fromMm(210), Units::fromMm(297));
    const double perDot = double(m_view->logicalDpiX()) / Units::kDotsPerInch;  // pixels per dot at 100 %
    const QSize room = m_scroll->viewport()->size() - QSize(4, 4);
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    // The zoom is the free room divided by the page's pixels at 100 %: a page 210 mm wide is 793.7
    // pixels at 96 dpi, so 980 free pixels give 1.235. The fit to width holds back the width of
    // the vertical scroll bar, which a tall page needs.
    const double byWidth = (room.width() - (m_fit == Fit::Width ? bar : 0)) / (page.width() * perDot);
    const double byHeight = room.height() / (page.height() * perDot);
    // Fitting the whole page takes the smaller ratio, so that both sides fit. The floor is 0.1
    // against 0.25 in setZoom(), so a fit can go below the zooms that can be chosen.
    m_zoom = std::clamp(m_fit == Fit::Width ? byWidth : std::min(byWidth, byHeight), 0.1, 4.0);
    updateState();
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    applyFit();
}

void ReportPreview::updateState()
{
    const int count = pageCount();
    // The page count may have shrunk since m_page was set, so m_page is brought into range before
    // it indexes preparedPages().
    m_page = std::clamp(m_page, 0, std::max(0, count - 1));
    // The view is given a pointer to the report's own page, not to a copy, and null when there are
    // no pages.
    m_view->show(count > 0 ? &m_report.preparedPages()[size_t(m_page)] : nullptr, m_zoom);
    m_pageLabel->setText(QStringLiteral("Página %1 de %2").arg(count > 0 ? m_page + 1 : 0).arg(count));
    // As wide as the longest label of this page count, so that turning pages never widens the window.
    m_pageLabel->setFixedWidth(m_pageLabel->fontMetrics().horizontalAdvance(QStringLiteral("Página %1 de %1").arg(count)) + 6);
    {
        // setRange() may itself move the value, so the block has to cover it as well as
        // setValue().
        const QSignalBlocker block(m_pageEdit);
        m_pageEdit->setRange(count > 0 ? 1 : 0, std::max(count, 0));
        m_pageEdit->setValue(count > 0 ? m_page + 1 : 0);
    }
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < count);
    m_last->setEnabled(m_page + 1 < count);
    QList<QRectF> rects;
    // Counts within the rectangles of this page, not within m_matches: with matches on pages 0, 0,
    // 2, 2 and m_match 3, page 2 gets two rectangles and current is 1.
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
    // True means the key is used up, even when no further page exists. Home and End without Ctrl
    // are left to the focused widget.
    const bool control = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_PageDown: nextPage(); return true;
    case Qt::Key_PageUp: priorPage(); return true;
    case Qt::Key_Home: if (!control) return false; firstPage(); return true;
    case Qt::Key_End: if (!control) return false; lastPage(); return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal: if (!control) return false; zoomIn(); return true;
    case Qt::Key_Minus: if (!control) return false; zoomOut(); return true;
    case Qt::Key_0: if (!control) return false; zoomActualSize(); return true;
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
    // Keys left over go to QDialog, which closes the preview on Escape.
    if (pageKey(event->key(), event->modifiers()))
        return;
    QDialog::keyPressEvent(event);
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The find box is dealt with first and returns, so the page keys below do not take keystrokes
    // meant for its text.
    if (watched == m_findEdit) {
        // Escape empties the find box; it closes the preview only from elsewhere.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (m_findEdit->text().isEmpty())
                m_scroll->setFocus();
            else
                m_findEdit->clear();
            return true;
        }
        // Accepting the override makes Qt deliver Escape as a key press instead of matching it to
        // a shortcut, and the branch above then handles it.
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    // Caught before the scroll area sees the key, as it would use Page Up and Page Down to scroll
    // within the page.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (pageKey(key->key(), key->modifiers()))
            return true;
    }
    // Dragging the splitter also resizes the viewport, which the dialog's own resizeEvent() does
    // not see. The event is not consumed, so the scroll area still gets it.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_fit != Fit::None && !m_fitting) {
        m_fitting = true;  // the fit may show or hide a scroll bar, which resizes the viewport again
        applyFit();
        m_fitting = false;
    }
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int dy = wheel->angleDelta().y();
        // The factors 1.1 and 1 / 1.1 undo each other, so one notch up and one down return to the
        // same zoom within the limits. The event is consumed even without vertical movement, so
        // the page does not scroll.
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (dy != 0)
                setZoom(m_zoom * (dy > 0 ? 1.1 : 1 / 1.1));
            return true;
        }
        // Past the end of a page the wheel turns it.
        QScrollBar* bar = m_scroll->verticalScrollBar();
        if (dy < 0 && bar->value() >= bar->maximum() && m_page + 1 < pageCount()) {
            nextPage();
            bar->setValue(bar->minimum());
            // Consuming the event keeps the same notch from scrolling the new page as well.
            return true;
        }
        if (dy > 0 && bar->value() <= bar->minimum() && m_page > 0) {
            priorPage();
            // Has to follow the page change, since setPageIndex() scrolls to the top. Reading
            // upwards then goes on from the bottom of the earlier page.
            bar->setValue(bar->maximum());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- find and outline

bool ReportPreview::find(const QString& text)
{
    // setText() fires textChanged, which empties m_matches, so it must come before the search
    // fills the list.
    if (m_findEdit->text() != text)
        m_findEdit->setText(text);
    m_matches = findText(m_report.preparedPages(), text);
    m_match = -1;
    m_findMissed = !text.isEmpty() && m_matches.isEmpty();
    // Picks the first match on the current page or a later one, else falls back to the first of
    // all: with matches on pages 0, 2 and 5, page 3 selects index 2 and page 6 selects index 0.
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
    // Without a current match the text is new or was not found, so a full search runs. Otherwise
    // the step wraps round: after index 2 of 3 matches comes 0.
    if (m_matches.isEmpty() || m_match < 0)
        return find(m_findEdit->text());
    m_match = (m_match + 1) % int(m_matches.size());
    showMatch();
    return true;
}

void ReportPreview::showMatch()
{
    // m_page has to follow the match before updateState() runs, as that call shows the page and
    // collects the rectangles on it.
    if (m_match >= 0)
        m_page = m_matches[m_match].page;
    updateState();
    if (m_match >= 0) {
        const QRectF r = matchRect(m_report.preparedPages()[size_t(m_page)], m_matches[m_match]);
        const double s = m_view->scale();
        // The rectangle is in page units and the scroll area in pixels, hence the scale. The
        // vertical margin is the match's own height plus 40, which asks for the whole rectangle to
        // be in sight and not its centre alone.
        m_scroll->ensureVisible(int(r.center().x() * s), int(r.center().y() * s), 40, int(r.height() * s) + 40);
    }
    // A palette, not a style sheet: the box keeps its size.
    QPalette palette = QApplication::palette(m_findEdit);
    // The palette starts from the application's own, so the tint goes away with the next hit or
    // change of text.
    if (m_findMissed)
        palette.setColor(QPalette::Base, QColor(0xff, 0xd0, 0xd0));
    m_findEdit->setPalette(palette);
    m_findEdit->setToolTip(m_findMissed ? QStringLiteral("No se encontró el texto") : QString());
}

// Adds one top-level item per entry in the report's order. showOutlineEntry() takes an item's
// index as the entry's index, so sorting or nesting the items would open the wrong places.
void ReportPreview::fillOutline()
{
    m_outline->clear();
    for (const OutlineEntry& entry : m_report.outline()) {
        auto* item = new QTreeWidgetItem(QStringList{entry.text});
        item->setToolTip(0, entry.text);
        m_outline->addTopLevelItem(item);
    }
    m_outlineButton->setEnabled(!m_report.outline().empty());
    if (m_report.outline().empty())
        setOutlineVisible(false);
}

void ReportPreview::setOutlineVisible(bool visible)
{
    // The width is set when the pane goes from hidden to shown, so a width dragged by the user
    // survives a repeated call.
    if (visible && m_outline->isHidden()) {
        // As wide as its longest entry, up to two fifths of the window (the rest scrolls).
        int widest = 0;
        for (const OutlineEntry& entry : m_report.outline())
            widest = std::max(widest, m_outline->fontMetrics().horizontalAdvance(entry.text));
        const int total = std::max(m_splitter->width(), width());
        // A longest entry of 300 pixels with characters 7 wide gets 328; in a window 980 wide the
        // cap is 392.
        const int pane = std::clamp(widest + 4 * m_outline->fontMetrics().averageCharWidth(), 160, total * 2 / 5);
        m_splitter->setSizes({pane, std::max(1, total - pane)});
    }
    m_outline->setVisible(visible);
    if (m_outlineButton->isChecked() != visible) {
        const QSignalBlocker block(m_outlineButton);
        m_outlineButton->setChecked(visible);
    }
    // The pane takes room from the page or gives it back, so a fit has to be worked out again.
    applyFit();
}

bool ReportPreview::outlineVisible() const
{
    // isVisible() would be false until the dialog itself is on screen; isHidden() tells whether
    // the pane was hidden on purpose.
    return !m_outline->isHidden();
}

void ReportPreview::showOutlineEntry(int index)
{
    const auto& outline = m_report.outline();
    // Also catches the -1 that indexOfTopLevelItem() gives for an item it does not find.
    if (index < 0 || index >= int(outline.size()))
        return;
    setPageIndex(outline[size_t(index)].page);
    // Must come after setPageIndex(), which scrolls to the top on a page change. The entry's y is
    // in page units: 500 at a scale of 0.5 scrolls to 250 pixels.
    m_scroll->verticalScrollBar()->setValue(int(outline[size_t(index)].y * m_view->scale()));
    if (m_outline->currentItem() != m_outline->topLevelItem(index))
        m_outline->setCurrentItem(m_outline->topLevelItem(index));
}

}  // namespace report
