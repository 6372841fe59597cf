#pragma once

#include "platform/report/FontMap.h"
#include "platform/report/RenderedPage.h"
#include "platform/report/ReportDataSet.h"
#include "platform/report/ReportPage.h"
#include "platform/values/Variant.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace report {

class Paginator;

// Handler of a band, object or data set event, bound by name with SetHandler.
using EventHandler = std::function<void(ReportComponent& sender)>;

// A banded report: the definition (pages, bands, objects, variables), the data sets and
// callbacks of its host, and the pages of its last preparation.
class Report : public ReportComponent
{
public:
    explicit Report(const QString& name = {});
    ~Report() override;

    // Definition.
    void LoadFromFile(const QString& pathOrResource);  // our XML template format (TemplateReader.h)
    void LoadFromXml(const QByteArray& xml, const QString& origin = {});
    void Clear();                                      // pages, variables and prepared pages
    const QString& templateOrigin() const { return m_origin; }  // the file last loaded, for messages
    // What the user sees the report called (windows, file names, the PDF's title); a layout's
    // own "title" sets it, loading one without keeps it.
    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString displayTitle() const;  // the title, else the name, else "Informe"
    // Paper, orientation and margins: those of the first page of the definition, or none without
    // one. setPageSetup gives every page another for the following preparations, kept when the
    // layout is loaded again; nullopt restores the layout's own.
    std::optional<PageSetup> pageSetup() const;
    void setPageSetup(const std::optional<PageSetup>& setup);
    bool hasPageSetupOverride() const { return m_pageSetup.has_value(); }
    // Read before every preparation when set (a layout is loaded when its report runs, so a
    // broken one fails that report alone); it loads the definition, usually with LoadFromFile.
    std::function<void(Report&)> OnLoadTemplate;
    ReportPage& addPage(std::unique_ptr<ReportPage> page);
    const std::vector<std::unique_ptr<ReportPage>>& pages() const { return m_pages; }

    // Pages, bands and objects by name, without regard to case; nullptr when absent.
    ReportComponent* FindObject(const QString& name) const;
    Memo* FindMemo(const QString& name) const;
    Band* FindBand(const QString& name) const;
    ReportPage* FindPage(const QString& name) const;

    // Report variables (names without regard to case).
    void setVariable(const QString& name, const Variant& value);
    bool hasVariable(const QString& name) const;
    Variant variable(const QString& name) const;

    // Data sets are borrowed; templates name them by user name.
    void AddDataSet(ReportDataSet& dataSet);
    void RemoveDataSet(ReportDataSet& dataSet);
    ReportDataSet* FindDataSet(const QString& userName) const;

    // Host functions: AddFunction("Function Name(pA: Extended): string;", category, description);
    // calls reach OnUserFunction with the declared name.
    void AddFunction(const QString& signature, const QString& category = {}, const QString& description = {});
    bool hasFunction(const QString& name) const;
    std::function<Variant(const QString& name, const QList<Variant>& args)> OnUserFunction;
    // Values of names that are no variable: answer true and set value to serve one.
    std::function<bool(const QString& name, Variant& value)> OnGetValue;

    // Events: "OnBeforePrint", "OnAfterPrint", "OnAfterCalcHeight" (bands and objects),
    // "OnFirst", "OnNext" (data sets). Raises Exception for an unknown event name.
    void SetHandler(const QString& componentName, const QString& eventName, EventHandler handler);
    void fireEvent(ReportComponent& sender, const QString& eventName);

    // Preparation. Earlier pages are discarded unless clearLastReport is false. Answers false
    // when CancelPreparation was called meanwhile (the pages of that run are dropped).
    bool PrepareReport(bool clearLastReport = true);
    // While preparing, after each record of an outermost data band: pages so far, records done
    // and the band's record count. It may call CancelPreparation.
    std::function<void(int pages, int record, int records)> OnProgress;
    void CancelPreparation() { m_cancel = true; }
    const std::vector<RenderedPage>& preparedPages() const { return m_prepared; }
    const std::vector<OutlineEntry>& outline() const { return m_outline; }
    // Replaces the prepared pages, as when a saved prepared report is opened.
    void setPreparedPages(std::vector<RenderedPage> pages, std::vector<OutlineEntry> outline = {});
    int PreparedPageCount() const { return int(m_prepared.size()); }
    // While preparing: the current page number, the page total (0 on a first pass of a
    // report that prints <TotalPages#>), and whether this is the last pass.
    int pageNumber() const;
    int totalPages() const { return m_totalPages; }
    bool finalPass() const { return m_finalPass; }
    // Evaluates an expression against the current state (data sets, variables, callbacks).
    Variant Calc(const QString& expression);

    // Preview (ReportPreview.h): ShowReport prepares first, showing the progress of a long
    // preparation with a cancel button; a cancelled run shows no preview and answers false.
    bool ShowReport(QWidget* parent = nullptr);
    void ShowPreparedReport(QWidget* parent = nullptr);

    // Exports of the prepared pages (ReportExport.h has the options).
    void ExportToPdf(const QString& path) const;
    void ExportToRtf(const QString& path) const;
    QStringList ExportToJpeg(const QString& path, int dpi = 150, int quality = 90) const;

    const FontMap& fontMap() const { return m_fontMap; }
    void setFontMap(const FontMap& map) { m_fontMap = map; }

private:
    friend class Paginator;
    struct Cancelled {};
    void progress(int pages, int record, int records);
    bool prepare(bool clearLastReport);
    void adopt(ReportComponent& component);
    void indexBand(Band& band);
    void applyPageSetup();

    std::vector<std::unique_ptr<ReportPage>> m_pages;
    QHash<QString, ReportComponent*> m_byName;  // lower-case name
    QHash<QString, Variant> m_variables;        // lower-case name
    QHash<QString, QString> m_functions;        // lower-case name -> declared name
    QList<ReportDataSet*> m_dataSets;
    struct Handler
    {
        QString component;
        QString event;
        EventHandler handler;
    };
    QList<Handler> m_handlers;  // names matched without regard to case
    std::vector<RenderedPage> m_prepared;
    std::vector<OutlineEntry> m_outline;
    FontMap m_fontMap;
    QString m_origin;
    QString m_title;
    std::optional<PageSetup> m_pageSetup;
    std::vector<PageSetup> m_ownSetups;  // of the pages while another setup is applied
    bool m_cancel = false;
    size_t m_keptPages = 0;
    size_t m_keptOutline = 0;
    Paginator* m_running = nullptr;
    int m_totalPages = 0;
    bool m_finalPass = true;
};

}  // namespace report
