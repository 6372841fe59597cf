/*
 * Turns a money amount into upper-case Spanish words followed by the currency words. Both public
 * entry points first call CargarUnidadesMonto, which loads the currency words from a company row
 * or a settings file and fills the digit-word table, and then MontoConPalabras. That function
 * splits the amount into whole part and cents, puts each in turn into the digit buffer with
 * CargarDigitos and reads it back as words with NumeroEnLetras. The words, the table and the
 * buffer are file-level state without locking, so calls from several threads must not overlap.
 */
#include "shared/MontoEscrito.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSet.h"
#include "platform/system/IniFile.h"
#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "suite/components/SQuery.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The words of one digit as unit, ten and hundred. Entry d - 1 serves digit d: gUnidades[4] holds
// CINCO, CINCUENTA and QUINIENTOS.
struct rStUnidades
{
    QString lStUnidad;
    QString lStDecena;
    QString lStcentena;
};

const QString kArchivoTextos = QStringLiteral("c:\\Zumbek\\Version\\textos.ini");

// Unit-level state shared by every call.
rStUnidades gUnidades[9];
// Until a load succeeds the words hold their defaults, so that an amount never lacks them.
TPalabrasMonto gPalabras{QStringLiteral("PESO"), QStringLiteral("PESOS"), QStringLiteral("CENTAVOS"),
                         QStringLiteral("MCTE"), QStringLiteral("$U")};
QString gDigitos;           // up to 16 digits, most significant first
const int16_t gSeccion = 0; // settings section number

// Until this has run the table entries are empty strings, so it must come before NumeroEnLetras.
void LlenarTablaDigitos()
{
    static const char16_t* const unidad[9] = {u"UN", u"DOS", u"TRES", u"CUATRO", u"CINCO",
                                              u"SEIS", u"SIETE", u"OCHO", u"NUEVE"};
    static const char16_t* const decena[9] = {u"DIEZ", u"VEINTE", u"TREINTA", u"CUARENTA", u"CINCUENTA",
                                              u"SESENTA", u"SETENTA", u"OCHENTA", u"NOVENTA"};
    static const char16_t* const centena[9] = {u"CIEN", u"DOSCIENTOS", u"TRESCIENTOS", u"CUATROCIENTOS",
                                               u"QUINIENTOS", u"SEISCIENTOS", u"SETECIENTOS",
                                               u"OCHOCIENTOS", u"NOVECIENTOS"};
    for (int i = 0; i < 9; ++i) {
        gUnidades[i].lStUnidad = QString::fromUtf16(unidad[i]);
        gUnidades[i].lStDecena = QString::fromUtf16(decena[i]);
        gUnidades[i].lStcentena = QString::fromUtf16(centena[i]);
    }
}

void LeerArchivoTextos()
{
    // Without the file the words stay as they are: the defaults, or whatever an earlier call
    // loaded.
    if (!FileExists(kArchivoTextos))
        return;
    const TIniFile ini(kArchivoTextos);
    // Section number 1 is written without its number; others carry it, so 0 gives "MONTO0".
    const QString seccion = gSeccion == 1 ? QStringLiteral("MONTO")
                                          : QStringLiteral("MONTO") + QString::number(gSeccion);
    gPalabras.Unidad = ini.ReadString(seccion, QStringLiteral("unidad"), QStringLiteral("PESO"));
    gPalabras.Unidades = ini.ReadString(seccion, QStringLiteral("unidades"), QStringLiteral("PESOS"));
    gPalabras.Centavos = ini.ReadString(seccion, QStringLiteral("Centavos"), QStringLiteral("CENTAVOS"));
    gPalabras.Terminal = ini.ReadString(seccion, QStringLiteral("terminal"), QStringLiteral("MCTE"));
    gPalabras.FormatoCentavo = ini.ReadString(seccion, QStringLiteral("formato_centavo"), QStringLiteral("$U"));
}

