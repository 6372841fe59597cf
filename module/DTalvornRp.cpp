/*
 * Connects three printed reports, two retroactive resolutions and a worksheet, to the live
 * datasets and edit boxes of the program. Each report dataset asks a resolver for its source
 * whenever it is used, so the reports can be built before the main module or form exists.
 * Preparing a report first loads its layout, from the server, from an installed folder or from the
 * compiled-in copy, and then applies the texts of a settings file. While it prints, the layout
 * calls back for values, functions and band events. Moving to another contract reopens the
 * retroactive totals, and the band handlers add these up in variables kept inside each report.
 */
#include "module/DTalvornRp.h"

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/system/IniFile.h"
#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "platform/values/StringList.h"
#include "shared/MontoEscrito.h"
#include "shared/uTbxDCOMFileTransfer.h"
#include "shared/uTbxDateTimeHelper.h"
#include "shared/uTbxUtils.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

#include <cmath>
#include <dlfcn.h>

// Starts null, like the other global pointers of the program that the helpers below test before
// use.
TDtmTalvornRp* DtmTalvornRp = nullptr;
// Texts of the rural resolution: gStTextoN sits at index N - 1, so gStTexto1 is [0] and gStTexto27
// is [26]. AplicarAjustes fills them, frxRptRetrruralGetValue serves them and the destructor
// empties them. A key that is absent from the settings leaves the earlier text in place.
QString gStTextosRural[27];

// ---------------------------------------------------------------------------------------------
// TfrxDBDataset

TfrxDBDataset::TfrxDBDataset(const QString& userName, TResolver resolver)
    : report::DataSetAdapter(userName), m_resolver(std::move(resolver))
{
}

// Null is a normal answer here: there may be no resolver, or the module behind it may not exist
// yet.
TDataSet* TfrxDBDataset::Source() const
{
    return m_resolver ? m_resolver() : nullptr;
}

// Binds the adapter again to whatever the resolver returns now. The const_cast is needed because
// reading methods such as eof() are const, while changing the source is not; it is valid as long
// as the object itself is not declared const.
void TfrxDBDataset::refresh() const
{
    const_cast<TfrxDBDataset*>(this)->setDataSet(Source());
}

// Like the overrides below, refreshes first and then leaves the work to the base class. In the
// opposite order the base would still read the previous source, possibly one that has been
// replaced.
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

// Rebinds even for a single value, so a report never mixes the source of one call with that of
// another after the module has swapped its dataset.
Variant TfrxDBDataset::sourceValue(const QString& sourceField) const
{
    refresh();
    return DataSetAdapter::sourceValue(sourceField);
}

// ---------------------------------------------------------------------------------------------
// TDtmTalvornRp

namespace {

// Takes a pointer to one of the module's unique_ptr members and returns the dataset it holds now,
// as a plain TDataSet. Remote and in-memory members have different types, hence the template.
// Gives null when the module does not exist; ownership stays with the module.
template <class P>
TDataSet* DeDtm(P TDtmTalvorn::*member)
{
    return DtmTalvorn ? (DtmTalvorn->*member).get() : nullptr;
}

// Pairs each field with itself, so that layouts use the field names exactly as they are written in
// the list: "FEC_ACUM" becomes {"FEC_ACUM", "FEC_ACUM"}.
QList<QPair<QString, QString>> Alias(const QStringList& fields)
{
    QList<QPair<QString, QString>> aliases;
    for (const QString& f : fields)
        aliases.append({f, f});
    return aliases;
}

// The contract columns that layouts may use: stored columns first, then the calculated ones. Each
// name must match a field declared for QryNmContr.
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
    // Adds cod_niv1 to cod_niv7; the calculated names cannot be generated the same way, because
    // levels 3 and 4 are called Arma and Unidad.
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
    // An absent memo prints as no text instead of stopping the report.
    if (!memo)
        return QString();
    const QString text = memo->toPlainText();
    // Splitting an empty text gives one empty line, which would come out as a lone line break.
    // This test keeps an empty memo empty.
    if (text.isEmpty())
        return QString();
    QString out;
    // The last line gets its break too: "a\nb" becomes "a\r\nb\r\n".
    for (const QString& line : text.split(u'\n'))
        out += line + QStringLiteral("\r\n");
    return out;
}

