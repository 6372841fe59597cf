/*
 * Runs SQL through an application server and keeps the last result in one client dataset, FCDS.
 * Callers first fill the context FParams with named values. Consultar, Ejecutar and
 * CompletarParametros then copy them by name into the parameters of the statement, and a needed
 * name the context lacks raises an Exception. Reading, moving and filtering work on the opened
 * result until the next query replaces it. FDCOM carries the direct remote calls, while FProvider,
 * when set, takes over as the dataset's server at each opening. Both pointers are borrowed and
 * must outlive their use here.
 */
#include "shared/uTbxConsultasZBO.h"

#include "platform/values/Exception.h"
#include "shared/uTbxHelpers.Data.h"
#include "shared/uTbxHelpers.System.h"
#include "suite/base/TDCOMConnection.h"

namespace {

// SetDCOM writes this name each time it runs, so a provider name chosen with setDtsProvider must
// be set after it to last.
const QString kProveedorTemporal = QStringLiteral("DtsPTemporal");

}  // namespace

TbxConsultasZBO::TbxConsultasZBO(QObject* AOwner)
    : QObject(AOwner)
{
    CrearComponentes();
}

TbxConsultasZBO::TbxConsultasZBO(QObject* AOwner, TDCOMConnection* pDCOM)
    : QObject(AOwner)
{
    CrearComponentes();
    SetDCOM(pDCOM);
}

TbxConsultasZBO::TbxConsultasZBO(QObject* AOwner, IAppServer* pDataSetProvider)
    : QObject(AOwner)
{
    CrearComponentes();
    // Stored after CrearComponentes, which resets FProvider to null.
    FProvider = pDataSetProvider;
    FCDS->SetRemoteServer(FProvider);
}

// Releases FCDS only; the connection and the provider belong to others.
TbxConsultasZBO::~TbxConsultasZBO() = default;

// Leaves an unconnected object with an empty context: COD_EMPR enters FParams later, through
// SetCodEmpr, AddParam or ClearParams. The dataset is created before SetDCOM, which writes to it.
void TbxConsultasZBO::CrearComponentes()
{
    FProvider = nullptr;
    FParams.Clear();
    FCDS = std::make_unique<TClientDataSet>();
    FCDS->BeforeOpen = [this](TDataSet&) { CdsBeforeOpen(); };
    FCodEmpr = -1;
    FDriver.clear();
    FUserName.clear();
    SetDCOM(nullptr);
}

// Runs just before FCDS opens. A SetDCOM call made after the provider was given points the dataset
// at the connection; putting FProvider back here keeps local mode in force.
void TbxConsultasZBO::CdsBeforeOpen()
{
    if (FProvider)
        FCDS->SetRemoteServer(FProvider);
}

// The connection itself acts as the server interface. It is null without one, so the methods that
// call through it test FDCOM first.
IAppServer* TbxConsultasZBO::Servidor() const
{
    return FDCOM;
}

// ---- properties and context ------------------------------------------------------------

QString TbxConsultasZBO::Select() const
{
    return FSelect.isEmpty() ? QStringLiteral("*") : FSelect;
}

QString TbxConsultasZBO::XMLData() const
{
    return FCDS->Active() ? FCDS->XMLData() : QString();
}

