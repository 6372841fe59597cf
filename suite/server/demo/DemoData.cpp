/*
 * Loads a new database with generated payroll data and then puts the matching template files into
 * the file store. FillDemoData first refuses a database that already has companies, then runs a
 * DemoWriter inside one transaction, so the rows arrive together or not at all. The template files
 * are written only after the commit, since the transaction cannot cover them. All the failures
 * raised here are exceptions with a Spanish message: EDatabaseError for the database and
 * EInOutError for files.
 */
#include "suite/server/demo/DemoData.h"

#include "suite/server/demo/DemoDocuments.h"
#include "suite/server/demo/DemoWriter.h"

#include "platform/values/Exception.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringConverter>

namespace demodata {

// Runs inside the transaction opened by FillDemoData, so an exception from any step undoes the
// earlier ones too. The two people calls ask for 36 and 24, which together give the sixty or so
// employees announced in the header.
void DemoWriter::run()
{
    general();
    company(1);
    company(2);
    people(1, 36);
    people(2, 24);
}

}  // namespace demodata

namespace {

using demodata::S;

// The editable text of the rural retroactive resolution, one paragraph per line.
QString RuralTemplate()
{
    // Bracketed names such as [Empleado] and [ValorPagar] are plain text at this point; nothing
    // here replaces them, so their spelling has to be kept when the wording is edited. Every line,
    // the last one included, ends in CR LF.
    return S(
        "RESOLUCIÓN No. ______ DE ______ HOJA No. ___\r\n"
        "Continuación de la resolución por la cual se reconoce y ordena el pago de un retroactivo salarial a un trabajador oficial retirado\r\n"
        "REPÚBLICA DE COLOMBIA\r\n"
        "INSTITUTO DEPARTAMENTAL DE DESARROLLO AGROPECUARIO\r\n"
        "RESOLUCIÓN NÚMERO ______ DE ______\r\n"
        "Por la cual se reconoce y ordena el pago de un retroactivo salarial\r\n"
        "EL DIRECTOR GENERAL\r\n"
        "En uso de sus facultades legales y reglamentarias, y en especial las conferidas por los estatutos de la entidad, y\r\n"
        "CONSIDERANDO: Que [Empleado], identificado con cédula de ciudadanía No. [Identificacion], prestó sus servicios como trabajador oficial rural desde el [FechaIngreso] hasta el [FechaRetiro].\r\n"
        "Que mediante el decreto de incremento salarial de la vigencia se ajustaron las asignaciones básicas con efectos desde el primero de enero.\r\n"
        "Que a la fecha de su retiro no le había sido reconocido el mayor valor causado por dicho incremento.\r\n"
        "Que existe disponibilidad presupuestal para atender el pago.\r\n"
        "Que en mérito de lo expuesto,\r\n"
        "RESUELVE:\r\n"
        "ARTÍCULO PRIMERO: Reconocer a [Empleado] la suma de [ValorPagar] por concepto de retroactivo salarial.\r\n"
        "ARTÍCULO SEGUNDO: Descontar del valor reconocido los aportes a seguridad social que correspondan.\r\n"
        "ARTÍCULO TERCERO: Ordenar a la Tesorería el pago de la suma neta reconocida.\r\n"
        "ARTÍCULO CUARTO: La presente resolución rige a partir de la fecha de su expedición.\r\n"
        "NOTIFÍQUESE Y CÚMPLASE\r\n"
        "Dada en Ibagué, a los ____ días del mes de ________ de ______\r\n"
        "Contra la presente resolución procede el recurso de reposición dentro de los diez días siguientes a su notificación.\r\n"
        "NOMBRE DEL DIRECTOR GENERAL\r\n"
        "Director General\r\n"
        "Elaboró: NOMBRE DEL PROFESIONAL\r\n"
        "Profesional Universitario - Talento Humano\r\n"
        "Revisó: NOMBRE DEL JEFE DE OFICINA\r\n"
        "Jefe de Oficina de Talento Humano\r\n");
}

void WriteRuralTemplate(const QString& fileStoreDir)
{
    // FillDemoData passes this same relative folder to WriteDemoDocuments, so both places must
    // change together. mkpath creates the missing parents and also succeeds when the folder is
    // already there.
    const QString folder = QDir(fileStoreDir).filePath(QStringLiteral("c/Zumbek/Pelm/nm/wrk"));
    if (!QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("No se pudo crear la carpeta ") + folder);
    QFile file(QDir(folder).filePath(QStringLiteral("PlantRetrrural.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("No se pudo escribir ") + file.fileName() + QStringLiteral(": ")
                          + file.errorString());
    // Windows-1252, as the documents of the suite.
    auto encoder = QStringEncoder(QStringConverter::Latin1);
    const QByteArray bytes = encoder(RuralTemplate());
    // A write that accepts fewer bytes than were encoded counts as a failure.
    if (file.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("No se pudo escribir ") + file.fileName());
}

}  // namespace

// Moving to the first of the month keeps the day from affecting the subtraction. June 2026 gives
// January 2026, hence 2026, while May 2026 gives December 2025, hence 2025.
int DemoReferenceYear(QDate openMonth)
{
    return QDate(openMonth.year(), openMonth.month(), 1).addMonths(-5).year();
}

void FillDemoData(QSqlDatabase& db, const QString& fileStoreDir, QDate openMonth)
{
    {
        // The inner scope destroys this query, and with it its result set, before the transaction
        // starts on the same connection.
        QSqlQuery check(db);
        if (!check.exec(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")) || !check.next())
            throw EDatabaseError(QStringLiteral("La base de datos no tiene las tablas del servidor: ")
                                 + check.lastError().text());
        if (check.value(0).toLongLong() > 0)
            throw EDatabaseError(QStringLiteral(
                "La base de datos ya tiene empresas; los datos de demostración solo se cargan en una base de datos nueva"));
    }
    if (!db.transaction())
        throw EDatabaseError(QStringLiteral("No se pudo iniciar la carga de datos de demostración: ")
                             + db.lastError().text());
    try {
        {
            // An invalid date, the default argument, falls back to December 2026. The writer goes
            // out of scope before the commit below.
            demodata::DemoWriter writer(db, openMonth.isValid() ? openMonth : DemoFacts::LastPayrollMonth());
            writer.run();
        }
        if (!db.commit())
            throw EDatabaseError(QStringLiteral("No se pudieron grabar los datos de demostración: ")
                                 + db.lastError().text());
    } catch (...) {
        // A failed commit also lands here. The bare throw passes on the exception that was caught,
        // so callers see the first cause and not the rollback.
        db.rollback();
        throw;
    }
    WriteRuralTemplate(fileStoreDir);
    WriteDemoDocuments(QDir(fileStoreDir).filePath(QStringLiteral("c/Zumbek/Pelm/nm/wrk")));
}
