// What the paginator's expressions read: memo texts, fields, variables, host values and sums.
#include "platform/report/Paginator.h"

#include "platform/report/Report.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/TextLayout.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"

namespace report {

// Keyed by the exact text. A parse that throws stores nothing, so the same text fails again on the
// next call.
std::shared_ptr<const Expression> Paginator::compiled(const QString& text)
{
    auto it = m_expressions.constFind(text);
    if (it != m_expressions.constEnd())
        return *it;
    auto expr = Expression::parse(text);
    m_expressions.insert(text, expr);
    return expr;
}

// Parses the memo again only when its text has changed. The reference points into m_segments, so a
// later insert there may invalidate it.
const QList<Paginator::Segment>& Paginator::segments(const Memo& memo)
{
    const QString& text = memo.text();
    auto it = m_segments.constFind(&memo);
    if (it != m_segments.constEnd() && it->first == text)
        return it->second;
    QList<Segment> parts;
    try {
        // Parses directly instead of through compiled: two memos with the same SUM text need
        // separate nodes, because sums are kept by node address and reset separately.
        for (const MemoSegment& m : splitMemoText(text))
            parts.append(m.isExpression ? Segment{QString(), Expression::parse(m.text)} : Segment{m.text, nullptr});
    } catch (const Exception& e) {
        throw Exception(where() + e.Message());
    }
    return m_segments.insert(&memo, qMakePair(text, parts))->second;
}

// lastValue ends as the raw, unformatted value of the last expression, and stays untouched when
// the memo has none.
QString Paginator::memoText(const Memo& memo, Variant& lastValue)
{
    if (memo.isLiteral())
        return memo.text();
    QString out;
    for (const Segment& s : segments(memo)) {
        if (!s.expr) {
            out += s.literal;
            continue;
        }
        lastValue = s.expr->evaluate(*this);
        const QString shown = fmt::formatValue(memo.displayFormat, lastValue);
        // Only evaluated values go through literalMarkup; tags written in the template's own text
        // are kept.
        out += memo.allowHtmlTags ? text::literalMarkup(shown) : shown;
    }
    return out;
}

// Band and memo are named only while they are set, giving for example "Plantilla 'a', banda 'b',
// memo 'c': ".
QString Paginator::where() const
{
    QString out = QStringLiteral("Plantilla '%1'").arg(m_report.templateOrigin());
    if (m_band)
        out += QStringLiteral(", banda '%1'").arg(m_band->name());
    if (m_object)
        out += QStringLiteral(", memo '%1'").arg(m_object->name());
    return out + QStringLiteral(": ");
}

// The text is split anew on each call, but its expressions come from the cache in compiled. An
// outline of blanks only gives an empty string.
QString Paginator::outlineText(const Band& band)
{
    QString out;
    for (const MemoSegment& s : splitMemoText(band.outline))
        out += s.isExpression ? fmt::valueToText(compiled(s.text)->evaluate(*this)) : s.text;
    return out.trimmed();
}

Variant Paginator::calc(const QString& expression)
{
    return compiled(expression)->evaluate(*this);
}

Variant Paginator::fieldValue(const QString& dataSet, const QString& field)
{
    ReportDataSet* ds = m_report.FindDataSet(dataSet);
    if (!ds)
        throw Exception(where() + QStringLiteral("Conjunto de datos no encontrado: %1").arg(dataSet));
    return ds->value(field);
}

// The order decides who wins: built-in names hide report variables of the same name, and the
// host's OnGetValue is asked last. Outside a memo, Value is looked up like any other name. A name
// nobody answers throws.
Variant Paginator::identifierValue(const QString& name)
{
    if (name.compare(u"Page#", Qt::CaseInsensitive) == 0 || name.compare(u"Page", Qt::CaseInsensitive) == 0)
        return Variant(m_report.pageNumber());
    if (name.compare(u"TotalPages#", Qt::CaseInsensitive) == 0 || name.compare(u"TotalPages", Qt::CaseInsensitive) == 0)
        return Variant(m_report.totalPages());
    if (m_inMemo && name.compare(u"Value", Qt::CaseInsensitive) == 0)
        return m_memoValue;
    if (name.compare(u"Date", Qt::CaseInsensitive) == 0)
        return Variant::fromDate(Date());
    if (name.compare(u"Time", Qt::CaseInsensitive) == 0)
        return Variant::fromDate(Time());
    if (m_report.hasVariable(name))
        return m_report.variable(name);
    Variant value;
    if (m_report.OnGetValue && m_report.OnGetValue(name, value))
        return value;
    throw Exception(where() + QStringLiteral("Variable no declarada: %1").arg(name));
}

bool Paginator::hasUserFunction(const QString& name) const
{
    return m_report.hasFunction(name);
}

// m_functions maps the lower-case name to the spelling passed to the host; an unknown name goes
// through as written. With no handler the result is an empty Variant.
Variant Paginator::callUserFunction(const QString& name, const QList<Variant>& args)
{
    if (!m_report.OnUserFunction)
        return Variant();
    return m_report.OnUserFunction(m_report.m_functions.value(name.toLower(), name), args);
}

// A node that collectBand did not register reads as 0.
Variant Paginator::aggregateValue(const ExprNode& node)
{
    auto it = m_aggregates.constFind(&node);
    return Variant(it == m_aggregates.constEnd() ? 0.0 : it->sum);
}

// Has to run before the first record is accumulated, since accumulate adds only to sums registered
// here.
void Paginator::registerAggregates()
{
    for (const auto& page : m_report.pages()) {
        for (Band* b : {page->reportTitle.get(), page->reportSummary.get(), page->pageHeader.get(),
                        page->pageFooter.get()}) {
            if (b)
                collectBand(*b);
        }
        for (const auto& b : page->dataBands)
            collectBand(*b);
    }
}

// Walks the band and everything hanging from it. The registered nodes belong to the expressions
// cached in m_segments, so a memo's text must not change while its sums are in use.
void Paginator::collectBand(Band& band)
{
    for (const auto& object : band.objects) {
        if (object->kind() != ReportObject::Kind::Memo)
            continue;
        const Memo& memo = static_cast<const Memo&>(*object);
        if (memo.isLiteral() || !memo.text().contains(u'['))
            continue;
        for (const Segment& s : segments(memo)) {
            if (!s.expr)
                continue;
            std::vector<const ExprNode*> nodes;
            s.expr->collectAggregates(nodes);
            for (const ExprNode* node : nodes) {
                // SUM takes exactly two arguments, a value and a bare band name, so a wrong call
                // stops the run here and not in the middle of the pages.
                if (node->args.size() != 2 || node->args[1]->kind != ExprNode::Identifier)
                    throw Exception(QStringLiteral("%1: SUM espera una expresión y el nombre de una banda").arg(memo.name()));
                m_aggregates.insert(node, Aggregate{node->args[1]->name.toLower(), 0.0});
                // Remembers the band that shows the sum, which is usually not the band whose
                // records are summed; resetAggregates needs the former and accumulate the latter.
                m_aggregatesShownIn[&band].append(node);
            }
        }
    }
    for (Band* b : {band.child.get(), band.header.get(), band.footer.get()}) {
        if (b)
            collectBand(*b);
    }
    for (const auto& g : band.groups)
        collectBand(*g);
    for (const auto& d : band.details)
        collectBand(*d);
}

// Evaluates against the current record, so it must be called while the data set still stands on
// it, and once per record. Names are compared in lower case.
void Paginator::accumulate(const Band& band)
{
    if (m_aggregates.isEmpty())
        return;
    const QString key = band.name().toLower();
    for (auto it = m_aggregates.begin(); it != m_aggregates.end(); ++it) {
        if (it->band != key)
            continue;
        const Variant v = Expression::evaluateNode(*it.key()->args[0], *this);
        // Null and empty values are skipped: 10, null and 5 sum to 15.
        if (!v.IsEmptyOrNull())
            it->sum += v.toDouble();
    }
}

// Clears only the sums shown in this band. A group footer can start again from 0 while the same
// SUM in the report summary keeps growing.
void Paginator::resetAggregates(const Band& band)
{
    auto it = m_aggregatesShownIn.constFind(&band);
    if (it == m_aggregatesShownIn.constEnd())
        return;
    for (const ExprNode* node : *it)
        m_aggregates[node].sum = 0;
}

}  // namespace report
