// "Hoja Trabajo (Rural)": two rows per contract (up to the end of the year before the
// elaboration date, and the elaboration year), sent back to the server and copied to the
// fixed work folder before the worksheet is opened.

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "module/UTalvornDocumentos.h"
#include "platform/data/Field.h"
#include "platform/data/Params.h"
#include "platform/system/WinPath.h"
#include "platform/values/FormatSettings.h"
#include "shared/UGnLibre.h"
#include "suite/base/Application.h"
#include "suite/base/FrmFormaProcesos.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/SQuery.h"

#include <QLineEdit>

#include <cmath>

using namespace documentos;

namespace {

const QString kDocumento = QStringLiteral("Talvorq.doc");
const QString kCarpetaFija = QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\wrk\\");
const QString kMascaraEnteros = QStringLiteral("$ #,##0");

// TIP_CESA of the contract's cessation up to its retirement date; empty when it has none.
QString TipoCesantia(const SClientDataSet& pContrato)
{
    SClientDataSet& cesantias = *DtmTalvorn->QryNmCesan;
    cesantias.Close();
    cesantias.ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(Application().Tag);
    AsignarEmpleado(cesantias.ParamByName(QStringLiteral("COD_EMPL")), pContrato.FieldByName(QStringLiteral("cod_empl")));
    cesantias.ParamByName(QStringLiteral("NRO_CONT")).SetAsString(pContrato.FieldByName(QStringLiteral("nro_cont")).AsString());
    // A contract without a retirement date passes an explicit null; otherwise the parameter could
    // keep the date of the contract handled before.
    const TField& deja = pContrato.FieldByName(QStringLiteral("fec_deja"));
    if (deja.IsNull())
        cesantias.ParamByName(QStringLiteral("FEC_CESA")).SetValue(Variant::Null());
    else
        cesantias.ParamByName(QStringLiteral("FEC_CESA")).SetAsDateTime(deja.AsDateTime());
    cesantias.Open();
    return cesantias.IsEmpty() ? QString() : cesantias.FieldByName(QStringLiteral("TIP_CESA")).AsString();
}

// The salary in force on pFecha from the base form's salary history; pDefecto without a row.
double SueldoVigente(TFrmTalvorn& pForma, const SClientDataSet& pContrato, TDateTime pFecha, double pDefecto)
{
    // The query object belongs to the form and its text is built anew on each call; ClearSQL must
    // come first, or the lines would be added to those of the previous call.
    SQuery& historia = *pForma.QryHsuel;
    historia.Close();
    historia.ClearSQL();
    historia.AddSQL(QStringLiteral("select fec_nove, sue_basi"));
    historia.AddSQL(QStringLiteral("from nm_hsuel"));
    historia.AddSQL(QStringLiteral("where cod_empr = :pcodempr"));
    historia.AddSQL(QStringLiteral("  and cod_empl = :pcodempl"));
    historia.AddSQL(QStringLiteral("  and nro_cont = :pnrocont"));
    historia.AddSQL(QStringLiteral("  and fec_nove <= :pfecnove"));
    historia.AddSQL(QStringLiteral("  order by fec_nove, rmt_hsue"));
    historia.ParamByName(QStringLiteral("pcodempr")).SetAsSmallInt(int16_t(Application().Tag));
    historia.ParamByName(QStringLiteral("pcodempl")).SetAsFloat(pContrato.FieldByName(QStringLiteral("cod_empl")).AsFloat());
    historia.ParamByName(QStringLiteral("pnrocont")).SetAsString(pContrato.FieldByName(QStringLiteral("nro_cont")).AsString());
    historia.ParamByName(QStringLiteral("pfecnove")).SetAsDateTime(pFecha);
    historia.Open();
    // The rows come in ascending order of fec_nove, then rmt_hsue, so the last one is the latest
    // change not after pFecha. With changes in 2021 and 2023 and pFecha at the end of 2022, the
    // 2021 salary is returned.
    historia.Last();
    return historia.IsEmpty() ? pDefecto : historia.FieldByName(QStringLiteral("sue_basi")).AsFloat();
}

QString Redondeado(double pValor)
{
    // Rounds to whole units before the mask is applied, so the rounding rule is that of
    // RedondearFloat and not that of the mask.
    return Mascara(kMascaraEnteros, double(DtmGnLibre->RedondearFloat(pValor, 0)));
}

void FilasHojaRural(TFrmTalvorn& pForma, int pNumero, TArchivoDatos& pArchivo)
{
    SClientDataSet& contrato = *DtmTalvorn->QryNmContr;
    auto campo = [&](const char* nombre) -> const TField& { return contrato.FieldByName(QString::fromLatin1(nombre)); };

    const TDateTime elaboracion = StrToDate(pForma.EdtFecEla->text());
    uint16_t anio = 0, mes = 0, dia = 0;
    DecodeDate(elaboracion, anio, mes, dia);
    // For an elaboration date in 2024 this is 31 December 2023, the date that closes the first
    // row's period and selects its salary.
    const TDateTime finAnioAnterior = EncodeDate(uint16_t(anio - 1), 12, 31);
    const bool inactivo = campo("ind_acti").AsString() == u"I";
    const TDateTime ingreso = Fecha(campo("fec_ingr"));
    const TDateTime deja = Fecha(campo("fec_deja"));

    // Period of each row; none without the dates it runs between.
    QString periodo1, periodo2;
    // Active contracts leave both periods empty. For a retirement on 31 January 2024 and an
    // elaboration date of 15 March 2024, row 1 runs from the entry date to 31 December 2023 and
    // row 2 from 1 January to 31 January 2024. When the retirement is later than the elaboration
    // date, both rows show entry to retirement.
    if (inactivo && ingreso != kNoDate && deja != kNoDate) {
        const QString desde = TextoCampo(campo("fec_ingr")) + QStringLiteral(" AL ");
        if (elaboracion >= deja) {
            periodo1 = desde + FechaCorta(finAnioAnterior);
            periodo2 = FechaCorta(EncodeDate(anio, 1, 1)) + QStringLiteral(" AL ") + FechaCorta(deja);
        } else {
            periodo1 = periodo2 = desde + FechaCorta(deja);
        }
    }

    const double sueldo2 = campo("sue_basi").AsFloat();
    // The current salary stands in when the history has no row up to that date, so both rows then
    // show the same amounts.
    const double sueldo1 = SueldoVigente(pForma, contrato, finAnioAnterior, sueldo2);

    // Service time, the same in both rows.
    const QString tiempo = TiempoEntre(ingreso, MoverFechaFinal(inactivo ? deja : elaboracion));

    // Both rows hold the same 17 values in the same order; only the number, the period, the salary
    // figures and the retirement notice depend on fila.
    for (int fila = 1; fila <= 2; ++fila) {
        TFilaDatos valores;
        // The third contract gives "3" and "3A", which ties its two rows together.
        valores.Agregar(QString::number(pNumero) + (fila == 2 ? QStringLiteral("A") : QString()));
        valores.Agregar(pForma.EdtFecEla->text());
        valores.Agregar(TextoCampo(campo("Empleado")));
        valores.Agregar(TextoCampo(campo("cod_empl")));
        valores.Agregar(TextoCampo(campo("DirTel")));
        valores.Agregar(TextoCampo(campo("Unidad")));
        valores.Agregar(TextoCampo(campo("Cargo")));
        const QString cesantia = TipoCesantia(contrato);
        // Two marking columns, for "P" and for "D"; another type or no cessation row leaves both
        // empty.
        valores.Agregar(cesantia == u"P" ? QStringLiteral("X") : QString());
        valores.Agregar(cesantia == u"D" ? QStringLiteral("X") : QString());
        valores.Agregar(fila == 1 ? periodo1 : periodo2);
        const double sueldo = fila == 1 ? sueldo1 : sueldo2;
        // Salary, its twelfth and their sum: 1,200,000 gives 1,200,000, 100,000 and 1,300,000. The
        // sum is rounded from the unrounded parts, not from the two columns before it.
        valores.Agregar(Redondeado(sueldo));
        valores.Agregar(Redondeado(sueldo / 12));
        valores.Agregar(Redondeado(sueldo + sueldo / 12));
        // The text holds three values joined by ';', so this one call fills C14 to C16.
        valores.AgregarVarios(tiempo);
        // The notice names the day after fec_deja: a retirement on 31 January gives 1 February. A
        // missing date is passed on as it is, since adding a day would turn it into a value that
        // no longer equals kNoDate.
        valores.Agregar(fila == 2 && inactivo
                            ? QStringLiteral("CON NOVEDAD FISCAL DE RETIRO ") + FechaCorta(deja == kNoDate ? kNoDate : deja + 1)
                            : QString());
        pArchivo.Escribir(valores);
    }
}

}  // namespace

