// "Resolución Retroactivo (Rural)": one row per contract with the first retroactive concept of
// the chosen prototype and range, written in the fixed retroactive folder.

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "module/UTalvornDocumentos.h"
#include "platform/data/Field.h"
#include "platform/values/FormatSettings.h"
#include "shared/MontoEscrito.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"

#include <cmath>

using namespace documentos;

namespace {

// Without leading and trailing blanks and control characters.
QString Recortar(const QString& pTexto)
{
    // Two bounds close in on the text. The second loop stops at inicio, so a text of blanks alone
    // gives an empty result; blanks between words are kept.
    qsizetype inicio = 0;
    qsizetype fin = pTexto.size();
    while (inicio < fin && pTexto.at(inicio).unicode() <= u' ')
        ++inicio;
    while (fin > inicio && pTexto.at(fin - 1).unicode() <= u' ')
        --fin;
    return pTexto.mid(inicio, fin - inicio);
}

// Only the letters a to z turn to capitals.
QString MayusculasAscii(QString pTexto)
{
    // Accented letters stay as they are: "Técnico" becomes "TéCNICO". The parameter is a copy, so
    // the caller's text does not change.
    for (QChar& c : pTexto)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return pTexto;
}

QString FechaLarga(const TField& pCampo)
{
    // Day and month take two digits and the year four, so 5 March 2024 gives 05/03/2024; null
    // gives an empty value, not a zero date.
    return pCampo.IsNull() ? QString() : FormatDateTime(QStringLiteral("dd/mm/yyyy"), pCampo.AsDateTime());
}

void FilaRetroRural(TFrmTalvorn& pForma, TArchivoDatos& pArchivo)
{
    SClientDataSet& contrato = *DtmTalvorn->QryNmContr;
    auto campo = [&](const char* nombre) -> const TField& { return contrato.FieldByName(QString::fromLatin1(nombre)); };
    const int empresa = Application().Tag;

    // First name and surname are read from the employee dataset, so it must be opened for this
    // contract's employee before the first column is built.
    SClientDataSet& empleado = *DtmTalvorn->QryBiEmple;
    empleado.Close();
    empleado.ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(empresa);
    empleado.ParamByName(QStringLiteral("COD_EMPL")).SetAsFloat(campo("cod_empl").AsFloat());
    empleado.Open();

    TFilaDatos fila;
    fila.Agregar(Recortar(empleado.FieldByName(QStringLiteral("nom_empl")).AsString()) + QLatin1Char(' ')
                 + Recortar(empleado.FieldByName(QStringLiteral("ape_empl")).AsString()));
    fila.Agregar(TextoCampo(campo("cod_empl")));
    fila.Agregar(TextoCampo(campo("res_nomb")));
    fila.Agregar(FechaLarga(campo("fec_nomb")));
    fila.Agregar(FechaLarga(campo("fec_ingr")));
    fila.Agregar(MayusculasAscii(TextoCampo(campo("Cargo"))));
    fila.Agregar(TextoCampo(campo("Unidad")));
    fila.Agregar(FechaLarga(campo("fec_deja")));
    // Without both dates there is no service time to state.
    const TField& fechaIngreso = campo("fec_ingr");
    const TField& fechaDeja = campo("fec_deja");
    // Both dates lose their time of day, and the 1 added counts the first and the last day: 1
    // January to 31 December 2023 is 364 + 1 = 365 days.
    fila.Agregar(fechaIngreso.IsNull() || fechaDeja.IsNull()
                     ? QString()
                     : TFrmTalvorn::TiempoServicioRetroactivo(std::floor(fechaDeja.AsDateTime())
                                                             - std::floor(fechaIngreso.AsDateTime()) + 1));
    fila.Agregar(QStringLiteral("ASIGNACIÓN BÁSICA"));
    fila.Agregar(Mascara(QStringLiteral("$ #,###,###.#"), campo("sue_basi").AsFloat()));

    SClientDataSet& retroactivo = *DtmTalvorn->QryNmAcumuResRetro;
    retroactivo.Close();
    retroactivo.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(int16_t(empresa));
    retroactivo.ParamByName(QStringLiteral("P_COD_EMPL")).SetAsFloat(campo("cod_empl").AsFloat());
    retroactivo.ParamByName(QStringLiteral("P_NRO_CONT")).SetAsString(campo("nro_cont").AsString());
    // Range and prototype come from members of the form, which must hold the user's choice before
    // the rows are written.
    retroactivo.ParamByName(QStringLiteral("P_FEC_DESD")).SetAsDateTime(pForma.gDtFecDesd);
    retroactivo.ParamByName(QStringLiteral("P_FEC_HAST")).SetAsDateTime(pForma.gDtFecHast);
    retroactivo.ParamByName(QStringLiteral("P_COD_PROT")).SetAsSmallInt(pForma.gSmCodProt);
    retroactivo.Open();

    // At most one of these gets a value: the concept's amount goes to ingreso or to deduccion
    // according to its type. With no concept both stay 0 and the amounts below are written as
    // zero.
    double ingreso = 0;
    double deduccion = 0;
    if (retroactivo.IsEmpty()) {
        // Name, income, deduction and entity go in empty, so the fixed labels that follow still
        // start at C16.
        fila.AgregarVacios(4);
    } else {
        retroactivo.First();
        const double valor = retroactivo.FieldByName(QStringLiteral("VAL_ACUM")).AsFloat();
        // "I" marks income; a concept of another type counts as a deduction, and the column of the
        // other kind is left empty.
        const bool esIngreso = retroactivo.FieldByName(QStringLiteral("TIP_CONC")).AsString() == u"I";
        fila.Agregar(retroactivo.FieldByName(QStringLiteral("NOM_CONC")).AsString());
        fila.Agregar(esIngreso ? Mascara(kMascaraPesos, valor) : QString());
        fila.Agregar(esIngreso ? QString() : Mascara(kMascaraPesos, valor));
        fila.Agregar(retroactivo.FieldByName(QStringLiteral("DtfNmEnti")).AsString());
        (esIngreso ? ingreso : deduccion) = valor;
    }
    // Labels and amounts alternate from C16 to C25. The income appears under two labels and so
    // does the deduction, and the net closes the list.
    const double neto = ingreso - deduccion;
    fila.Agregar(QStringLiteral("OTROS PAGOS"));
    fila.Agregar(Mascara(kMascaraPesos, ingreso));
    fila.Agregar(QStringLiteral("DEDUCIR"));
    fila.Agregar(Mascara(kMascaraPesos, deduccion));
    fila.Agregar(QStringLiteral("RECONOCER"));
    fila.Agregar(Mascara(kMascaraPesos, ingreso));
    fila.Agregar(QStringLiteral("DEDUCIR"));
    fila.Agregar(Mascara(kMascaraPesos, deduccion));
    fila.Agregar(QStringLiteral("SON"));
    fila.Agregar(Mascara(kMascaraPesos, neto));
    // The last column, C26, joins the net in words with the same figure in parentheses; the blank
    // and the parentheses are part of the mask.
    fila.Agregar(MontoEnLetras(neto) + Mascara(QStringLiteral(" ($ #,##0.00)"), neto));
    pArchivo.Escribir(fila);
}

}  // namespace