// Rebuilds the context from the fields that outlive it. COD_EMPR goes in even as -1, while DRIVER
// and UserName go in only when they have text. Values added with AddParam are lost.
TbxConsultasZBO& TbxConsultasZBO::ClearParams()
{
    FParams.Clear();
    FParams.CreateParam(TFieldType::ftInteger, QStringLiteral("COD_EMPR")).SetAsInteger(FCodEmpr);
    if (!FDriver.isEmpty())
        FParams.CreateParam(TFieldType::ftString, QStringLiteral("DRIVER")).SetAsString(FDriver);
    if (!FUserName.isEmpty())
        FParams.CreateParam(TFieldType::ftString, QStringLiteral("UserName")).SetAsString(FUserName);
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::AddParam(const QString& pNombre, const Variant& pValor)
{
    TParam* p = FParams.FindParam(pNombre);
    if (!p)
        p = &FParams.CreateParam(TFieldType::ftUnknown, pNombre, TParamType::ptInput);
    // The value brings its own type, as a fresh parameter would take it.
    p->SetDataType(TFieldType::ftUnknown);
    p->SetValue(pValor);
    // Keeps the field in step whatever the case of the name: after AddParam("cod_empr", 5),
    // ClearParams restores 5 and not the former company.
    if (pNombre.toUpper() == QStringLiteral("COD_EMPR"))
        FCodEmpr = pValor.toInt();
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::SetCodEmpr(int Value)
{
    FCodEmpr = Value;
    TParam* p = FParams.FindParam(QStringLiteral("COD_EMPR"));
    if (!p)
        p = &FParams.CreateParam(TFieldType::ftInteger, QStringLiteral("COD_EMPR"));
    // AddParam may have left another type on the parameter, so the type is set again before the
    // value.
    p->SetDataType(TFieldType::ftInteger);
    p->SetAsInteger(Value);
    return *this;
}

// An empty value still leaves a DRIVER parameter in the context, with empty text, until
// ClearParams rebuilds it without one.
TbxConsultasZBO& TbxConsultasZBO::SetDriver(const QString& Value)
{
    FDriver = Value;
    TParam* p = FParams.FindParam(QStringLiteral("DRIVER"));
    if (!p)
        p = &FParams.CreateParam(TFieldType::ftString, QStringLiteral("DRIVER"));
    p->SetDataType(TFieldType::ftString);
    p->SetAsString(Value);
    return *this;
}

// Changes the field only; the UserName parameter takes the new value at the next ClearParams, Init
// or Close.
TbxConsultasZBO& TbxConsultasZBO::SetUserName(const QString& Value)
{
    FUserName = Value;
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::SetSelect(const QString& Value)
{
    FSelect = Value;
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::SetCondicion(const QString& Value)
{
    FCondicion = Value;
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::SetGroupBy(const QString& Value)
{
    FGroupBy = Value;
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::SetOrderBy(const QString& Value)
{
    FOrderBy = Value;
    return *this;
}

void TbxConsultasZBO::LimpiarClausulas()
{
    FOrderBy.clear();
    FCondicion.clear();
    FGroupBy.clear();
    FSelect.clear();
}

// Returns to a blank query but keeps company, driver, user and connection. Text, filter, added
// parameters and clause fragments all go.
TbxConsultasZBO& TbxConsultasZBO::Init()
{
    FCDS->Close();
    FCDS->SetCommandText(QString());
    FCDS->SetFiltered(false);
    FCDS->SetFilter(QString());
    ClearParams();
    LimpiarClausulas();
    return *this;
}

// Drops the result and the added parameters; fragments, filter and command text are not reset
// here, unlike in Init.
TbxConsultasZBO& TbxConsultasZBO::Close()
{
    ClearParams();
    FCDS->Close();
    return *this;
}

// Joins lines with a CR: "SELECT *" followed by "FROM T" gives "SELECT *\rFROM T". The first line
// gets no CR before it.
TbxConsultasZBO& TbxConsultasZBO::sqlAdd(const QString& Value)
{
    const QString actual = FCDS->CommandText();
    FCDS->SetCommandText(actual.isEmpty() ? Value : actual + QChar(u'\r') + Value);
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::sqlClear()
{
    FCDS->SetCommandText(QString());
    return *this;
}

QString TbxConsultasZBO::getSQL() const
{
    return FCDS->CommandText();
}

// ---- connection ------------------------------------------------------------------------

TbxConsultasZBO& TbxConsultasZBO::SetDCOM(TDCOMConnection* Value)
{
    FDCOM = Value;
    FCDS->SetRemoteServer(Servidor());
    FCDS->SetProviderName(kProveedorTemporal);
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::setDtsProvider(IAppServer* pDataSetProvider)
{
    FCDS->Close();
    FProvider = pDataSetProvider;
    FCDS->SetRemoteServer(FProvider);
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::setDtsProvider(const QString& pDataSetProvider)
{
    FCDS->Close();
    FCDS->SetProviderName(pDataSetProvider);
    return *this;
}

// ---- execution -------------------------------------------------------------------------

namespace {

// Copies every parameter of a statement from the context; a missing one raises.
void LlenarDesdeContexto(TParams& destino, const TParams& contexto)
{
    // The loop follows the statement's parameters, so context values the statement does not name
    // are ignored.
    for (const auto& p : destino) {
        const TParam* c = contexto.FindParam(p->Name());
        if (!c)
            throw Exception(QStringLiteral("Error: [TbxConsultasZBO.Consultar] Parámetro \"") + p->Name()
                            + QStringLiteral("\" no definido"));
        p->AssignValue(*c);
    }
}

}  // namespace

// With empty pSQL it runs the text gathered by sqlAdd. The text is set before the parameters are
// filled, because the filling walks the parameters the dataset has for that text.
TbxConsultasZBO& TbxConsultasZBO::Consultar(const QString& pSQL)
{
    FCDS->Close();
    if (!pSQL.isEmpty())
        FCDS->SetCommandText(pSQL);
    LlenarDesdeContexto(FCDS->Params(), FParams);
    FCDS->Open();
    return *this;
}

// Runs the query in the caller's dataset, which stays open with the rows, then loads a copy into
// FCDS so that the read methods here see the same result. Without a DCOM connection pDataSet keeps
// the server it already had.
TbxConsultasZBO& TbxConsultasZBO::Consultar(TClientDataSet& pDataSet, const QString& pSQL)
{
    FCDS->Close();
    pDataSet.Close();
    pDataSet.SetProviderName(FCDS->ProviderName());
    if (FDCOM)
        pDataSet.SetRemoteServer(FCDS->RemoteServer());
    pDataSet.SetCommandText(pSQL.isEmpty() ? FCDS->CommandText() : pSQL);
    LlenarDesdeContexto(pDataSet.Params(), FParams);
    pDataSet.Open();
    FCDS->LoadFromPacket(pDataSet.ToPacket());
    return *this;
}

// Fills the parameters of FCDS from the context, except those named in list, which keep the value
// they have. Names are separated by semicolons and compared without regard to case. Only the ends
// of the whole list are trimmed, so inner names take no spaces: "A;B" skips both, "A; B" skips
// only A.
void TbxConsultasZBO::CompletarParametros(const QString& list)
{
    if (FCDS->Params().IsEmpty())
        return;
    const QStringList partes = list.trimmed().toUpper().split(QChar(u';'));
    for (const auto& p : FCDS->Params()) {
        if (partes.contains(p->Name().toUpper()))
            continue;
        const TParam* c = FParams.FindParam(p->Name());
        if (!c)
            throw Exception(QStringLiteral("Error [TbxConsultasZBO.CompletarParametros] no ha definido el parámetro ")
                            + p->Name());
        p->AssignValue(*c);
    }
}

// Binds the statement's own values first and completes the rest from the context afterwards. When
// completar is set, a bound name must also be in omitir to keep its value; otherwise the context's
// value replaces it, or its absence there raises.
void TbxConsultasZBO::Ejecutar(const TbxSentencia& s)
{
    FCDS->SetCommandText(s.texto);
    for (const TbxValorSentencia& v : s.valores) {
        TParam& p = FCDS->ParamByName(v.nombre);
        p.SetDataType(v.tipo);
        switch (v.tipo) {
        case TFieldType::ftDate: p.SetAsDate(v.valor.toDateTime()); break;
        case TFieldType::ftDateTime: p.SetAsDateTime(v.valor.toDateTime()); break;
        case TFieldType::ftFloat: p.SetAsFloat(v.valor.toDouble()); break;
        case TFieldType::ftInteger: p.SetAsInteger(v.valor.toInt()); break;
        case TFieldType::ftString: p.SetAsString(v.valor.toString()); break;
        // Types without a setter of their own pass the variant on unconverted.
        default: p.SetValue(v.valor); break;
        }
    }
    if (s.completar)
        CompletarParametros(s.omitir);
    FCDS->Open();
}

// ---- reads -----------------------------------------------------------------------------

bool TbxConsultasZBO::Existe() const
{
    // An open result with no visible record counts as absent, which includes one whose filter
    // hides every row.
    return FCDS->Active() && !FCDS->IsEmpty();
}

// Empties the caller's dataset, fields and definitions included, before looking at the result.
// When there are no rows it is therefore left closed and without structure, not with its old data.
bool TbxConsultasZBO::Existe(TClientDataSet* pCDS)
{
    if (pCDS) {
        pCDS->Close();
        pCDS->ClearFields();
        pCDS->FieldDefs().Clear();
    }
    if (Existe() && pCDS)
        pCDS->LoadFromPacket(FCDS->ToPacket());
    return Existe();
}

TField* TbxConsultasZBO::GetCampo(const QString& pFieldName) const
{
    return FCDS->Active() ? FCDS->FindField(pFieldName) : nullptr;
}

Variant TbxConsultasZBO::getValorCampo(const QString& pFieldName) const
{
    return getValorCampo(pFieldName, Variant::Null());
}

// The default covers four cases: no rows, no such field, and an empty or a null value.
Variant TbxConsultasZBO::getValorCampo(const QString& pFieldName, const Variant& pDefault) const
{
    if (!Existe())
        return pDefault;
    const TField* f = FCDS->FindField(pFieldName);
    if (!f)
        return pDefault;
    const Variant v = f->Value();
    return v.IsEmptyOrNull() ? pDefault : v;
}

// Walks the whole result and leaves the cursor at its end. Blank values are skipped. With
// pBoFactorizado repeats are dropped regardless of case, so "Abc" then "ABC" yields only "Abc". A
// null separator gives one value per line, each ended by CR LF, the last included, with no
// quoting.
QString TbxConsultasZBO::getValoresColumna(const QString& pFieldName, QChar pSeparador,
                                           bool pBoFactorizado)
{
    if (!Existe())
        return QString();
    const TField* f = FCDS->FindField(pFieldName);
    if (!f)
        return QString();

    QStringList valores;
    FCDS->First();
    while (!FCDS->Eof()) {
        const QString t = f->AsString();
        const bool repetido = pBoFactorizado && valores.contains(t, Qt::CaseInsensitive);
        if (!t.trimmed().isEmpty() && !repetido)
            valores << t;
        FCDS->Next();
    }

    QString out;
    if (pSeparador == QChar(u'\0')) {
        for (const QString& v : valores)
            out += v + QStringLiteral("\r\n");
        return out;
    }
    for (int i = 0; i < valores.size(); ++i) {
        QString v = valores.at(i);
        // Quotes a value that would break the list: with a comma as separator, a,b becomes "a,b",
        // and x"y becomes "x""y".
        if (v.contains(pSeparador) || v.contains(QChar(u'"')))
            v = QChar(u'"') + v.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QChar(u'"');
        if (i > 0)
            out += pSeparador;
        out += v;
    }
    return out;
}

bool TbxConsultasZBO::Locate(const QString& pKeyFields, const Variant& pKeyValues,
                             TLocateOptions pOptions)
{
    if (!Existe())
        return false;
    return FCDS->Locate(pKeyFields, pKeyValues, pOptions);
}

TbxConsultasZBO& TbxConsultasZBO::First()
{
    FCDS->First();
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::Last()
{
    FCDS->Last();
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::Next()
{
    FCDS->Next();
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::Prior()
{
    FCDS->Prior();
    return *this;
}

bool TbxConsultasZBO::Eof() const
{
    return FCDS->Eof();
}

// A client dataset first receives the structure of the result, then its rows. Other datasets keep
// their own fields, and only data fields whose name exists in the result are filled.
void TbxConsultasZBO::AssignToDataSet(TDataSet& pDataSet)
{
    if (auto* cds = dynamic_cast<TClientDataSet*>(&pDataSet)) {
        TbxDataSetHelper::CopyStructure(*cds, *FCDS, true, true);
    } else if (FCDS->Active() && !FCDS->IsEmpty()) {
        // The result's current record goes into the target's current record, which is posted
        // so that the copy of the rows below does not cancel it.
        const bool editando = pDataSet.State() == dsEdit || pDataSet.State() == dsInsert;
        if (editando || (pDataSet.Active() && !pDataSet.IsEmpty())) {
            if (!editando)
                pDataSet.Edit();
            try {
                for (const auto& f : pDataSet.Fields()) {
                    if (f->FieldKind() != TFieldKind::fkData)
                        continue;
                    if (const TField* origen = FCDS->FindField(f->FieldName()))
                        f->SetValue(origen->Value());
                }
                // Also posts an edit or insert the caller had already begun.
                pDataSet.Post();
            } catch (...) {
                // Only an edit opened here is cancelled; one begun by the caller stays pending for
                // the caller to settle.
                if (!editando)
                    pDataSet.Cancel();
                throw;
            }
        }
    }
    TbxDataSetHelper::CopyRecords(pDataSet, *FCDS);
}

TbxConsultasZBO& TbxConsultasZBO::SetFilter(const QString& Value)
{
    // A filter can only have been switched on over an existing result, so one that now
    // hides every record can still be changed or switched off.
    if (!Existe() && !(FCDS->Active() && FCDS->Filtered()))
        return *this;
    if (!Value.isEmpty()) {
        FCDS->SetFiltered(false);
        FCDS->SetFilter(Value);
        FCDS->SetFiltered(true);
    } else {
        FCDS->SetFiltered(false);
        FCDS->SetFilter(QString());
    }
    return *this;
}

// ---- remote calls ----------------------------------------------------------------------

int TbxConsultasZBO::ExecRemoteFunction(const QString& pFunctionName, const OleVariant& pDataIn,
                                        OleVariant& pDataOUT, QString& pStError)
{
    pDataOUT = VarArrayCreate(0, -1);
    if (!FDCOM) {
        pStError = QStringLiteral("[TbxConsultasZBO.ExecRemoteFunction] DCOM no asignado");
        return 1;
    }
    int respuesta = 1;
    try {
        // The outgoing array holds the function name at 0 and the arguments after it. Three
        // arguments have a high bound of 2, so n is 3 and the array runs from 0 to 3.
        const int n = (pDataIn.IsArray() && pDataIn.Count() > 0) ? pDataIn.HighBound(1) + 1 : 0;
        Variant entrada = VarArrayCreate(0, n);
        entrada[0] = Variant(pFunctionName);
        for (int i = 0; i < n; ++i)
            entrada[i + 1] = pDataIn.at(i);
        QList<Variant> args{entrada, VarArrayCreate(0, -1)};
        respuesta = Servidor()->Call(QStringLiteral("Generic"), args).toInt();
        const Variant& salida = args.at(1);
        if (salida.IsArray()) {
            pStError = salida.at(0).toString();
            const int k = salida.HighBound(1);
            // Element 0 of the answer is the error text and the data follows. An answer of text,
            // 10, 20 has k = 2, and pDataOUT receives 10 and 20 at indexes 0 and 1.
            if (k > 0) {
                Variant datos = VarArrayCreate(0, k - 1);
                for (int i = 1; i <= k; ++i)
                    datos[i - 1] = salida.at(i);
                pDataOUT = datos;
            }
        }
    } catch (const Exception& e) {
        QString nombre = pFunctionName;
        nombre.replace(QStringLiteral("'"), QStringLiteral("''"));
        pStError = QStringLiteral("[TbxConsultasZBO.ExecRemoteFunction] Error al llamar la función remota '")
            + nombre + QStringLiteral("'\r\nError: ") + e.Message();
        // The same code as for a missing connection; pStError tells the two apart.
        respuesta = 1;
    }
    return respuesta;
}

namespace {

void ExigirConexion(const TDCOMConnection* dcom)
{
    if (!dcom)
        throw Exception(QStringLiteral("Error [TbxConsultasZBO.EjecutarSQL]: RemoteServer no asignado"));
}

}  // namespace

// Sends the text followed by its values in order. Given values are used as they come. With none,
// the text is loaded into FCDS, which closes the current result, and its parameters are filled by
// name from the context.
void TbxConsultasZBO::EjecutarSQL(const QString& sSql, const OleVariant& pParams)
{
    ExigirConexion(FDCOM);
    const int n = TbxVariantHelper::VarArrayCount(pParams);
    QList<Variant> entrada{Variant(sSql)};
    if (n > 0) {
        for (int i = 0; i < n; ++i)
            entrada << pParams.at(i);
    } else {
        FCDS->Close();
        FCDS->SetCommandText(sSql);
        if (!FCDS->Params().IsEmpty()) {
            CompletarParametros(QString());
            for (const auto& p : FCDS->Params())
                entrada << p->Value();
        }
    }
    QList<Variant> args{VarArrayOf(entrada), VarArrayCreate(0, -1), Variant(QString())};
    const int respuesta = Servidor()->Call(QStringLiteral("EjecutarSQL"), args).toInt();
    // A nonzero answer means failure, and the third argument then carries the server's message.
    if (respuesta != 0)
        throw EServerError(args.at(2).toString());
}

void TbxConsultasZBO::EjecutarSQL(const QString& sSql)
{
    ExigirConexion(FDCOM);
    EjecutarSQL(sSql, VarArrayCreate(0, -1));
}

// Sends the values pQuery already holds, without consulting the context.
void TbxConsultasZBO::EjecutarSQL(TClientDataSet& pQuery)
{
    ExigirConexion(FDCOM);
    if (pQuery.Params().IsEmpty()) {
        EjecutarSQL(pQuery.CommandText(), VarArrayCreate(0, -1));
        return;
    }
    QList<Variant> valores;
    for (const auto& p : pQuery.Params())
        valores << p->Value();
    EjecutarSQL(pQuery.CommandText(), VarArrayOf(valores));
}

// Runs the command text of FCDS. Its parameters are refreshed from the context first, so a missing
// one raises before the connection is checked.
void TbxConsultasZBO::EjecutarSQL()
{
    if (!FCDS->Params().IsEmpty())
        CompletarParametros(QString());
    EjecutarSQL(*FCDS);
}

// Without a connection the local clock answers, so the two may differ.
TDateTime TbxConsultasZBO::getFechaServidor()
{
    if (!FDCOM)
        return Now();
    QList<Variant> args;
    return Servidor()->Call(QStringLiteral("BuscarFechaServidor"), args).toDateTime();
}

// ---- helpers of the queries ------------------------------------------------------------

Variant TbxConsultasZBO::EmpresaDelContexto(const QString& metodo) const
{
    // Reads the parameter and not FCodEmpr, so a context that was never given a company raises.
    const TParam* p = FParams.FindParam(ZboSentencias::kParamEmpresa);
    if (!p)
        throw Exception(QStringLiteral("Error: [TbxConsultasZBO.") + metodo
                        + QStringLiteral("] Código Empresa no definido"));
    return p->Value();
}

Variant TbxConsultasZBO::Argumento(const QString& metodo, const QString& nombre, bool dado,
                                   const Variant& valor, const QString& texto)
{
    // A given value is written to the context and stays there, so a later call with dado false
    // finds it again. For example, once 7 is given for a name, that name resolves to 7 until it is
    // overwritten or the context is rebuilt.
    if (dado)
        AddParam(nombre, valor);
    const TParam* p = FParams.FindParam(nombre);
    if (!p)
        throw Exception(QStringLiteral("Error: [TbxConsultasZBO.") + metodo + QStringLiteral("] ") + texto);
    return p->Value();
}

ZboSentencias::TbxFragmentos TbxConsultasZBO::Fragmentos() const
{
    return {FSelect, FCondicion, FGroupBy, FOrderBy};
}
