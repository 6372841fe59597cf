// The demo's people: employees, their contracts and their absences.
#include "suite/server/demo/DemoWriter.h"

#include <algorithm>

namespace demodata {

namespace {

// Town codes for company 1. A repeated code weighs the draw: 1 fills three of the eleven places,
// so it comes up about 27% of the time.
const int kTolimaTowns[] = {1, 1, 1, 168, 268, 275, 319, 349, 408, 449, 585};
// Town codes for any other company; here code 1 has three places in eight.
const int kHuilaTowns[] = {1, 1, 1, 132, 298, 396, 551, 615};

const char* const kMaleNames[] = {"JUAN", "CARLOS", "ANDRÉS", "LUIS", "JORGE", "JOSÉ", "DIEGO",
                                  "ALEJANDRO", "FERNANDO", "JAIME", "HERNÁN", "GUSTAVO", "ÓSCAR",
                                  "WILSON", "EDGAR", "FABIO", "ÁLVARO", "MAURICIO", "CAMILO",
                                  "SANTIAGO", "NELSON", "RUBÉN", "GERMÁN", "ORLANDO", "HUMBERTO",
                                  "ARLEY", "DUVÁN", "EDUARDO"};
const char* const kFemaleNames[] = {"MARÍA", "ANA", "LUZ", "CLAUDIA", "SANDRA", "MARTHA", "PATRICIA",
                                    "DIANA", "PAOLA", "ÁNGELA", "CAROLINA", "GLORIA", "BLANCA",
                                    "NUBIA", "LILIANA", "ADRIANA", "YOLANDA", "MÓNICA", "ESPERANZA",
                                    "ROSA", "DORIS", "MARCELA", "LEIDY", "YENNY", "STELLA", "ALBA"};
const char* const kSurnames[] = {"RODRÍGUEZ", "GÓMEZ", "GONZÁLEZ", "MARTÍNEZ", "GARCÍA", "LÓPEZ",
                                 "HERNÁNDEZ", "SÁNCHEZ", "RAMÍREZ", "PÉREZ", "DÍAZ", "MUÑOZ",
                                 "ROJAS", "MORENO", "JIMÉNEZ", "VARGAS", "CASTRO", "GUTIÉRREZ",
                                 "OSPINA", "CARDONA", "RESTREPO", "BETANCOURT", "QUINTERO", "LOZANO",
                                 "BARRAGÁN", "CUÉLLAR", "TOVAR", "CASTAÑEDA", "PERDOMO", "TRUJILLO",
                                 "VALENCIA", "OSORIO", "ARIAS", "MEDINA", "CABRERA", "POLANÍA"};
const char* const kNeighbourhoods[] = {"EL CARMEN", "LA POLA", "SAN SIMÓN", "JORDÁN", "CENTRO",
                                       "LAS BRISAS", "ALTO DE LA CRUZ", "BELÉN", "CALAMBEO",
                                       "LOS PINOS", "VILLA CAFÉ", "EL JARDÍN"};
const char* const kVeredas[] = {"LA PRIMAVERA", "EL TOPACIO", "LA HOLANDA", "SAN ANTONIO",
                                "LOS ALPES", "EL DIAMANTE", "BUENOS AIRES"};
const char* const kFarms[] = {"LA ESPERANZA", "EL PORVENIR", "VILLA LUZ", "LA MACARENA", "EL EDÉN"};

}  // namespace

// Makes count employees for one company. Each pass draws a person, writes the BI_EMPLE row, then
// hands one or two contracts to contract(), which writes what hangs from them. All of it consumes
// the same generator, so a draw added, removed or moved changes everybody generated after it in
// that company.
void DemoWriter::people(int company, int count)
{
    // The seed depends on the company alone (company 1 gives 7936), so one company's headcount
    // does not shift another's draws. The exception is an identity number already in m_ids, which
    // costs extra draws.
    Rng rng(company * 7919ULL + 17);
    auto& employees = table("BI_EMPLE", {"COD_EMPR", "COD_EMPL", "TIP_DOCU", "NOM_EMPL", "APE_EMPL",
                                         "SEX_EMPL", "FEC_NACI", "EST_CIVI", "DIR_RESI", "TEL_RESI",
                                         "PAI_RESI", "DTO_RESI", "MPI_RESI"});
    const char civil[] = {'C', 'C', 'C', 'S', 'S', 'S', 'U', 'U', 'D', 'V', 'O'};
    // Several special cases hang on the index rather than on chance, so they appear in every run.
    // A count below 14 loses some of them, as the last single one is i == 13.
    for (int i = 0; i < count; ++i) {
        const bool female = rng.chance(48);
        QString first = S(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames));
        if (rng.chance(45)) {
            // The second name is drawn before it is judged, so rejecting it costs the same draws
            // as keeping it. It is dropped when it repeats the first or the pair exceeds 25
            // characters; the longest pair in these lists, ALEJANDRO FERNANDO, has 18.
            const QString second = S(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames));
            if (second != first && (first + u' ' + second).size() <= 25)
                first += u' ' + second;
        }
        QString last = S(rng.pick(kSurnames));
        last += u' ' + S(rng.pick(kSurnames));
        // Draws are taken one per statement, in the order the demo data was made with.
        const int birthDay = rng.range(1, 28);
        // C++ leaves the order of function arguments open, so two draws inside one QDate call
        // could swap between compilers. Days stop at 28 to be valid in every month.
        const int birthMonth = rng.range(1, 12);
        const QDate birth(rng.range(1958, 1999), birthMonth, birthDay);

