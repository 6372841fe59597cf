#include "module/DTalvornRp.h"

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "platform/Exception.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "shared/MontoEscrito.h"
#include "shared/uTbxDateTimeHelper.h"
#include "shared/uTbxUtils.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

#include <dlfcn.h>

TDtmTalvornRp* DtmTalvornRp = nullptr;
QString gStTextosRural[27];

// ---------------------------------------------------------------------------------------------
// TfrxDBDataset

TfrxDBDataset::TfrxDBDataset(const QString& userName, TResolver resolver)
    : report::DataSetAdapter(userName), m_resolver(std::move(resolver))
{
}

TDataSet* TfrxDBDataset::Source() const
{
    return m_resolver ? m_resolver() : nullptr;
}

void TfrxDBDataset::refresh() const
{
    const_cast<TfrxDBDataset*>(this)->setDataSet(Source());
}

bool TfrxDBDataset::eof() const
{
    refresh();
    return DataSetAdapter::eof();
}

int TfrxDBDataset::recordCount() const
{
    refresh();
    return DataSetAdapter::recordCount();
}

void TfrxDBDataset::doFirst()
{
    refresh();
    DataSetAdapter::doFirst();
}

void TfrxDBDataset::doNext()
{
    refresh();
    DataSetAdapter::doNext();
}

QStringList TfrxDBDataset::sourceFieldNames() const
{
    refresh();
    return DataSetAdapter::sourceFieldNames();
}

Variant TfrxDBDataset::sourceValue(const QString& sourceField) const
{
    refresh();
    return DataSetAdapter::sourceValue(sourceField);
}

// ---------------------------------------------------------------------------------------------
// TDtmTalvornRp

namespace {

template <class P>
TDataSet* DeDtm(P TDtmTalvorn::*member)
{
    return DtmTalvorn ? (DtmTalvorn->*member).get() : nullptr;
}

QList<QPair<QString, QString>> Alias(const QStringList& fields)
{
    QList<QPair<QString, QString>> aliases;
    for (const QString& f : fields)
        aliases.append({f, f});
    return aliases;
}

QStringList CamposContrato()
{
    QStringList fields = {
        u"cod_empl"_qs, u"nro_cont"_qs, u"tip_cont"_qs, u"tip_remu"_qs, u"por_remu"_qs, u"fec_cont"_qs,
        u"fec_ingr"_qs, u"fec_venc"_qs, u"tip_rete"_qs, u"ind_sind"_qs, u"cod_carg"_qs, u"cod_esca"_qs,
        u"cod_cenp"_qs, u"cod_ccos"_qs, u"for_pago"_qs, u"mar_tarj"_qs, u"ind_acti"_qs, u"fec_nomb"_qs,
        u"res_nomb"_qs, u"cod_mdej"_qs, u"res_deja"_qs, u"fec_deja"_qs, u"cod_tnom"_qs, u"cod_gpro"_qs,
        u"tip_pens"_qs, u"reg_cesa"_qs, u"fec_cesa"_qs, u"fec_vaca"_qs, u"fec_anti"_qs, u"sue_basi"_qs,
        u"fec_suel"_qs, u"sue_ante"_qs, u"con_fij1"_qs, u"con_fij2"_qs, u"con_fij3"_qs, u"cod_arbo"_qs,
        u"ide_arbo"_qs,
    };
    for (int i = 1; i <= 7; ++i)
        fields.append(QStringLiteral("cod_niv%1").arg(i));
    fields << u"rmt_nive"_qs << u"cod_area"_qs << u"fec_reso"_qs
           << u"Empleado"_qs << u"Cargo"_qs << u"FecNac"_qs << u"EstCiv"_qs << u"DirTel"_qs << u"MotDeja"_qs
           << u"NomNiv1"_qs << u"NomNiv2"_qs << u"Arma"_qs << u"Unidad"_qs << u"NomNiv5"_qs << u"NomNiv6"_qs
           << u"NomNiv7"_qs << u"GraCarg"_qs;
    return fields;
}

// A memo's lines, each followed by a line break.
QString TextoMemo(const QPlainTextEdit* memo)
{
    if (!memo)
        return QString();
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return QString();
    QString out;
    for (const QString& line : text.split(u'\n'))
        out += line + QStringLiteral("\r\n");
    return out;
}

QString TextoEdit(const QLineEdit* edit)
{
    return edit ? edit->text() : QString();
}

TFrmTalvorn& Forma()
{
    if (!FrmTalvorn)
        throw Exception(QStringLiteral("La forma principal no está creada"));
    return *FrmTalvorn;
}

TDtmTalvorn& Dtm()
{
    if (!DtmTalvorn)
        throw Exception(QStringLiteral("El módulo de datos principal no está creado"));
    return *DtmTalvorn;
}

}  // namespace

