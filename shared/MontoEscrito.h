#pragma once

#include <QString>

#include <cstdint>

class TDataSet;

// Money amounts in upper-case Spanish words for documents and reports, e.g.
// "DOCE PESOS CON CINCUENTA CENTAVOS  MCTE *****".

// Currency words from the settings file "c:\Zumbek\Version\textos.ini" (section MONTO0).
QString MontoEnLetras(long double pValor);
// Currency words from the company's GN_EMPRE row, read through the lent dataset (left open on
// that statement); the settings file when the read fails.
QString MontoEnLetrasEmpresa(int pCodEmpr, TDataSet* pDataSet, long double pValor);

// Loads the five currency words and fills the digit-word table.
void CargarUnidadesMonto(int pCodEmpr, TDataSet* pDataSet);
// The field's text, or the default when it is null.
QString ValorCampoDef(TDataSet* pDataSet, const QString& pCampo, const QString& pDefecto);
// Replaces the statement lines of the dataset's string-list property of that name.
bool AsignarSQLPorPropiedad(TDataSet* pDataSet, const QString& pPropiedad, const QString& pTexto);
// Writes the decimal digits of a whole number (at most 15) into the digit buffer.
void CargarDigitos(int16_t& pCantidad, long double pNumero);
// Word of 11 to 19 for a two-digit text; any other text answers pActual unchanged.
QString DecenaEspecial(const QString& pDigitos, const QString& pActual = QString());
// Words of the number held in the digit buffer.
QString NumeroEnLetras(int16_t pCantidad);

// The currency words currently loaded (for callers that show them).
struct TPalabrasMonto
{
    QString Unidad;
    QString Unidades;
    QString Centavos;
    QString Terminal;
    QString FormatoCentavo;
};
TPalabrasMonto PalabrasMonto();