QString TextoEdit(const QLineEdit* edit)
{
    return edit ? edit->text() : QString();
}

// For values that make no sense without the form: it throws, whereas the dataset resolvers answer
// null and let the report find an empty source.
TFrmTalvorn& Forma()
{
    if (!FrmTalvorn)
        throw Exception(QStringLiteral("La forma principal no está creada"));
    return *FrmTalvorn;
}

// Same rule as Forma(), for the main data module.
TDtmTalvorn& Dtm()
{
    if (!DtmTalvorn)
        throw Exception(QStringLiteral("El módulo de datos principal no está creado"));
    return *DtmTalvorn;
}

}  // namespace

// Gives each report dataset the name that layouts know and a resolver for its source. The two need
// not agree: "QryNmAcumuRes" is served from QryNmAcumuResRetro and not from the dataset that bears
// that name. Only resolvers are stored, so neither the main module nor the form has to exist yet.
// The order of the body matters where the rural report copies the function handler of the plant
// report.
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
    // What the clerk sees them called: the kinds of the main form.
    frxHojaTrabajoPlanta.setTitle(QStringLiteral("Hoja Trabajo (Planta)"));
    frxRptRetrPlant.setTitle(QStringLiteral("Resolución Retroactivo (Planta)"));
    frxRptRetrrural.setTitle(QStringLiteral("Resolución Retroactivo (Rural)"));

    // The aliases are set before the reports are given the datasets, so each layout finds the
    // names from the start.
    frxDBDtsNmContr.setFieldAliases(Alias(CamposContrato()));
    frxDBDtsNmAcumuRes.setFieldAliases(Alias({u"FEC_ACUM"_qs, u"TIP_CONC"_qs, u"COD_CONC"_qs, u"NOM_CONC"_qs,
                                              u"VAL_ACUM"_qs, u"DtfNmEnti"_qs}));
    frxCdsDetalleRSP.setFieldAliases(Alias({u"ClasePrestacion"_qs, u"Clase"_qs, u"Numero"_qs, u"Fecha"_qs,
                                            u"FechaDesde"_qs, u"FechaHasta"_qs, u"Agnios"_qs, u"Meses"_qs,
                                            u"Dias"_qs}));

    // Each layout is read when its report is prepared, so that a broken one fails its own report
    // only and the organisation's texts on the server are read afresh.
    for (report::Report* r : {&frxRptRetrPlant, &frxRptRetrrural, &frxHojaTrabajoPlanta})
        r->OnLoadTemplate = [this](report::Report& pReporte) { CargarPlantilla(pReporte); };

    // Datasets each report reads.
    for (report::Report* r : {&frxRptRetrPlant, &frxRptRetrrural}) {
        // Both resolutions share these two adapters, and the worksheet uses the contracts as well;
        // an adapter thus has one position and one source for all of them.
        r->AddDataSet(frxDBDtsNmContr);
        r->AddDataSet(frxDBDtsNmAcumuRes);
    }
    for (TfrxDBDataset* ds : {&frxDBDtsNmContr, &frxQryBiEmple, &frrxQryPartidasComp, &frxCdsIngresos,
                              &frxCdsEgresos, &frxCdsDetalleRSP, &frxQryGnEmpre})
        frxHojaTrabajoPlanta.AddDataSet(*ds);

    // Callbacks.
    frxRptRetrPlant.OnUserFunction = [this](const QString& name, const QList<Variant>& args) {
        // The report expects a returned value, while the handler fills an argument. For a function
        // name that the handler does not know, the Variant goes back empty.
        Variant result;
        frxRptRetrPlantUserFunction(name, args, result);
        return result;
    };
    // Copies the handler, so it has to stand after the assignment above; copied earlier, it would
    // be empty.
    frxRptRetrrural.OnUserFunction = frxRptRetrPlant.OnUserFunction;
    // The return value tells the report whether the name was answered here; false leaves the
    // variable to the report's own lookup.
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
        // Each move in the contracts, to the first one or to the next, reopens the retroactive
        // totals for the contract that has become current. Without both handlers the detail table
        // would go on showing the earlier contract's rows.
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
    // The resolutions' layout events.
    EnlazarResolucion(frxRptRetrPlant, true);
    // The rural layout gets the service time variable but not the two height handlers of the plant
    // one.
    EnlazarResolucion(frxRptRetrrural, false);
}