TDtmTalvornRp::TDtmTalvornRp(QObject* parent)
    : QObject(parent),
      frxRptRetrPlant(QStringLiteral("frxRptRetrPlant")),
      frxDBDtsNmContr(QStringLiteral("QryNmContr"), [] { return DeDtm(&TDtmTalvorn::QryNmContr); }),
      frxDBDtsNmAcumuRes(QStringLiteral("QryNmAcumuRes"), [] { return DeDtm(&TDtmTalvorn::QryNmAcumuResRetro); }),
      frxRptRetrrural(QStringLiteral("frxRptRetrrural")),
      frxHojaTrabajoPlanta(QStringLiteral("frxHojaTrabajoPlanta")),
      frxQryGnEmpre(QStringLiteral("QryGnEmpre"),
                    []() -> TDataSet* { return FrmTalvorn ? FrmTalvorn->CdsGnEmpre.get() : nullptr; }),
      frrxQryPartidasComp(QStringLiteral("QryPartidasComp"), [] { return DeDtm(&TDtmTalvorn::cdsPartidasComputables); }),
      frxQryBiEmple(QStringLiteral("QryBiEmple"), [] { return DeDtm(&TDtmTalvorn::QryBiEmple); }),
      frxCdsIngresos(QStringLiteral("cdsIngresos"), [] { return DeDtm(&TDtmTalvorn::cdsIngresos); }),
      frxCdsEgresos(QStringLiteral("cdsEgresos"), [] { return DeDtm(&TDtmTalvorn::cdsEgresos); }),
      frxCdsDetalleRSP(QStringLiteral("cdsDetalleRSP"), [] { return DeDtm(&TDtmTalvorn::cdsDetalleRSP); })
{
    setObjectName(QStringLiteral("DtmTalvornRp"));

    frxDBDtsNmContr.setFieldAliases(Alias(CamposContrato()));
    frxDBDtsNmAcumuRes.setFieldAliases(Alias({u"FEC_ACUM"_qs, u"TIP_CONC"_qs, u"COD_CONC"_qs, u"NOM_CONC"_qs,
                                              u"VAL_ACUM"_qs, u"DtfNmEnti"_qs}));
    frxCdsDetalleRSP.setFieldAliases(Alias({u"ClasePrestacion"_qs, u"Clase"_qs, u"Numero"_qs, u"Fecha"_qs,
                                            u"FechaDesde"_qs, u"FechaHasta"_qs, u"Agnios"_qs, u"Meses"_qs,
                                            u"Dias"_qs}));

    EnlazarReporte(frxRptRetrPlant, QStringLiteral("frxRptRetrPlant"));
    EnlazarReporte(frxRptRetrrural, QStringLiteral("frxRptRetrrural"));
    EnlazarReporte(frxHojaTrabajoPlanta, QStringLiteral("frxHojaTrabajoPlanta"));

    // Datasets each report reads.
    for (report::Report* r : {&frxRptRetrPlant, &frxRptRetrrural}) {
        r->AddDataSet(frxDBDtsNmContr);
        r->AddDataSet(frxDBDtsNmAcumuRes);
    }
    for (TfrxDBDataset* ds : {&frxDBDtsNmContr, &frxQryBiEmple, &frrxQryPartidasComp, &frxCdsIngresos,
                              &frxCdsEgresos, &frxCdsDetalleRSP, &frxQryGnEmpre})
        frxHojaTrabajoPlanta.AddDataSet(*ds);

    // Callbacks.
    frxRptRetrPlant.OnUserFunction = [this](const QString& name, const QList<Variant>& args) {
        Variant result;
        frxRptRetrPlantUserFunction(name, args, result);
        return result;
    };
    frxRptRetrrural.OnUserFunction = frxRptRetrPlant.OnUserFunction;
    frxRptRetrrural.OnGetValue = [this](const QString& name, Variant& value) {
        return frxRptRetrruralGetValue(name, value);
    };
    frxHojaTrabajoPlanta.OnUserFunction = [this](const QString& name, const QList<Variant>& args) {
        Variant result;
        frxHojaTrabajoPlantaUserFunction(name, args, result);
        return result;
    };
    frxHojaTrabajoPlanta.OnGetValue = [this](const QString& name, Variant& value) {
        return frxHojaTrabajoPlantaGetValue(name, value);
    };

    // Events of the contract report dataset, in every report that walks the contracts.
    for (report::Report* r : {&frxRptRetrPlant, &frxRptRetrrural, &frxHojaTrabajoPlanta}) {
        r->SetHandler(frxDBDtsNmContr.userName(), QStringLiteral("OnFirst"),
                      [this](report::ReportComponent& s) { frxDBDtsNmContrFirst(s); });
        r->SetHandler(frxDBDtsNmContr.userName(), QStringLiteral("OnNext"),
                      [this](report::ReportComponent& s) { frxDBDtsNmContrNext(s); });
    }
    // The worksheet layout's events.
    frxHojaTrabajoPlanta.SetHandler(QStringLiteral("MasterData1"), QStringLiteral("OnBeforePrint"),
                                    [this](report::ReportComponent& s) { MasterData1OnBeforePrint(s); });
    frxHojaTrabajoPlanta.SetHandler(QStringLiteral("GroupFooter4"), QStringLiteral("OnBeforePrint"),
                                    [this](report::ReportComponent& s) { GroupFooter4OnBeforePrint(s); });
}

