/*
 * Builds the semicolon-free rows of a mail merge data file, writes them contract by contract, and
 * runs the merge that turns them into a document. A TFilaDatos gathers the values of one row
 * through the helpers, many of which add a fixed number of values so that the columns stay
 * aligned; TArchivoDatos then checks the count, encodes the row and remembers which columns lost
 * characters. EscribirArchivoDatos drives this over QryNmContr and must reach Cerrar for the file
 * to appear under its name. GenerarCombinacion takes a finished data file, and
 * AbrirDocumentoYEsperar holds FEsperandoDocumento while the resulting document is open.
 */
#include "module/UTalvornDocumentos.h"

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/Params.h"
#include "platform/system/Shell.h"
#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/CodePage.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "platform/word/MergeDataFile.h"
#include "platform/word/ShellExecute.h"
#include "platform/word/WordApplication.h"
#include "shared/UGnLibre.h"
#include "suite/base/Application.h"
#include "suite/components/RadioGroup.h"
#include "suite/components/SClientDataSet.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <utility>

namespace documentos {

// Empty parts are kept, so the number of values is the number of semicolons plus one: "1;2;5" adds
// three values and ";;" adds three empty ones.
void TFilaDatos::AgregarVarios(const QString& pValores)
{
    m_valores.append(pValores.split(QLatin1Char(';')));
}

void TFilaDatos::AgregarVacios(int n)
{
    for (int i = 0; i < n; ++i)
        m_valores.append(QString());
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a run that fails
// halfway leaves an earlier file as it was.
struct TArchivoDatos::Salida
{
    QSaveFile archivo;
    QString ruta;
};

namespace {

[[noreturn]] void FallaEscritura(const QString& pStRuta, const QString& pStDetalle)
{
    throw EInOutError(QStringLiteral("No se pudo escribir el archivo %1: %2").arg(pStRuta, pStDetalle));
}

}  // namespace

// The header goes out at once, so a file with no rows still carries its pColumnas column names.
TArchivoDatos::TArchivoDatos(const QString& pStRuta, int pColumnas)
    : m_salida(std::make_unique<Salida>()), m_columnas(pColumnas)
{
    m_salida->ruta = pStRuta;
    m_salida->archivo.setFileName(LocalPath(pStRuta));
    if (!m_salida->archivo.open(QIODevice::WriteOnly))
        FallaEscritura(pStRuta, m_salida->archivo.errorString());
    const QByteArray linea = word::EncodeHeader(pColumnas);
    if (m_salida->archivo.write(linea) != linea.size())
        FallaEscritura(pStRuta, m_salida->archivo.errorString());
}

// Destroying the object without Cerrar discards what was written, which is what happens when an
// exception unwinds through the caller.
TArchivoDatos::~TArchivoDatos() = default;

// A row with a wrong count is refused before any byte of it is written, because one value too few
// or too many would shift the later ones under the wrong headings.
void TArchivoDatos::Escribir(const TFilaDatos& pFila)
{
    if (pFila.Count() != m_columnas)
        throw Exception(QStringLiteral("La fila del archivo de datos tiene %1 valores y no %2")
                            .arg(pFila.Count())
                            .arg(m_columnas));
    // Columns are noted counting from 1, as in the C01 style names of the warning, and once each
    // however many rows alter them.
    for (int i = 0; i < pFila.Count(); ++i)
        if (!IsAnsiText(pFila.Valores()[i]) && !m_alteradas.contains(i + 1))
            m_alteradas.append(i + 1);
    const QByteArray linea = word::EncodeRow(pFila.Valores());
    if (m_salida->archivo.write(linea) != linea.size())
        FallaEscritura(m_salida->ruta, m_salida->archivo.errorString());
}

// Hands over the altered columns and leaves the list empty, so each call reports only the rows
// written since the previous one. Sorting is needed because a later row may have added a lower
// column.
QList<int> TArchivoDatos::TomarAlteradas()
{
    QList<int> columnas = std::exchange(m_alteradas, {});
    std::sort(columnas.begin(), columnas.end());
    return columnas;
}

void TArchivoDatos::Cerrar()
{
    if (!m_salida->archivo.commit())
        FallaEscritura(m_salida->ruta, m_salida->archivo.errorString());
}

// Whole codes that fit in 32 bits are bound as integers and the rest as floating point: 880000001
// goes as an integer, 3000000000 as a float. The bound is tested first, since converting a larger
// value to int is undefined.
void AsignarEmpleado(TParam& pParam, const TField& pCodEmpl)
{
    const double codigo = pCodEmpl.AsFloat();
    if (std::fabs(codigo) <= 2147483647.0 && codigo == std::floor(codigo))
        pParam.SetAsInteger(int(codigo));
    else
        pParam.SetAsFloat(codigo);
}

QString TextoCampo(const TField& pCampo)
{
    return pCampo.IsNull() ? QString() : pCampo.AsString();
}

QString FechaCorta(TDateTime pFecha)
{
    return pFecha == kNoDate ? QString() : DateToStr(pFecha);
}

// Day and month carry no leading zero: 5 March 2020 gives "5/3/2020".
QString FechaDMY(TDateTime pFecha)
{
    if (pFecha == kNoDate)
        return QString();
    uint16_t y = 0, m = 0, d = 0;
    DecodeDate(pFecha, y, m, d);
    return QStringLiteral("%1/%2/%3").arg(d).arg(m).arg(y);
}

QString Mascara(const QString& pMascara, double pValor)
{
    return FormatFloat(pMascara, pValor);
}

// Adds exactly two values whatever the length: "502008" gives "5020" and "08". A code under six
// characters goes whole into the first, and the second repeats it or stays empty as
// pBoRepetirCorto says.
void DividirCargo(const QString& pCodCarg, bool pBoRepetirCorto, TFilaDatos& pFila)
{
    if (pCodCarg.size() >= 6) {
        pFila.Agregar(pCodCarg.left(4));
        pFila.Agregar(pCodCarg.mid(4, 2));
    } else {
        pFila.Agregar(pCodCarg);
        pFila.Agregar(pBoRepetirCorto ? pCodCarg : QString());
    }
}

void PartesFecha(TDateTime pFecha, TFilaDatos& pFila)
{
    uint16_t y = 0, m = 0, d = 0;
    DecodeDate(pFecha, y, m, d);
    pFila.Agregar(QString::number(d));
    pFila.Agregar(QString::number(m));
    pFila.Agregar(QString::number(y));
}

// The floor drops the time of day, so that dates compare and subtract as whole days.
TDateTime Fecha(const TField& pCampo)
{
    return pCampo.IsNull() ? kNoDate : std::floor(pCampo.AsDateTime());
}

// A missing date still yields two semicolons, so AgregarVarios gets three parts here just as it
// does from CalcularTiempoServicio.
QString TiempoEntre(TDateTime pInicio, TDateTime pFin)
{
    if (pInicio == kNoDate || pFin == kNoDate)
        return QStringLiteral(";;");
    uint16_t y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    DecodeDate(pInicio, y1, m1, d1);
    DecodeDate(pFin, y2, m2, d2);
    return TFrmTalvorn::CalcularTiempoServicio(d1, m1, y1, d2, m2, y2);
}

// Moves an end date on day 30, or on 28 or 29 February, to the first of the following month: 30
// April becomes 1 May and 28 February becomes 1 March. Other days, 31 included, only lose their
// time.
TDateTime MoverFechaFinal(TDateTime pFecha)
{
    if (pFecha == kNoDate)
        return kNoDate;
    TDateTime fecha = std::floor(pFecha);
    uint16_t y = 0, m = 0, d = 0;
    DecodeDate(fecha, y, m, d);
    if (d == 30) {
        fecha = std::floor(DtmGnLibre->UltimoDiaDelMes(fecha)) + 1;
        // The parts are decoded again so that the February test below looks at the moved date, not
        // at the original one.
        DecodeDate(fecha, y, m, d);
    }
    if (m == 2 && (d == 28 || d == 29))
        fecha = EncodeDate(y, 3, 1);
    return fecha;
}

// Fills pRanuras slots of four values each: name, income, deduction and balance. It reads
// pAcumulado from its current record and leaves it after the last one used, so the caller
// positions it first and a further call goes on from there. The totals cover only the records
// consumed by this call.
TTotales LlenarConceptos(TDataSet& pAcumulado, int pRanuras, bool pBoSaldoMenosAcumulado, TFilaDatos& pFila)
{
    TTotales totales;
    SClientDataSet& conceptos = *DtmTalvorn->QryNmConce;
    for (int ranura = 0; ranura < pRanuras; ++ranura) {
        if (pAcumulado.IsEmpty() || pAcumulado.Eof()) {
            pFila.AgregarVacios(4);
            continue;
        }
        // The query is closed before its parameters change so that Open runs it again for this
        // concept.
        conceptos.Close();
        conceptos.ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(Application().Tag);
        conceptos.ParamByName(QStringLiteral("COD_CONC")).SetAsInteger(pAcumulado.FieldByName(QStringLiteral("cod_conc")).AsInteger());
        conceptos.Open();
        if (conceptos.IsEmpty()) {
            pFila.AgregarVacios(4);
        } else {
            const double acumulado = pAcumulado.FieldByName(QStringLiteral("val_acum")).AsFloat();
            const double total = pAcumulado.FieldByName(QStringLiteral("val_tota")).AsFloat();
            const QString tipo = conceptos.FieldByName(QStringLiteral("TIP_CONC")).AsString();
            pFila.Agregar(conceptos.FieldByName(QStringLiteral("NOM_CONC")).AsString());
            // TIP_CONC decides which of the two amount columns is filled and which total grows;
            // another type keeps its name in the row but shows no amount and counts in neither
            // total.
            if (tipo == u"I") {
                totales.Ingresos += acumulado;
                pFila.Agregar(Mascara(kMascaraPesos, acumulado));
                pFila.Agregar(QString());
            } else if (tipo == u"E") {
                totales.Deducciones += acumulado;
                pFila.Agregar(QString());
                pFila.Agregar(Mascara(kMascaraPesos, acumulado));
            } else {
                pFila.AgregarVacios(2);
            }
            // With a total of 1000 and 300 accumulated, the balance shown is 700 when
            // pBoSaldoMenosAcumulado is set and 1000 otherwise.
            if (conceptos.FieldByName(QStringLiteral("RES_SALD")).AsString() == u"S" && total > 0)
                pFila.Agregar(Mascara(kMascaraPesos, pBoSaldoMenosAcumulado ? total - acumulado : total));
            else
                pFila.Agregar(QString());
        }
        if (!pAcumulado.Eof())
            pAcumulado.Next();
    }
    return totales;
}

// Adds three values, leaving blank any that is not positive: income of 1000 against deductions of
// 1200 prints both and an empty net.
void AgregarTotales(const TTotales& pTotales, TFilaDatos& pFila)
{
    const double neto = pTotales.Ingresos - pTotales.Deducciones;
    for (double valor : {pTotales.Ingresos, pTotales.Deducciones, neto})
        pFila.Agregar(valor > 0 ? Mascara(kMascaraPesos, valor) : QString());
}

}  // namespace documentos

using namespace documentos;

QString TFrmTalvorn::CalcularTiempoServicio(int pD1, int pM1, int pY1, int pD2, int pM2, int pY2)
{
    // Length of the month before the start month; February by the end year.
    static const int kMesAnterior[13] = {0, 31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};
    int l = (pM1 >= 1 && pM1 <= 12) ? kMesAnterior[pM1] : 31;
    if (pM1 == 3 && IsLeapYear(uint16_t(pY2)))
        l = 29;

    // Equal dates pass this test and give "0;0;0". The answer for a reversed range keeps its two
    // semicolons, so it still splits into three columns.
    if (pY2 < pY1 || (pY2 == pY1 && pM2 < pM1) || (pY2 == pY1 && pM2 == pM1 && pD1 > pD2))
        return QStringLiteral(" ; ; ");

    int anios = 0, meses = 0, dias = 0;
    if (pM2 >= pM1) {
        anios = pY2 - pY1;
        // Days are borrowed only when the start day exceeds the end day by more than one. From
        // 16/1/2020 to 15/3/2020 nothing is borrowed, the days come to -1, and the clamp at the
        // end makes it "0;2;0".
        if (pD1 - pD2 > 1) {
            // Within the same month the borrow also costs a year: 20/5/2000 to 10/5/2001 gives 0
            // years, 11 months and 30 - 10 = 20 days.
            if (pM1 == pM2)
                --anios;
            meses = (pM2 - pM1 - 1 + 12) % 12;
            dias = l - (pD1 - pD2);
        } else {
            meses = pM2 - pM1;
            dias = pD2 - pD1;
        }
    } else {
        // The end month comes before the start month, so the last year is incomplete: 20/11/2000
        // to 10/2/2001 gives 0 years, 2 - 11 + 11 = 2 months and 31 - 10 = 21 days.
        anios = pY2 - pY1 - 1;
        if (pD1 > pD2) {
            meses = pM2 - pM1 + 11;
            dias = l - (pD1 - pD2);
        } else {
            meses = pM2 - pM1 + 12;
            dias = pD2 - pD1;
        }
    }
    meses = std::max(meses, 0);
    dias = std::max(dias, 0);
    return QStringLiteral("%1;%2;%3").arg(anios).arg(meses).arg(dias);
}

// Events are still processed during the wait in AbrirDocumentoYEsperar, so the user can ask for
// another document meanwhile; this check stops that request.
void TFrmTalvorn::ComprobarSinDocumentoAbierto() const
{
    if (FEsperandoDocumento)
        throw Exception(QStringLiteral("Hay un documento abierto que usa el archivo de datos; "
                                       "ciérrelo antes de generar otro documento"));
}

namespace {

// "Contrato DOC-A (880000001): C01, C03".
QString ValoresAlterados(const SClientDataSet& pContratos, const QList<int>& pColumnas)
{
    QStringList nombres;
    for (int c : pColumnas)
        nombres << QStringLiteral("C%1").arg(c, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Contrato %1 (%2): %3")
        .arg(pContratos.FieldByName(QStringLiteral("nro_cont")).AsString().trimmed(),
             TextoCampo(pContratos.FieldByName(QStringLiteral("cod_empl"))), nombres.join(QStringLiteral(", ")));
}

// One warning for the whole file, so that no altered value goes unseen.
void AvisarAlterados(const QStringList& pLineas)
{
    // Keeps the dialog to a bounded height: 20 affected contracts show 15 lines and then a line
    // counting the other 5.
    constexpr int kMostrados = 15;
    QStringList lineas = pLineas.mid(0, kMostrados);
    if (pLineas.size() > kMostrados)
        lineas << QStringLiteral("... y %1 contratos más").arg(pLineas.size() - kMostrados);
    MessageDlg(QStringLiteral("Algunos valores tienen caracteres que el archivo de datos (Windows-1252) no admite; "
                              "se escribieron con \"?\" en su lugar:\r\n")
                   + lineas.join(QStringLiteral("\r\n")),
               mtWarning, TMsgDlgButtons{mbOK});
}

}  // namespace

// pFilas runs once per contract with QryNmContr on that record and may write several rows. It has
// to leave the cursor there, since both the warning text and Next depend on it. A closed or empty
// query gives a file with the header alone.
void TFrmTalvorn::EscribirArchivoDatos(const QString& pStRuta, int pColumnas, bool pBoPanel,
                                       const std::function<void(TArchivoDatos&)>& pFilas)
{
    TArchivoDatos archivo(pStRuta, pColumnas);
    QStringList alterados;
    SClientDataSet& contratos = *DtmTalvorn->QryNmContr;
    if (contratos.Active() && !contratos.IsEmpty()) {
        // The destructor hides the panel even when pFilas raises, and does so before the warning
        // dialog can appear.
        struct Panel
        {
            QLabel* panel;
            explicit Panel(QLabel* p) : panel(p)
            {
                if (panel) {
                    // Centred over the form, wide enough for its caption.
                    const QSize tamano = panel->sizeHint() + QSize(48, 24);
                    if (QWidget* forma = panel->parentWidget())
                        panel->setGeometry(QRect(QPoint((forma->width() - tamano.width()) / 2,
                                                        (forma->height() - tamano.height()) / 2),
                                                 tamano));
                    panel->show();
                    panel->raise();
                    // Paints at once, because the loop below does not return to the event loop by
                    // itself.
                    panel->repaint();
                }
            }
            ~Panel()
            {
                if (panel)
                    panel->hide();
            }
        } panel(pBoPanel ? pnlInfo : nullptr);
        contratos.First();
        while (!contratos.Eof()) {
            pFilas(archivo);
            const QList<int> columnas = archivo.TomarAlteradas();
            if (!columnas.isEmpty())
                alterados << ValoresAlterados(contratos, columnas);
            contratos.Next();
        }
    }
    // The file is committed before the warning, so it is already complete while the dialog waits
    // for an answer.
    archivo.Cerrar();
    if (!alterados.isEmpty())
        AvisarAlterados(alterados);
}

void TFrmTalvorn::AbrirDocumentoYEsperar(const QString& pStArchivo, const QString& pStParametros, int pModo)
{
    // The form may be freed while events are processed (the host unloads the module).
    QPointer<TFrmTalvorn> forma(this);
    // Set before the wait, because handlers that run inside processEvents consult it.
    FEsperandoDocumento = true;
    TShellExecuteOutcome resultado;
    try {
        resultado = ShellExecuteAndWait(pStArchivo, pStParametros, pModo, 500,
                                        [] { QCoreApplication::processEvents(); });
    } catch (...) {
        // The flag is reached through the guarded pointer, as this may already be destroyed when
        // the exception arrives.
        if (forma)
            forma->FEsperandoDocumento = false;
        throw;
    }
    if (!forma)
        return;
    FEsperandoDocumento = false;
    if (resultado.Result == TShellWaitResult::NotStarted && !resultado.Message.isEmpty())
        MessageDlg(resultado.Message, mtWarning, TMsgDlgButtons{mbOK});
}

void TFrmTalvorn::GenerarCombinacion(const QString& pStPlantilla, const QString& pStCsv, bool pBoAbrir)
{
    std::unique_ptr<word::TWordApplication> wordApp = word::CreateWordApplication();
    // The word processor quits however the merge ends.
    struct Salida
    {
        // Declared after wordApp and so destroyed before it, which keeps this pointer valid.
        // Errors from Quit are swallowed because an exception leaving a destructor would end the
        // program.
        word::TWordApplication* app;
        ~Salida()
        {
            if (app) {
                try {
                    app->Quit(Variant(word::kWdDoNotSaveChanges));
                } catch (...) {
                }
            }
        }
    } salida{wordApp.get()};

    wordApp->SetVisible(false);
    word::TWordDocument* documento = &wordApp->Documents().Open(pStPlantilla);
    QString archivo;
    try {
        word::TMailMerge& combinacion = documento->MailMerge();
        const Variant omitido;
        combinacion.OpenDatasource(pStCsv, omitido, Variant(true), omitido, omitido, omitido, omitido, omitido,
                                   omitido, omitido, omitido, omitido, omitido, omitido, omitido, Variant(8));
        combinacion.SetDestination(word::kWdSendToNewDocument);
        combinacion.Datasource().SetFirstRecord(1);
        combinacion.Datasource().SetLastRecord(word::kWdDefaultLastRecord);
        combinacion.Execute(Variant(false));
        // The template has to be closed first: item 1 of the open documents is then taken as the
        // merge result, and documento points to it from here on.
        documento->Close();
        documento = &wordApp->Documents().item(1);

        archivo = PromptForFileName(
            {QString(), SvdCombinacion.DefaultExt, SvdCombinacion.FileName, SvdCombinacion.Filter});
        // An empty name means no target was chosen; the result is then dropped by the Quit that
        // saves nothing.
        if (!archivo.isEmpty())
            documento->SaveAs(archivo);
        // Disarms the guard so that Quit is not called twice, and lets an error from this call
        // reach the handlers below.
        salida.app = nullptr;
        wordApp->Quit(Variant(word::kWdDoNotSaveChanges));
    } catch (const Exception& e) {
        throw Exception(e.Message());
    } catch (const std::exception& e) {
        throw Exception(QString::fromUtf8(e.what()));
    }
    // Comes last because the form may be gone when the wait returns, so no member may be used
    // after it.
    if (pBoAbrir && !archivo.isEmpty())
        AbrirDocumentoYEsperar(archivo, QString(), 1);
}
