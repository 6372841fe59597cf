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
class QTreeWidget;

namespace report {

class Report;

// The preview of a prepared report: page view with zoom (steps, page width, whole page), page
// navigation by buttons, page number, keys and wheel; find with highlight; an outline; print
// with page setup; open and save of prepared reports; export to PDF, RTF and JPEG, and a quick
// export to PDF.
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
    void fitWidth();                          // the zoom follows the window until set again
    void fitPage();

    void firstPage() { setPageIndex(0); }
    void priorPage() { setPageIndex(m_page - 1); }
    void nextPage() { setPageIndex(m_page + 1); }
    void lastPage() { setPageIndex(pageCount() - 1); }

    // Find: the first match from the page on view, then the following ones (wrapping round).
    // Answers false when the text is nowhere.
    bool find(const QString& text);
    bool findNext();
    int matchCount() const { return int(m_matches.size()); }
    int currentMatch() const { return m_match; }  // -1 when none

    void setOutlineVisible(bool visible);
    bool outlineVisible() const;
    void showOutlineEntry(int index);  // goes to the entry's page and place

    // Questions the commands ask (dialogs unless replaced; tests answer them). An empty file
    // name or a false answer cancels.
    std::function<QString(const QString& caption, const QString& filter)> askFileName;      // save
    std::function<QString(const QString& caption, const QString& filter)> askOpenFileName;  // open
    std::function<bool(int& fromPage, int& toPage)> askPageRange;  // 1-based, preset to all pages
    std::function<bool(QPageLayout& layout)> askPageLayout;
    QString quickExportFolder;  // where the quick export writes; the documents folder by default

    void exportPdf();
    void exportRtf();
    void exportJpeg();     // the pages of a range
    void quickExport();    // PDF named after the report, without questions; answers the path or empty
    QString lastQuickExport() const { return m_lastQuickExport; }
    void openPrepared();
    void savePrepared();
    void pageSetup();
    std::optional<QPageLayout> pageLayout() const { return m_layout; }
    void print();          // system print dialog
    void printTo(QPrinter& printer);

    // Replaces the modal loop of ShowPreparedReport (offscreen tests drive the preview in it).
    static void setShowHook(std::function<void(ReportPreview&)> hook);
    static const std::function<void(ReportPreview&)>& showHook();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Fit { None, Width, Page };
    void updateState();
    void applyFit();
    void showMatch();
    void fillOutline();
    bool pageKey(int key, Qt::KeyboardModifiers modifiers);
    void runExport(const QString& caption, const QString& filter, const std::function<void(const QString&)>& write);
    void warn(const QString& message);

    Report& m_report;
    int m_page = 0;
    double m_zoom = 1.0;
    Fit m_fit = Fit::None;
    bool m_fitting = false;
    QList<TextMatch> m_matches;
    int m_match = -1;
    std::optional<QPageLayout> m_layout;
    QString m_lastQuickExport;
    PreviewPageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QTreeWidget* m_outline = nullptr;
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

}  // namespace report
