#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace report {

class Report;
class PageView;

// The preview of a prepared report: page view, zoom, page navigation, printing through the
// system's print dialog and export to PDF, RTF and JPEG.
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

    void firstPage() { setPageIndex(0); }
    void priorPage() { setPageIndex(m_page - 1); }
    void nextPage() { setPageIndex(m_page + 1); }
    void lastPage() { setPageIndex(pageCount() - 1); }

    // The export buttons ask for a file name through this (a save dialog unless replaced);
    // an empty answer cancels.
    std::function<QString(const QString& caption, const QString& filter)> askFileName;
    void exportPdf();
    void exportRtf();
    void exportJpeg();     // the page on view
    void print();          // system print dialog
    void printTo(QPrinter& printer);

    // Replaces the modal loop of ShowPreparedReport (offscreen tests drive the preview in it).
    static void setShowHook(std::function<void(ReportPreview&)> hook);
    static const std::function<void(ReportPreview&)>& showHook();

private:
    void updateState();
    void runExport(const QString& caption, const QString& filter, const std::function<void(const QString&)>& write);

    Report& m_report;
    int m_page = 0;
    double m_zoom = 1.0;
    PageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_prior = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
};

}  // namespace report