        qint64 id = 0;
        // Draws again until the number is new. m_ids belongs to the writer, so numbers are unique
        // across companies, not just within one.
        do {
            // People born from 1990 on get ten digits, 1000000000 to 1199999999. Older ones get
            // eight digits in a range that depends on sex, for example 52000000 to 52999999 for a
            // woman.
            if (birth.year() >= 1990)
                id = 1000000000LL + rng.range(0, 199999999);
            else if (female) {
                id = rng.chance(50) ? 52000000LL : 65000000LL;
                id += rng.range(0, 999999);
            } else {
                id = rng.chance(50) ? 79000000LL : 93000000LL;
                id += rng.range(0, 999999);
            }
        } while (m_ids.contains(id));
        // This must come before contract(): absences() knows the first employee by m_ids holding
        // exactly one number.
        m_ids.insert(id);

        // The plain members of Contract have no defaults, so each one has to be set below before
        // it is read. post and cal come early because rural(), salary() and lastDay() go through
        // them.
        Contract c;
        c.company = company;
        c.employee = double(id);
        c.female = female;
        c.cal = &m_cal;
        // Two people in five are rural: indexes 1, 3, 6, 8, 11, 13 and so on.
        const bool rural = i % 5 == 1 || i % 5 == 3;
        std::vector<const Post*> posts;
        // Keeps the posts of the chosen kind. kPosts needs at least one of each kind, since the
        // draw below takes a remainder by the size of this list.
        for (const Post& p : kPosts)
            if (p.rural == rural)
                posts.push_back(&p);
        c.post = posts[rng.next() % posts.size()];
        const int startYear = i % 4 == 0 ? rng.range(1986, 1996) : rng.range(1997, 2023);
        const int startDay = rng.range(1, 28);
        c.start = QDate(startYear, rng.range(1, 12), startDay);
        // The fixed dates replace a start that was already drawn, so these two cases leave the
        // sequence of draws untouched.
        if (i == 2)
            c.start = QDate(1997, 1, 1);        // on the transition date itself
        else if (i == 4)
            c.start = QDate(1996, 12, 31);      // the day before it
        // Every third person except the first has left. A valid retired date is what makes
        // active() false and lastDay() stop there.
        if (i % 3 == 0 && i != 0) {
            const int outMonth = rng.range(1, 12);
            QDate out(rng.range(m_cal.year - 2, m_cal.year), outMonth, 1);
            // The retirement month has to come before the open payroll: with March open, a drawn
            // July of the same year becomes February. The next step stays inside that month, as at
            // most 26 days are added to its first day.
            if (out >= m_cal.open)
                out = m_cal.open.addMonths(-1);
            out = rng.chance(50) ? MonthEnd(out) : out.addDays(rng.range(0, 26));
            // Nobody leaves within a year of starting: a start on 10 May 2023 with an exit on 20
            // April 2024 gives an exit on 10 May 2025.
            if (out <= c.start.addYears(1))
                out = c.start.addYears(2);
            c.retired = out;
            c.expiry = i == 6 ? QDate() : out;     // one retirement without an end of contract
            c.reason = QStringLiteral("0%1").arg(rng.range(1, 6));
        } else if (rng.chance(15)) {
            c.expiry = QDate(m_cal.year + 1, 6, 30);   // fixed-term contract still running
        }
        c.eps = rng.range(1, 4);
        // The remainder guarantees a different entity: 1 becomes 2 and 4 becomes 1. Zero means no
        // change, which is how epsOn() reads it.
        c.eps2 = rng.chance(15) ? c.eps % 4 + 1 : 0;
        c.afp = rng.range(1, 3);
        c.afc = rng.chance(25) ? rng.range(1, 2) : 0;
        c.cooperative = rng.chance(30);
        int seq = 0;
        if (rng.chance(35)) {
            const int loans = rng.range(1, 2);
            for (int k = 0; k < loans; ++k) {
                const int startMonth = rng.range(1, 6);
                const QDate start(rng.range(m_cal.year - 3, m_cal.year), startMonth, 1);
                // A loan cannot begin on or after the exit. seq is raised after this test, so a
                // skipped loan leaves no gap in the numbering.
                if (!c.active() && start >= c.retired)
                    continue;
                Loan loan;
                loan.conc = DemoFacts::kLoanConcept;
                loan.seq = ++seq;
                loan.start = start;
                loan.instalments = rng.range(12, 48);
                // The instalment is 8 to 18% of the salary in the year the loan starts, and the
                // total is built from the rounded figure so that it divides exactly. At 2,100,000
                // and 10%, 24 instalments of 210,000 make 5,040,000.
                loan.instalment = Round100(c.salary(loan.start.year()) * rng.range(8, 18) / 100.0);
                loan.total = loan.instalment * loan.instalments;
                loan.thirdParty = rng.chance(50) ? 860300401.0 : 890700512.0;
                c.loans.push_back(loan);
            }
        }
        if (i == 8 || i == 13) {
            // Forty instalments of a fifth of the salary, so about eight salaries in total.
            // Neither index is a multiple of 3, so both people are still active.
            Loan order{207, 1, QDate(m_cal.year - 1, 2, 1), 40, Round100(c.salary(m_cal.year - 1) * 0.2), 0, 0};
            order.total = order.instalment * order.instalments;
            c.loans.push_back(order);
        }

