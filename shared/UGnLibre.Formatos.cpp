// Formatters, tests, text and dataset aids of the general library data module.

#include "shared/UGnLibre.h"

#include "platform/data/DataSetModel.h"
#include "platform/system/IniFile.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/UFmtFech.h"
#include "suite/base/Application.h"
#include "suite/components/TZumbekDBgrid.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Order of two variants: numbers and dates by value, two texts as texts.
int Comparar(const Variant& a, const Variant& b)
{
    // Text order applies only when both sides are texts, so "10" comes before "9" here. A text
    // against a number falls through to the numeric comparison, where it has to convert.
    if (a.IsString() && b.IsString())
        return QString::compare(a.toString(), b.toString());
    const double x = a.toDouble();
    const double y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

TArrayVar TDtmGnLibre::IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der,
                                       const Variant& pVrRango2Izq, const Variant& pVrRango2Der)
{
    const Variant izquierda = Comparar(pVrRango1Izq, pVrRango2Izq) > 0 ? pVrRango1Izq : pVrRango2Izq;
    const Variant derecha = Comparar(pVrRango1Der, pVrRango2Der) < 0 ? pVrRango1Der : pVrRango2Der;
    // Equality counts as an overlap, so 1..5 and 5..9 meet in 5..5. Disjoint ranges such as 1..3
    // and 5..9 would give 5..3, and two nulls are returned instead.
    if (Comparar(izquierda, derecha) <= 0)
        return {izquierda, derecha};
    return {Variant::Null(), Variant::Null()};
}

QString TDtmGnLibre::FechaServidor(TDateTime pDTFecha)
{
    // The format is looked up again on each call. The empty default makes a missing key and a
    // blank one end in the same exception.
    const QString formato = TIniFile(TFrmFmtFecha::kArchivo).ReadString(TFrmFmtFecha::kSeccion, QStringLiteral("Formato"), QString());
    if (formato.isEmpty())
        throw Exception(QStringLiteral("No se ha configurado un formato para fecha de servidor"));
    return FormatDateTime(formato, pDTFecha);
}

int16_t TDtmGnLibre::VersionMSSQL()
{
    // 65 is the answer when the key is absent from the ini file.
    return static_cast<int16_t>(
        TIniFile(QStringLiteral("c:\\zumbek\\version\\textos.ini")).ReadInteger(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), 65));
}

int32_t TDtmGnLibre::NumeroColumna(TZumbekDBgrid& Grilla, const QString& NomCampo)
{
    const DataSetModel* modelo = Grilla.Modelo();
    // A grid without a model counts as zero columns, so it skips the loop and ends in the same
    // exception as an unknown field.
    const int columnas = modelo ? modelo->columnCount() : 0;
    for (int i = 0; i < columnas; ++i) {
        const TField* campo = modelo->FieldAt(i);
        // The name must match in case as well. A column without a field is passed over but still
        // counts in the index.
        if (campo && campo->FieldName() == NomCampo)
            return i;
    }
    throw Exception(QStringLiteral("Índice de lista fuera de límites (%1): la grilla no tiene la columna %2")
                        .arg(columnas).arg(NomCampo));
}

