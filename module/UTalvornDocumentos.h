#pragma once

// What the data-file document writers of the main form share: the data file, the value forms
// and the cell rules that several kinds use.

#include "platform/values/DateTime.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDataSet;
class TField;
class TParam;

namespace documentos {

inline constexpr char16_t kArchivoDatos[] = u"Talvorn.csv";

// Values of one data-file row, in column order.
class TFilaDatos
{
public:
    void Agregar(const QString& pValor) { m_valores.append(pValor); }
    // A text of values joined by ';' (the service time "5;1;23") fills one column each.
    void AgregarVarios(const QString& pValores);
    // n empty values.
    void AgregarVacios(int n);
    const QStringList& Valores() const { return m_valores; }
    int Count() const { return int(m_valores.size()); }

private:
    QStringList m_valores;
};

// "Talvorn.csv": the header "C01;...;Cnn;" when created, then one line per row.
// Nothing is kept open between rows; an existing file of that name is replaced.
class TArchivoDatos
{
public:
    TArchivoDatos(const QString& pStRuta, int pColumnas);
    ~TArchivoDatos();
    TArchivoDatos(const TArchivoDatos&) = delete;
    TArchivoDatos& operator=(const TArchivoDatos&) = delete;

    // Raises when the row does not hold one value per column. A character the code page lacks is
    // written as '?'; its column is noted for TomarAlteradas.
    void Escribir(const TFilaDatos& pFila);
    // The columns (from 1) written with '?' since the last call, in order, each once.
    QList<int> TomarAlteradas();
    void Cerrar();
    int Columnas() const { return m_columnas; }

private:
    struct Salida;
    std::unique_ptr<Salida> m_salida;
    int m_columnas;
    QList<int> m_alteradas;
};

// An employee code into a parameter declared integer; a code too large for one goes as a float.
void AsignarEmpleado(TParam& pParam, const TField& pCodEmpl);

// Value forms.
// A field's text: stored text of strings, plain decimal floats, short dates (time only when it
// has one); empty for null.
QString TextoCampo(const TField& pCampo);
// A date in the machine's short date form; empty for a missing date.
QString FechaCorta(TDateTime pFecha);
// "D/M/Y" without leading zeros; empty for a missing date.
QString FechaDMY(TDateTime pFecha);
// A number in a mask such as "$ #,##0.00", with the machine's separators.
QString Mascara(const QString& pMascara, double pValor);
inline const QString kMascaraPesos = QStringLiteral("$ #,##0.00");

// The first and second values of the position-code split; a code shorter than six characters
// gives the whole code and then either the code again or an empty value.
void DividirCargo(const QString& pCodCarg, bool pBoRepetirCorto, TFilaDatos& pFila);

// Day, month and year of a date as three values.
void PartesFecha(TDateTime pFecha, TFilaDatos& pFila);

// A date field's day; kNoDate for null.
TDateTime Fecha(const TField& pCampo);
// The service time from pInicio to pFin as three values; three empty values when either date is missing.
QString TiempoEntre(TDateTime pInicio, TDateTime pFin);

// The end-date move of service times: a day 30 becomes the first of the next month, then
// 28 or 29 February becomes 1 March.
TDateTime MoverFechaFinal(TDateTime pFecha);

// Settled-concept slots of four values (name, income, deduction, balance) from the rows of an
// accumulated-pay dataset, in its order; the concept of each row is looked up in QryNmConce.
// With pBoSaldoMenosAcumulado the balance is val_tota - val_acum, else val_tota.
struct TTotales
{
    double Ingresos = 0;
    double Deducciones = 0;
};
TTotales LlenarConceptos(TDataSet& pAcumulado, int pRanuras, bool pBoSaldoMenosAcumulado, TFilaDatos& pFila);
// Income, deduction and net, each only when greater than 0.
void AgregarTotales(const TTotales& pTotales, TFilaDatos& pFila);

}  // namespace documentos