// Fetches both files, writes the data, sends both back, copies them to the fixed folder and opens
// the worksheet last. The sending must follow the writing, or the server would get the data file
// without the new rows.
void TFrmTalvorn::GenerarHojaTrabajoRural()
{
    ComprobarSinDocumentoAbierto();
    const QString datos = QString::fromUtf16(kArchivoDatos);
    const QString rutaDatos = RecibeArchivo(datos);
    RecibeArchivo(kDocumento);
    int numero = 0;
    // numero lives outside the callback so that it goes on counting from contract to contract; it
    // rises once per contract, not once per row.
    EscribirArchivoDatos(rutaDatos, 17, true, [&](TArchivoDatos& archivo) { FilasHojaRural(*this, ++numero, archivo); });

    // gStArchivoRemoto is shared state of the form and has to be set again before each
    // EnciaArchivo call.
    gStArchivoRemoto = datos;
    EnciaArchivo(datos);
    gStArchivoRemoto = kDocumento;
    EnciaArchivo(kDocumento);

    // The fixed folder gets copies when it exists; nothing there is reported.
    for (const QString& nombre : {datos, kDocumento}) {
        // Each file has its own try, so a failure with the data file does not keep the worksheet
        // from being handled.
        try {
            DeleteFile(kCarpetaFija + nombre);
        } catch (...) {
        }
    }
    for (const QString& nombre : {datos, kDocumento}) {
        try {
            CopyFile(RutaTrabajoLocal() + nombre, kCarpetaFija + nombre, true);
        } catch (...) {
        }
    }

    try {
        AbrirDocumentoYEsperar(RutaTrabajoLocal() + kDocumento, QString(), 1);
    } catch (const std::exception&) {
        // Opening the worksheet reports nothing.
    }
}
