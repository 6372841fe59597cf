#pragma once

// Statement builders of TbxConsultasZBO. They only build text and the list of values to
// bind, so a statement can be produced (and compared) without a connection.

#include "platform/data/FieldType.h"
#include "platform/values/DateTime.h"
#include "platform/values/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>

// Accumulation tables; taAll stands for NM_ACUMU, NM_PRENO and NM_HACUM, never NM_ACUMT.
enum TenumTablasAcumu { taACUMU, taPRENO, taHACUM, taACUMT, taAll };

// Set of TenumTablasAcumu, bit n for the member of ordinal n.
class TsetTablasAcum
{
public:
    constexpr TsetTablasAcum() = default;
    constexpr TsetTablasAcum(std::initializer_list<TenumTablasAcumu> members)
    {
        for (TenumTablasAcumu m : members)
            m_bits = uint8_t(m_bits | bit(m));
    }
    static constexpr TsetTablasAcum fromBits(uint8_t bits)
    {
        TsetTablasAcum s;
        s.m_bits = uint8_t(bits & 0x1F);
        return s;
    }

    constexpr bool contains(TenumTablasAcumu m) const { return (m_bits & bit(m)) != 0; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr uint8_t bits() const { return m_bits; }
    TsetTablasAcum& operator<<(TenumTablasAcumu m)
    {
        m_bits = uint8_t(m_bits | bit(m));
        return *this;
    }
    friend constexpr bool operator==(TsetTablasAcum a, TsetTablasAcum b) { return a.m_bits == b.m_bits; }

private:
    static constexpr uint8_t bit(TenumTablasAcumu m) { return uint8_t(1u << unsigned(m)); }
    uint8_t m_bits = 0;
};

enum TenumTablasSueldo { tsHSUEL, tsHOCOF };

// Whether a list of codes names payroll concepts or prototypes.
enum TenumOrigenConcpetos { ocConcpetos, ocPrototipos };

// One value a statement binds by name, with the type it travels as.
struct TbxValorSentencia
{
    QString nombre;
    TFieldType tipo = TFieldType::ftUnknown;
    Variant valor;
};

// A built statement: its text (lines joined by CR), the values it binds, and whether its
// remaining parameters are completed from the context (skipping the names in `omitir`).
struct TbxSentencia
{
    QString texto;
    QList<TbxValorSentencia> valores;
    bool completar = false;
    QString omitir;

    void linea(const QString& texto);  // appends, after a CR when the text is not empty
};

namespace ZboSentencias {

// Names of the values the queries bind.
inline const QString kParamEmpresa = QStringLiteral("COD_EMPR");
inline const QString kParamNumConc = QStringLiteral("pNUM_CONC");
QString paramCodigo(int index);  // one per code of a list: pLISTA_1, pLISTA_2, ...

// The codes of a comma-separated list, trimmed, empty parts left out.
QStringList codigosDeLista(const QString& lista);

// Accumulated values.
enum class TbxFormaAcumulados { Acumulados, Conceptos, Prototipos };

struct TbxArgsAcumulados
{
    TbxFormaAcumulados forma = TbxFormaAcumulados::Acumulados;
    TenumOrigenConcpetos origen = ocConcpetos;  // Acumulados only; the others imply it
    TsetTablasAcum tablas;
    QString lista;                              // "*" = every concept (Acumulados, ocConcpetos)
    QString select, condicion, groupBy, orderBy;
    Variant codEmpr;
    double codEmpl = -1;
    QString nroCont;
    TDateTime fechaIni = 0;
    TDateTime fechaFin = 0;
};
TbxSentencia acumulados(const TbxArgsAcumulados& a);

// Accumulation dates in a range (ConsultarFechasAcumu) and the latest up to a date.
TbxSentencia fechasAcumu(TsetTablasAcum tablas, const Variant& codEmpr, TDateTime fechaIni,
                         TDateTime fechaFin);
TbxSentencia maxFechaAcumu(TsetTablasAcum tablas, const Variant& codEmpr, TDateTime fechaFin);

// Salary history; codConc -1 = no concept-number condition.
struct TbxArgsSueldos
{
    TenumTablasSueldo tabla = tsHSUEL;
    int codConc = -1;
    QString select, condicion, groupBy, orderBy;  // select empty = "*"
    Variant codEmpr;
    double codEmpl = -1;
    QString nroCont;
    TDateTime fechaFin = 0;
};
TbxSentencia sueldos(const TbxArgsSueldos& a);

// Catalogues. Values are those already resolved from the arguments or the context.
TbxSentencia concepto(const Variant& codEmpr, const Variant& codConc);
TbxSentencia grupoPrototipos(const Variant& codEmpr, const Variant& codGpro);
TbxSentencia ctaContable(const Variant& codEmpr, const Variant& codCuen);
TbxSentencia empleado(const Variant& codEmpr, const Variant& codEmpl);
TbxSentencia juzgado(const Variant& codEmpr, const Variant& codJuzg);
TbxSentencia calendario(const Variant& codEmpr, const Variant& iniTipc, const Variant& codTipc);
TbxSentencia variable(const Variant& codEmpr, const Variant& codVari);
TbxSentencia sucursalEntidad(const Variant& codEmpr, const Variant& tipEnti, const Variant& codEnti,
                             const Variant& codSucu);
TbxSentencia tercero(const Variant& codEmpr, const Variant& codTerc);
TbxSentencia empresa(const Variant& codEmpr);
TbxSentencia nmParco(const Variant& codEmpr);
TbxSentencia brixFlag(const Variant& codEmpr, const Variant& codVari);
TbxSentencia listarConceptos(const Variant& codEmpr, const Variant& codProt, const QString& select,
                             const QString& orderBy);
TbxSentencia diviPol(int codPais, int codDpto, int codMpio, int codLoca);

// Clause-aware catalogue queries; select empty = every column.
struct TbxFragmentos
{
    QString select, condicion, groupBy, orderBy;
};
TbxSentencia contrato(const TbxFragmentos& f, const Variant& codEmpr, const Variant& codEmpl,
                      const Variant& nroCont);
TbxSentencia prototipo(const TbxFragmentos& f, const Variant& codEmpr, const Variant& codProt);
TbxSentencia liquidacion(const TbxFragmentos& f, const Variant& codEmpr, TDateTime fechaIni,
                         TDateTime fechaFin, double codEmpl, const QString& nroCont);
TbxSentencia cuentaEntidad(const TbxFragmentos& f, const Variant& codEmpr, const Variant& codEmpl,
                           const Variant& nroCont, const Variant& tipEnti);

// Identity-document types: the fixed list filtered by code, and the one-row fallback.
TbxSentencia tipoDocumento(const Variant& tipDocu, const QString& driver);
TbxSentencia tipoDocumentoSinFila(const Variant& tipDocu, const QString& driver);

}  // namespace ZboSentencias