        // Residence: mostly the company's region; one without residence, one with the department only.
        int pais = DemoFacts::kCountry, dpto = company == 1 ? 73 : 41;
        // The town is drawn even for those whose residence is replaced below, which keeps the
        // sequence the same for everyone.
        int mpio = company == 1 ? rng.pick(kTolimaTowns) : rng.pick(kHuilaTowns);
        if (i == 5) {
            pais = dpto = mpio = 0;
        } else if (i == 9) {
            mpio = 0;
        } else if (i % 11 == 10) {
            dpto = 11;
            mpio = 1;
        }
        QString address;
        if (c.rural()) {
            // The farm has its own statement because the operands of a concatenation have no fixed
            // order of evaluation.
            const QString farm = S(rng.pick(kFarms));
            address = S("VEREDA ") + S(rng.pick(kVeredas)) + S(", FINCA ") + farm;
        } else {
            const QString neighbourhood = S(rng.pick(kNeighbourhoods));
            address = QStringLiteral("%1 %2 No. %3-%4 BARRIO ")
                          .arg(rng.chance(50) ? S("CALLE") : S("CARRERA"))
                          .arg(rng.range(1, 140)).arg(rng.range(1, 90)).arg(rng.range(1, 99))
                      + neighbourhood;
        }
        int operatorCode = rng.range(0, 2) * 10;
        operatorCode += rng.range(0, 9);
        const QString phone = QStringLiteral("3%1%2").arg(operatorCode).arg(rng.range(1000000, 9999999));
        // Values match the columns by position, and Inserter::add throws if their number differs.
        // The longest address these lists can form has 44 characters, within the cut at 50.
        employees.add({company, c.employee, "C", first, last, female ? "F" : "M", D(birth),
                       QString(QChar(civil[rng.next() % std::size(civil)])), address.left(50), phone,
                       pais, dpto, mpio});

