/*
 * Supplies the employees, contracts and items that a report template draws on, together with the
 * callbacks that feed it. The items depend on the contract: each first or next move on the
 * contracts empties and refills them, so master and detail rows stay in step. PrepareSample ties
 * it together by attaching the data, loading a template and preparing the report, in that order,
 * since preparing needs both.
 */
#pragma once

#include "platform/report/Report.h"
#include "platform/values/DateTime.h"

#include <QFile>
#include <QString>

// Data sets and callbacks shared by the report engine tests.
struct ReportTestData
{
    report::MemoryDataSet emp{QStringLiteral("Emp"), {QStringLiteral("dept"), QStringLiteral("name"),
                                                      QStringLiteral("salary"), QStringLiteral("note")}};
    report::MemoryDataSet contr{QStringLiteral("Contr"), {QStringLiteral("cod_empl"), QStringLiteral("nro_cont"),
                                                          QStringLiteral("Empleado"), QStringLiteral("fec_ingr")}};
    // Starts empty and gets its rows from rebuildItems, once the contracts have a current row.
    report::MemoryDataSet items{QStringLiteral("Items"), {QStringLiteral("Id"), QStringLiteral("Descripcion"),
                                                          QStringLiteral("Valor"), QStringLiteral("Fecha")}};
    QStringList moves;  // contract moves seen by the data set events

    ReportTestData()
    {
        // Departments come in runs, as grouping needs: i / 15 + 1 gives D1 for rows 0 to 14, D2
        // for 15 to 29 and D3 for the last ten. Row 16 is D2, "empleado 17", 1168.0.
        for (int i = 0; i < 40; ++i) {
            QString note;
            if (i == 3)
                note = QStringLiteral("Una nota larga que no cabe en una sola línea del memo, de modo que "
                                      "el memo crece y la banda hija crece con él hasta mostrarla entera.");
            else if (i == 17)
                note = QStringLiteral("Nota corta");
            emp.appendRow({Variant(QStringLiteral("D%1").arg(i / 15 + 1)),
                           Variant(QStringLiteral("empleado %1").arg(i + 1, 2, 10, QChar(u'0'))),
                           Variant(1000.0 + i * 10.5), Variant(note)});
        }
        contr.appendRow({Variant(1001.0), Variant(QStringLiteral("1")), Variant(QStringLiteral("ANA PÉREZ")),
                         Variant::fromDate(EncodeDate(2010, 1, 15))});
        contr.appendRow({Variant(1002.0), Variant(QStringLiteral("2")), Variant(QStringLiteral("LUIS GÓMEZ")),
                         Variant::fromDate(EncodeDate(2015, 6, 1))});
    }

    // Rebuilds the items of the current contract, as a host does when its data set scrolls.
    void rebuildItems()
    {
        // Without this, the rows of the previous contract would stay and mix with the new ones.
        items.clear();
        moves.append(contr.value(QStringLiteral("nro_cont")).toString());
        // Contract 2 adds no rows, so its detail is empty. The Ids of contract 1 run 1, 8, 3,
        // which shows whether row order is kept.
        if (contr.value(QStringLiteral("nro_cont")).toString() == u"1") {
            items.appendRow({Variant(1), Variant(QStringLiteral("SUELDO BÁSICO")), Variant(1500000.0), Variant::fromDate(EncodeDate(2013, 3, 1))});
            items.appendRow({Variant(8), Variant(QStringLiteral("FACTOR PRESTACIONAL")), Variant(0.5), Variant::fromDate(0)});
            items.appendRow({Variant(3), Variant(QStringLiteral("PRIMA")), Variant(250000.25), Variant::fromDate(EncodeDate(2013, 3, 31))});
        }
    }

    // The handlers hold this object and r by reference, so both must outlive any use of the
    // handlers.
    void attach(report::Report& r)
    {
        r.AddDataSet(emp);
        r.AddDataSet(contr);
        r.AddDataSet(items);
        r.SetHandler(QStringLiteral("Contr"), QStringLiteral("OnFirst"), [this](report::ReportComponent&) { rebuildItems(); });
        r.SetHandler(QStringLiteral("Contr"), QStringLiteral("OnNext"), [this](report::ReportComponent&) { rebuildItems(); });
        r.SetHandler(QStringLiteral("MasterData1"), QStringLiteral("OnBeforePrint"), [this, &r](report::ReportComponent&) {
            // Templates without this memo are accepted: the lookup gives null and nothing is set.
            if (report::Memo* m = r.FindMemo(QStringLiteral("MMCARGO")))
                m->setText(QStringLiteral("[Cargo] <b>") + contr.value(QStringLiteral("nro_cont")).toString());
        });
        // True means the name was known and value was filled in; for other names value is left
        // untouched.
        r.OnGetValue = [](const QString& name, Variant& value) {
            if (name == u"gFirma") {
                value = Variant(QStringLiteral("JEFE DE PERSONAL"));
                return true;
            }
            if (name == u"gPeriodo") {
                value = Variant(QStringLiteral("Marzo de 2013"));
                return true;
            }
            if (name == u"gNota") {
                QStringList paragraphs;
                // Ninety paragraphs joined by 89 line breaks, with none after the last.
                for (int i = 1; i <= 90; ++i)
                    paragraphs.append(QStringLiteral("Párrafo %1: texto de la nota con <b>negrita</b> y <u>subrayado</u>.").arg(i));
                value = Variant(paragraphs.join(u'\n'));
                return true;
            }
            return false;
        };
    }
};

inline QString reportTestDir()
{
    return QStringLiteral(ZB_SOURCE_DIR "/tests/platform/report");
}

// Attaches data to r, loads the template of the sample folder (of reportTestDir) and prepares
// the report.
inline void PrepareSample(report::Report& r, ReportTestData& data, const QString& sample)
{
    data.attach(r);
    r.LoadFromFile(reportTestDir() + u'/' + sample + QStringLiteral("/template.xml"));
    r.PrepareReport();
}
