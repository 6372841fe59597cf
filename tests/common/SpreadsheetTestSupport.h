#pragma once

// Reading a saved workbook with python3-openpyxl, as another program sees it.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zbtest {

// A python3 that can import openpyxl; empty when there is none.
inline QString openpyxlPython()
{
    static const QString found = [] {
        for (const QString& p : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess proc;
            proc.start(p, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
            if (proc.waitForFinished(20000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0)
                return p;
        }
        return QString();
    }();
    return found;
}

// The active sheet of the workbook as openpyxl reads it:
// {"title", "merged": ["A1:A2"], "widths": {"B": 20}, "filter", "freeze",
//  "cells": {"A1": {"v", "t" (python type name), "fmt", "style", "bold", "fill", "comment", "halign"}}}.
// Empty cells without bold are left out. An empty object when python fails (see "error").
inline QJsonObject readWithOpenpyxl(const QString& path)
{
    static const QString script = QStringLiteral(R"PY(
import sys, json, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
out = {"title": ws.title, "merged": sorted(str(r) for r in ws.merged_cells.ranges),
       "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth},
       "filter": ws.auto_filter.ref, "freeze": ws.freeze_panes, "cells": {}}
for row in ws.iter_rows():
    for c in row:
        if c.value is None and not c.font.b and c.comment is None:
            continue
        v = c.value
        t = type(v).__name__
        if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
            v = v.isoformat()
        fill = c.fill.fgColor.rgb if c.fill is not None and c.fill.fill_type == "solid" else None
        out["cells"][c.coordinate] = {"v": v, "t": t, "fmt": c.number_format, "style": c.style,
                                      "bold": bool(c.font.b), "fill": fill,
                                      "comment": c.comment.text if c.comment else None,
                                      "halign": c.alignment.horizontal}
print(json.dumps(out))
)PY");
    QProcess proc;
    proc.start(openpyxlPython(), {QStringLiteral("-c"), script, path});
    if (!proc.waitForFinished(60000) || proc.exitCode() != 0) {
        QJsonObject err;
        err.insert(QStringLiteral("error"), QString::fromUtf8(proc.readAllStandardError()));
        return err;
    }
    return QJsonDocument::fromJson(proc.readAllStandardOutput()).object();
}

} // namespace zbtest
