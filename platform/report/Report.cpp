/*
 * Keeps a report's definition and drives its preparation. Loading fills the pages through
 * TemplateReader, and adding a page indexes its components by lower-case name for the Find
 * methods. PrepareReport reloads the layout if a callback is set, applies the page setup override
 * and then runs a Paginator, twice when a memo refers to the page total. The Paginator in progress
 * is reachable through m_running, which serves page numbers and expressions meanwhile. Finished
 * pages join the prepared ones only after the last pass, so a cancelled run can be dropped without
 * touching earlier pages.
 */
#include "platform/report/Report.h"

#include "platform/report/Paginator.h"
#include "platform/report/TemplateReader.h"
#include "platform/values/Exception.h"

#include <QFile>
#include <QRegularExpression>

namespace report {

namespace {

const QStringList& eventNames()
{
    static const QStringList names{QStringLiteral("OnBeforePrint"), QStringLiteral("OnAfterPrint"),
                                   QStringLiteral("OnAfterCalcHeight"), QStringLiteral("OnFirst"),
                                   QStringLiteral("OnNext")};
    return names;
}

// Searches the memos of the band and, recursively, of the bands hanging from it. The word counts
// wherever it stands in the text, even as plain words; that costs an extra pass but does not
// change the result's meaning.
bool mentionsTotalPages(const Band& band)
{
    for (const auto& o : band.objects) {
        if (o->kind() == ReportObject::Kind::Memo
            && static_cast<const Memo&>(*o).text().contains(u"TotalPages", Qt::CaseInsensitive))
            return true;
    }
    for (const Band* b : {band.child.get(), band.header.get(), band.footer.get()})
        if (b && mentionsTotalPages(*b)) return true;
    for (const auto& g : band.groups)
        if (mentionsTotalPages(*g)) return true;
    for (const auto& d : band.details)
        if (mentionsTotalPages(*d)) return true;
    return false;
}

}  // namespace

void Picture::setSource(const QString& pathOrResource)
{
    // Loaded into a local first, so a failure leaves the former source and image in place. An
    // empty path clears both.
    QImage image;
    if (!pathOrResource.isEmpty() && !image.load(pathOrResource))
        throw EInOutError(QStringLiteral("No se puede leer la imagen '%1'").arg(pathOrResource));
    m_source = pathOrResource;
    m_image = image;
}

Report::Report(const QString& name) : ReportComponent(name), m_fontMap(FontMap::fromSettings()) {}

// Data sets are borrowed and point back to their reports, so those links are cut here. The current
// report of a data set is reset only if it is this one.
Report::~Report()
{
    for (ReportDataSet* ds : m_dataSets) {
        ds->m_reports.removeAll(this);
        if (ds->m_report == this)
            ds->m_report = nullptr;
    }
}

void Report::LoadFromFile(const QString& pathOrResource)
{
    QFile file(pathOrResource);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se puede abrir la plantilla '%1'").arg(pathOrResource));
    LoadFromXml(file.readAll(), pathOrResource);
}

void Report::LoadFromXml(const QByteArray& xml, const QString& origin)
{
    // Clear leaves the title, the page setup override, handlers, functions and data sets alone, so
    // these carry over to the next layout.
    Clear();
    m_origin = origin.isEmpty() ? QStringLiteral("(texto)") : origin;
    TemplateReader reader(*this);
    try {
        reader.read(xml, origin);
    } catch (...) {
        Clear();  // a half-read layout is never prepared
        throw;
    }
}

void Report::setPreparedPages(std::vector<RenderedPage> pages, std::vector<OutlineEntry> outline)
{
    m_prepared = std::move(pages);
    m_outline = std::move(outline);
    // Numbers follow the position from 1, whatever the given pages carried.
    for (size_t i = 0; i < m_prepared.size(); ++i)
        m_prepared[i].number = int(i) + 1;
}

QString Report::displayTitle() const
{
    if (!m_title.trimmed().isEmpty())
        return m_title.trimmed();
    return name().isEmpty() ? QStringLiteral("Informe") : name();
}

std::optional<PageSetup> Report::pageSetup() const
{
    if (m_pages.empty())
        return std::nullopt;
    return m_pages.front()->setup();
}

void Report::setPageSetup(const std::optional<PageSetup>& setup)
{
    // The sizes agree when the override has been applied to these pages. After a fresh load the
    // saved list is empty and the pages still have their own setups, so there is nothing to
    // restore.
    if (!setup && m_ownSetups.size() == m_pages.size()) {
        for (size_t i = 0; i < m_pages.size(); ++i)
            m_pages[i]->setSetup(m_ownSetups[i]);
    }
    if (!setup)
        m_ownSetups.clear();
    m_pageSetup = setup;
    applyPageSetup();
}

void Report::applyPageSetup()
{
    if (!m_pageSetup)
        return;
    // The own setups are saved once, before the first override. With A4 pages set to Letter and
    // then to Legal, the second call finds the list full and keeps A4 as the setup to return to.
    if (m_ownSetups.size() != m_pages.size()) {
        m_ownSetups.clear();
        for (const auto& page : m_pages)
            m_ownSetups.push_back(page->setup());
    }
    for (const auto& page : m_pages)
        page->setSetup(*m_pageSetup);
}

void Report::Clear()
{
    // These belong to the pages dropped below; left behind, they could be restored onto the pages
    // of another layout.
    m_ownSetups.clear();
    m_pages.clear();
    // The index holds plain pointers into the pages, so it must be emptied along with them.
    m_byName.clear();
    m_variables.clear();
    m_prepared.clear();
    m_outline.clear();
}

void Report::adopt(ReportComponent& component)
{
    component.m_report = this;
    // A later component with the same name, ignoring case, replaces the earlier one in the index.
    // Nameless ones get their report but cannot be found.
    if (!component.name().isEmpty())
        m_byName.insert(component.name().toLower(), &component);
}

void Report::indexBand(Band& band)
{
    adopt(band);
    for (const auto& o : band.objects)
        adopt(*o);
    for (Band* b : {band.child.get(), band.header.get(), band.footer.get()})
        if (b) indexBand(*b);
    for (const auto& g : band.groups)
        indexBand(*g);
    for (const auto& d : band.details)
        indexBand(*d);
}

ReportPage& Report::addPage(std::unique_ptr<ReportPage> page)
{
    // Taken before the move; the page itself stays at its address when the vector grows, so this
    // reference and the indexed pointers remain valid. Its bands must already be in place, since
    // they are walked once, here.
    ReportPage& ref = *page;
    m_pages.push_back(std::move(page));
    adopt(ref);
    for (Band* b : {ref.reportTitle.get(), ref.reportSummary.get(), ref.pageHeader.get(), ref.pageFooter.get()})
        if (b) indexBand(*b);
    for (const auto& b : ref.dataBands)
        indexBand(*b);
    return ref;
}

ReportComponent* Report::FindObject(const QString& name) const
{
    return m_byName.value(name.toLower(), nullptr);
}

Memo* Report::FindMemo(const QString& name) const
{
    ReportComponent* c = FindObject(name);
    // An absent name gives a null pointer, which the cast passes on as null. The kind check is
    // what makes the static cast below correct.
    if (auto* o = dynamic_cast<ReportObject*>(c); o && o->kind() == ReportObject::Kind::Memo)
        return static_cast<Memo*>(o);
    return nullptr;
}

Band* Report::FindBand(const QString& name) const
{
    return dynamic_cast<Band*>(FindObject(name));
}

ReportPage* Report::FindPage(const QString& name) const
{
    return dynamic_cast<ReportPage*>(FindObject(name));
}

void Report::setVariable(const QString& name, const Variant& value)
{
    m_variables.insert(name.toLower(), value);
}

bool Report::hasVariable(const QString& name) const
{
    return m_variables.contains(name.toLower());
}

Variant Report::variable(const QString& name) const
{
    // An unknown name gives a default Variant; hasVariable tells that apart from a stored one.
    return m_variables.value(name.toLower());
}

void Report::AddDataSet(ReportDataSet& dataSet)
{
    // Adding a data set again does not duplicate the links, but makes this report its current one.
    // A data set shared by several reports thus answers to the last that added it.
    if (!m_dataSets.contains(&dataSet)) {
        m_dataSets.append(&dataSet);
        dataSet.m_reports.append(this);
    }
    dataSet.m_report = this;
}

void Report::RemoveDataSet(ReportDataSet& dataSet)
{
    m_dataSets.removeAll(&dataSet);
    dataSet.m_reports.removeAll(this);
    if (dataSet.m_report == this)
        dataSet.m_report = nullptr;
}

ReportDataSet* Report::FindDataSet(const QString& userName) const
{
    for (ReportDataSet* ds : m_dataSets) {
        if (ds->userName().compare(userName, Qt::CaseInsensitive) == 0)
            return ds;
    }
    return nullptr;
}

void Report::AddFunction(const QString& signature, const QString& category, const QString& description)
{
    Q_UNUSED(category);
    Q_UNUSED(description);
    // Only the name is taken: "Function Name(pA: Extended): string;" is stored as "name" ->
    // "Name". Parameters and result type are not looked at.
    static const QRegularExpression re(QStringLiteral("^\\s*(?:function|procedure)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(signature);
    if (!m.hasMatch())
        throw Exception(QStringLiteral("Declaración de función no válida: %1").arg(signature));
    m_functions.insert(m.captured(1).toLower(), m.captured(1));
}

bool Report::hasFunction(const QString& name) const
{
    return m_functions.contains(name.toLower());
}

// Keeps at most one handler for a component and event: a new one replaces the old, an empty one
// removes it. The component need not exist yet, as it is matched by name when the event fires.
void Report::SetHandler(const QString& componentName, const QString& eventName, EventHandler handler)
{
    bool known = false;
    for (const QString& e : eventNames())
        known = known || e.compare(eventName, Qt::CaseInsensitive) == 0;
    if (!known)
        throw Exception(QStringLiteral("Evento desconocido: %1").arg(eventName));
    for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
        if (it->event.compare(eventName, Qt::CaseInsensitive) == 0
            && it->component.compare(componentName, Qt::CaseInsensitive) == 0) {
            if (handler)
                it->handler = std::move(handler);
            else
                m_handlers.erase(it);
            // Leaves at once, because erasing has invalidated the iterator.
            return;
        }
    }
    if (handler)
        m_handlers.append(Handler{componentName, eventName, std::move(handler)});
}

void Report::fireEvent(ReportComponent& sender, const QString& eventName)
{
    if (m_handlers.isEmpty() || sender.name().isEmpty())
        return;
    // A handful of handlers: compared in place, without building a key for every event. The
    // shared copy stays whole if a handler sets handlers.
    const QList<Handler> handlers = m_handlers;
    for (const Handler& h : handlers) {
        if (h.event.compare(eventName, Qt::CaseInsensitive) == 0
            && h.component.compare(sender.name(), Qt::CaseInsensitive) == 0) {
            h.handler(sender);
            return;
        }
    }
}

void Report::progress(int pages, int record, int records)
{
    // The callback runs before the flag is tested, so a cancellation made inside it takes effect
    // in this same call. The exception unwinds the Paginator up to PrepareReport.
    if (OnProgress)
        OnProgress(pages, record, records);
    if (m_cancel)
        throw Cancelled{};
}

bool Report::PrepareReport(bool clearLastReport)
{
    // A cancellation requested before the start is forgotten.
    m_cancel = false;
    if (OnLoadTemplate) {
        // Loading clears the pages; those of earlier runs that are to be kept come back after it.
        std::vector<RenderedPage> kept = clearLastReport ? std::vector<RenderedPage>() : std::move(m_prepared);
        std::vector<OutlineEntry> keptOutline = clearLastReport ? std::vector<OutlineEntry>() : std::move(m_outline);
        m_prepared.clear();
        m_outline.clear();
        OnLoadTemplate(*this);
        m_prepared = std::move(kept);
        m_outline = std::move(keptOutline);
    }
    // After the load, because new pages arrive with the layout's own setup.
    applyPageSetup();
    try {
        return prepare(clearLastReport);
    } catch (const Cancelled&) {
        // Back to the sizes noted by prepare before its first pass: with 3 earlier pages, those 3
        // stay. The minimum prevents resize from adding blank pages if there are fewer by now.
        m_prepared.resize(std::min(m_prepared.size(), m_keptPages));
        m_outline.resize(std::min(m_outline.size(), m_keptOutline));
        m_cancel = false;
        return false;
    }
}

bool Report::prepare(bool clearLastReport)
{
    bool needsTotal = false;
    for (const auto& page : m_pages) {
        for (Band* b : {page->reportTitle.get(), page->reportSummary.get(), page->pageHeader.get(), page->pageFooter.get()})
            needsTotal = needsTotal || (b && mentionsTotalPages(*b));
        for (const auto& b : page->dataBands)
            needsTotal = needsTotal || mentionsTotalPages(*b);
    }
    if (clearLastReport) {
        m_prepared.clear();
        m_outline.clear();
    }
    m_keptPages = m_prepared.size();
    m_keptOutline = m_outline.size();

    // Resets the running state on every way out, including a cancellation or an error thrown by a
    // pass.
    struct Running
    {
        Report& r;
        ~Running() { r.m_running = nullptr; r.m_finalPass = true; }
    } running{*this};

    m_totalPages = 0;
    if (needsTotal) {
        m_finalPass = false;
        Paginator first(*this);
        m_running = &first;
        // The pages of the first pass are only counted, then dropped. With 2 kept pages and 5 laid
        // out, the final pass prints a total of 7.
        m_totalPages = int(first.run().size()) + int(m_prepared.size());
    }
    m_finalPass = true;
    Paginator pass(*this);
    m_running = &pass;
    std::vector<RenderedPage> pages = pass.run();
    // Taken before anything is appended. With 2 kept pages, outline page 0 becomes 2 and page
    // number 1 becomes 3.
    const int offset = int(m_prepared.size());
    for (OutlineEntry& entry : pass.takeOutline()) {
        entry.page += offset;
        m_outline.push_back(std::move(entry));
    }
    for (RenderedPage& page : pages) {
        page.number += offset;
        m_prepared.push_back(std::move(page));
    }
    // Without a first pass the total stays 0 during the run and is known only now.
    if (!needsTotal)
        m_totalPages = int(m_prepared.size());
    return true;
}

int Report::pageNumber() const
{
    // The prepared pages do not grow during a pass, so the sum is steady: the first page after 2
    // kept ones is 3. Outside a preparation it is 0.
    return m_running ? m_running->pageNumber() + int(m_prepared.size()) : 0;
}

Variant Report::Calc(const QString& expression)
{
    // During a preparation the running pass evaluates, so the expression sees its current state;
    // otherwise a temporary Paginator does.
    if (m_running)
        return m_running->calc(expression);
    Paginator idle(*this);
    return idle.calc(expression);
}

}  // namespace report

namespace report {

// Sizes are in millimetres, upright. An unknown name gives a default QSizeF, which isValid reports
// as invalid.
QSizeF ReportPage::paperSize(const QString& name)
{
    // Names, or the printer paper numbers 9, 5 and 1.
    if (name.compare(u"A4", Qt::CaseInsensitive) == 0 || name == u"9")
        return QSizeF(210.0, 297.0);
    if (name.compare(u"Legal", Qt::CaseInsensitive) == 0 || name == u"5")
        return QSizeF(215.9, 355.6);
    if (name.compare(u"Letter", Qt::CaseInsensitive) == 0 || name == u"1")
        return QSizeF(215.9, 279.4);
    return QSizeF();
}

}  // namespace report
