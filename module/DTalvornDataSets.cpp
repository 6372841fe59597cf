// The data module's datasets: providers, statements, typed parameters and fields.

#include "module/DTalvorn.h"

#include "platform/data/ClientDataSet.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"

#include <QStringList>

#include <initializer_list>

namespace {

using T = TFieldType;

// One parameter of a remote statement: its marker name without the colon, and its type. No value
// is kept here; Remoto only sets the type, and whoever opens the dataset must give the value
// first.
struct Parametro
{
    const char16_t* nombre;
    TFieldType tipo;  // ftUnknown: typed by the value given
};

// One column to declare on a dataset. The defaults let a list entry stop early: {u"COD_EMPR",
// T::ftSmallint} means size 0, no label and a data field.
struct Campo
{
    const char16_t* nombre;
    TFieldType tipo;
    // Width in characters for string columns; the numeric, date and memo columns leave it at 0.
    int tamano = 0;
    const char16_t* etiqueta = nullptr;
    // fkData for a column that the statement delivers, fkCalculated for one that is filled on the
    // client, such as DtfNmEnti in QryNmAcumuResRetro.
    TFieldKind clase = TFieldKind::fkData;
};

// Adds the fields in list order to either kind of dataset, remote or in memory. A column without a
// label is passed an empty string as its label.
void DeclararCampos(TDataSet& ds, std::initializer_list<Campo> campos)
{
    for (const Campo& c : campos)
        ds.AddField(c.tipo, QString::fromUtf16(c.nombre), c.tamano,
                    c.etiqueta ? QString::fromUtf16(c.etiqueta) : QString(), c.clase);
}

// A remote dataset served by "DtsP" + its name without "Qry"; the statement lines are joined
// by CR LF.
std::unique_ptr<SClientDataSet> Remoto(const QString& nombre, std::initializer_list<const char16_t*> lineas,
                                       std::initializer_list<Parametro> parametros,
                                       std::initializer_list<Campo> campos)
{
    // The name does double duty: it names the dataset and the provider is derived from it, so
    // renaming a dataset also changes the provider it asks the server for.
    auto ds = std::make_unique<SClientDataSet>(nombre);
    // mid(3) drops the three letters of "Qry": "QryBiEmple" asks for the provider "DtsPBiEmple". A
    // name with another prefix length would yield a provider name that is cut in the wrong place.
    ds->SetProviderName(QStringLiteral("DtsP") + nombre.mid(3));
    QStringList texto;
    for (const char16_t* l : lineas)
        texto << QString::fromUtf16(l);
    // The text goes in before the parameters are looked up by name. Each name in parametros also
    // stands as a :marker in these lines, so a marker and its entry must be renamed together.
    ds->SetCommandText(texto.join(QStringLiteral("\r\n")));
    // Fixes the type of each parameter before any value arrives. P_COD_PROT is the exception: it
    // is ftUnknown and takes its type from the setter used on it.
    for (const Parametro& p : parametros)
        ds->ParamByName(QString::fromUtf16(p.nombre)).SetDataType(p.tipo);
    DeclararCampos(*ds, campos);
    // The caller becomes the sole owner; in this module the result goes straight into a unique_ptr
    // member, so a second call would destroy the earlier dataset and leave raw pointers to it
    // dangling.
    return ds;
}

// Columns of the tables read with SELECT *.
#define ZB_CAMPOS_BI_EMPLE                                                                                  \
    {u"COD_EMPR", T::ftSmallint}, {u"COD_EMPL", T::ftFloat}, {u"TIP_DOCU", T::ftString, 1},                \
        {u"NOM_EMPL", T::ftString, 25}, {u"APE_EMPL", T::ftString, 40}, {u"SEX_EMPL", T::ftString, 1},     \
        {u"FEC_NACI", T::ftDateTime}, {u"EST_CIVI", T::ftString, 1}, {u"DIR_RESI", T::ftString, 50},       \
        {u"TEL_RESI", T::ftString, 20}, {u"PAI_RESI", T::ftSmallint}, {u"DTO_RESI", T::ftSmallint},        \
        {u"MPI_RESI", T::ftSmallint}

}  // namespace