TDtmTalvornRp::~TDtmTalvornRp()
{
    // A dataset shared by several reports knows only the last one; every report lets go of
    // them here, before the datasets go.
    for (report::Report* r : {&frxRptRetrPlant, &frxRptRetrrural, &frxHojaTrabajoPlanta})
        for (TfrxDBDataset* ds : {&frxDBDtsNmContr, &frxDBDtsNmAcumuRes, &frxQryGnEmpre, &frrxQryPartidasComp,
                                  &frxQryBiEmple, &frxCdsIngresos, &frxCdsEgresos, &frxCdsDetalleRSP})
            r->RemoveDataSet(*ds);
}

QString TDtmTalvornRp::RutaPlantilla(const QString& pNombre)
{
    // A template installed in the folder "reports" beside the module replaces the compiled-in one.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&TDtmTalvornRp::RutaPlantilla), &info) && info.dli_fname) {
        const QString instalada = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(
            QStringLiteral("reports/%1.xml").arg(pNombre));
        if (QFileInfo::exists(instalada))
            return instalada;
    }
    return QStringLiteral(":/reports/%1.xml").arg(pNombre);
}

void TDtmTalvornRp::EnlazarReporte(report::Report& pReporte, const QString& pPlantilla)
{
    pReporte.LoadFromFile(RutaPlantilla(pPlantilla));
    pReporte.setName(pPlantilla);
}

void TDtmTalvornRp::DataModuleCreate()
{
    frxRptRetrPlant.AddFunction(QStringLiteral("Function ValorEscrito(pExValor:Extended):string;"), QString(), QString());
    frxRptRetrrural.AddFunction(QStringLiteral("Function ValorEscrito(pExValor:Extended):string;"), QString(), QString());
    frxHojaTrabajoPlanta.AddFunction(QStringLiteral("Function LlenarDatosIdentificacion: Boolean;"), QString(), QString());
    frxHojaTrabajoPlanta.AddFunction(QStringLiteral("Function LlenarTotalesRSP: Boolean;"), QString(), QString());
}

void TDtmTalvornRp::frxRptRetrPlantUserFunction(const QString& MethodName, const QList<Variant>& Params,
                                                Variant& Result)
{
    if (MethodName.toUpper() == QStringLiteral("VALORESCRITO")) {
        if (Params.isEmpty())
            throw EVariantError(QStringLiteral("ValorEscrito: falta el valor"));
        Result = Variant(MontoEnLetras(static_cast<long double>(Params.at(0).toDouble())));
    }
}

void TDtmTalvornRp::frxHojaTrabajoPlantaUserFunction(const QString& MethodName, const QList<Variant>& Params,
                                                     Variant& Result)
{
    Q_UNUSED(Params);
    if (MethodName.compare(u"LlenarDatosIdentificacion", Qt::CaseInsensitive) == 0) {
        Dtm().LlenarHojaTrabajoPlanta(frxHojaTrabajoPlanta);
        Result = Variant(true);
    }
    if (MethodName.compare(u"LlenarTotalesRSP", Qt::CaseInsensitive) == 0) {
        Dtm().LlenarTotalesServicio(frxHojaTrabajoPlanta);
        Result = Variant(true);
    }
}