// Splits a count of days using average lengths: 365.25 days a year and 30.4375 a month, each part
// cut to a whole number. 400 days give 1 year, leaving 34.75; that gives 1 month, leaving 4.3125,
// so 4 days.
QString TFrmTalvorn::TiempoServicioRetroactivo(double pDias)
{
    long long anios = 0, meses = 0, dias = 0;
    // A common year is shorter than the average one, so the division would turn 365 days into 0
    // years, 11 months and 30 days; this case states 1 year.
    if (pDias == 365) {
        anios = 1;
    } else {
        anios = static_cast<long long>(std::trunc(pDias / 365.25));
        meses = static_cast<long long>(std::trunc((pDias - anios * 365.25) / 30.4375));
        dias = static_cast<long long>(std::trunc(pDias - anios * 365.25 - meses * 30.4375));
    }
    return QStringLiteral("%1 Año(s) %2 mes(es) %3 día(s)").arg(anios).arg(meses).arg(dias);
}

// Fetches through RecibeArchivo2, unlike the other documents. The 26 columns must equal the values
// FilaRetroRural appends, and only a failure to open the document is silenced.
void TFrmTalvorn::GenerarResolucionRetroRural()
{
    ComprobarSinDocumentoAbierto();
    const QString datos = RecibeArchivo2(QString::fromUtf16(kArchivoDatos));
    const QString documento = RecibeArchivo2(QStringLiteral("NmHoTraRu.doc"));
    EscribirArchivoDatos(datos, 26, false, [this](TArchivoDatos& archivo) { FilaRetroRural(*this, archivo); });
    try {
        AbrirDocumentoYEsperar(documento, QString(), 1);
    } catch (const std::exception&) {
        // Opening the resolution reports nothing.
    }
}