// Walks through each pair of report and dataset, including pairs that were never joined, such as
// the employee dataset and a resolution. That keeps the loop independent of which datasets the
// constructor added to which report.
TDtmTalvornRp::~TDtmTalvornRp()
{
    // The rural texts last from load to unload.
    for (QString& texto : gStTextosRural)
        texto.clear();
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
    // dladdr finds the file that contains this function, that is, the library itself and not the
    // program that loaded it. The cast to void* needs a plain function address, so RutaPlantilla
    // has to stay static.
    if (dladdr(reinterpret_cast<void*>(&TDtmTalvornRp::RutaPlantilla), &info) && info.dli_fname) {
        const QString instalada = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(
            QStringLiteral("reports/%1.xml").arg(pNombre));
        // For frxRptRetrPlant the file is reports/frxRptRetrPlant.xml beside the library. When it
        // is not there, the resource of the same name is used, and that path is returned without
        // checking that it exists.
        if (QFileInfo::exists(instalada))
            return instalada;
    }
    return QStringLiteral(":/reports/%1.xml").arg(pNombre);
}

// Fetches a file into the local work folder and returns its path. An empty result means "use the
// default": there is no form, no connection, or the server does not have the file. Any other
// failure throws, so a broken transfer is not mistaken for an absent file.
QString TDtmTalvornRp::TraerDelServidor(const QString& pNombre)
{
    if (!FrmTalvorn || !FrmTalvorn->DCOMCnction)
        return QString();
    // The server name is also the local name, so a repeated fetch lands on the same path, and
    // pictures end up beside their layout.
    const QString local = FrmTalvorn->RutaTrabajoLocal() + pNombre;
    QString mensaje;
    // On failure mensaje holds the reason, and the words "no existe" in it decide between the
    // default and an exception. The wording of that message is therefore part of the contract
    // between the two sides.
    if (DCOMGetFile(pNombre, local, FrmTalvorn->DCOMCnction, mensaje))
        return LocalPath(local);
    // A file the server does not hold leaves the compiled-in default; any other failure stops.
    if (mensaje.contains(QStringLiteral("no existe")))
        return QString();
    throw Exception(QStringLiteral("Error al recuperar el archivo: ") + mensaje);
}

// Has to run before the layout is loaded, because the layout refers to its pictures by name in its
// own folder.
void TDtmTalvornRp::TraerImagenes(const QString& pPlantilla)
{
    // The pictures a layout from the server names by a bare name come from the server too, or
    // else from the compiled-in layouts' own (the emblem), into the folder beside the layout.
    QFile archivo(pPlantilla);
    if (!archivo.open(QIODevice::ReadOnly))
        return;  // the load reports it
    // Captures only bare names: source="escudo.png" gives escudo.png, while a value with a colon,
    // slash or backslash is skipped because it already says where the picture is.
    static const QRegularExpression fuente(QStringLiteral("source=\"([^\":/\\\\]+)\""));
    const QDir carpeta = QFileInfo(pPlantilla).absoluteDir();
    for (auto it = fuente.globalMatch(QString::fromUtf8(archivo.readAll())); it.hasNext();) {
        const QString imagen = it.next().captured(1);
        const QString local = carpeta.filePath(imagen);
        // Both tests are needed: the fetch must have succeeded, and the file must really lie
        // beside the layout, where the loader will look for it.
        if (!TraerDelServidor(imagen).isEmpty() && QFileInfo::exists(local))
            continue;
        const QString propia = QStringLiteral(":/reports/") + imagen;
        if (QFileInfo::exists(propia)) {
            // QFile::copy refuses to overwrite, so an earlier copy has to go first or it would
            // stay in use.
            QFile::remove(local);
            QFile::copy(propia, local);
        }
    }
}

// Runs at each preparation. The order is fixed: pictures before the load, settings after it,
// because the settings change objects and variables that the load has just created.
void TDtmTalvornRp::CargarPlantilla(report::Report& pReporte)
{
    const QString nombre = pReporte.name();
    const QString servidor = TraerDelServidor(nombre + QStringLiteral(".xml"));
    if (!servidor.isEmpty())
        TraerImagenes(servidor);
    pReporte.LoadFromFile(servidor.isEmpty() ? RutaPlantilla(nombre) : servidor);
    // Puts back the name after the load. It is the section name in the settings file and the file
    // name for the next load, so a different name inside the layout must not remain.
    pReporte.setName(nombre);
    AplicarAjustes(pReporte);
}