bool TDtmTalvornRp::frxHojaTrabajoPlantaGetValue(const QString& VarName, Variant& Value)
{
    bool served = false;
    auto is = [&](const char16_t* name) {
        const bool hit = VarName == QStringView(name);
        served = served || hit;
        return hit;
    };
    if (is(u"gFechaExpedicion"))
        Value = Variant(double(Dtm().gFechaElabora));
    if (is(u"gFuerza")) {
        TDtmTalvorn& dtm = Dtm();
        Value = Variant(dtm.GetNombreNivelAnive(dtm.QryNmContr->FieldByName(QStringLiteral("rmt_nive")).AsInteger()));
    }
    if (is(u"gNombreElaboro"))
        Value = Variant(TextoEdit(Forma().edtNombreElaboro));
    if (is(u"gCargoElaboro"))
        Value = Variant(TextoEdit(Forma().edtCargoElaboro));
    if (is(u"gNombreVoBo"))
        Value = Variant(TextoEdit(Forma().edtNombreVoBo));
    if (is(u"gCargoVoBo"))
        Value = Variant(TextoEdit(Forma().edtCargoVoBo));
    if (is(u"gNombrePrincipal"))
        Value = Variant(TextoEdit(Forma().edtNombrePrincipal));
    if (is(u"gCargoPrincipal"))
        Value = Variant(TextoEdit(Forma().edtCargoPrincipal));
    if (is(u"gNota1"))
        Value = Variant(TextoMemo(Forma().mmNotas1));
    if (is(u"gNota2"))
        Value = Variant(TextoMemo(Forma().mmNotas2));
    if (is(u"gNota3"))
        Value = Variant(TextoMemo(Forma().mmNotas3));
    if (is(u"gPeriodoNomina")) {
        const TDateTime inicio = Dtm().gInicioMes;
        Value = Variant(TbxUtils::getNombreMes(TbxDateTimeHelper::MonthOf(inicio), QString()) + QStringLiteral(" de ")
                        + QString::number(TbxDateTimeHelper::YearOf(inicio)));
    }
    if (is(u"gDiasNomina"))
        Value = Variant(QStringLiteral("30"));
    if (is(u"gGradoNomina")) {
        const QString grado = TextoEdit(Forma().edtGrado);
        Value = Variant(grado.isEmpty() ? QString() : QStringLiteral("GRADO: ") + grado);
    }
    return served;
}

bool TDtmTalvornRp::frxRptRetrruralGetValue(const QString& VarName, Variant& Value)
{
    bool served = false;
    for (int n = 1; n <= 27; ++n) {
        if (VarName == QStringLiteral("gStTexto%1").arg(n)) {
            Value = Variant(gStTextosRural[n - 1]);
            served = true;
        }
    }
    return served;
}

void TDtmTalvornRp::ReabrirAcumuladosRetro()
{
    TDtmTalvorn& dtm = Dtm();
    TFrmTalvorn& forma = Forma();
    SClientDataSet& retro = *dtm.QryNmAcumuResRetro;
    const TDataSet& contr = *dtm.QryNmContr;
    retro.Close();
    retro.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(int16_t(Application().Tag));
    retro.ParamByName(QStringLiteral("P_COD_EMPL")).SetAsFloat(contr.FieldByName(QStringLiteral("cod_empl")).AsFloat());
    retro.ParamByName(QStringLiteral("P_NRO_CONT")).SetAsString(contr.FieldByName(QStringLiteral("nro_cont")).AsString());
    retro.ParamByName(QStringLiteral("P_FEC_DESD")).SetAsDateTime(forma.gDtFecDesd);
    retro.ParamByName(QStringLiteral("P_FEC_HAST")).SetAsDateTime(forma.gDtFecHast);
    retro.ParamByName(QStringLiteral("P_COD_PROT")).SetAsSmallInt(forma.gSmCodProt);
    retro.Open();
}

void TDtmTalvornRp::frxDBDtsNmContrFirst(report::ReportComponent& Sender)
{
    Q_UNUSED(Sender);
    ReabrirAcumuladosRetro();
}

void TDtmTalvornRp::frxDBDtsNmContrNext(report::ReportComponent& Sender)
{
    Q_UNUSED(Sender);
    ReabrirAcumuladosRetro();
}

void TDtmTalvornRp::MasterData1OnBeforePrint(report::ReportComponent& Sender)
{
    Q_UNUSED(Sender);
    frxHojaTrabajoPlanta.Calc(QStringLiteral("LlenarDatosIdentificacion()"));
}

void TDtmTalvornRp::GroupFooter4OnBeforePrint(report::ReportComponent& Sender)
{
    Q_UNUSED(Sender);
    frxHojaTrabajoPlanta.Calc(QStringLiteral("LlenarTotalesRSP"));
}
