// Catalogue queries of TbxConsultasZBO.

#include "shared/uTbxConsultasZBO.h"

#include "platform/values/Exception.h"

#include <QScopeGuard>

namespace S = ZboSentencias;

// Sets the pattern of the keyed lookups below: close the dataset, take the company, settle each
// key through Argumento, run the statement and return *this, with the rows left in FCDS. Company
// and keys are settled before Ejecutar, so a missing one stops the call before the query runs,
// with the previous result already closed.
TbxConsultasZBO& TbxConsultasZBO::ConsultarConcepto(int pCodConc)
{
    const QString m = QStringLiteral("ConsultarConcepto");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    // The third argument says whether the caller supplied the key. For numeric keys -1 means "not
    // given", so 0 counts as a real code; text keys use the empty string for the same purpose.
    const Variant conc = Argumento(m, QStringLiteral("COD_CONC"), pCodConc != -1, Variant(pCodConc),
                                   QStringLiteral("Código Concepto no definido"));
    Ejecutar(S::concepto(empr, conc));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarContrato(double pCodEmpl, const QString& pNroCont)
{
    const QString m = QStringLiteral("ConsultarContrato");
    // Declared before the first call that can throw, so LimpiarClausulas also runs when the
    // company, employee or contract is missing. Fragmentos() is read further down, before the
    // guard fires.
    const auto limpiar = qScopeGuard([this] { LimpiarClausulas(); });
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant empl = Argumento(m, QStringLiteral("COD_EMPL"), pCodEmpl != -1, Variant(pCodEmpl),
                                   QStringLiteral("Código Empleado no definido"));
    const Variant cont = Argumento(m, QStringLiteral("NRO_CONT"), !pNroCont.isEmpty(), Variant(pNroCont),
                                   QStringLiteral("Número de Contrato no definido"));
    Ejecutar(S::contrato(Fragmentos(), empr, empl, cont));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarGrupoPrototipos(int pCodGprot)
{
    const QString m = QStringLiteral("ConsultarGrupoPrototipos");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant gpro = Argumento(m, QStringLiteral("COD_GPRO"), pCodGprot != -1, Variant(pCodGprot),
                                   QStringLiteral("Código de grupo no definido"));
    Ejecutar(S::grupoPrototipos(empr, gpro));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarCtaContable(const QString& pCod_Cuen)
{
    const QString m = QStringLiteral("ConsultarCtaContable");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant cuen = Argumento(m, QStringLiteral("COD_CUEN"), !pCod_Cuen.isEmpty(), Variant(pCod_Cuen),
                                   QStringLiteral("Código de Cuenta no definido"));
    Ejecutar(S::ctaContable(empr, cuen));
    return *this;
}

// Employee and contract go straight to the statement builder, not through Argumento, so this
// method does not insist on them. The dates are passed on as received too: no default for 0 and no
// check of their order.
TbxConsultasZBO& TbxConsultasZBO::ConsultarLiquidacion(TDateTime pFechaIni, TDateTime pFechaFin,
                                                       double pCod_empl, const QString& pNro_Cont)
{
    const auto limpiar = qScopeGuard([this] { LimpiarClausulas(); });
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(QStringLiteral("ConsultarLiquidacion"));
    Ejecutar(S::liquidacion(Fragmentos(), empr, pFechaIni, pFechaFin, pCod_empl, pNro_Cont));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarCuentaEntidad(double pCod_empl, const QString& pNro_Cont,
                                                         const QString& pTipEnti)
{
    const QString m = QStringLiteral("ConsultarCuentaEntidad");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant empl = Argumento(m, QStringLiteral("COD_EMPL"), pCod_empl != -1, Variant(pCod_empl),
                                   QStringLiteral("Identificación empleado no definida"));
    const Variant cont = Argumento(m, QStringLiteral("NRO_CONT"), !pNro_Cont.isEmpty(), Variant(pNro_Cont),
                                   QStringLiteral("Número contrato no definido"));
    // An empty type is written too: every entity type then comes back.
    const Variant tipo = Argumento(m, QStringLiteral("TIP_ENTI"), true, Variant(pTipEnti), QString());
    Ejecutar(S::cuentaEntidad(Fragmentos(), empr, empl, cont, tipo));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarBrixFlag(const QString& pCodBrixFlag)
{
    const QString m = QStringLiteral("ConsultarBrixFlag");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant vari = Argumento(m, QStringLiteral("COD_VARI"), !pCodBrixFlag.isEmpty(),
                                   Variant(pCodBrixFlag), QStringLiteral("Código BrixFlag no definido"));
    Ejecutar(S::brixFlag(empr, vari));
    return *this;
}

// Needs no company in the context, unlike most lookups here, and hands the four codes to the
// statement builder unchanged.
TbxConsultasZBO& TbxConsultasZBO::ConsultarDiviPol(int pCod_Pais, int pCod_Dpto, int pCod_Mpio,
                                                   int pCod_Loca)
{
    FCDS->Close();
    Ejecutar(S::diviPol(pCod_Pais, pCod_Dpto, pCod_Mpio, pCod_Loca));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarEmpleado(double pCodEmpl)
{
    const QString m = QStringLiteral("ConsultarEmpleado");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant empl = Argumento(m, QStringLiteral("COD_EMPL"), pCodEmpl != -1, Variant(pCodEmpl),
                                   QStringLiteral("Código Empleado no definido"));
    Ejecutar(S::empleado(empr, empl));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarJuzgado(const QString& pCodJuzg)
{
    const QString m = QStringLiteral("ConsultarJuzgado");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant juzg = Argumento(m, QStringLiteral("COD_JUZG"), !pCodJuzg.isEmpty(), Variant(pCodJuzg),
                                   QStringLiteral("Código Juzgado no definido"));
    Ejecutar(S::juzgado(empr, juzg));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarCalendario(const QString& pIniTipc, int pCodTipc)
{
    const QString m = QStringLiteral("ConsultarCalendario");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    // Both the type initials and the numeric code are required; one does not stand in for the
    // other.
    const Variant ini = Argumento(m, QStringLiteral("INI_TIPC"), !pIniTipc.isEmpty(), Variant(pIniTipc),
                                  QStringLiteral("Tipo de calendario no definido"));
    const Variant cod = Argumento(m, QStringLiteral("COD_TIPC"), pCodTipc != -1, Variant(pCodTipc),
                                  QStringLiteral("Código de calendario no definido"));
    Ejecutar(S::calendario(empr, ini, cod));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarVariable(const QString& pCodVari)
{
    const QString m = QStringLiteral("ConsultarVariable");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant vari = Argumento(m, QStringLiteral("COD_VARI"), !pCodVari.isEmpty(), Variant(pCodVari),
                                   QStringLiteral("Código de variable no definido"));
    Ejecutar(S::variable(empr, vari));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarPrototipo(int pCodProt)
{
    const QString m = QStringLiteral("ConsultarPrototipo");
    const auto limpiar = qScopeGuard([this] { LimpiarClausulas(); });
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant prot = Argumento(m, QStringLiteral("COD_PROT"), pCodProt != -1, Variant(pCodProt),
                                   QStringLiteral("Código de Prototipo no definido"));
    Ejecutar(S::prototipo(Fragmentos(), empr, prot));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarSucursalEntidad(const QString& pTipEnti, int pCodEnti,
                                                           int pCodSucu)
{
    const QString m = QStringLiteral("ConsultarSucursalEntidad");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant tipo = Argumento(m, QStringLiteral("TIP_ENTI"), !pTipEnti.isEmpty(), Variant(pTipEnti),
                                   QStringLiteral("Tipo de entidad no definido"));
    const Variant enti = Argumento(m, QStringLiteral("COD_ENTI"), pCodEnti != -1, Variant(pCodEnti),
                                   QStringLiteral("Código de entidad no definido"));
    const Variant sucu = Argumento(m, QStringLiteral("COD_SUCU"), pCodSucu != -1, Variant(pCodSucu),
                                   QStringLiteral("Código de sucursal no definido"));
    Ejecutar(S::sucursalEntidad(empr, tipo, enti, sucu));
    return *this;
}

// An entity is looked up as its branch 0. Since only -1 means "not given", the 0 is taken as a
// supplied branch code and overrides the need for one from the caller. Errors raised on this path
// carry the name ConsultarSucursalEntidad.
TbxConsultasZBO& TbxConsultasZBO::ConsultarEntidad(const QString& pTipEnti, int pCodEnti)
{
    return ConsultarSucursalEntidad(pTipEnti, pCodEnti, 0);
}

// The column list and order come from the arguments, not from Fragmentos(), so no clause cleanup
// is needed.
TbxConsultasZBO& TbxConsultasZBO::ListarConceptos(int pCodProt, const QString& pSelect,
                                                  const QString& pOrderBy)
{
    const QString m = QStringLiteral("ListarConceptos");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant prot = Argumento(m, QStringLiteral("COD_PROT"), pCodProt != -1, Variant(pCodProt),
                                   QStringLiteral("Código de Prototipo no definido"));
    Ejecutar(S::listarConceptos(empr, prot, pSelect, pOrderBy));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarTercero(double pCodTerc)
{
    const QString m = QStringLiteral("ConsultarTercero");
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(m);
    const Variant terc = Argumento(m, QStringLiteral("COD_TERC"), pCodTerc != -1, Variant(pCodTerc),
                                   QStringLiteral("Código Tercero no definido"));
    Ejecutar(S::tercero(empr, terc));
    return *this;
}

// An explicit code is used for this query alone and EmpresaDelContexto is not called, so the
// method works before a company has been set. With -1 the context must supply it. For example, 5
// queries company 5 whatever the context holds.
TbxConsultasZBO& TbxConsultasZBO::ConsultarEmpresa(int pCod_Empr)
{
    FCDS->Close();
    const Variant empr = pCod_Empr == -1 ? EmpresaDelContexto(QStringLiteral("ConsultarEmpresa"))
                                         : Variant(pCod_Empr);
    Ejecutar(S::empresa(empr));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarNmParco(int pCod_Empr)
{
    FCDS->Close();
    const Variant empr = pCod_Empr == -1 ? EmpresaDelContexto(QStringLiteral("ConsultarNmParco"))
                                         : Variant(pCod_Empr);
    Ejecutar(S::nmParco(empr));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarTipoDocumento(const QString& pStTipDocu, const QString& pStDriver)
{
    const QString m = QStringLiteral("ConsultarTipDocu");
    FCDS->Close();
    // Must come before the DRIVER lookup below: that call passes false and an empty Variant, so it
    // can only find a driver set here or earlier. The driver given here stays set for later calls.
    if (!pStDriver.isEmpty())
        SetDriver(pStDriver);
    const QString driver = Argumento(m, QStringLiteral("DRIVER"), false, Variant(),
                                     QStringLiteral("Driver no definido"))
                               .toString();
    const Variant tipo = Argumento(m, QStringLiteral("TIP_DOCU"), !pStTipDocu.isEmpty(), Variant(pStTipDocu),
                                   QStringLiteral("Código de Documento no definido"));
    Ejecutar(S::tipoDocumento(tipo, driver));
    // When the first statement finds no row, a second one is run with the same type and driver.
    // The dataset has to be closed in between, and the caller sees only the result of the last
    // statement run.
    if (!Existe()) {
        FCDS->Close();
        Ejecutar(S::tipoDocumentoSinFila(tipo, driver));
    }
    return *this;
}

namespace {

// Plain pointers to string literals, which live as long as the program, so nothing has to be freed
// and the table can be constexpr.
struct EstadoCivil
{
    const char16_t* codigo;
    const char16_t* descripcion;
};

// Codes must be unique and in upper case, since the lookup upper-cases the caller's code and
// compares exactly. New entries must also fit the field sizes declared below: 3 for the code, 60
// for the description.
constexpr EstadoCivil kEstadosCiviles[] = {
    {u"S", u"Soltero(a)"}, {u"C", u"Casado(a)"},     {u"V", u"Viudo(a)"},
    {u"D", u"Divorciado(a)"}, {u"U", u"Unión Libre"}, {u"O", u"Otros"},
};

}  // namespace

// Answers from the table above without running a query, by building a one-row dataset in FCDS. For
// example, " c " becomes "C" and gives "Casado(a)"; "X" with the default "Sin dato" gives "X" and
// "Sin dato". The code is settled before FCDS is closed, so a missing one leaves the earlier
// result open, unlike in the other lookups.
TbxConsultasZBO& TbxConsultasZBO::ConcultarEstadoCivil(const QString& pCodEstado, const QString& pDefault)
{
    const QString m = QStringLiteral("ConcultarEstadoCivil");
    const QString codigo = Argumento(m, QStringLiteral("EST_CIVI"), !pCodEstado.isEmpty(),
                                     Variant(pCodEstado.trimmed().toUpper()),
                                     QStringLiteral("Código de estado no definido"))
                               .toString();
    FCDS->Close();
    // The structure of the previous query must go first, or its columns would mix with the two
    // defined here. CreateDataSet then opens an empty dataset from these definitions.
    FCDS->FieldDefs().Clear();
    FCDS->ClearFields();
    FCDS->FieldDefs().Add(QStringLiteral("Codigo"), TFieldType::ftString, 3);
    FCDS->FieldDefs().Add(QStringLiteral("Descripcion"), TFieldType::ftString, 60);
    FCDS->CreateDataSet();

    // Fetched only after CreateDataSet, because ClearFields has discarded the earlier field
    // objects.
    TField& fCodigo = FCDS->FieldByName(QStringLiteral("Codigo"));
    TField& fDescripcion = FCDS->FieldByName(QStringLiteral("Descripcion"));
    bool agregado = false;
    for (const EstadoCivil& e : kEstadosCiviles) {
        if (codigo == QString::fromUtf16(e.codigo)) {
            FCDS->Append();
            fCodigo.SetAsString(QString::fromUtf16(e.codigo));
            fDescripcion.SetAsString(QString::fromUtf16(e.descripcion));
            FCDS->Post();
            agregado = true;
        }
    }
    // An unknown code still yields a row, so callers can read Codigo and Descripcion without
    // testing for an empty dataset.
    if (!agregado) {
        FCDS->Append();
        fCodigo.SetAsString(codigo);
        // Without a default the description is left null, which keeps "unknown code" apart from a
        // real text.
        if (pDefault.isEmpty())
            fDescripcion.Clear();
        else
            fDescripcion.SetAsString(pDefault);
        FCDS->Post();
    }
    return *this;
}