// Applies the section that bears the report's name. Each key falls into one of three cases: the
// emblem, a rural text gStTexto1 to gStTexto27, or a variable of the layout.
void TDtmTalvornRp::AplicarAjustes(report::Report& pReporte)
{
    const bool rural = &pReporte == &frxRptRetrrural;
    const QString archivo = TraerDelServidor(QString::fromUtf16(kArchivoAjustes));
    // Without a settings file the layout keeps its own texts and picture.
    if (archivo.isEmpty())
        return;
    const QString seccion = pReporte.name();
    const TIniFile ini(archivo);
    TStringList claves;
    ini.ReadSection(seccion, claves);
    for (int i = 0; i < claves.Count(); ++i) {
        const QString clave = claves[i];
        const QString valor = ini.ReadString(seccion, clave, QString());
        if (clave.compare(u"Emblema", Qt::CaseInsensitive) == 0) {
            // An empty value is a valid choice and clears the picture. A name that the server does
            // not hold throws, since the resolution would otherwise be printed without its emblem
            // and nobody told.
            const QString imagen = valor.isEmpty() ? QString() : TraerDelServidor(valor);
            if (!valor.isEmpty() && imagen.isEmpty())
                throw Exception(QStringLiteral("El emblema '%1' de la sección [%2] de '%3' no está en el servidor")
                                    .arg(valor, seccion, QString::fromUtf16(kArchivoAjustes)));
            report::ReportComponent* objeto = pReporte.FindObject(QStringLiteral("Picture1"));
            auto* dibujo = dynamic_cast<report::ReportObject*>(objeto);
            // The kind is checked before the static_cast, because Picture1 in a replaced layout
            // may be some other kind of object; then it is left alone.
            if (dibujo && dibujo->kind() == report::ReportObject::Kind::Picture)
                static_cast<report::Picture*>(dibujo)->setSource(imagen);
            continue;
        }
        int n = 0;
        // "gStTexto" has 8 letters, so mid(8) leaves the number: "gStTexto15" gives 15 and fills
        // index 14. A suffix that is no number gives 0, and this or 28 falls through to the check
        // for a layout variable. The assignment comes before the range tests in the same
        // condition.
        if (rural && clave.startsWith(u"gStTexto", Qt::CaseInsensitive)
            && (n = clave.mid(8).toInt()) >= 1 && n <= 27) {
            gStTextosRural[n - 1] = valor;
            continue;
        }
        // An unknown key stops the report, so that a misspelt name shows up at once instead of
        // leaving the old text on a printed resolution.
        if (!pReporte.hasVariable(clave))
            throw Exception(QStringLiteral("La clave '%1' de la sección [%2] de '%3' no es un texto del reporte")
                                .arg(clave, seccion, QString::fromUtf16(kArchivoAjustes)));
        pReporte.setVariable(clave, Variant(valor));
    }
}

// Declares to each report the functions that its layout may call. The names must match those
// compared in the user function handlers, and the declarations have to be in place before a report
// is prepared.
void TDtmTalvornRp::DataModuleCreate()
{
    frxRptRetrPlant.AddFunction(QStringLiteral("Function ValorEscrito(pExValor:Extended):string;"), QString(), QString());
    frxRptRetrrural.AddFunction(QStringLiteral("Function ValorEscrito(pExValor:Extended):string;"), QString(), QString());
    frxHojaTrabajoPlanta.AddFunction(QStringLiteral("Function LlenarDatosIdentificacion: Boolean;"), QString(), QString());
    frxHojaTrabajoPlanta.AddFunction(QStringLiteral("Function LlenarTotalesRSP: Boolean;"), QString(), QString());
}

// Answers ValorEscrito, the amount in words, for both resolutions; the band handlers also call it
// directly, so that printed and computed amounts share one wording. An empty argument list throws.
// For another name Result is left untouched.
void TDtmTalvornRp::frxRptRetrPlantUserFunction(const QString& MethodName, const QList<Variant>& Params,
                                                Variant& Result)
{
    if (MethodName.toUpper() == QStringLiteral("VALORESCRITO")) {
        if (Params.isEmpty())
            throw EVariantError(QStringLiteral("ValorEscrito: falta el valor"));
        Result = Variant(MontoEnLetras(static_cast<long double>(Params.at(0).toDouble())));
    }
}