// The index counts from the most significant digit and must lie inside the buffer.
int digito(int index)
{
    return gDigitos.at(index).unicode() - u'0';
}

// True when every digit of the three-digit group (0 = units group) is 0 or absent.
bool grupoEnCeros(int grupo, int n)
{
    for (int k = 0; k < 3; ++k) {
        // Groups are counted from the right, the buffer from the left. For "1234567" (n = 7) and
        // group 1 the indexes are 3, 2 and 1, the digits of 234. Negative indexes are places above
        // the first digit and count as zero.
        const int index = n - 1 - 3 * grupo - k;
        if (index >= 0 && digito(index) != 0)
            return false;
    }
    return true;
}

// Scale word that stands after the words of the given group.
QString palabraEscala(int grupo, int n)
{
    switch (grupo) {
    case 1:
        // Past six digits an all-zero thousands group has no MIL. If the units are zero as well,
        // DE links the millions to the currency: 2000000 gives "DOS MILLONES DE PESOS", while
        // 2000005 gives "DOS MILLONES CINCO PESOS".
        if (n <= 6 || !grupoEnCeros(1, n))
            return QStringLiteral("MIL ");
        if (grupoEnCeros(0, n))
            return QStringLiteral("DE ");
        return QString();
    case 2:
        // The singular is used only for a seven-digit number that starts with 1; 21000000 takes
        // MILLONES.
        if (n <= 9)
            return (n == 7 && digito(0) == 1) ? QStringLiteral("MILLON ") : QStringLiteral("MILLONES ");
        // For an empty millions group the word is left to group 3, which then says MIL MILLONES.
        // So 5000000000 reads "CINCO MIL MILLONES DE", and 5300000000 reads "CINCO MIL TRESCIENTOS
        // MILLONES DE".
        return grupoEnCeros(2, n) ? QString() : QStringLiteral("MILLONES ");
    case 3:
        if (grupoEnCeros(3, n))
            return QString();
        return grupoEnCeros(2, n) ? QStringLiteral("MIL MILLONES ") : QStringLiteral("MIL ");
    case 4:
        return (n == 13 && digito(0) == 1) ? QStringLiteral("BILLON ") : QStringLiteral("BILLONES ");
    default:
        return QString();
    }
}

// Expects the currency words and the digit table to be loaded already. It uses the digit buffer
// twice, so the words of the whole part are taken before the cents overwrite it.
QString MontoConPalabras(long double pValor)
{
    // Zero is answered separately because NumeroEnLetras yields no words for it.
    if (pValor == 0)
        return QStringLiteral("CERO ") + gPalabras.Unidades + u' ' + gPalabras.Terminal;

    QString signo;
    // The sign is kept as a word and the amount made positive, so that the cents below come out
    // positive too.
    if (pValor < 0) {
        signo = QStringLiteral("MENOS ");
        pValor = -pValor;
    }
    const long double entero = std::truncl(pValor);
    int16_t cantidad = 0;
    CargarDigitos(cantidad, entero);
    const QString palabrasEnteras = NumeroEnLetras(cantidad);

    // Cents: a half goes to the even neighbour.
    const long double centavos = std::nearbyintl((pValor - entero) * 100.0L);
    const int c = static_cast<int>(centavos);
    QString textoCentavos;
    if (c > 0) {
        // The format "$U" asks for the cents in words; other formats write them as digits.
        if (gPalabras.FormatoCentavo == QStringLiteral("$U")) {
            CargarDigitos(cantidad, centavos);
            textoCentavos = QStringLiteral("CON ") + NumeroEnLetras(cantidad) + gPalabras.Centavos + u' ';
        } else {
            // The letter U marks the place of the digits: "U/100" with 50 cents gives "CON 50/100
            // CENTAVOS ".
            const qsizetype posU = gPalabras.FormatoCentavo.indexOf(u'U');
            if (posU < 0) {
                textoCentavos = QStringLiteral("CON ") + QString::number(c) + gPalabras.Centavos + u' ';
            } else {
                gPalabras.FormatoCentavo.replace(posU, 1, QStringLiteral("%s"));
                QString formato = gPalabras.FormatoCentavo;
                formato.replace(posU, 2, QString::number(c));
                textoCentavos = QStringLiteral("CON ") + formato + u' ' + gPalabras.Centavos + u' ';
            }
        }
    }
    // The extra blank stands with or without cents, so two blanks precede the closing word: "DOCE
    // PESOS  MCTE *****".
    return signo + palabrasEnteras + gPalabras.Unidades + u' ' + textoCentavos + u' ' + gPalabras.Terminal
           + QStringLiteral(" *****");
}

}  // namespace