        // A few people came back: an earlier contract, closed long ago, before the current one.
        if (i % 12 == 7) {
            // Starts as a copy, so the person, post and funds are the same; dates, reason and
            // number are then replaced. Indexes 7, 19, 31 and so on are not multiples of 3, so the
            // current contract is active.
            Contract old = c;
            old.number = QStringLiteral("1");
            const int oldDay = rng.range(1, 28);
            const int oldMonth = rng.range(1, 12);
            old.start = QDate(rng.range(1995, 2003), oldMonth, oldDay);
            old.retired = MonthEnd(old.start.addYears(rng.range(3, 6)));
            old.expiry = old.retired;
            old.reason = QStringLiteral("01");
            // Loans and the change of entity belong to recent years, hence to the current contract
            // alone.
            old.loans.clear();
            old.eps2 = 0;
            contract(old, rng);
            c.number = QStringLiteral("2");
            // Keeps the two contracts apart: if the first ended on 31 May 2006, a current start up
            // to 31 August 2006 becomes 1 August 2006.
            if (c.start <= old.retired.addMonths(3))
                c.start = old.retired.addMonths(3).addDays(1 - old.retired.addMonths(3).day());
        } else {
            c.number = QStringLiteral("1");
        }
        contract(c, rng);
    }
}

// Writes one contract with its salary history, accounts, fixed items and severance, then its
// absences and payroll. The caller must have settled number and dates, because every row here is
// derived from them.
void DemoWriter::contract(const Contract& c, Rng& rng)
{
    const int company = c.company;
    // The last year with a salary to record: the exit year, or at most the reference year, since
    // the open month may lie beyond it.
    const int endYear = std::min(m_cal.year, c.lastDay().year());
    const double salary = c.salary(endYear);
    // The year before the current one, but not earlier than the start; a contract begun in endYear
    // gets the same figure twice.
    const double previous = c.salary(std::max(c.start.year(), endYear - 1));
    const QDate salaryDate = endYear > c.start.year() ? QDate(endYear, 1, 1) : c.start;
    const bool staff = !c.rural();
    const QVariant noDate = D(QDate());
    // Typed nulls, stored as NULL, which also give both branches of the conditionals below the
    // same type.
    const QVariant noInt{QMetaType(QMetaType::Int)};
    const QVariant noText{QMetaType(QMetaType::QString)};
    const int unit3 = staff ? (rng.chance(50) ? 7 : 8) : 9;
    // The fourth level follows from the third: 7 leads to 25 or 26, 8 to 27 or 28, and 9 to 29 or
    // 30. Each path takes one draw.
    const int unit4 = unit3 == 7 ? 25 + rng.range(0, 1) : unit3 == 8 ? 27 + rng.range(0, 1) : 29 + rng.range(0, 1);
    const bool noArma = staff && rng.chance(15);
    // Drawn for active contracts too. For a retired one the same number goes into the contract and
    // its final severance row.
    const QString resolution = QString::number(rng.range(100, 2999));
    // A braced list is evaluated left to right, so the draws among these values have a fixed
    // order; moving a column with a draw changes the data.
    table("NM_CONTR", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "TIP_CONT", "TIP_REMU", "POR_REMU", "FEC_CONT",
                       "FEC_INGR", "FEC_VENC", "TIP_RETE", "IND_SIND", "COD_CARG", "COD_ESCA", "COD_CENP",
                       "COD_CCOS", "FOR_PAGO", "MAR_TARJ", "IND_ACTI", "FEC_NOMB", "RES_NOMB", "COD_MDEJ",
                       "RES_DEJA", "FEC_DEJA", "COD_TNOM", "COD_GPRO", "TIP_PENS", "REG_CESA", "FEC_CESA",
                       "FEC_VACA", "FEC_ANTI", "SUE_BASI", "FEC_SUEL", "SUE_ANTE", "CON_FIJ1", "CON_FIJ2",
                       "CON_FIJ3", "COD_ARBO", "IDE_ARBO", "COD_NIV1", "COD_NIV2", "COD_NIV3", "COD_NIV4",
                       "COD_NIV5", "COD_NIV6", "COD_NIV7", "RMT_NIVE", "COD_AREA", "FEC_RESO", "FEC_POSE",
                       "RES_POSE"})
        .add({company, c.employee, c.number, c.expiry.isValid() && c.active() ? "F" : "I", "M", 100.0,
              D(c.start.addDays(-2)), D(c.start), D(c.expiry), "1", rng.chance(30) ? "S" : "N",
              c.post->code, staff ? (rng.chance(70) ? "CA" : "PROV") : "TO", rng.range(1, 3),
              staff ? 10 + rng.range(0, 4) : 20 + rng.range(0, 2), "C", "N", c.active() ? "A" : "I",
              D(c.start.addDays(-10)), QStringLiteral("%1").arg(rng.range(100, 999)),
              c.active() ? noText : QVariant(c.reason),
              c.active() ? noText : QVariant(resolution), D(c.retired),
              staff ? 1 : 2, staff ? 1 : 2, "N", c.start.year() < 1996 ? "R" : "N", D(c.start), D(c.start),
              D(c.start), salary, D(salaryDate), previous, 0.0, 0.0, 0.0, 1, "01", 1, staff ? 2 : 3,
              noArma ? noInt : QVariant(unit3), unit4, unit3 == 7 ? QVariant(50) : unit3 == 9 ? QVariant(51) : noInt,
              unit3 == 9 ? QVariant(60) : noInt, unit3 == 9 && rng.chance(50) ? QVariant(70) : noInt,
              staff ? 2 : (rng.chance(50) ? 3 : 4), rng.range(1, 5),
              c.active() ? noDate : D(c.retired.addDays(-rng.range(3, 20))), D(c.start),
              QString::number(rng.range(10, 999))});

    // Salary history: the starting salary, then the yearly increase every 1 January.
    auto& history = table("NM_HSUEL", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_NOVE", "RMT_HSUE", "SUE_BASI", "SUE_ANTE"});
    // Numbers the rows from 1 within the contract. A start in 2021 with endYear 2024 gives four
    // rows, the first with a previous salary of 0.
    int seq = 0;
    history.add({company, c.employee, c.number, D(c.start), ++seq, c.salary(c.start.year()), 0.0});
    for (int y = c.start.year() + 1; y <= endYear; ++y)
        history.add({company, c.employee, c.number, D(QDate(y, 1, 1)), ++seq, c.salary(y), c.salary(y - 1)});

    auto& accounts = table("NM_CUENT", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "TIP_ENTI", "COD_ENTI", "NUM_CUEN", "FEC_AFIL"});
    const QString id = QString::number(qint64(c.employee));
    // Stores the entity in force on the last day, so someone who left before the change date keeps
    // the first one.
    accounts.add({company, c.employee, c.number, "EPS", c.epsOn(c.lastDay()), "EPS" + id, D(c.start)});
    accounts.add({company, c.employee, c.number, "AFP", c.afp, "AFP" + id, D(c.start)});
    if (c.afc)
        accounts.add({company, c.employee, c.number, "AFC", c.afc, QStringLiteral("0%1%2").arg(rng.range(100, 999)).arg(id), D(c.start)});

    auto& fixed = table("NM_HOCOF", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "NUM_CONC", "FEC_NOVE", "FEC_FINA", "EST_NOVE", "VAL_CONC"});
    const int first = m_cal.year - 2;
    // Needs a contract that reaches that year and a salary of at most two minimum wages,
    // 2,600,000. A post of 2,900,000 in the reference year was 2,556,800 two years before and
    // qualifies.
    if (c.salary(first) <= 2 * MinimumWage(first, m_cal.year) && c.lastDay().year() >= first)
        fixed.add({company, c.employee, c.number, DemoFacts::kFoodConcept, D(QDate(first, 1, 1)),
                   c.active() ? noDate : D(c.retired), c.active() ? "A" : "I", FoodSubsidy(first, m_cal.year)});
    if (c.cooperative)
        fixed.add({company, c.employee, c.number, 206, D(QDate(first - 2, 3, 1)), D(QDate(first, 6, 30)), "I",
                   30000.0});

    auto& cessations = table("NM_CESAN", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_CESA", "TIP_CESA", "VAL_CESA", "RES_CESA"});
    const QDate partial(m_cal.year - 1, 3, 15);
    // The draw sits before the date tests, so it is taken for every contract begun before 2020,
    // whether or not a row results.
    if (c.start.year() < 2020 && rng.chance(30) && partial > c.start && partial < c.lastDay())
        cessations.add({company, c.employee, c.number, D(partial), "P", Round100(c.salary(m_cal.year - 1) * 0.8),
                        QString::number(rng.range(100, 999))});
    // Severance in proportion to the days from 1 January to the exit, both included, over 360. An
    // exit on 31 March of a common year counts 90 days, a quarter of the salary; 31 December is
    // capped at 360 and pays it whole.
    if (!c.active())
        cessations.add({company, c.employee, c.number, D(c.retired), "D",
                        Round100(c.salary(endYear) * std::min(360, int(QDate(c.retired.year(), 1, 1).daysTo(c.retired)) + 1) / 360.0),
                        resolution});

    absences(c, rng);
    payroll(c, rng);
}

