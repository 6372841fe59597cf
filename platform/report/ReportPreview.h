#pragma once

#include "platform/report/PreviewPageView.h"

#include <QDialog>
#include <QPageLayout>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTreeWidget;

namespace report {

class Report;

// The preview of a prepared report: page view with zoom (steps, page width, whole page, keys
// and wheel), page navigation by buttons, page number, keys and wheel; find with highlight; an
// outline; page setup, which prepares the pages again on the new paper; print; open and save of
// prepared reports; export to PDF, RTF and JPEG, and a quick export to PDF. The window and its
// toolbar keep within the screen.
class ReportPreview : public QDialog
{
    Q_OBJECT

public:
    explicit ReportPreview(Report& report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    int pageIndex() const { return m_page; }  // 0-based
    int pageCount() const;
    void setPageIndex(int index);             // clamped to the pages
    double zoom() const { return m_zoom; }    // 1.0 = actual size on screen
    void setZoom(double zoom);                // 0.25 .. 4
    void zoomIn();                            // the next step up, down, and actual size
    void zoomOut();
    void zoomActualSize() { setZoom(1.0); }
    void fitWidth();                          // the zoom follows the window until set again
    void fitPage();

    void firstPage() { setPageIndex(0); }
    void priorPage() { setPageIndex(m_page - 1); }
    void nextPage() { setPageIndex(m_page + 1); }
    void lastPage() { setPageIndex(pageCount() - 1); }

    // Find: the first match from the page on view, then the following ones (wrapping round).
    // Answers false when the text is nowhere; the find box shows it until the text changes.
    bool find(const QString& text);
    bool findNext();
    bool findMissed() const { return m_findMissed; }
    int matchCount() const { return int(m_matches.size()); }
    int currentMatch() const { return m_match; }  // -1 when none

    void setOutlineVisible(bool visible);
    bool outlineVisible() const;
    void showOutlineEntry(int index);  // goes to the entry's page and place

    // Questions the commands ask (dialogs unless replaced; tests answer them). An empty file
    // name or a false answer cancels.
    std::function<QString(const QString& caption, const QString& filter, const QString& proposed)> askFileName;  // save
    std::function<QString(const QString& caption, const QString& filter)> askOpenFileName;  // open
    std::function<bool(int& fromPage, int& toPage)> askPageRange;  // 1-based, preset to all pages
    std::function<bool(QPageLayout& layout)> askPageLayout;  // preset to the pages' own
    QString quickExportFolder;  // where the quick export writes; the user's documents folder by default
    // "<documents folder>/<report title>.<suffix>": what save and export propose.
    QString proposedFileName(const QString& suffix) const;

    void exportPdf();
    void exportRtf();
    void exportJpeg();     // the pages of a range
    void quickExport();    // PDF named after the report, without questions; answers the path or empty
    QString lastQuickExport() const { return m_lastQuickExport; }
    void openPrepared();
    void savePrepared();
    // Asks for paper, orientation and margins, preset to the report's; a change prepares the
    // pages again in it. Pages opened from a file keep their paper: the preview says so.
    void pageSetup();
    std::optional<QPageLayout> pageLayout() const;  // the pages' own; none without pages
    bool canPrepareAgain() const;
    void print();          // system print dialog, with all pages, a range or the current page
    void printTo(QPrinter& printer);
    // Makes the print dialog's printer print what the preview shows.
    void setUpPrinter(QPrinter& printer) const;

    // Replaces the modal loop of ShowPreparedReport (offscreen tests drive the preview in it).
    static void setShowHook(std::function<void(ReportPreview&)> hook);
    static const std::function<void(ReportPreview&)>& showHook();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Fit { None, Width, Page };
    void setDefaultQuestions();
    void updateState();
    void applyFit();
    void showMatch();
    void fillOutline();
    bool pageKey(int key, Qt::KeyboardModifiers modifiers);
    void runExport(const QString& caption, const QString& filter, const QString& suffix,
                   const std::function<void(const QString&)>& write);
    void warn(const QString& message);
    void pagesReplaced();
    void fitToolbar();
    void showZoom();

    Report& m_report;
    int m_page = 0;
    double m_zoom = 1.0;
    Fit m_fit = Fit::None;
    bool m_fitting = false;
    QList<TextMatch> m_matches;
    int m_match = -1;
    bool m_findMissed = false;
    bool m_fromFile = false;     // the pages were opened, not prepared here
    bool m_setupChanged = false; // the report prepares in another page setup until the preview closes
    QString m_lastQuickExport;
    PreviewPageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QTreeWidget* m_outline = nullptr;
    QSplitter* m_splitter = nullptr;
    QLabel* m_pageLabel = nullptr;
    QSpinBox* m_pageEdit = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_prior = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
    QPushButton* m_outlineButton = nullptr;
};

// Prepares the report, showing the progress of a long preparation with a cancel button (under
// the report's title). Answers false when cancelled.
bool prepareShowingProgress(Report& report, QWidget* parent);

}  // namespace report
