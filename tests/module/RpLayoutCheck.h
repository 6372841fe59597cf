#pragma once

// Checks of a prepared report's pages as a reader sees them: every item inside the printable
// area, every text inside its box, and no two boxes on top of each other.

#include "platform/report/RenderedPage.h"
#include "platform/report/Units.h"

#include <QStringList>

#include <vector>

namespace rptest {

// One line per fault; empty when the pages are clean. Band frames (items named after their
// band) enclose their memos and are left out of the overlap check.
inline QStringList FaltasDeDiagramacion(const std::vector<report::RenderedPage>& pages, const QRectF& areaMm)
{
    using report::Units;
    QStringList faltas;
    const double eps = Units::fromMm(0.2);
    const QRectF area = Units::fromMm(areaMm).adjusted(-eps, -eps, eps, eps);
    for (const report::RenderedPage& p : pages) {
        const QString pagina = QStringLiteral("page %1: ").arg(p.number);
        std::vector<const report::RenderedItem*> cajas;
        for (const report::RenderedItem& i : p.items) {
            if (!area.contains(i.rect))
                faltas << pagina + i.name + QStringLiteral(" outside the printable area");
            if (i.kind != report::RenderedItem::Kind::Text || i.name == i.band)
                continue;
            cajas.push_back(&i);
            if (i.lines.isEmpty())
                continue;
            const report::TextLine& ultima = i.lines.last();
            if (ultima.y + ultima.height > i.rect.height() + eps)
                faltas << pagina + i.name + QStringLiteral(" cut at the bottom: ") + i.plainText();
            for (const report::TextLine& l : i.lines)
                for (const report::TextRun& r : l.runs)
                    if (r.x + r.width > i.rect.width() - 2 * i.padX + eps)
                        faltas << pagina + i.name + QStringLiteral(" cut at the right: ") + r.text;
        }
        for (size_t a = 0; a < cajas.size(); ++a)
            for (size_t b = a + 1; b < cajas.size(); ++b) {
                const QRectF x = cajas[a]->rect.intersected(cajas[b]->rect);
                if (x.width() > eps && x.height() > eps)
                    faltas << pagina + cajas[a]->name + QStringLiteral(" overlaps ") + cajas[b]->name;
            }
    }
    return faltas;
}

}  // namespace rptest