// Builds the whole set of datasets in four stages: the contracts, the other remote datasets, the
// connection hooks, and the in-memory datasets with their owners. The loops over DataSetsRemotos()
// use its pointers without a null check, so they have to come after the last remote dataset is
// created. Nothing is opened on the server here; the remote datasets only learn their statement,
// parameters and columns.
void TDtmTalvorn::DefinirDataSets()
{
    // The contracts come first because the hooks below compare against QryNmContr and later borrow
    // its connection.
    DefinirContratos();

    // Looks up a single person by company and code. Its columns come from the macro above; as the
    // statement is SELECT *, the declared list, not the SQL, tells which columns the program can
    // rely on.
    QryBiEmple = Remoto(QStringLiteral("QryBiEmple"),
                        {u"SELECT * FROM BI_EMPLE WHERE", u"COD_EMPR = :COD_EMPR AND", u"COD_EMPL = :COD_EMPL"},
                        {{u"COD_EMPR", T::ftInteger}, {u"COD_EMPL", T::ftFloat}}, {ZB_CAMPOS_BI_EMPLE});

    QryBiCargo = Remoto(QStringLiteral("QryBiCargo"),
                        {u"SELECT * FROM BI_CARGO WHERE", u"COD_EMPR = :COD_EMPR AND", u"COD_CARG = :COD_CARG"},
                        {{u"COD_EMPR", T::ftInteger}, {u"COD_CARG", T::ftString}},
                        {{u"COD_EMPR", T::ftSmallint}, {u"COD_CARG", T::ftString, 6}, {u"NOM_CARG", T::ftString, 40},
                         {u"GRA_CARG", T::ftString, 4}});

    QryNmMdeja = Remoto(QStringLiteral("QryNmMdeja"),
                        {u"SELECT * FROM NM_MDEJA WHERE", u"COD_EMPR = :COD_EMPR AND", u"COD_MDEJ = :COD_MDEJ"},
                        {{u"COD_EMPR", T::ftInteger}, {u"COD_MDEJ", T::ftString}},
                        {{u"COD_EMPR", T::ftSmallint}, {u"COD_MDEJ", T::ftString, 5}, {u"NOM_MDEJ", T::ftString, 40},
                         {u"TIP_MDEJ", T::ftString, 1}});

    // A level is matched by all four values together. The contract row carries the matching
    // columns cod_arbo, ide_arbo and cod_niv1 to cod_niv7, so one contract may need this lookup
    // several times, with a new COD_NIVE each time.
    QryGnNivel = Remoto(QStringLiteral("QryGnNivel"),
                        {u"SELECT * FROM GN_NIVEL WHERE", u"COD_EMPR = :COD_EMPR AND", u"COD_ARBO = :COD_ARBO AND",
                         u"COD_NIVE = :COD_NIVE AND", u"IDE_ARBO = :IDE_ARBO"},
                        {{u"COD_EMPR", T::ftInteger},
                         {u"COD_ARBO", T::ftInteger},
                         {u"COD_NIVE", T::ftInteger},
                         {u"IDE_ARBO", T::ftString}},
                        {{u"COD_EMPR", T::ftSmallint}, {u"COD_ARBO", T::ftSmallint}, {u"IDE_ARBO", T::ftString, 2},
                         {u"COD_NIVE", T::ftInteger}, {u"NOM_NIVE", T::ftString, 90}, {u"NIV_NIVE", T::ftSmallint}});

    // Totals per concept for one contract over a date range, both ends included. Mind the order of
    // the markers: FEC_ACU1 is the upper limit and FEC_ACU2 the lower one. For the year 2020,
    // FEC_ACU1 is 31 December and FEC_ACU2 is 1 January; swapped, the range is empty and no row
    // comes back. tip_conc is in the GROUP BY because it is selected without an aggregate.
    QryNmAcumu = Remoto(QStringLiteral("QryNmAcumu"),
                        {u"select a.cod_conc, c.tip_conc, sum(a.val_acum) as val_acum, SUM(a.val_tota) as val_tota",
                         u"from nm_acumu a, nm_conce c", u"where (a.cod_empr = c.cod_empr) and",
                         u"(a.cod_conc = c.cod_conc) and", u"a.COD_EMPR = :COD_EMPR AND", u"a.COD_EMPL = :COD_EMPL AND",
                         u"a.NRO_CONT = :NRO_CONT AND", u"a.FEC_ACUM <= :FEC_ACU1 AND", u"a.FEC_ACUM >= :FEC_ACU2",
                         u"group by a.cod_conc, c.tip_conc"},
                        {{u"COD_EMPR", T::ftInteger},
                         {u"COD_EMPL", T::ftFloat},
                         {u"NRO_CONT", T::ftString},
                         {u"FEC_ACU1", T::ftDateTime},
                         {u"FEC_ACU2", T::ftDateTime}},
                        {{u"cod_conc", T::ftInteger}, {u"tip_conc", T::ftString, 1}, {u"val_acum", T::ftFloat},
                         {u"val_tota", T::ftFloat}});

    QryNmConce = Remoto(QStringLiteral("QryNmConce"),
                        {u"SELECT * FROM NM_CONCE", u"WHERE COD_EMPR = :COD_EMPR", u"AND COD_CONC = :COD_CONC"},
                        {{u"COD_EMPR", T::ftInteger}, {u"COD_CONC", T::ftInteger}},
                        {{u"COD_EMPR", T::ftSmallint}, {u"COD_CONC", T::ftInteger}, {u"NOM_CONC", T::ftString, 60},
                         {u"ABR_CONC", T::ftString, 12}, {u"TIP_CONC", T::ftString, 1}, {u"CON_REAJ", T::ftInteger},
                         {u"DIA_CONT", T::ftString, 1}, {u"RES_SALD", T::ftString, 1}});

    // Returns each row dated up to and including FEC_CESA, not just the latest one. The statement
    // has no ORDER BY, so a reader that wants the most recent row has to compare FEC_CESA itself.
    QryNmCesan = Remoto(QStringLiteral("QryNmCesan"),
                        {u"SELECT * FROM NM_CESAN", u"WHERE COD_EMPR = :COD_EMPR", u"AND COD_EMPL = :COD_EMPL",
                         u"AND NRO_CONT = :NRO_CONT", u"AND FEC_CESA <= :FEC_CESA"},
                        {{u"COD_EMPR", T::ftInteger},
                         {u"COD_EMPL", T::ftInteger},
                         {u"NRO_CONT", T::ftString},
                         {u"FEC_CESA", T::ftDateTime}},
                        {{u"COD_EMPR", T::ftSmallint}, {u"COD_EMPL", T::ftFloat}, {u"NRO_CONT", T::ftString, 12},
                         {u"FEC_CESA", T::ftDateTime}, {u"TIP_CESA", T::ftString, 1}, {u"VAL_CESA", T::ftFloat},
                         {u"RES_CESA", T::ftString, 10}});

    // Brings the full salary history of a contract: there is neither a date condition nor an ORDER
    // BY, so the choice of a row by FEC_NOVE is left to the reader.
    QryNmHsuel = Remoto(QStringLiteral("QryNmHsuel"),
                        {u"SELECT * FROM NM_HSUEL", u"WHERE COD_EMPR = :COD_EMPR", u"AND COD_EMPL = :COD_EMPL",
                         u"AND NRO_CONT = :NRO_CONT"},
                        {{u"COD_EMPR", T::ftInteger}, {u"COD_EMPL", T::ftInteger}, {u"NRO_CONT", T::ftString}},
                        {{u"COD_EMPR", T::ftSmallint}, {u"COD_EMPL", T::ftFloat}, {u"NRO_CONT", T::ftString, 12},
                         {u"FEC_NOVE", T::ftDateTime}, {u"RMT_HSUE", T::ftInteger}, {u"SUE_BASI", T::ftFloat},
                         {u"SUE_ANTE", T::ftFloat}});

    // Keeps only entries that still have a balance on the payment date. SAL_NOVE > 0 drops a
    // balance of 0 and, by the rules of SQL, a null one as well; a balance of 0.50 stays.
    QryNmNoved = Remoto(QStringLiteral("QryNmNoved"),
                        {u"SELECT * FROM NM_NOVED", u"WHERE COD_EMPR = :COD_EMPR", u"AND COD_EMPL = :COD_EMPL",
                         u"AND NRO_CONT = :NRO_CONT", u"AND FEC_PAGO <= :FEC_PAGO", u"AND SAL_NOVE > 0"},
                        {{u"COD_EMPR", T::ftInteger},
                         {u"COD_EMPL", T::ftInteger},
                         {u"NRO_CONT", T::ftString},
                         {u"FEC_PAGO", T::ftDateTime}},
                        {{u"COD_EMPR", T::ftSmallint}, {u"COD_EMPL", T::ftFloat}, {u"NRO_CONT", T::ftString, 12},
                         {u"COD_CONC", T::ftInteger}, {u"SEC_CONC", T::ftInteger}, {u"FEC_PAGO", T::ftDateTime},
                         {u"VAL_TOTA", T::ftFloat}, {u"VAL_CUOT", T::ftFloat}, {u"NUM_CUOT", T::ftSmallint},
                         {u"SAL_NOVE", T::ftFloat}, {u"COD_TERC", T::ftFloat}});

    // Only texts of type 'F' are read, as a literal in the statement; the caller chooses just the
    // company and the post. LIT_TEXT is a memo, so it has no declared width.
    QryBiTexcr = Remoto(QStringLiteral("QryBiTexcr"),
                        {u"SELECT * FROM BI_TEXCR", u"WHERE COD_EMPR = :COD_EMPR", u"AND TIP_TEXT = 'F'",
                         u"AND COD_CARG = :COD_CARG"},
                        {{u"COD_EMPR", T::ftInteger}, {u"COD_CARG", T::ftString}},
                        {{u"COD_EMPR", T::ftSmallint}, {u"COD_CARG", T::ftString, 6}, {u"TIP_TEXT", T::ftString, 1},
                         {u"LIT_TEXT", T::ftMemo}});

    // Accumulated values of one contract on one exact date, for payroll type 'D'. The comparison
    // is an equality, so a FEC_ACUM with another time of day finds nothing. The join is an inner
    // one: a value whose concept does not exist in NM_CONCE for the same company is left out.
    // NOM_CONC and TIP_CONC come from that join, the rest from A.*.
    QryNmAcumuRes = Remoto(QStringLiteral("QryNmAcumuRes"),
                           {u"SELECT A.*, C.NOM_CONC, C.TIP_CONC", u"FROM NM_ACUMU A, NM_CONCE C",
                            u"WHERE (A.COD_EMPR = C.COD_EMPR) AND", u"(A.COD_CONC = C.COD_CONC) AND",
                            u"(A.COD_EMPR = :COD_EMPR) AND", u"(A.COD_EMPL = :COD_EMPL) AND",
                            u"(A.NRO_CONT = :NRO_CONT) AND", u"(A.FEC_ACUM = :FEC_ACUM) AND", u"(A.TIP_NOMI = 'D')"},
                           {{u"COD_EMPR", T::ftInteger},
                            {u"COD_EMPL", T::ftInteger},
                            {u"NRO_CONT", T::ftString},
                            {u"FEC_ACUM", T::ftDateTime}},
                           {{u"COD_EMPR", T::ftSmallint}, {u"COD_EMPL", T::ftFloat}, {u"NRO_CONT", T::ftString, 12},
                            {u"FEC_ACUM", T::ftDateTime}, {u"TIP_NOMI", T::ftString, 1}, {u"COD_CONC", T::ftInteger},
                            {u"SEC_CONC", T::ftInteger}, {u"CAN_ACUM", T::ftFloat}, {u"VAL_ACUM", T::ftFloat},
                            {u"VAL_TOTA", T::ftFloat}, {u"NOM_CONC", T::ftString, 60}, {u"TIP_CONC", T::ftString, 1}});

    // Sums the type 'X' values of a contract per concept between two dates, both included, and
    // keeps the latest date of each group: 100 in January and 50 in March become one row of 150
    // dated in March. The join to NM_PROTO limits the result to the concepts of one prototype. It
    // relies on a concept standing once in that prototype, since a second NM_PROTO row would make
    // SUM count each value twice.
    QryNmAcumuResRetro = Remoto(
        QStringLiteral("QryNmAcumuResRetro"),
        {u"SELECT MAX(A.FEC_ACUM) FEC_ACUM, C.TIP_CONC, A.COD_CONC, C.NOM_CONC, SUM(A.VAL_ACUM) VAL_ACUM",
         u"  FROM NM_ACUMU A, NM_CONCE C, NM_PROTO P", u"  WHERE (A.COD_EMPR = C.COD_EMPR) AND",
         u"    (A.COD_CONC = C.COD_CONC) AND", u"    (A.COD_EMPR = :P_COD_EMPR) AND", u"    (A.COD_EMPL = :P_COD_EMPL) AND",
         u"    (A.NRO_CONT = :P_NRO_CONT) AND", u"    (A.FEC_ACUM >= :P_FEC_DESD) AND",
         u"    (A.FEC_ACUM <= :P_FEC_HAST) AND", u"    (A.TIP_NOMI = 'X') AND", u"    (A.COD_EMPR = P.COD_EMPR) AND",
         u"    (A.COD_CONC = P.COD_CONC) AND", u"    (P.COD_PROT = :P_COD_PROT)",
         u"  GROUP BY C.TIP_CONC, A.COD_CONC, C.NOM_CONC", u"  ORDER BY MAX(A.FEC_ACUM) ASC, C.TIP_CONC DESC"},
        {{u"P_COD_EMPR", T::ftSmallint},
         {u"P_COD_EMPL", T::ftFloat},
         {u"P_NRO_CONT", T::ftString},
         {u"P_FEC_DESD", T::ftDateTime},
         {u"P_FEC_HAST", T::ftDateTime},
         {u"P_COD_PROT", T::ftUnknown}},
        {{u"FEC_ACUM", T::ftDateTime},
         {u"TIP_CONC", T::ftString, 1},
         {u"COD_CONC", T::ftInteger},
         {u"NOM_CONC", T::ftString, 60},
         {u"VAL_ACUM", T::ftFloat},
         {u"DtfNmEnti", T::ftString, 40, nullptr, TFieldKind::fkCalculated}});
    // This index sorts the rows on the client by concept code, so they are walked in that order
    // and not in that of the ORDER BY. With concept 20 dated March and concept 10 dated June, the
    // statement delivers 20, 10 and the reader sees 10, 20.
    QryNmAcumuResRetro->SetIndexFieldNames(QStringLiteral("COD_CONC"));
    // DtfNmEnti is not in the SELECT, so its value has to come from this handler, which runs for
    // each row as its calculated fields are needed. It captures this, and therefore must not
    // outlive the module.
    QryNmAcumuResRetro->OnCalcFields = [this](TDataSet& ds) { QryNmAcumuResRetroCalcFields(ds); };

    // Finds the health entities a contract had during a period. The concept must be the one
    // NM_PARCO holds in COD_SALU and also carry the given CON_REAJ; NM_AUTOL then supplies the
    // entity. DISTINCT folds the months together: twelve months with the same entity and branch
    // give one row, a change of entity halfway gives two. The name is taken from the entity's row
    // with COD_SUCU = 0, whatever branch SUC_SALU says.
    QryEntSalu = Remoto(QStringLiteral("QryEntSalu"),
                        {u"SELECT DISTINCT C.COD_CONC, A.ENT_SALU, A.SUC_SALU, E.NOM_ENTI",
                         u"FROM NM_CONCE C, NM_PARCO P, NM_AUTOL A, NM_ENTID E", u"WHERE (C.COD_EMPR = P.COD_EMPR) AND",
                         u"(C.COD_CONC = P.COD_SALU) AND", u"(A.COD_EMPR = C.COD_EMPR) AND",
                         u"(A.ENT_SALU = E.COD_ENTI) AND", u"(E.COD_SUCU = 0) AND", u"(E.TIP_ENTI = 'EPS') AND",
                         u"(A.SIN_NOVE = 'N') AND", u"(C.COD_EMPR = :P_COD_EMPR) AND", u"(C.CON_REAJ = :P_CON_REAJ) AND",
                         u"(A.COD_EMPL = :P_COD_EMPL) AND", u"(A.NRO_CONT = :P_NRO_CONT) AND",
                         u"(A.FEC_PROC >= :P_FEC_INIC) AND", u"(A.FEC_PROC <= :P_FEC_FINA) "},
                        {{u"P_COD_EMPR", T::ftSmallint},
                         {u"P_CON_REAJ", T::ftSmallint},
                         {u"P_COD_EMPL", T::ftFloat},
                         {u"P_NRO_CONT", T::ftString},
                         {u"P_FEC_INIC", T::ftDateTime},
                         {u"P_FEC_FINA", T::ftDateTime}},
                        {{u"COD_CONC", T::ftInteger}, {u"ENT_SALU", T::ftSmallint}, {u"SUC_SALU", T::ftSmallint},
                         {u"NOM_ENTI", T::ftString, 60}});

    QryEntPens = Remoto(QStringLiteral("QryEntPens"),
                        {u"SELECT DISTINCT C.COD_CONC, A.ENT_SALU, A.SUC_SALU, E.NOM_ENTI",
                         u"FROM NM_CONCE C, NM_PARCO P, NM_AUTOL A, NM_ENTID E", u"WHERE (C.COD_EMPR = P.COD_EMPR) AND",
                         u"(C.COD_CONC = P.COD_PENS) AND", u"(A.COD_EMPR = C.COD_EMPR) AND",
                         u"(A.ENT_PENS = E.COD_ENTI) AND", u"(E.COD_SUCU = 0) AND", u"(E.TIP_ENTI = 'AFP') AND",
                         u"(A.SIN_NOVE = 'N') AND", u"(C.COD_EMPR = :P_COD_EMPR) AND", u"(C.CON_REAJ = :P_CON_REAJ) AND",
                         u"(A.COD_EMPL = :P_COD_EMPL) AND", u"(A.NRO_CONT = :P_NRO_CONT) AND",
                         u"(A.FEC_PROC >= :P_FEC_INIC) AND", u"(A.FEC_PROC <= :P_FEC_FINA)  "},
                        {{u"P_COD_EMPR", T::ftSmallint},
                         {u"P_CON_REAJ", T::ftSmallint},
                         {u"P_COD_EMPL", T::ftFloat},
                         {u"P_NRO_CONT", T::ftString},
                         {u"P_FEC_INIC", T::ftDateTime},
                         {u"P_FEC_FINA", T::ftDateTime}},
                        {{u"COD_CONC", T::ftInteger}, {u"ENT_SALU", T::ftSmallint}, {u"SUC_SALU", T::ftSmallint},
                         {u"NOM_ENTI", T::ftString, 60}});

    // Lists the prototypes of a company, in no promised order. COD_PROT is the code that the
    // retroactive query takes as P_COD_PROT.
    QryNmtprot = Remoto(QStringLiteral("QryNmtprot"),
                        {u"SELECT COD_PROT, NOM_PROT", u"FROM NM_TPROT", u"WHERE (COD_EMPR = :P_COD_EMPR)"},
                        {{u"P_COD_EMPR", T::ftSmallint}},
                        {{u"COD_PROT", T::ftSmallint}, {u"NOM_PROT", T::ftString, 60}});

    // Lists the concepts that point to a different concept through CON_REAJ. A concept 10 with
    // CON_REAJ 10 is dropped, a concept 210 with CON_REAJ 10 stays. The ORDER BY puts all concepts
    // with the same target next to each other, so a reader can treat them as one run.
    QryNmConceReaj = Remoto(QStringLiteral("QryNmConceReaj"),
                            {u"SELECT COD_CONC, TIP_CONC, NOM_CONC, CON_REAJ", u"FROM NM_CONCE",
                             u"WHERE COD_EMPR = :CODEMPR", u"  AND CON_REAJ IS NOT NULL", u"  AND CON_REAJ > 0",
                             u"  AND CON_REAJ <> COD_CONC", u"ORDER BY CON_REAJ, TIP_CONC, COD_CONC"},
                            {{u"CODEMPR", T::ftSmallint}},
                            {{u"COD_CONC", T::ftInteger}, {u"TIP_CONC", T::ftString, 1}, {u"NOM_CONC", T::ftString, 60},
                             {u"CON_REAJ", T::ftInteger}});

    // COD_SALU and COD_PENS are concept codes: QryEntSalu and QryEntPens join them to
    // NM_CONCE.COD_CONC. That is why these columns have the same integer type as COD_CONC.
    QryNmParco = Remoto(QStringLiteral("QryNmParco"),
                        {u"SELECT ", u"  COD_SALU, COD_PENS, COD_FONS, ", u"  COD_CSCG, COD_CESA, COD_CESD",
                         u"FROM NM_PARCO", u"WHERE COD_EMPR = :CODEMPR"},
                        {{u"CODEMPR", T::ftSmallint}},
                        {{u"COD_SALU", T::ftInteger}, {u"COD_PENS", T::ftInteger}, {u"COD_FONS", T::ftInteger},
                         {u"COD_CSCG", T::ftInteger}, {u"COD_CESA", T::ftInteger}, {u"COD_CESD", T::ftInteger}});

    // BETWEEN includes both limits, but they are typed ftDate and carry no time. With FECFINA on
    // 31 March, a row stamped 31 March 00:00 is found and one stamped 31 March 10:00 is not.
    // SIN_NOVE = 'N' is the same condition that the entity queries use.
    QryNmAutol = Remoto(QStringLiteral("QryNmAutol"),
                        {u"SELECT *", u"FROM NM_AUTOL", u"WHERE COD_EMPR = :CODEMPR",
                         u"  AND FEC_PROC BETWEEN :FECINIC AND :FECFINA", u"  AND COD_EMPL = :CODEMPL",
                         u"  AND NRO_CONT = :NROCONT", u"  AND SIN_NOVE = 'N'"},
                        {{u"CODEMPR", T::ftSmallint},
                         {u"FECINIC", T::ftDate},
                         {u"FECFINA", T::ftDate},
                         {u"CODEMPL", T::ftFloat},
                         {u"NROCONT", T::ftString}},
                        {{u"COD_EMPR", T::ftSmallint}, {u"COD_EMPL", T::ftFloat}, {u"NRO_CONT", T::ftString, 12},
                         {u"FEC_PROC", T::ftDateTime}, {u"SIN_NOVE", T::ftString, 1}, {u"ENT_SALU", T::ftInteger},
                         {u"SUC_SALU", T::ftSmallint}, {u"ENT_PENS", T::ftInteger}, {u"SUC_PENS", T::ftSmallint},
                         {u"IBC_SALU", T::ftFloat}, {u"IBC_PENS", T::ftFloat}, {u"DIA_COTI", T::ftSmallint}});

    // TIP_ENTI is part of the key along with code and branch: the entity queries use types such as
    // 'EPS' and 'AFP' on this same table, so a code alone does not say which entity is meant.
    QryNmEntid = Remoto(QStringLiteral("QryNmEntid"),
                        {u"SELECT TIP_ENTI, COD_ENTI, COD_SUCU, NOM_ENTI", u"FROM NM_ENTID", u"WHERE COD_EMPR = :CODEMPR",
                         u"  AND COD_ENTI = :CODENTI", u"  AND COD_SUCU = :CODSUCU", u"  AND TIP_ENTI = :TIPENTI"},
                        {{u"CODEMPR", T::ftSmallint},
                         {u"CODENTI", T::ftSmallint},
                         {u"CODSUCU", T::ftSmallint},
                         {u"TIPENTI", T::ftString}},
                        {{u"TIP_ENTI", T::ftString, 3}, {u"COD_ENTI", T::ftSmallint}, {u"COD_SUCU", T::ftSmallint},
                         {u"NOM_ENTI", T::ftString, 60}});

    // The conditions stop at the type of entity and leave out COD_ENTI and NUM_CUEN, so a contract
    // with two accounts of one type gets two rows.
    QryNmCuent = Remoto(QStringLiteral("QryNmCuent"),
                        {u"SELECT *", u"FROM NM_CUENT", u"WHERE COD_EMPR = :CODEMPR", u"  AND COD_EMPL = :CODEMPL",
                         u"  AND NRO_CONT = :NROCONT", u"  AND TIP_ENTI = :TIPENTI"},
                        {{u"CODEMPR", T::ftSmallint},
                         {u"CODEMPL", T::ftFloat},
                         {u"NROCONT", T::ftString},
                         {u"TIPENTI", T::ftString}},
                        {{u"COD_EMPR", T::ftSmallint}, {u"COD_EMPL", T::ftFloat}, {u"NRO_CONT", T::ftString, 12},
                         {u"TIP_ENTI", T::ftString, 3}, {u"COD_ENTI", T::ftSmallint}, {u"NUM_CUEN", T::ftString, 20},
                         {u"FEC_AFIL", T::ftDateTime}});

    // A dataset opened before the form bound it takes the contract dataset's connection.
    for (SClientDataSet* ds : DataSetsRemotos()) {
        // QryNmContr is the source of the connection and already has its own BeforeOpen, set in
        // DefinirContratos. Assigning one here would replace it, and P_COD_EMPR would no longer
        // receive the company.
        if (ds == QryNmContr.get())
            continue;
        // Runs at every opening, so the order in which the form binds the connections does not
        // matter as long as the contracts have theirs by then.
        ds->BeforeOpen = [this](TDataSet& d) {
            // The cast holds because this handler is attached only to the datasets of
            // DataSetsRemotos(), which are all SClientDataSet.
            auto& remoto = static_cast<SClientDataSet&>(d);
            // A connection that is already set is kept. When the contracts have none either,
            // nothing is assigned and the opening goes on with the dataset as it is.
            if (!remoto.RemoteConnection() && QryNmContr->RemoteConnection())
                remoto.SetRemoteConnection(QryNmContr->RemoteConnection());
        };
    }

    // In-memory datasets.
    cdsPartidasComputables = std::make_unique<TClientDataSet>();
    // The in-memory datasets have no provider or statement, so Remoto does not apply and the name
    // is set by hand.
    cdsPartidasComputables->SetName(QStringLiteral("cdsPartidasComputables"));
    // Has the same four columns as cdsIngresos, with the same types; only the handler of new
    // records differs.
    DeclararCampos(*cdsPartidasComputables, {{u"Id", T::ftInteger},
                                             {u"Descripcion", T::ftString, 120},
                                             {u"Porcentaje", T::ftFloat},
                                             {u"Valor", T::ftFloat}});
    // Called while a new record is being prepared, before the user or the code fills it, which
    // makes it the place for initial values. The three editable datasets each have their own
    // handler.
    cdsPartidasComputables->OnNewRecord = [this](TDataSet& ds) { cdsPartidasComputablesNewRecord(ds); };

    cdsIngresos = std::make_unique<TClientDataSet>();
    cdsIngresos->SetName(QStringLiteral("cdsIngresos"));
    DeclararCampos(*cdsIngresos, {{u"Id", T::ftInteger},
                                  {u"Descripcion", T::ftString, 120},
                                  {u"Porcentaje", T::ftFloat},
                                  {u"Valor", T::ftFloat}});
    cdsIngresos->OnNewRecord = [this](TDataSet& ds) { cdsIngresosNewRecord(ds); };

    cdsEgresos = std::make_unique<TClientDataSet>();
    cdsEgresos->SetName(QStringLiteral("cdsEgresos"));
    // Each deduction carries two amounts and a date range, and sec_conc. The dates are ftDate,
    // without time, unlike the ftDateTime ones of cdsDetalleRSP.
    DeclararCampos(*cdsEgresos, {{u"Id", T::ftInteger},
                                 {u"Descripcion", T::ftString, 120},
                                 {u"ValorLibranza", T::ftFloat},
                                 {u"ValorCuota", T::ftFloat},
                                 {u"FechaInicio", T::ftDate},
                                 {u"FechaFin", T::ftDate},
                                 {u"sec_conc", T::ftInteger}});
    cdsEgresos->OnNewRecord = [this](TDataSet& ds) { cdsEgresosNewRecord(ds); };

    cdsDetalleRSP = std::make_unique<TClientDataSet>();
    cdsDetalleRSP->SetName(QStringLiteral("cdsDetalleRSP"));
    // These nine names are repeated as aliases for the report dataset in the TDtmTalvornRp
    // constructor. Renaming a column here without changing that list would leave the worksheet
    // asking for a field that is gone.
    DeclararCampos(*cdsDetalleRSP, {{u"ClasePrestacion", T::ftString, 120},
                                    {u"Clase", T::ftString, 25},
                                    {u"Numero", T::ftString, 25},
                                    {u"Fecha", T::ftDateTime},
                                    {u"FechaDesde", T::ftDateTime},
                                    {u"FechaHasta", T::ftDateTime},
                                    {u"Agnios", T::ftInteger},
                                    {u"Meses", T::ftInteger},
                                    {u"Dias", T::ftInteger}});

    // Creates the empty structure from the fields declared above and leaves the dataset open, so
    // it must follow DeclararCampos. The other three in-memory datasets only get their fields in
    // this method.
    cdsPartidasComputables->CreateDataSet();

    for (SClientDataSet* ds : DataSetsRemotos())
        ds->SetOwner(this);
    // This list is written out by hand, while the remote datasets come from DataSetsRemotos(). A
    // new in-memory dataset has to be added here to get its owner.
    for (TClientDataSet* ds : {cdsPartidasComputables.get(), cdsIngresos.get(), cdsEgresos.get(), cdsDetalleRSP.get()})
        ds->SetOwner(this);
}

