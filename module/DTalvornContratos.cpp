// The data module's events and operations on the current contract.

#include "module/DTalvorn.h"

#include "platform/data/ClientDataSet.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/UGnLibre.h"
#include "shared/uTbxConsultasZBO.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A date is a count of days with the time as its fraction, so 45000.75 becomes 45000 and dates can
// be compared by day.
TDateTime Trunc(TDateTime value)
{
    return std::trunc(value);
}

// A date field as whole days; null gives 0.
TDateTime DiaDe(const TField& field)
{
    return field.IsNull() ? kNoDate : Trunc(field.AsDateTime());
}

// Gives a clear error instead of a null dereference when the general data module was not created
// first or has been freed.
TDtmGnLibre& GnLibre()
{
    if (!DtmGnLibre)
        throw Exception(QStringLiteral("El módulo de datos general no ha sido creado"));
    return *DtmGnLibre;
}

// Codes are compared exactly, capital letters included. An unknown code gives an empty text, which
// QryNmContrCalcFields takes as a sign to leave the field unset.
QString EstadoCivil(const QString& codigo)
{
    if (codigo == u"S")
        return QStringLiteral("Soltero");
    if (codigo == u"C")
        return QStringLiteral("Casado");
    if (codigo == u"V")
        return QStringLiteral("Viudo");
    if (codigo == u"D")
        return QStringLiteral("Divorciado");
    if (codigo == u"U")
        return QStringLiteral("Unión Libre");
    if (codigo == u"O")
        return QStringLiteral("Otro");
    return QString();
}