// Both functions are called for their effect: they write into the worksheet, and true only gives
// the expression a value.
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

// Supplies the worksheet's variables at the moment they are printed, so text typed into the form
// just before printing is included. Returns true only if one of the names matched.
bool TDtmTalvornRp::frxHojaTrabajoPlantaGetValue(const QString& VarName, Variant& Value)
{
    bool served = false;
    // Compares the whole name, with case, and remembers a hit. served keeps its value through the
    // later comparisons, since the tests below are separate ifs and not a chain.
    auto is = [&](const char16_t* name) {
        const bool hit = VarName == QStringView(name);
        served = served || hit;
        return hit;
    };
    if (is(u"gFechaExpedicion"))
        Value = Variant(double(Dtm().gFechaElabora));
    // Depends on the current contract row: rmt_nive is read from the contracts dataset, so the
    // name changes as the report moves on.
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
    // Builds month name, " de " and year from the start of the payroll month, so a date in May
    // 2021 ends in " de 2021".
    if (is(u"gPeriodoNomina")) {
        const TDateTime inicio = Dtm().gInicioMes;
        Value = Variant(TbxUtils::getNombreMes(TbxDateTimeHelper::MonthOf(inicio), QString()) + QStringLiteral(" de ")
                        + QString::number(TbxDateTimeHelper::YearOf(inicio)));
    }
    if (is(u"gDiasNomina"))
        Value = Variant(QStringLiteral("30"));
    // Without a grade the label is left out as well; otherwise the sheet would show "GRADO: " with
    // nothing behind it.
    if (is(u"gGradoNomina")) {
        const QString grado = TextoEdit(Forma().edtGrado);
        Value = Variant(grado.isEmpty() ? QString() : QStringLiteral("GRADO: ") + grado);
    }
    return served;
}

// Compares whole names, so gStTexto1 does not also catch gStTexto10. A text that is empty still
// counts as answered.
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