namespace {

// The component of that name among those the application owns (forms and data modules).
QObject* ComponenteDeAplicacion(const QString& pNombre)
{
    for (QObject* o : Application().Owned())
        if (o && o->objectName().compare(pNombre, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

}  // namespace

TDataSet* TDtmGnLibre::BuscarDataset(TDataSet* pDataset)
{
    if (!pDataset)
        return nullptr;
    const QObject* duenio = pDataset->Owner();
    const QString nombre = duenio ? duenio->objectName() : QString();
    if (!nombre.contains(QLatin1Char('_')))
        return pDataset;
    return TDataSet::FindOwned(ComponenteDeAplicacion(nombre), pDataset->Name());
}

void TDtmGnLibre::CopiarErrores(const QString& pStErrores)
{
    // The auxiliary dataset must already be open, because this method never creates it.
    if (!CdsRptErrorAux.Active())
        throw EDatabaseError(QStringLiteral("%1: no se puede realizar esta operación en un conjunto de datos cerrado")
                                 .arg(CdsRptErrorAux.Name()));
    CdsRptErrorAux.EmptyDataSet();
    CdsRptErrorAux.SetXMLData(pStErrores);
    // Rows are added after those already in the local list, and AgregarListaLocal cuts each one to
    // its limit. The error flag gBoIndErro is not touched here.
    for (CdsRptErrorAux.First(); !CdsRptErrorAux.Eof(); CdsRptErrorAux.Next())
        AgregarListaLocal(CdsRptErrorAux.FieldByName(QStringLiteral("TEX_EROR")).AsString());
}

QString TDtmGnLibre::SentenciaWhere(SClientDataSet& pQry)
{
    const QString texto = pQry.CommandText();
    // The keywords are searched in a capitals copy, while the result is cut from the original text
    // so that literals keep their case.
    const QString mayusculas = texto.toUpper();
    const int inicio = int(mayusculas.indexOf(QStringLiteral("WHERE")));
    if (inicio < 0)
        return QString();
    int fin = int(mayusculas.indexOf(QStringLiteral("ORDER BY")));
    if (fin < 0)
        fin = int(mayusculas.indexOf(QStringLiteral("GROUP BY")));
    if (fin < 0)
        fin = int(texto.size());
    // An ORDER BY that stands before the first WHERE would make the length negative, and mid()
    // takes -1 as "to the end". The clamp gives an empty text instead.
    return texto.mid(inicio, qMax(0, fin - inicio));
}

// Reopens the query in another order. pStFiltro holds only the column list, as the words ORDER BY
// are added here; a blank one leaves the query without any order.
void TDtmGnLibre::VerOrden(SQuery& pQuery, const QString& pStFiltro)
{
    pQuery.Close();
    // The lines are joined so that one search covers the whole statement. Everything from ORDER BY
    // onwards is dropped, whatever line it starts on.
    const QString texto = pQuery.SQL().join(QStringLiteral("\r\n"));
    const int orden = int(texto.toUpper().indexOf(QStringLiteral("ORDER BY")));
    if (orden >= 0) {
        // As statement lines: a final line break opens no empty line.
        QStringList lineas = texto.left(orden).split(QStringLiteral("\r\n"));
        if (lineas.size() > 1 && lineas.last().isEmpty())
            lineas.removeLast();
        pQuery.SetSQL(lineas);
    }
    if (!pStFiltro.trimmed().isEmpty())
        pQuery.AddSQL(QStringLiteral(" ORDER BY ") + pStFiltro);
    pQuery.Open();
}

// ---------------------------------------------------------------------------------------------
// Numbers and tests

long double TDtmGnLibre::FormatearFloat(const QString& pStFormato, long double pExNumero)
{
    // Rounds by writing the number and reading it back: "0.00" turns 3.14159 into 3.14. The format
    // must therefore produce text that StrToFloat can read.
    return StrToFloat(FormatFloat(pStFormato, static_cast<double>(pExNumero)));
}

// The conversion itself is the test, and its result is thrown away. Any failure at all means "not
// a number".
bool TDtmGnLibre::EsNumero(const Variant& pVrNumero)
{
    try {
        pVrNumero.toDouble();
        return true;
    } catch (...) {
        return false;
    }
}

bool TDtmGnLibre::EsFecha(const Variant& pVrFecha)
{
    try {
        pVrFecha.toDateTime();
        // Only a failed variant conversion means "not a date"; other exceptions go on to the
        // caller.
        return true;
    } catch (const EVariantError&) {
        return false;
    }
}

QString TDtmGnLibre::FormatFloatDef(const QString& Format, const Variant& Value, long double Default)
{
    if (EsNumero(Value))
        return FormatFloat(Format, Value.toDouble());
    return FormatFloat(Format, static_cast<double>(Default));
}

QString TDtmGnLibre::FStFormatearFlotante(long double PExValFlot)
{
    QString texto = FloatToStr(static_cast<double>(PExValFlot), DefaultFormatSettings());
    // The default settings may write a decimal comma. Callers get a point in either case: "3,5"
    // becomes "3.5".
    const int coma = int(texto.indexOf(u','));
    if (coma >= 0)
        texto[coma] = u'.';
    return texto;
}

QString TDtmGnLibre::CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena, QChar pChTruncamiento,
                                      QChar pChRelleno, QChar pChJustificacion)
{
    const int largo = int(pStCadena.size());
    if (largo == pSmLongitud)
        return pStCadena;
    if (largo > pSmLongitud) {
        // left() and right() return the whole text for a negative count, hence the lower limit of
        // zero.
        if (pChTruncamiento == u'D')
            return pStCadena.left(qMax<int>(0, pSmLongitud));
        if (pChTruncamiento == u'I')
            return pStCadena.right(qMax<int>(0, pSmLongitud));
        return QString();
    }
    const QString relleno(pSmLongitud - largo, pChRelleno);
    if (pChJustificacion == u'D')
        return relleno + pStCadena;
    if (pChJustificacion == u'I')
        return pStCadena + relleno;
    return QString();
}

QString TDtmGnLibre::FormatearNumero(long double pExNumero, const QString& pStSeparador, int16_t pSmDecimales)
{
    // The sign is written once, before the integer part; decimals that round up to a whole
    // unit carry into it; no decimals give neither separator nor digits.
    const bool negativo = pExNumero < 0;
    // Working on the absolute value makes halves round away from zero on both sides.
    const long double valor = std::fabs(pExNumero);
    long double entero = std::trunc(valor);
    QString decimales;
    if (pSmDecimales > 0) {
        const float potencia = static_cast<float>(std::pow(10.0L, static_cast<long double>(pSmDecimales)));
        long double escalado = std::floor((valor - entero) * static_cast<long double>(potencia) + 0.5L);
        // The carry, traced for 1.999 with two decimals: 99.9 + 0.5 floors to 100, so the integer
        // part becomes 2 and the decimals 00.
        if (escalado >= static_cast<long double>(potencia)) {
            entero += 1;
            escalado -= static_cast<long double>(potencia);
        }
        // Zeros are filled in on the left, since five hundredths must read "05" and not "5".
        decimales = CorregirLongitud(pSmDecimales, FormatFloat(QStringLiteral("0"), static_cast<double>(escalado)),
                                     u'D', u'0', u'D');
    }
    QString texto = FormatFloat(QStringLiteral("0"), static_cast<double>(entero));
    // A negative number that rounds to zero loses its sign: -0.004 with two decimals gives zero
    // without a minus.
    if (negativo && (entero != 0 || decimales.contains(QRegularExpression(QStringLiteral("[1-9]")))))
        texto.prepend(u'-');
    if (pSmDecimales > 0) {
        if (!pStSeparador.isEmpty())
            texto += pStSeparador;
        texto += decimales;
    }
    return texto;
}

// Rounds to hundredths in two steps, looking first at the third decimal after that digit has
// itself been rounded. For 1.2346 the 4.6 becomes 5 and the result is 1.24, where plain rounding
// gives 1.23. For 1.2344 the 4.4 becomes 4 and the result stays 1.23.
long double TDtmGnLibre::RedondearVenez(long double pExNumero)
{
    long double numero = pExNumero;
    const long double entero = std::trunc(numero);
    const long double centavos = (numero - entero) * 100;
    const long double digito = std::nearbyint((centavos - std::trunc(centavos)) * 10);  // halves to even
    if (digito >= 5)
        numero = entero + (std::trunc(centavos) + 1) / 100;
    const long double parte = std::trunc(numero);
    return (parte * 100 + std::floor((numero - parte) * 100 + 0.5L)) / 100;
}

// ---------------------------------------------------------------------------------------------
// Dates and names

uint16_t TDtmGnLibre::Year(TDateTime pTDFecha)
{
    return ::YearOf(pTDFecha);
}

uint16_t TDtmGnLibre::Month(TDateTime pTDFecha)
{
    return ::MonthOf(pTDFecha);
}

uint16_t TDtmGnLibre::Day(TDateTime pTDFecha)
{
    return ::DayOf(pTDFecha);
}

QString TDtmGnLibre::FormatearFecha(TDateTime pTDFecha, const QString& pStFormato)
{
    // The whole format is put in lower case, including any literal text inside it.
    return FormatDateTime(pStFormato.toLower(), pTDFecha);
}

// Months count from 1, and a number outside 1 to 12 gives an empty text. C asks for the full name
// and any other letter for the short one: 9 gives SEPTIEMBRE or SEP.
QString TDtmGnLibre::NombreMes(int16_t pSmMes, QChar pChTipo)
{
    static const char16_t* const nombres[12][2] = {
        {u"ENERO", u"ENE"},   {u"FEBRERO", u"FEB"}, {u"MARZO", u"MAR"},      {u"ABRIL", u"ABR"},
        {u"MAYO", u"MAY"},    {u"JUNIO", u"JUN"},   {u"JULIO", u"JUL"},      {u"AGOSTO", u"AGO"},
        {u"SEPTIEMBRE", u"SEP"}, {u"OCTUBRE", u"OCT"}, {u"NOVIEMBRE", u"NOV"}, {u"DICIEMBRE", u"DIC"}};
    if (pSmMes < 1 || pSmMes > 12)
        return QString();
    return QString::fromUtf16(nombres[pSmMes - 1][pChTipo == u'C' ? 0 : 1]);
}

TArrayPalabras TDtmGnLibre::SepararPalabras(const QString& pStFrase)
{
    TArrayPalabras palabras;
    QString palabra;
    for (const QChar c : pStFrase) {
        // Only the space separates words. Runs of spaces leave empty pieces, which are dropped, so
        // "UNO  DOS" gives two words.
        if (c == u' ') {
            if (!palabra.trimmed().isEmpty())
                palabras.append(palabra);
            palabra.clear();
        } else {
            palabra += c;
        }
    }
    // The last word has no space after it to close it, so it is added here.
    if (!palabra.trimmed().isEmpty())
        palabras.append(palabra);
    return palabras;
}