// The text of a column of the query object's answer; empty without a row or without the column.
QString CampoTexto(const TbxConsultasZBO& q, const QString& nombre)
{
    if (!q.Existe())
        return QString();
    const TField* f = q.GetCampo(nombre);
    return f ? f->AsString() : QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Contract dataset events

void TDtmTalvorn::QryNmContrAfterClose(TDataSet&)
{
    if (TDtmTalvornVista* v = Vista())
        v->SetRegistros(QStringLiteral("Registros: 0"));
}

void TDtmTalvorn::QryNmContrAfterOpen(TDataSet& DataSet)
{
    TDtmTalvornVista* v = Vista();
    if (!v)
        return;
    v->SetRegistros(QStringLiteral("Registros: ") + QString::number(DataSet.RecordCount()));

    using V = TDtmTalvornVista;
    // The edits are emptied before anything else is decided, so texts of the contract shown before
    // don't remain when the new result has no row or several.
    for (V::TEdit e : {V::edtAFC, V::edtFundamentoLegal, V::edtTipoReconocimiento, V::edtDireccion, V::edtTelefono,
                       V::edtCiudad, V::edtDepartamento, V::edtCausalRetiro})
        v->SetTextoEdit(e, QString());
    v->LimpiarNotas();

    // The tabs describe one contract, so they need exactly one row. With three rows the label
    // reads "Registros: 3", the tabs are hidden and the edits stay empty.
    const bool unContrato = DataSet.Active() && !DataSet.IsEmpty() && DataSet.RecordCount() == 1;
    v->SetPestanasContrato(unContrato);
    if (!unContrato)
        return;
    // Passing true makes each look-up skip the edits and read the data. The address look-ups use
    // the row QryBiEmple already holds; it is not reopened here, and when it is closed or empty
    // they give an empty text.
    v->SetTextoEdit(V::edtDepartamento, GetDepartamento(true));
    v->SetTextoEdit(V::edtCiudad, GetCiudad(true));
    v->SetTextoEdit(V::edtCausalRetiro, GetCausalRetiro(true));
    v->SetTextoEdit(V::edtDireccion, GetDireccion(true));
    v->SetTextoEdit(V::edtTelefono, GetTelefono(true));
    v->SetTextoEdit(V::edtFundamentoLegal, GetFundamentoLegal(true));
}

void TDtmTalvorn::QryNmContrAfterScroll(TDataSet& DataSet)
{
    // Rebuilding the worksheet data costs several queries, so plain browsing skips it; the
    // printing code must set gImprimiendo before it moves through the contracts.
    if (!gImprimiendo)
        return;
    // The employee is reopened before PrepararContrato so that the rebuild finds QryBiEmple on the
    // same person as the contract.
    AbrirEmpleado(DataSet.FieldByName(QStringLiteral("cod_empl")).Value());
    PrepararContrato();
}

void TDtmTalvorn::AbrirEmpleado(const Variant& pCodEmpl)
{
    // The dataset is closed first so that Open runs the query again with the new parameters
    // instead of keeping the previous employee's row. Application().Tag carries the company code.
    QryBiEmple->Close();
    QryBiEmple->ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(Application().Tag);
    QryBiEmple->ParamByName(QStringLiteral("COD_EMPL")).SetValue(pCodEmpl);
    QryBiEmple->Open();
}

void TDtmTalvorn::QryNmContrCalcFields(TDataSet& DataSet)
{
    const auto campo = [&DataSet](const char16_t* nombre) -> TField& {
        return DataSet.FieldByName(QString::fromUtf16(nombre));
    };
    // Each block below looks up one key of the row and is skipped when that key is null; a look-up
    // without rows leaves its calculated fields as they were. The look-up datasets are reopened
    // for each calculated row, so afterwards they stand on whatever was looked up last, and other
    // code must not expect them to keep their position.
    const int empresa = Application().Tag;

    // Employee.
    if (!campo(u"cod_empl").IsNull()) {
        AbrirEmpleado(campo(u"cod_empl").Value());
        if (!QryBiEmple->IsEmpty()) {
            const auto emp = [this](const char16_t* nombre) -> TField& {
                return QryBiEmple->FieldByName(QString::fromUtf16(nombre));
            };
            campo(u"Empleado").SetAsString(emp(u"nom_empl").AsString() + u' ' + emp(u"ape_empl").AsString());
            if (!emp(u"fec_naci").IsNull())
                campo(u"FecNac").SetAsString(DateTimeToStr(emp(u"fec_naci").AsDateTime()));
            const QString estado = EstadoCivil(emp(u"est_civi").AsString());
            if (!estado.isEmpty())
                campo(u"EstCiv").SetAsString(estado);
            // The separator is added even when the employee has no telephone, so the text then
            // ends in "  TEL ".
            campo(u"DirTel").SetAsString(emp(u"dir_resi").AsString() + QStringLiteral("  TEL ")
                                         + emp(u"tel_resi").AsString());
        }
    }

    // Position and its grade.
    if (!campo(u"cod_carg").IsNull()) {
        QryBiCargo->Close();
        QryBiCargo->ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(empresa);
        QryBiCargo->ParamByName(QStringLiteral("COD_CARG")).SetAsString(campo(u"cod_carg").AsString());
        QryBiCargo->Open();
        if (!QryBiCargo->IsEmpty()) {
            campo(u"Cargo").SetAsString(QryBiCargo->FieldByName(QStringLiteral("nom_carg")).AsString());
            campo(u"GraCarg").SetAsString(QryBiCargo->FieldByName(QStringLiteral("gra_carg")).AsString());
        }
    }

    // Retirement reason.
    if (!campo(u"cod_mdej").IsNull() && !campo(u"cod_mdej").AsString().isEmpty()) {
        // An empty code counts as no reason, just like null, and saves a query.
        QryNmMdeja->Close();
        QryNmMdeja->ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(empresa);
        QryNmMdeja->ParamByName(QStringLiteral("COD_MDEJ")).SetAsString(campo(u"cod_mdej").AsString());
        QryNmMdeja->Open();
        if (!QryNmMdeja->IsEmpty())
            campo(u"MotDeja").SetAsString(QryNmMdeja->FieldByName(QStringLiteral("nom_mdej")).AsString());
    }

    // Organisation levels: the name of a level of the contract's tree, empty when it has none.
    const auto nivel = [&](const TField& codigo, QString& nombre) -> bool {
        // The tree is identified by cod_arbo and ide_arbo together, and the level code is searched
        // within it. The text goes out through nombre, which is written just when a row is found;
        // on false it may still hold the previous level's name, so callers must test the result
        // first.
        QryGnNivel->Close();
        QryGnNivel->ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(empresa);
        QryGnNivel->ParamByName(QStringLiteral("COD_ARBO")).SetValue(campo(u"cod_arbo").Value());
        QryGnNivel->ParamByName(QStringLiteral("IDE_ARBO")).SetValue(campo(u"ide_arbo").Value());
        QryGnNivel->ParamByName(QStringLiteral("COD_NIVE")).SetValue(codigo.Value());
        QryGnNivel->Open();
        if (QryGnNivel->IsEmpty())
            return false;
        nombre = QryGnNivel->FieldByName(QStringLiteral("nom_nive")).AsString();
        return true;
    };
    QString nombre;
    if (!campo(u"cod_niv3").IsNull() && nivel(campo(u"cod_niv3"), nombre))
        campo(u"Arma").SetAsString(nombre);
    // This level shows its code after the name: a level named Norte with code 12 gives "Norte
    // (12)". The other levels show the name alone.
    if (!campo(u"cod_niv4").IsNull() && nivel(campo(u"cod_niv4"), nombre))
        campo(u"Unidad").SetAsString(nombre + QStringLiteral(" (") + QString::number(campo(u"cod_niv4").AsInteger())
                                     + u')');
    const std::pair<const char16_t*, const char16_t*> niveles[] = {
        {u"cod_niv1", u"NomNiv1"}, {u"cod_niv2", u"NomNiv2"}, {u"cod_niv5", u"NomNiv5"},
        {u"cod_niv6", u"NomNiv6"}, {u"cod_niv7", u"NomNiv7"}};
    // These levels need no special format, so a table pairs each code field with the field that
    // receives its name; another plain level just needs one more pair.
    for (const auto& [codigo, destino] : niveles) {
        if (!campo(codigo).IsNull() && nivel(campo(codigo), nombre))
            campo(destino).SetAsString(nombre);
    }
}

// ---------------------------------------------------------------------------------------------
// Entity name of a retroactive row

void TDtmTalvorn::QryNmAcumuResRetroCalcFields(TDataSet& DataSet)
{
    // The name is reached in steps: adjustment concept, concept it adjusts, kind of entity, entity
    // code in the month's self-assessment, and finally the entity. The target is cleared first, so
    // a step that finds nothing can return at once and leave it null rather than with an earlier
    // name.
    TField& destino = DataSet.FieldByName(QStringLiteral("DtfNmEnti"));
    destino.Clear();
    const int empresa = Application().Tag;
    TDtmGnLibre& gn = GnLibre();

    // The concept that this adjustment concept adjusts.
    gn.ReConsultar(*QryNmConceReaj, {Variant(empresa)});
    // The row's own concept is searched in CON_REAJ, and COD_CONC of the row found is the concept
    // being adjusted. If the row has 900 and the catalogue pairs CON_REAJ 900 with COD_CONC 50,
    // the steps below work with 50.
    const int codConc = DataSet.FieldByName(QStringLiteral("COD_CONC")).AsInteger();
    if (!QryNmConceReaj->Locate(QStringLiteral("CON_REAJ"), Variant(codConc)))
        return;
    const int ajustado = QryNmConceReaj->FieldByName(QStringLiteral("COD_CONC")).AsInteger();

    gn.ReConsultar(*QryNmParco, {Variant(empresa)});
    if (QryNmParco->IsEmpty())
        return;
    // A null parameter becomes an empty optional, which equals no number. Read as a plain integer
    // it could be taken for 0 and match a concept 0 by mistake.
    const auto parco = [this](const char16_t* nombre) {
        const TField& f = QryNmParco->FieldByName(QString::fromUtf16(nombre));
        return f.IsNull() ? std::optional<int>() : std::optional<int>(f.AsInteger());
    };
    QString tipo;
    // Continuing the example, COD_SALU = 50 gives "EPS", while 50 in any of the three pension
    // parameters gives "AFP". Health is tested first and wins if both hold the same concept. Other
    // concepts have no entity to show.
    if (parco(u"COD_SALU") == ajustado)
        tipo = QStringLiteral("EPS");
    else if (parco(u"COD_PENS") == ajustado || parco(u"COD_FONS") == ajustado || parco(u"COD_CSCG") == ajustado)
        tipo = QStringLiteral("AFP");
    else
        return;

    // The entity of the contract's self-assessment of the month of the accumulation.
    const TDateTime fecAcum = DataSet.FieldByName(QStringLiteral("FEC_ACUM")).AsDateTime();
    // The two limits span the whole month of the accumulation, so rows with different days of one
    // month produce the same parameters and can share one query.
    const TDateTime inicio = gn.PrimerDiaDelMes(fecAcum);
    const TDateTime fin = gn.UltimoDiaDelMes(fecAcum);
    const double codEmpl = QryNmContr->FieldByName(QStringLiteral("cod_empl")).AsFloat();
    const QString nroCont = QryNmContr->FieldByName(QStringLiteral("nro_cont")).AsString();
    const auto param = [this](const char16_t* nombre) -> TParam& {
        return QryNmAutol->ParamByName(QString::fromUtf16(nombre));
    };
    // Rows of the same contract and month can reuse the open result, which avoids a query for each
    // of them. All five parameters must match; leaving one out of the test would show the entity
    // of another month, contract, employee or company. A parameter added to the query must be
    // added here as well.
    const bool vigente = QryNmAutol->Active() && !param(u"CODEMPR").IsNull() && param(u"CODEMPR").AsInteger() == empresa
                         && param(u"FECINIC").AsDateTime() == inicio && param(u"FECFINA").AsDateTime() == fin
                         && param(u"CODEMPL").AsFloat() == codEmpl && param(u"NROCONT").AsString() == nroCont;
    if (!vigente) {
        QryNmAutol->Close();
        param(u"CODEMPR").SetAsSmallInt(int16_t(empresa));
        param(u"FECINIC").SetAsDate(inicio);
        param(u"FECFINA").SetAsDate(fin);
        param(u"CODEMPL").SetAsFloat(codEmpl);
        param(u"NROCONT").SetAsString(nroCont);
        QryNmAutol->Open();
    }
    int codEnti = 0;
    if (!QryNmAutol->IsEmpty()) {
        // The result may be a reused one, so it is put back on its first row before reading. The
        // kind chosen above decides the column: ent_salu for "EPS", ent_pens for "AFP".
        QryNmAutol->First();
        codEnti = QryNmAutol->FieldByName(tipo == u"EPS" ? QStringLiteral("ent_salu") : QStringLiteral("ent_pens"))
                      .AsInteger();
    }
    // Zero covers both a month without self-assessment and one without an entity, and in either
    // case the name stays null.
    if (codEnti <= 0)
        return;

    gn.ReConsultar(*QryNmEntid, {Variant(empresa), Variant(codEnti), Variant(0), Variant(tipo)});
    if (!QryNmEntid->IsEmpty())
        destino.SetAsString(QryNmEntid->FieldByName(QStringLiteral("NOM_ENTI")).AsString());
}

// ---------------------------------------------------------------------------------------------
// New records of the in-memory datasets

void TDtmTalvorn::cdsPartidasComputablesNewRecord(TDataSet& DataSet)
{
    // The new row is numbered after those already counted: with two rows it gets Id 3. The numbers
    // stay consecutive as long as rows are just appended.
    DataSet.FieldByName(QStringLiteral("Id")).SetAsInteger(DataSet.RecordCount() + 1);
    // The percentage starts as null, so a row without one can be told from a row with 0 percent,
    // while the amount starts at 0 and can be added up without a null check.
    DataSet.FieldByName(QStringLiteral("Porcentaje")).Clear();
    DataSet.FieldByName(QStringLiteral("Valor")).SetAsFloat(0);
}

void TDtmTalvorn::cdsIngresosNewRecord(TDataSet& DataSet)
{
    DataSet.FieldByName(QStringLiteral("Id")).SetAsInteger(DataSet.RecordCount() + 1);
    DataSet.FieldByName(QStringLiteral("Descripcion")).Clear();
    DataSet.FieldByName(QStringLiteral("Porcentaje")).Clear();
    DataSet.FieldByName(QStringLiteral("Valor")).SetAsFloat(0);
}

void TDtmTalvorn::cdsEgresosNewRecord(TDataSet& DataSet)
{
    // The loaded result may lack some of the declared fields.
    const auto poner = [&DataSet](const char16_t* nombre, const Variant& valor) {
        if (TField* f = DataSet.FindField(QString::fromUtf16(nombre)))
            f->SetValue(valor);
    };
    poner(u"Id", Variant(DataSet.RecordCount() + 1));
    poner(u"ValorLibranza", Variant(0.0));
    poner(u"ValorCuota", Variant(0.0));
    poner(u"Descripcion", Variant::Null());
    poner(u"FechaInicio", Variant::Null());
    poner(u"FechaFin", Variant::Null());
    poner(u"sec_conc", Variant::Null());
}

// ---------------------------------------------------------------------------------------------
// Pre-fill look-ups

TbxConsultasZBO& TDtmTalvorn::ConsultaNueva()
{
    // The object exists between DataModuleCreate and DataModuleDestroy; outside that span the call
    // raises. All look-ups share it, so an answer must be read before the next call here starts a
    // new one.
    if (!gConsultasDB)
        throw Exception(QStringLiteral("El objeto de consultas del módulo no ha sido creado"));
    return gConsultasDB->SetCodEmpr(Application().Tag).Init();
}

QString TDtmTalvorn::TextoDeEdit(TDtmTalvornVista::TEdit pEdit, bool pBoForzar, bool& pBoTomado)
{
    // The flag, not the text, tells the caller whether to stop. It stays false when forced, when
    // there is no view and when the edit is empty, and in those cases the caller goes on to the
    // data.
    pBoTomado = false;
    if (pBoForzar)
        return QString();
    TDtmTalvornVista* v = Vista();
    if (!v)
        return QString();
    const QString texto = v->TextoEdit(pEdit);
    pBoTomado = !texto.isEmpty();
    return texto;
}

QString TDtmTalvorn::GetDepartamento(bool pBoForzar)
{
    bool tomado = false;
    const QString texto = TextoDeEdit(TDtmTalvornVista::edtDepartamento, pBoForzar, tomado);
    if (tomado)
        return texto;
    if (!QryBiEmple->Active() || QryBiEmple->IsEmpty())
        return QString();
    const int pais = QryBiEmple->FieldByName(QStringLiteral("pai_resi")).AsInteger();
    const int dpto = QryBiEmple->FieldByName(QStringLiteral("dto_resi")).AsInteger();
    // Both codes must be 0 to count as no residence; country 1 with department 0 is still looked
    // up. The municipality goes as 0, which is the one difference from the query in GetCiudad, and
    // the name is read from nom_mpio in both.
    if (pais == 0 && dpto == 0)
        return QString();
    return CampoTexto(ConsultaNueva().ConsultarDiviPol(pais, dpto, 0, 0), QStringLiteral("nom_mpio"));
}

QString TDtmTalvorn::GetCiudad(bool pBoForzar)
{
    bool tomado = false;
    const QString texto = TextoDeEdit(TDtmTalvornVista::edtCiudad, pBoForzar, tomado);
    if (tomado)
        return texto;
    if (!QryBiEmple->Active() || QryBiEmple->IsEmpty())
        return QString();
    const int pais = QryBiEmple->FieldByName(QStringLiteral("pai_resi")).AsInteger();
    const int dpto = QryBiEmple->FieldByName(QStringLiteral("dto_resi")).AsInteger();
    const int mpio = QryBiEmple->FieldByName(QStringLiteral("mpi_resi")).AsInteger();
    if (pais == 0 && dpto == 0)
        return QString();
    // The municipality is not part of the check above, so a residence with a department and
    // municipality 0 asks the same question as GetDepartamento.
    return CampoTexto(ConsultaNueva().ConsultarDiviPol(pais, dpto, mpio, 0), QStringLiteral("nom_mpio"));
}

QString TDtmTalvorn::GetCausalRetiro(bool pBoForzar)
{
    bool tomado = false;
    const QString texto = TextoDeEdit(TDtmTalvornVista::edtCausalRetiro, pBoForzar, tomado);
    if (tomado)
        return texto;
    // The reason is read from the database for the current row of QryNmContr, so that dataset must
    // be open. Company and code travel as bound parameters, and their names must match those in
    // the statement.
    TbxConsultasZBO& q = ConsultaNueva();
    q.AddParam(QStringLiteral("PSM_COD_EMPR"), Variant(Application().Tag));
    q.AddParam(QStringLiteral("PST_COD_MDEJ"), Variant(QryNmContr->FieldByName(QStringLiteral("cod_mdej")).AsString()));
    q.Consultar(QStringLiteral(" SELECT COD_EMPR,COD_MDEJ,NOM_MDEJ, TIP_MDEJ FROM NM_MDEJA WHERE COD_EMPR = "
                               ":PSM_COD_EMPR   AND COD_MDEJ = :PST_COD_MDEJ"));
    // Without this check a missing reason would show as a lone " - ". With code 03 and name
    // Renuncia the result is "03 - Renuncia".
    if (!q.Existe())
        return QString();
    return CampoTexto(q, QStringLiteral("COD_MDEJ")) + QStringLiteral(" - ") + CampoTexto(q, QStringLiteral("NOM_MDEJ"));
}

QString TDtmTalvorn::GetDireccion(bool pBoForzar)
{
    return TextoDeEditOEmpleado(TDtmTalvornVista::edtDireccion, pBoForzar, QStringLiteral("dir_resi"));
}

QString TDtmTalvorn::GetTelefono(bool pBoForzar)
{
    return TextoDeEditOEmpleado(TDtmTalvornVista::edtTelefono, pBoForzar, QStringLiteral("tel_resi"));
}

// The edit's text when it is taken, else the employee's field.
QString TDtmTalvorn::TextoDeEditOEmpleado(TDtmTalvornVista::TEdit pEdit, bool pBoForzar, const QString& pStCampo)
{
    bool tomado = false;
    const QString texto = TextoDeEdit(pEdit, pBoForzar, tomado);
    if (tomado)
        return texto;
    // Reading a field needs an open dataset with a row, so a closed or empty QryBiEmple gives an
    // empty text instead of an error.
    if (!QryBiEmple->Active() || QryBiEmple->IsEmpty())
        return QString();
    return QryBiEmple->FieldByName(pStCampo).AsString();
}

QString TDtmTalvorn::GetFundamentoLegal(bool pBoForzar)
{
    bool tomado = false;
    const QString texto = TextoDeEdit(TDtmTalvornVista::edtFundamentoLegal, pBoForzar, tomado);
    if (tomado)
        return texto;
    // The legal basis shown is the name of the contract's prototype group, so it depends on
    // QryNmContr and not on the employee.
    const int grupo = QryNmContr->FieldByName(QStringLiteral("cod_gpro")).AsInteger();
    return CampoTexto(ConsultaNueva().ConsultarGrupoPrototipos(grupo), QStringLiteral("NOM_GPRO"));
}

// ---------------------------------------------------------------------------------------------
// Contract dates

TDateTime TDtmTalvorn::GetFechaRetiro()
{
    // Both dates are needed: if either is null the contract counts as having no retirement date.
    // With both, the earlier one rules, so leaving on day 45100 with expiry on day 45090 gives
    // 45090.
    const TDateTime retiro = DiaDe(QryNmContr->FieldByName(QStringLiteral("fec_deja")));
    const TDateTime vencimiento = DiaDe(QryNmContr->FieldByName(QStringLiteral("fec_venc")));
    if (retiro == kNoDate || vencimiento == kNoDate)
        return kNoDate;
    return std::min(retiro, vencimiento);
}

TDateTime TDtmTalvorn::GetFechaInicial(TDateTime pFecha)
{
    // The result is not earlier than the entry date. With entry on day 45000, a request for 44900
    // gives 45000 and one for 45010 gives 45010; no date at all gives the entry date itself.
    const TDateTime ingreso = DiaDe(QryNmContr->FieldByName(QStringLiteral("fec_ingr")));
    if (pFecha == kNoDate)
        return ingreso;
    return std::max(Trunc(pFecha), ingreso);
}

TDateTime TDtmTalvorn::GetFechaFinal()
{
    // The period ends at the retirement date unless there is none or it falls after the report
    // date. With a report date of 45050, retirement on 45020 gives 45020, while 45090 or none
    // gives 45050. gFechaElabora must be set before this is called.
    TDateTime r = Trunc(GetFechaRetiro());
    if (r == kNoDate || r > gFechaElabora)
        r = gFechaElabora;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Check before printing

void TDtmTalvorn::ValidarImpresion()
{
    // The report date comes first because GetFechaFinal falls back on it, and without one the
    // periods would have no end. The second check ensures there is a current contract for the
    // field reads to work on.
    if (gFechaElabora == kNoDate)
        throw Exception(QStringLiteral("Debe definir una fecha de elaboración del reporte"));
    if (!QryNmContr->Active() || QryNmContr->IsEmpty())
        throw Exception(QStringLiteral("Debe seleccionar empleados para procesar"));
}