// Runs the retroactive query again for the current contract, with the dates and the prototype
// chosen on the form. Throws if the module or the form does not exist. The contract must be
// positioned before the call, since its code and number are read from the current row.
void TDtmTalvornRp::ReabrirAcumuladosRetro()
{
    TDtmTalvorn& dtm = Dtm();
    TFrmTalvorn& forma = Forma();
    SClientDataSet& retro = *dtm.QryNmAcumuResRetro;
    const TDataSet& contr = *dtm.QryNmContr;
    // Closed before the parameters change: new values take effect only with a new opening, and an
    // open dataset would keep the previous contract's rows.
    retro.Close();
    retro.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(int16_t(Application().Tag));
    retro.ParamByName(QStringLiteral("P_COD_EMPL")).SetAsFloat(contr.FieldByName(QStringLiteral("cod_empl")).AsFloat());
    retro.ParamByName(QStringLiteral("P_NRO_CONT")).SetAsString(contr.FieldByName(QStringLiteral("nro_cont")).AsString());
    retro.ParamByName(QStringLiteral("P_FEC_DESD")).SetAsDateTime(forma.gDtFecDesd);
    retro.ParamByName(QStringLiteral("P_FEC_HAST")).SetAsDateTime(forma.gDtFecHast);
    // This parameter is declared ftUnknown, so the setter used here also gives it its type.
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

// Goes through the report's evaluator and comes back to frxHojaTrabajoPlantaUserFunction, which
// fills the identification data before the band is printed.
void TDtmTalvornRp::MasterData1OnBeforePrint(report::ReportComponent& Sender)
{
    Q_UNUSED(Sender);
    frxHojaTrabajoPlanta.Calc(QStringLiteral("LlenarDatosIdentificacion()"));
}

// The totals are written just before the group footer appears, when the detail rows of the group
// have already been printed.
void TDtmTalvornRp::GroupFooter4OnBeforePrint(report::ReportComponent& Sender)
{
    Q_UNUSED(Sender);
    frxHojaTrabajoPlanta.Calc(QStringLiteral("LlenarTotalesRSP"));
}

// ---------------------------------------------------------------------------------------------
// Retroactive resolutions

namespace {

// Names of report variables used as running totals and texts. Since they live in the report and
// not in this class, the plant and rural reports each keep their own sums although they share the
// handlers.
const QString kValIngr = QStringLiteral("gDoValIngr");
const QString kValEgre = QStringLiteral("gDoValEgre");
const QString kValPaga = QStringLiteral("gStValPaga");
const QString kLabor = QStringLiteral("gStLabor");

QString Dinero(double pValor)
{
    return FormatFloat(QStringLiteral("$ #,##0.00"), pValor);
}

// A memo that the layout does not have is passed over, so a replaced layout may drop one of these
// boxes without stopping the report.
void Escribir(report::Report& pReporte, const QString& pMemo, const QString& pTexto)
{
    if (report::Memo* memo = pReporte.FindMemo(pMemo))
        memo->setText(pTexto);
}

double Suma(const report::Report& pReporte, const QString& pNombre)
{
    return pReporte.variable(pNombre).toDouble();
}

// The resolution handlers serve two reports; this tells them which one is printing. A sender
// without a report throws, because there would be nothing to write to.
report::Report& ReporteDe(report::ReportComponent& pSender)
{
    if (!pSender.report())
        throw Exception(QStringLiteral("%1 no pertenece a un reporte").arg(pSender.name()));
    return *pSender.report();
}

// Reads a value from the dataset's current row by the name the report knows. An unknown dataset
// throws rather than yielding an empty amount.
Variant Campo(report::Report& pReporte, const QString& pDataSet, const QString& pCampo)
{
    report::ReportDataSet* ds = pReporte.FindDataSet(pDataSet);
    if (!ds)
        throw Exception(QStringLiteral("Conjunto de datos no encontrado: %1").arg(pDataSet));
    return ds->value(pCampo);
}

// Gives objects of a band the band's height.
void AlturaDeBanda(report::ReportComponent& pSender, const QStringList& pObjetos)
{
    // Used after the height has been calculated, when the band may have grown around a long text;
    // lines and boxes beside that text then reach the same bottom edge.
    report::Report& r = ReporteDe(pSender);
    auto* band = dynamic_cast<report::Band*>(&pSender);
    if (!band)
        return;
    for (const QString& nombre : pObjetos)
        if (auto* o = dynamic_cast<report::ReportObject*>(r.FindObject(nombre)))
            o->setHeight(band->height());
}

}  // namespace

// Prepares one resolution: sets the variables to their start values and ties the layout's events
// to the shared handlers. pPlanta chooses the differences: the rural one gets gStLabor, the plant
// one the height handlers of the two master bands.
void TDtmTalvornRp::EnlazarResolucion(report::Report& pReporte, bool pPlanta)
{
    // The script's own variables live for one preparation; they start empty.
    pReporte.setVariable(kValIngr, Variant(0.0));
    pReporte.setVariable(kValEgre, Variant(0.0));
    pReporte.setVariable(kValPaga, Variant(QString()));
    if (!pPlanta)
        pReporte.setVariable(kLabor, Variant(QString()));
    // metodo is captured by value because the handler outlives this call; a reference to the
    // parameter would dangle.
    auto bind = [&](const char16_t* componente, const char16_t* evento, void (TDtmTalvornRp::*metodo)(report::ReportComponent&)) {
        pReporte.SetHandler(QString::fromUtf16(componente), QString::fromUtf16(evento),
                            [this, metodo](report::ReportComponent& s) { (this->*metodo)(s); });
    };
    bind(u"MasterData1", u"OnBeforePrint", &TDtmTalvornRp::RetrMasterData1OnBeforePrint);
    bind(u"PageHeader2", u"OnBeforePrint", &TDtmTalvornRp::RetrPageHeader2OnBeforePrint);
    bind(u"MasterData2", u"OnBeforePrint", &TDtmTalvornRp::RetrMasterData2OnBeforePrint);
    bind(u"Footer1", u"OnBeforePrint", &TDtmTalvornRp::RetrFooter1OnBeforePrint);
    bind(u"Footer1", u"OnAfterCalcHeight", &TDtmTalvornRp::RetrFooter1OnAfterCalcHeight);
    if (pPlanta) {
        bind(u"MasterData1", u"OnAfterCalcHeight", &TDtmTalvornRp::RetrMasterData1OnAfterCalcHeight);
        bind(u"MasterData2", u"OnAfterCalcHeight", &TDtmTalvornRp::RetrMasterData2OnAfterCalcHeight);
    }
}

// Splits a number of days into years of 365.25 days, months of 30.4375 (a twelfth of that) and
// remaining days, each cut down to a whole number. 800 days: 2 years leave 69.5, 2 months leave
// 8.625, so 2 years, 2 months and 8 days.
TDtmTalvornRp::TTiempoRetro TDtmTalvornRp::TiempoServicioRetro(int pDias)
{
    TTiempoRetro t;
    // A common year needs its own case: 365 / 365.25 is below 1, and the division would give 0
    // years, 11 months and 30 days.
    if (pDias == 365) {
        t.Anos = 1;
        return t;
    }
    t.Anos = int(std::trunc(pDias / 365.25));
    const double resto = pDias - t.Anos * 365.25;
    t.Meses = int(std::trunc(resto / 30.4375));
    t.Dias = int(std::trunc(resto - t.Meses * 30.4375));
    return t;
}

QString TDtmTalvornRp::TextoTiempoRetro(int pDias)
{
    const TTiempoRetro t = TiempoServicioRetro(pDias);
    return QString::number(t.Anos) + QStringLiteral(" Año(s) ") + QString::number(t.Meses)
           + QStringLiteral(" mes(es) ") + QString::number(t.Dias) + QStringLiteral(" día(s)");
}

// Starts each contract afresh before its rows are printed: totals, amount in words and, in the
// rural report, the evaluated texts and the service time. Leaving out one of the resets would
// carry a value over from the previous contract.
void TDtmTalvornRp::RetrMasterData1OnBeforePrint(report::ReportComponent& Sender)
{
    report::Report& r = ReporteDe(Sender);
    const bool rural = &r == &frxRptRetrrural;
    if (rural) {
        // These three texts may hold report expressions: they become the memos' own texts.
        const std::pair<const char16_t*, const char16_t*> evaluados[] = {
            {u"Memo6", u"gStTexto9"}, {u"Memo17", u"gStTexto15"}, {u"Memo29", u"gStTexto16"}};
        // Calc turns the variable's name into the configured text, and setExpressionText then
        // makes that text the memo's own, so that expressions inside it are evaluated when it
        // prints.
        for (const auto& [memo, texto] : evaluados)
            if (report::Memo* m = r.FindMemo(QString::fromUtf16(memo)))
                m->setExpressionText(r.Calc(QString::fromUtf16(texto)).toString());
    }
    r.setVariable(kValIngr, Variant(0.0));
    r.setVariable(kValEgre, Variant(0.0));
    // A contract without concepts prints no table footer: its first article states a net of
    // zero rather than the previous contract's amount.
    Variant cero;
    // Uses the same function and number format as the table footer, so a zero net reads like any
    // other amount.
    frxRptRetrPlantUserFunction(QStringLiteral("ValorEscrito"), {Variant(0.0)}, cero);
    r.setVariable(kValPaga, Variant(cero.toString() + FormatFloat(QStringLiteral(" ($ #,##0.00)"), 0.0)));
    if (rural) {
        r.setVariable(kLabor, Variant(QString()));
        const Variant ingreso = Campo(r, QStringLiteral("QryNmContr"), QStringLiteral("fec_ingr"));
        const Variant retiro = Campo(r, QStringLiteral("QryNmContr"), QStringLiteral("fec_deja"));
        // Without both dates there is no service time to state.
        if (!ingreso.IsEmptyOrNull() && !retiro.IsEmptyOrNull() && ingreso.toDouble() != 0 && retiro.toDouble() != 0) {
            // Counts both the first and the last day and drops the time of day. From 1 January to
            // 31 December of a common year the difference is 364, plus 1 gives 365, which prints
            // as one year.
            const int dias = int(std::trunc(retiro.toDouble()) - std::trunc(ingreso.toDouble())) + 1;
            r.setVariable(kLabor, Variant(TextoTiempoRetro(dias)));
        }
    }
}

void TDtmTalvornRp::RetrMasterData1OnAfterCalcHeight(report::ReportComponent& Sender)
{
    // The frame of the page body runs from the top of the resolution down to the bottom margin.
    report::Report& r = ReporteDe(Sender);
    report::Memo* marco = r.FindMemo(QStringLiteral("MmoMarco"));
    report::ReportPage* pagina = r.FindPage(QStringLiteral("Page1"));
    if (!marco || !pagina)
        return;
    // Works in the page's millimetres: a page of 330 with margins of 20 and 20 leaves 290. From
    // the second page on the header also takes its share, so a header of 15 leaves 275.
    double alto = pagina->pageSizeMm().height() - pagina->marginTop - pagina->marginBottom;
    const report::Band* encabezado = r.FindBand(QStringLiteral("PageHeader2"));
    // Must agree with the handler of PageHeader2, which hides that band on the first page.
    if (encabezado && r.pageNumber() > 1)
        alto -= encabezado->height();
    marco->setTop(0);
    marco->setHeight(alto);
}

// The header is for continuation pages; the first page opens with the resolution itself.
void TDtmTalvornRp::RetrPageHeader2OnBeforePrint(report::ReportComponent& Sender)
{
    if (auto* band = dynamic_cast<report::Band*>(&Sender))
        band->setVisible(ReporteDe(Sender).pageNumber() > 1);
}

// Places a concept's amount in the income or the deduction column and adds it to the matching
// total. Each row counts once, so the handler relies on being called once per printed row.
void TDtmTalvornRp::RetrMasterData2OnBeforePrint(report::ReportComponent& Sender)
{
    report::Report& r = ReporteDe(Sender);
    const QString tipo = Campo(r, QStringLiteral("QryNmAcumuRes"), QStringLiteral("tip_conc")).toString();
    const double valor = Campo(r, QStringLiteral("QryNmAcumuRes"), QStringLiteral("val_acum")).toDouble();
    // Only "I" is income; any other type, an empty one included, counts as a deduction.
    if (tipo == u"I") {
        Escribir(r, QStringLiteral("MmoValIngr"), Dinero(valor));
        // The opposite column is cleared on each row, since a memo keeps its text and would repeat
        // the amount of an earlier concept.
        Escribir(r, QStringLiteral("MmoValEgre"), QString());
        r.setVariable(kValIngr, Variant(Suma(r, kValIngr) + valor));
    } else {
        Escribir(r, QStringLiteral("MmoValEgre"), Dinero(valor));
        Escribir(r, QStringLiteral("MmoValIngr"), QString());
        r.setVariable(kValEgre, Variant(Suma(r, kValEgre) + valor));
    }
}

void TDtmTalvornRp::RetrMasterData2OnAfterCalcHeight(report::ReportComponent& Sender)
{
    AlturaDeBanda(Sender, {u"MmoNomConc"_qs, u"MmoValIngr"_qs, u"MmoValEgre"_qs, u"MmoEntidad"_qs, u"MmoBlanco"_qs,
                           u"Line12"_qs, u"Line13"_qs});
}

// Closes the table when its rows have been added up. Income of 1000 and deductions of 300 give a
// net of 700, which is written as a figure and in words.
void TDtmTalvornRp::RetrFooter1OnBeforePrint(report::ReportComponent& Sender)
{
    report::Report& r = ReporteDe(Sender);
    const double ingresos = Suma(r, kValIngr);
    const double egresos = Suma(r, kValEgre);
    const double neto = ingresos - egresos;
    Escribir(r, QStringLiteral("MmoOtrPago"), Dinero(ingresos));
    Escribir(r, QStringLiteral("MmoReconocer"), Dinero(ingresos));
    Escribir(r, QStringLiteral("MmoDeduc"), Dinero(egresos));
    Escribir(r, QStringLiteral("MmoTotDeduc"), Dinero(egresos));
    Escribir(r, QStringLiteral("MmoTot"), Dinero(neto));
    Variant letras;
    frxRptRetrPlantUserFunction(QStringLiteral("ValorEscrito"), {Variant(neto)}, letras);
    const QString paga = letras.toString() + FormatFloat(QStringLiteral(" ($ #,##0.00)"), neto);
    // Replaces the zero text that the contract's start put into this variable.
    r.setVariable(kValPaga, Variant(paga));
    Escribir(r, QStringLiteral("MmoValLetra"), QStringLiteral("TOTAL A PAGAR: ") + paga);
}

// The two side lines of the footer follow its final height, in both resolutions.
void TDtmTalvornRp::RetrFooter1OnAfterCalcHeight(report::ReportComponent& Sender)
{
    AlturaDeBanda(Sender, {u"Line14"_qs, u"Line15"_qs});
}
