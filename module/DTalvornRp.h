#pragma once

#include "platform/report/DataSetAdapter.h"
#include "platform/report/Report.h"
#include "platform/values/Variant.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class TDataSet;

// A report dataset whose source is looked up every time the report reads it, so that it
// follows a dataset of another module that is created (or re-created) after this one.
class TfrxDBDataset : public report::DataSetAdapter
{
public:
    using TResolver = std::function<TDataSet*()>;
    TfrxDBDataset(const QString& userName, TResolver resolver);

    TDataSet* Source() const;  // nullptr while the owner of the source does not exist

    bool eof() const override;
    int recordCount() const override;

protected:
    void doFirst() override;
    void doNext() override;
    QStringList sourceFieldNames() const override;
    Variant sourceValue(const QString& sourceField) const override;

private:
    void refresh() const;
    TResolver m_resolver;
};

// The module's report data module: the worksheet and the two retroactive resolutions, the
// report datasets over the main data module's datasets, and the callbacks of the reports.
class TDtmTalvornRp : public QObject
{
    Q_OBJECT

public:
    explicit TDtmTalvornRp(QObject* parent = nullptr);
    ~TDtmTalvornRp() override;

    void DoCreate() { DataModuleCreate(); }
    void DataModuleCreate();

    // Components, in declaration order.
    report::Report frxRptRetrPlant;
    TfrxDBDataset frxDBDtsNmContr;
    TfrxDBDataset frxDBDtsNmAcumuRes;
    report::Report frxRptRetrrural;
    report::Report frxHojaTrabajoPlanta;
    TfrxDBDataset frxQryGnEmpre;
    TfrxDBDataset frrxQryPartidasComp;
    TfrxDBDataset frxQryBiEmple;
    TfrxDBDataset frxCdsIngresos;
    TfrxDBDataset frxCdsEgresos;
    TfrxDBDataset frxCdsDetalleRSP;

    // Report callbacks.
    void frxRptRetrPlantUserFunction(const QString& MethodName, const QList<Variant>& Params, Variant& Result);
    void frxHojaTrabajoPlantaUserFunction(const QString& MethodName, const QList<Variant>& Params, Variant& Result);
    // The value callbacks answer true when they served the name.
    bool frxHojaTrabajoPlantaGetValue(const QString& VarName, Variant& Value);
    bool frxRptRetrruralGetValue(const QString& VarName, Variant& Value);
    // The contract report dataset moved to its first or next contract.
    void frxDBDtsNmContrFirst(report::ReportComponent& Sender);
    void frxDBDtsNmContrNext(report::ReportComponent& Sender);

    // Layout events of the worksheet.
    void MasterData1OnBeforePrint(report::ReportComponent& Sender);
    void GroupFooter4OnBeforePrint(report::ReportComponent& Sender);

    // Layout events of the two retroactive resolutions; the report is the sender's.
    void RetrMasterData1OnBeforePrint(report::ReportComponent& Sender);   // sums reset; rural: texts and service time
    void RetrMasterData1OnAfterCalcHeight(report::ReportComponent& Sender);  // staff: page frame down to the margin
    void RetrPageHeader2OnBeforePrint(report::ReportComponent& Sender);   // from the second page on
    void RetrMasterData2OnBeforePrint(report::ReportComponent& Sender);   // a concept: income or deduction
    void RetrMasterData2OnAfterCalcHeight(report::ReportComponent& Sender);  // staff: cells take the row's height
    void RetrFooter1OnBeforePrint(report::ReportComponent& Sender);       // totals and the net in words
    void RetrFooter1OnAfterCalcHeight(report::ReportComponent& Sender);   // edge lines take the footer's height

    // Service time of the rural resolution for a count of days, both ends counted: years of
    // 365.25 days and months of 30.4375 days, except that exactly 365 days are one year.
    struct TTiempoRetro
    {
        int Anos = 0;
        int Meses = 0;
        int Dias = 0;
    };
    static TTiempoRetro TiempoServicioRetro(int pDias);
    // "<years> Año(s) <months> mes(es) <days> día(s)".
    static QString TextoTiempoRetro(int pDias);

    // Where a template is read from: "reports/<name>.xml" beside the module when installed
    // there, else the compiled-in resource.
    static QString RutaPlantilla(const QString& pNombre);

    // The organisation's texts and emblem: section [<report name>] of this file in the server's
    // file store; each key a text variable of the layout, "Emblema" a picture file in the store,
    // and gStTexto1 .. gStTexto27 the rural paragraphs. Without the file the layouts' own stand.
    static constexpr char16_t kArchivoAjustes[] = u"ReportesTalvorn.ini";
    // Loads the report's layout: "<name>.xml" from the server's file store, else RutaPlantilla;
    // then the settings above. Reports run it themselves before every preparation.
    void CargarPlantilla(report::Report& pReporte);

private:
    void ReabrirAcumuladosRetro();
    void AplicarAjustes(report::Report& pReporte);
    // Fetches a file of the server's store into the work folder; empty when the server does
    // not hold it or there is no connection.
    static QString TraerDelServidor(const QString& pNombre);
    static void TraerImagenes(const QString& pPlantilla);
    void EnlazarResolucion(report::Report& pReporte, bool pPlanta);
};

extern TDtmTalvornRp* DtmTalvornRp;

// The 27 paragraphs of the rural retroactive resolution (gStTexto1 .. gStTexto27); nothing
// fills them, so that report prints its layout with empty paragraphs.
extern QString gStTextosRural[27];