TPalabrasMonto PalabrasMonto()
{
    return gPalabras;
}

// The default replaces only a null field; an empty text is returned as it is. A null dataset or an
// unknown field throws, which CargarUnidadesMonto turns into a read of the settings file.
QString ValorCampoDef(TDataSet* pDataSet, const QString& pCampo, const QString& pDefecto)
{
    if (!pDataSet)
        throw Exception(QStringLiteral("DataSet No Asignado"));
    TField* campo = pDataSet->FindField(pCampo);
    if (!campo)
        throw Exception(QStringLiteral("Campo No Asignado"));
    if (campo->IsNull())
        return pDefecto;
    return campo->AsString();
}

// Answers false, without throwing, for another property name, a dataset that is not an SQuery, or
// an error while assigning.
bool AsignarSQLPorPropiedad(TDataSet* pDataSet, const QString& pPropiedad, const QString& pTexto)
{
    try {
        if (pPropiedad.compare(QStringLiteral("SQL"), Qt::CaseInsensitive) != 0)
            return false;
        auto* query = dynamic_cast<SQuery*>(pDataSet);
        if (!query)
            return false;
        // The pair \r\n is tried first, so that a Windows line end splits once and leaves no empty
        // line between.
        query->SetSQL(pTexto.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
        return true;
    } catch (...) {
        return false;
    }
}

void CargarUnidadesMonto(int pCodEmpr, TDataSet* pDataSet)
{
    try {
        // A null dataset is the normal route for MontoEnLetras: the throw leads straight to the
        // settings file.
        if (!pDataSet)
            throw Exception(QStringLiteral("DataSet No Asignado"));
        pDataSet->Close();
        const QString sentencia =
            QStringLiteral("SELECT UNI_DADE, UNI_DADS, CEN_TAVO, TER_MINA, FOR_CTVO  FROM GN_EMPRE WHERE COD_EMPR = ")
            + QString::number(pCodEmpr);
        if (dynamic_cast<SQuery*>(pDataSet)) {
            AsignarSQLPorPropiedad(pDataSet, QStringLiteral("SQL"), sentencia);
        } else if (auto* cds = dynamic_cast<TClientDataSet*>(pDataSet)) {
            cds->SetCommandText(sentencia);
        } else {
            AsignarSQLPorPropiedad(pDataSet, QStringLiteral("SQL"), sentencia);
        }
        pDataSet->Open();
        gPalabras.Unidad = ValorCampoDef(pDataSet, QStringLiteral("UNI_DADE"), QStringLiteral("PESO"));
        gPalabras.Unidades = ValorCampoDef(pDataSet, QStringLiteral("UNI_DADS"), QStringLiteral("PESOS"));
        gPalabras.Centavos = ValorCampoDef(pDataSet, QStringLiteral("CEN_TAVO"), QStringLiteral("CENTAVOS"));
        gPalabras.Terminal = ValorCampoDef(pDataSet, QStringLiteral("TER_MINA"), QStringLiteral("MCTE"));
        gPalabras.FormatoCentavo = ValorCampoDef(pDataSet, QStringLiteral("FOR_CTVO"), QStringLiteral("$U"));
    } catch (const std::exception&) {
        LeerArchivoTextos();
    }
    // Done after either source, because the digit words do not depend on where the currency words
    // came from.
    LlenarTablaDigitos();
}

// Drops the sign and any fraction: -12.7 leaves "12" in the buffer and 2 in pCantidad, and zero
// leaves "0" and 1. Too large a number throws before the buffer changes.
void CargarDigitos(int16_t& pCantidad, long double pNumero)
{
    const long double entero = std::truncl(std::fabs(pNumero));
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // rejected along with values of 16 digits or more.
    if (!(entero < 1e15L))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value")
                                .arg(FloatToStr(static_cast<double>(pNumero))));
    gDigitos = QString::number(static_cast<qulonglong>(entero));
    pCantidad = static_cast<int16_t>(gDigitos.size());
}