// Creates QryNmContr, the dataset the rest of the module hangs on: its current row gives the other
// queries and the reports their contract. WHERE 1=1 lets each condition after it start with AND,
// even if the company condition is taken out. The labels are the Spanish captions of the columns;
// fec_pose and res_pose have none. CamposContrato in the report module repeats these names except
// those two, so both lists must change together.
void TDtmTalvorn::DefinirContratos()
{
    // The company's contracts; the query by example adds its conditions around this statement.
    QryNmContr = Remoto(QStringLiteral("QryNmContr"),
                        {u"SELECT * FROM NM_CONTR", u"WHERE 1=1", u"AND COD_EMPR = :P_COD_EMPR"},
                        {{u"P_COD_EMPR", T::ftSmallint}},
                        {{u"cod_empl", T::ftFloat, 0, u"Identificación"},
                         {u"nro_cont", T::ftString, 12, u"Nro. Contrato"},
                         {u"tip_cont", T::ftString, 1, u"Tipo Contrato"},
                         {u"tip_remu", T::ftString, 1, u"Remuneración"},
                         {u"por_remu", T::ftFloat, 0, u"% Remuneración"},
                         {u"fec_cont", T::ftDateTime, 0, u"Fecha Contrato"},
                         {u"fec_ingr", T::ftDateTime, 0, u"Fecha Ingreso"},
                         {u"fec_venc", T::ftDateTime, 0, u"Fecha Vencimiento"},
                         {u"tip_rete", T::ftString, 1, u"Tipo Retención"},
                         {u"ind_sind", T::ftString, 1, u"Ind. Sindicato"},
                         {u"cod_carg", T::ftString, 6, u"Cargo"},
                         {u"cod_esca", T::ftString, 5, u"Estado Funcionario"},
                         {u"cod_cenp", T::ftSmallint, 0, u"Centro de Trabajo"},
                         {u"cod_ccos", T::ftSmallint, 0, u"Centro de Costo"},
                         {u"for_pago", T::ftString, 1, u"Forma de Pago"},
                         {u"mar_tarj", T::ftString, 1, u"Días Parciales"},
                         {u"ind_acti", T::ftString, 1, u"Ind. Actividad"},
                         {u"fec_nomb", T::ftDateTime, 0, u"Fecha Nombramiento"},
                         {u"res_nomb", T::ftString, 10, u"Resolución Nombramiento"},
                         {u"cod_mdej", T::ftString, 5, u"Cód. Motivo Dejación"},
                         {u"res_deja", T::ftString, 10, u"Resolución Retiro"},
                         {u"fec_deja", T::ftDateTime, 0, u"Fecha Novedad"},
                         {u"cod_tnom", T::ftSmallint, 0, u"Clase de Nómina"},
                         {u"cod_gpro", T::ftSmallint, 0, u"Grupo Prototipos"},
                         {u"tip_pens", T::ftString, 1, u"Tipo Pensión"},
                         {u"reg_cesa", T::ftString, 1, u"Regímen Cesantías"},
                         {u"fec_cesa", T::ftDateTime, 0, u"Fecha Cesantías"},
                         {u"fec_vaca", T::ftDateTime, 0, u"Fecha Vacaciones"},
                         {u"fec_anti", T::ftDateTime, 0, u"Fecha Antiguedad"},
                         {u"sue_basi", T::ftFloat, 0, u"Sueldo Básico"},
                         {u"fec_suel", T::ftDateTime, 0, u"Fecha Sueldo"},
                         {u"sue_ante", T::ftFloat, 0, u"Sueldo Anterior"},
                         {u"con_fij1", T::ftFloat, 0, u"Concepto Fijo 1"},
                         {u"con_fij2", T::ftFloat, 0, u"Concepto Fijo 2"},
                         {u"con_fij3", T::ftFloat, 0, u"Concepto Fijo 3"},
                         {u"cod_arbo", T::ftSmallint, 0, u"Arbol"},
                         {u"ide_arbo", T::ftString, 2, u"Identificador"},
                         {u"cod_niv1", T::ftInteger, 0, u"Nivel 1"},
                         {u"cod_niv2", T::ftInteger, 0, u"Nivel 2"},
                         {u"cod_niv3", T::ftInteger, 0, u"Cód. Arma"},
                         {u"cod_niv4", T::ftInteger, 0, u"Cód. Unidad"},
                         {u"cod_niv5", T::ftInteger, 0, u"Nivel 5"},
                         {u"cod_niv6", T::ftInteger, 0, u"Nivel 6"},
                         {u"cod_niv7", T::ftInteger, 0, u"Nivel 7"},
                         {u"rmt_nive", T::ftInteger, 0, u"Dependencia"},
                         {u"cod_area", T::ftInteger, 0, u"Area Riesgo"},
                         {u"fec_reso", T::ftDateTime, 0, u"Fecha Resolución"},
                         {u"fec_pose", T::ftDateTime},
                         {u"res_pose", T::ftString, 20}});

    // Shortens the declarations below: each calculated column is a string and differs only in
    // name, width and, for DirTel, a label.
    const auto calculado = [this](const char16_t* nombre, int tamano, const char16_t* etiqueta = nullptr) {
        QryNmContr->AddCalcField(T::ftString, QString::fromUtf16(nombre), tamano,
                                 etiqueta ? QString::fromUtf16(etiqueta) : QString());
    };
    // These fourteen columns are not in NM_CONTR; QryNmContrCalcFields is the handler that
    // supplies them. The report module lists the same names among its aliases, so a rename has to
    // be made in both places.
    calculado(u"Empleado", 100);
    // 40 is also the width of NOM_CARG in QryBiCargo, as 4 is that of GRA_CARG for GraCarg below.
    calculado(u"Cargo", 40);
    calculado(u"FecNac", 25);
    calculado(u"EstCiv", 20);
    // 75 holds the widest address (DIR_RESI, 50) and telephone (TEL_RESI, 20) with 5 characters
    // left for what separates them.
    calculado(u"DirTel", 75, u"Dirección Teléfono");
    calculado(u"MotDeja", 40);
    calculado(u"NomNiv1", 40);
    calculado(u"NomNiv2", 40);
    // Arma and Unidad stand where NomNiv3 and NomNiv4 would be: the columns cod_niv3 and cod_niv4
    // are labelled "Cód. Arma" and "Cód. Unidad".
    calculado(u"Arma", 40);
    calculado(u"Unidad", 64);
    calculado(u"NomNiv5", 40);
    calculado(u"NomNiv6", 40);
    calculado(u"NomNiv7", 40);
    calculado(u"GraCarg", 4);

    // The contracts of the company in the application object (while the statement has its marker).
    QryNmContr->BeforeOpen = [](TDataSet& ds) {
        // FindParam gives null when the current statement has no such marker, and the opening then
        // goes on without it. The company is read at each opening, so a change of
        // Application().Tag counts from the next one. The code has to fit in 16 bits: 32767 passes
        // unchanged, while 40000 would arrive as -25536.
        if (TParam* p = static_cast<SClientDataSet&>(ds).FindParam(QStringLiteral("P_COD_EMPR")))
            p->SetAsSmallInt(int16_t(Application().Tag));
    };
    // Opening and closing the contracts both notify the module, which lets data that depends on
    // the current contract follow them. The three handlers capture this.
    QryNmContr->AfterOpen = [this](TDataSet& ds) { QryNmContrAfterOpen(ds); };
    QryNmContr->AfterClose = [this](TDataSet& ds) { QryNmContrAfterClose(ds); };
    QryNmContr->OnCalcFields = [this](TDataSet& ds) { QryNmContrCalcFields(ds); };
}
