#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Made-up payroll data for trying the suite: two companies (codes 1 and 2) with their
// catalogues, about sixty employees with staff and rural contracts (active and retired),
// and their payroll up to 'openMonth' (any day of it): the months before it are closed, that
// month is the open payroll (NM_PRENO). The reference year is the year five months before
// the open month: its salary increase is the last one decreed and paid as a retroactive
// (30 April); its closed months and the later ones stay in NM_ACUMU, earlier years are in
// NM_HACUM; the payroll starts in January two years before it. The same open month gives the
// same data on every run; without one, the open month is December 2026 (DemoFacts).
//
// Fills a database that CreateSchema has just made; raises EDatabaseError, changing
// nothing, when the database already holds companies or a statement fails. Also writes
// the editable rural template into the file store, under the mapped server path
// c/Zumbek/Pelm/nm/wrk/PlantRetrrural.txt, and beside it the document templates of the
// data-file kinds with an initial Talvorn.csv (DemoDocuments.h); EInOutError when a file
// cannot be written.
void FillDemoData(QSqlDatabase& db, const QString& fileStoreDir, QDate openMonth = QDate());
// The reference year of the demo whose open month holds 'openMonth'.
int DemoReferenceYear(QDate openMonth);

// Facts of the demo data of the default open month that callers and tests rely on.
namespace DemoFacts {
constexpr int kCountry = 169;              // Colombia in GN_PAISE
constexpr int kFoodConcept = 2;            // NM_PARCO.COD_ALIM
constexpr int kTransportConcept = 3;       // NM_PARCO.COD_TRAN
constexpr int kHealthConcept = 201;        // NM_PARCO.COD_SALU
constexpr int kPensionConcept = 202;       // NM_PARCO.COD_PENS
constexpr int kLoanConcept = 205;          // instalment deductions, with NM_NOVED rows
constexpr int kRetroPrototype2026 = 11;    // staff retroactive prototype of 2026
constexpr int kRetroRuralPrototype = 12;   // rural retroactive prototype of 2026
inline QDate RetroPayDate2026() { return QDate(2026, 4, 30); }
inline QDate FirstPayrollMonth() { return QDate(2024, 1, 1); }
inline QDate LastPayrollMonth() { return QDate(2026, 12, 1); }   // the open month, in NM_PRENO
}  // namespace DemoFacts
