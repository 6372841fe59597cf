// "Haberes" (the pay items accumulated in a date range) and "Funciones" (the functions of the
// employee's post): one row per contract, then the document is opened.

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "module/UTalvornDocumentos.h"
#include "platform/data/Field.h"
#include "platform/values/FormatSettings.h"
#include "shared/MontoEscrito.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"

#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using namespace documentos;

namespace {

const SClientDataSet& Contrato()
{
    return *DtmTalvorn->QryNmContr;
}

// Reads the row the contract dataset stands on, so a row function must run while the dataset is on
// the contract being written.
const TField& Campo(const char* pNombre)
{
    return Contrato().FieldByName(QString::fromLatin1(pNombre));
}

// C01 to C06 of both kinds.
void AgregarIdentificacion(TFilaDatos& pFila)
{
    pFila.Agregar(TextoCampo(Campo("Empleado")));
    pFila.Agregar(TextoCampo(Campo("cod_empl")));
    pFila.Agregar(TextoCampo(Campo("Cargo")));
    // True makes a short code repeat: a code such as "123" fills both columns with "123". Two
    // values come out either way, which keeps fec_ingr in C06.
    DividirCargo(Campo("cod_carg").AsString(), true, pFila);
    pFila.Agregar(TextoCampo(Campo("fec_ingr")));
}

void FilaHaberes(TFrmTalvorn& pForma, TArchivoDatos& pArchivo)
{
    TFilaDatos fila;
    AgregarIdentificacion(fila);
    const double sueldo = Campo("sue_basi").AsFloat();
    fila.Agregar(Mascara(kMascaraPesos, sueldo));
    fila.Agregar(MontoEnLetrasEmpresa(Application().Tag, pForma.CdsMontoLetras.get(), sueldo));
    fila.Agregar(pForma.EdtFecHaber1->text());
    fila.Agregar(pForma.EdtFecHaber2->text());

    // The range's bounds go in as the statement names them: FEC_ACU1 the end, FEC_ACU2 the start.
    SClientDataSet& acumulado = *DtmTalvorn->QryNmAcumu;
    // Closed before the parameters change and opened after them, so the rows read below belong to
    // this contract and not to the one before.
    acumulado.Close();
    acumulado.ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(Application().Tag);
    acumulado.ParamByName(QStringLiteral("COD_EMPL")).SetAsFloat(Campo("cod_empl").AsFloat());
    acumulado.ParamByName(QStringLiteral("NRO_CONT")).SetAsString(Campo("nro_cont").AsString());
    acumulado.ParamByName(QStringLiteral("FEC_ACU1")).SetAsDateTime(StrToDate(pForma.EdtFecHaber2->text()));
    acumulado.ParamByName(QStringLiteral("FEC_ACU2")).SetAsDateTime(StrToDate(pForma.EdtFecHaber1->text()));
    acumulado.Open();
    // The inner call runs first: it appends 20 slots of four values, C11 to C90, and returns the
    // sums that AgregarTotales then puts in C91 to C93.
    AgregarTotales(LlenarConceptos(acumulado, 20, true, fila), fila);
    PartesFecha(StrToDate(pForma.EdtFecEla->text()), fila);
    pArchivo.Escribir(fila);
}

void FilaFunciones(TFrmTalvorn& pForma, TArchivoDatos& pArchivo)
{
    TFilaDatos fila;
    AgregarIdentificacion(fila);

    SClientDataSet& textos = *DtmTalvorn->QryBiTexcr;
    textos.Close();
    textos.ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(Application().Tag);
    textos.ParamByName(QStringLiteral("COD_CARG")).SetAsString(Campo("cod_carg").AsString());
    textos.Open();
    // The edit does not wrap: its lines are those of the text's line breaks.
    if (textos.IsEmpty()) {
        // Without this the edit would keep the text of the previous contract's post, and the loop
        // below would copy it into this row.
        pForma.EdtFunciones->clear();
    } else {
        QString texto = textos.FieldByName(QStringLiteral("LIT_TEXT")).AsString();
        // The pair must be replaced before the lone '\r'; in the other order each "\r\n" would end
        // up as two line breaks and leave blank lines between the functions.
        texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        pForma.EdtFunciones->setPlainText(texto);
    }
    const QTextDocument& documento = *pForma.EdtFunciones->document();
    const bool vacio = documento.isEmpty();
    // Exactly 21 values, C07 to C27: missing lines go in empty and lines after the 21st are left
    // out, so the date parts land in C28 to C30.
    for (int linea = 0; linea < 21; ++linea)
        fila.Agregar(!vacio && linea < documento.blockCount() ? documento.findBlockByNumber(linea).text() : QString());

    PartesFecha(StrToDate(pForma.EdtFecEla->text()), fila);
    pArchivo.Escribir(fila);
}

}  // namespace

// The 96 columns are 6 of identification, 4 of salary and range, 80 of concepts, 3 of totals and 3
// of date; a change in FilaHaberes must change this number too, or Escribir raises.
void TFrmTalvorn::GenerarHaberes()
{
    GenerarDocumentoAbierto(QStringLiteral("RHaberes.doc"), 96,
                            [this](TArchivoDatos& archivo) { FilaHaberes(*this, archivo); });
}

void TFrmTalvorn::GenerarFunciones()
{
    GenerarDocumentoAbierto(QStringLiteral("RFunciones.doc"), 30,
                            [this](TArchivoDatos& archivo) { FilaFunciones(*this, archivo); });
}

// Fetches both files, writes the rows through pFila and then opens the document. Only the opening
// is inside the try, so an error while fetching or writing still reaches the caller.
void TFrmTalvorn::GenerarDocumentoAbierto(const QString& pStDocumento, int pColumnas,
                                          const std::function<void(TArchivoDatos&)>& pFila)
{
    ComprobarSinDocumentoAbierto();
    const QString datos = RecibeArchivo(QString::fromUtf16(kArchivoDatos));
    const QString documento = RecibeArchivo(pStDocumento);
    EscribirArchivoDatos(datos, pColumnas, true, pFila);
    try {
        AbrirDocumentoYEsperar(documento, QString(), 1);
    } catch (const std::exception&) {
        // Opening the document reports nothing.
    }
}