// The second digit picks the word: "16" takes entry 5, DIECISEIS. "10" and "26" are not in the
// range and return pActual.
QString DecenaEspecial(const QString& pDigitos, const QString& pActual)
{
    static const char16_t* const palabras[9] = {u"ONCE", u"DOCE", u"TRECE", u"CATORCE", u"QUINCE",
                                                u"DIECISEIS", u"DIECISIETE", u"DIECIOCHO", u"DIECINUEVE"};
    if (pDigitos.size() == 2 && pDigitos.at(0) == u'1' && pDigitos.at(1) >= u'1' && pDigitos.at(1) <= u'9')
        return QString::fromUtf16(palabras[pDigitos.at(1).unicode() - u'1']);
    return pActual;
}

// Reads the buffer from the last digit to the first and prepends each word, one group of three per
// pass. 1234567 gives "UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL QUINIENTOS SESENTA Y SIETE ",
// with a trailing blank that callers rely on.
QString NumeroEnLetras(int16_t pCantidad)
{
    const int n = std::min<int>(pCantidad, int(gDigitos.size()));
    QString texto;
    int pos = n - 1;
    int grupo = 0;
    while (pos >= 0) {
        // The text grows leftwards, so the scale word goes in before the words of its own group in
        // order to stand after them.
        if (grupo > 0)
            texto.prepend(palabraEscala(grupo, n));
        // Units.
        const int u = digito(pos);
        // Set when one word covers both unit and ten, as DIECISEIS does, so that the tens step
        // does not add DIEZ as well.
        bool decenaUsada = false;
        if (u != 0) {
            if (pos >= 1 && digito(pos - 1) == 1) {
                texto.prepend(DecenaEspecial(gDigitos.mid(pos - 1, 2)) + u' ');
                decenaUsada = true;
            } else {
                texto.prepend(gUnidades[u - 1].lStUnidad + u' ');
            }
        }
        if (--pos < 0)
            break;
        // Tens.
        const int d = digito(pos);
        if (d != 0 && !decenaUsada) {
            // Three forms: 20 is VEINTE, 26 joins into VEINTISEIS, and 35 is "TREINTA Y CINCO".
            if (u == 0)
                texto.prepend(gUnidades[d - 1].lStDecena + u' ');
            else if (d == 2)
                texto.prepend(QStringLiteral("VEINTI"));
            else
                texto.prepend(gUnidades[d - 1].lStDecena + QStringLiteral(" Y "));
        }
        if (--pos < 0)
            break;
        // Hundreds.
        const int c = digito(pos);
        // CIEN is used only for exactly 100 within the group; 105 starts with CIENTO.
        if (c == 1)
            texto.prepend((d == 0 && u == 0) ? QStringLiteral("CIEN ") : QStringLiteral("CIENTO  "));
        else if (c > 1)
            texto.prepend(gUnidades[c - 1].lStcentena + u' ');
        --pos;
        ++grupo;
    }
    return texto;
}

QString MontoEnLetras(long double pValor)
{
    CargarUnidadesMonto(0, nullptr);
    return MontoConPalabras(pValor);
}

QString MontoEnLetrasEmpresa(int pCodEmpr, TDataSet* pDataSet, long double pValor)
{
    CargarUnidadesMonto(pCodEmpr, pDataSet);
    return MontoConPalabras(pValor);
}
