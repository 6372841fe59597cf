// "Resolución (Rural)" and "Resolución (Planta)": one row per contract with the settled
// concepts, their totals, the net in words and the operative articles, merged into the
// resolution template.

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "module/UTalvornDocumentos.h"
#include "platform/data/Field.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/FormatSettings.h"
#include "shared/MontoEscrito.h"
#include "suite/base/Application.h"
#include "suite/components/RadioGroup.h"
#include "suite/components/SClientDataSet.h"

#include <QLineEdit>

#include <cmath>

using namespace documentos;

namespace {

// Ends without a full stop because the variant without deductions continues the sentence with a
// comma and a further clause.
const QString kRecursoInicio = QStringLiteral(
    "Contra la presente  providencia procede el recurso  de reposición, del cual podrá hacerse uso en la "
    "diligencia de notificación personal o dentro de los  cinco (5) días siguientes a ella, o a la desfijación "
    "del edicto, por escrito  y debidamente sustentado, con expresión concreta de los motivos de inconformidad");

// Both variants append six values, C61 to C66, so that the columns after them keep their place.
// With deductions there is an extra article ordering their payment, which moves the appeal and the
// validity one article down.
void AgregarArticulos(bool pBoConDeducciones, TFilaDatos& pFila)
{
    const QString vigencia = QStringLiteral("La presente Resolución rige a partir de la fecha de su expedición.");
    pFila.Agregar(QStringLiteral("ARTÍCULO SEGUNDO:"));
    if (pBoConDeducciones) {
        pFila.Agregar(QStringLiteral("Ordenar, pagar los descuentos mencionados en la parte considerativa de la "
                                     "presente resolución de acuerdo con los valores y la destinación allí "
                                     "establecida."));
        pFila.Agregar(QStringLiteral("ARTÍCULO TERCERO:"));
        pFila.Agregar(kRecursoInicio);
        pFila.Agregar(QStringLiteral("ARTÍCULO CUARTO:"));
        pFila.Agregar(vigencia);
    } else {
        pFila.Agregar(kRecursoInicio + QStringLiteral(", relacionando las pruebas que se pretende hacer valer."));
        pFila.Agregar(QStringLiteral("ARTÍCULO TERCERO:"));
        pFila.Agregar(vigencia);
        // Stands in for the fourth article's heading and text, which this variant does not have.
        pFila.AgregarVacios(2);
    }
}

// Appends 66 values for both kinds and ten more for type 5. The common part must keep its order,
// because the template's columns are known by position.
void FilaResolucion(TFrmTalvorn& pForma, int pTipo, TArchivoDatos& pArchivo)
{
    SClientDataSet& contrato = *DtmTalvorn->QryNmContr;
    auto campo = [&](const char* nombre) -> const TField& { return contrato.FieldByName(QString::fromLatin1(nombre)); };
    const bool planta = pTipo == 5;

    TFilaDatos fila;
    fila.Agregar(TextoCampo(campo("Empleado")));
    fila.Agregar(TextoCampo(campo("cod_empl")));
    fila.Agregar(TextoCampo(campo("res_nomb")));
    fila.Agregar(TextoCampo(campo("fec_nomb")));
    if (planta) {
        const TDateTime deja = Fecha(campo("fec_deja"));
        // The day after fec_deja: 30 June gives "1/7/Y". The missing date is tested first, since
        // adding a day to kNoDate would make it pass for a real date.
        fila.Agregar(deja == kNoDate ? QString() : FechaDMY(deja + 1));
    } else {
        fila.Agregar(FechaDMY(Fecha(campo("fec_cont"))));
    }
    fila.Agregar(TextoCampo(campo("Cargo")));
    fila.Agregar(TextoCampo(campo("Unidad")));
    fila.Agregar(TextoCampo(campo("fec_venc")));

    // Service time from 1998 on at the earliest; none without a start or an end.
    const TDateTime ingreso = Fecha(campo("fec_ingr"));
    // A start before 1998 is raised to 1 January 1998: an entry on 10 March 1995 counts from 1
    // January 1998, one on 5 May 2001 stays as it is.
    TDateTime inicio = ingreso == kNoDate ? kNoDate : std::max(ingreso, EncodeDate(1998, 1, 1));
    TDateTime fin = Fecha(campo("fec_venc"));
    // The two kinds adjust opposite ends of the span. Type 5 moves the end, so 30 June becomes 1
    // July; type 4 moves the start back one day, so 1 January 1998 becomes 31 December 1997. A
    // missing start is left alone so that TiempoEntre still sees it as missing.
    if (planta)
        fin = MoverFechaFinal(fin);
    else if (inicio != kNoDate)
        inicio -= 1;
    fila.AgregarVarios(TiempoEntre(inicio, fin));

    fila.Agregar(Mascara(kMascaraPesos, campo("sue_basi").AsFloat()));

    // Uses the elaboration date as the limit parameter, and is reopened for each contract because
    // employee and contract number change.
    SClientDataSet& liquidados = *DtmTalvorn->QryNmAcumuRes;
    liquidados.Close();
    liquidados.ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(Application().Tag);
    AsignarEmpleado(liquidados.ParamByName(QStringLiteral("COD_EMPL")), campo("cod_empl"));
    liquidados.ParamByName(QStringLiteral("NRO_CONT")).SetAsString(campo("nro_cont").AsString());
    liquidados.ParamByName(QStringLiteral("FEC_ACUM")).SetAsDateTime(StrToDate(pForma.EdtFecEla->text()));
    liquidados.Open();
    // Eleven slots of four values fill C13 to C56, with val_tota as the balance. The sums are kept
    // because the net in words and the choice of articles below both depend on them.
    const TTotales totales = LlenarConceptos(liquidados, 11, false, fila);
    AgregarTotales(totales, fila);
    fila.Agregar(MontoEnLetrasEmpresa(Application().Tag, pForma.CdsMontoLetras.get(),
                                      static_cast<long double>(totales.Ingresos) - totales.Deducciones));
    // The articles follow the summed deductions of this contract, so rows of the same file can
    // carry different variants.
    AgregarArticulos(totales.Deducciones > 0, fila);

    // C67 to C76, present in type 5 only; GenerarResolucion declares 76 columns for it and 66 for
    // type 4, and Escribir raises if the two disagree.
    if (planta) {
        fila.Agregar(TextoCampo(campo("fec_cont")));
        fila.Agregar(TextoCampo(campo("Arma")));
        fila.Agregar(TextoCampo(campo("MotDeja")));
        // False leaves the second part empty for a short code, unlike the repeated code of other
        // documents; two values are appended in both cases.
        DividirCargo(campo("cod_carg").AsString(), false, fila);
        fila.Agregar(TextoCampo(campo("fec_deja")));
        fila.Agregar(TextoCampo(campo("res_deja")));
        fila.Agregar(TextoCampo(campo("fec_ingr")));
        fila.Agregar(TextoCampo(campo("fec_reso")));
        fila.Agregar(TextoCampo(campo("Unidad")));
    }
    pArchivo.Escribir(fila);
}

}  // namespace