void DemoWriter::absences(const Contract& c, Rng& rng)
{
    auto& out = table("NM_AUSEN", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_DESD", "FEC_HAST", "COD_CONC",
                                   "TIP_AUSE", "CAN_AUSE", "NUM_RESO", "FEC_RESO"});
    struct Absence { QDate from; int days; int conc; };
    std::vector<Absence> list;
    const QDate end = std::min(c.lastDay(), m_cal.open.addDays(14));
    const qint64 span = c.start.daysTo(end);
    // Random absences start between day 30 and span - 130, so a short contract would give an empty
    // range. The 130 days leave room for the longest one, of 126.
    if (span < 200)
        return;
    // Relies on company 1 being generated first, while m_ids still holds a single number.
    const bool marked = c.company == 1 && m_ids.size() == 1 && c.number == QLatin1String("1");
    if (marked) {
        // First employee: one absence inside a month, one across a year end, one long one.
        const int y = m_cal.year;
        list.push_back({QDate(y, 3, 1), 10, 301});
        // Twenty-two days from 20 December end on 10 January.
        list.push_back({QDate(y - 1, 12, 20), 22, 302});
        list.push_back({QDate(y - 2, 8, 5), 45, 301});
        list.push_back({QDate(y - 1, 5, 12), 8, 303});
    } else if (rng.chance(45)) {
        const int n = rng.range(1, 3);
        for (int k = 0; k < n; ++k) {
            const QDate from = c.start.addDays(rng.range(30, int(span) - 130));
            // Out of ten: four give 301, one 302, three 303, and the last two 304 for women or 305
            // for men.
            const int kind = rng.range(1, 10);
            if (kind <= 5)
                list.push_back({from, rng.range(3, 60), kind <= 4 ? 301 : 302});
            else if (kind <= 8)
                list.push_back({from, rng.range(2, 30), 303});
            else if (c.female)
                list.push_back({from, 126, 304});
            else
                list.push_back({from, 5, 305});
        }
    }
    // One absence per start date in a contract; a later one on the same day is dropped.
    QSet<qint64> used;
    for (const Absence& a : list) {
        if (used.contains(a.from.toJulianDay()))
            continue;
        used.insert(a.from.toJulianDay());
        // Both ends count, so 10 days from 1 March end on 10 March. The quantity stored below is
        // counted again from the dates, so it still agrees after a cut at the last day.
        QDate to = a.from.addDays(a.days - 1);
        if (to > c.lastDay())
            to = c.lastDay();
        const bool unpaid = a.conc == 301 || a.conc == 302;
        out.add({c.company, c.employee, c.number, D(a.from), D(to), a.conc, unpaid ? "N" : "R",
                 double(a.from.daysTo(to) + 1), QStringLiteral("%1").arg(rng.range(1, 9999), 4, 10, QChar(u'0')),
                 D(a.from.addDays(-rng.range(3, 20)))});
    }
}

}  // namespace demodata