void TFrmTalvorn::GenerarResolucionRural()
{
    GenerarResolucion(4);
}

void TFrmTalvorn::GenerarResolucionPlanta()
{
    GenerarResolucion(5);
}

// pTipo is 4 or 5 and must match the position of the kind in RgpTipoReporte, since it is compared
// with ItemIndex below. It also chooses the template and the number of columns.
void TFrmTalvorn::GenerarResolucion(int pTipo)
{
    ComprobarSinDocumentoAbierto();
    const QString nombre = pTipo == 4 ? QStringLiteral("Resr.doc") : QStringLiteral("Resp.doc");
    const QString datos = RecibeArchivo(QString::fromUtf16(kArchivoDatos));
    const QString plantilla = RecibeArchivo(nombre);
    EscribirArchivoDatos(datos, pTipo == 4 ? 66 : 76, true,
                         [&](TArchivoDatos& archivo) { FilaResolucion(*this, pTipo, archivo); });
    // The data file is already written here; a different selection in the radio group only skips
    // the merge.
    if (RgpTipoReporte->ItemIndex() != pTipo)
        return;
    const SClientDataSet& contratos = *DtmTalvorn->QryNmContr;
    // Without contracts the data file has no rows to merge, so the user gets a message instead of
    // an empty document.
    if (!contratos.Active() || contratos.IsEmpty()) {
        ShowMessage(QStringLiteral("No se seleccionó ningún contrato: no hay nada que combinar en %1.").arg(nombre));
        return;
    }
    // A merge that fails says why instead of leaving the user without a document.
    try {
        GenerarCombinacion(plantilla, datos, true);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}
