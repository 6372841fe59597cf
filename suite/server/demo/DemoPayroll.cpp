// The demo's payroll of each contract: accumulations, settlements and instalments.
#include "suite/server/demo/DemoWriter.h"

#include <algorithm>
#include <tuple>

namespace demodata {

// Works in passes that depend on their order: instalments paid before the first month, the monthly
// payroll, the April retroactive, the final settlement, and last the loan balances and yearly
// totals, which need the results of the others. The generator belongs to the caller and is
// advanced only for rural contracts, so an extra draw here changes whatever is drawn from it
// afterwards.
void DemoWriter::payroll(const Contract& c, Rng& rng)
{
    const QStringList accColumns = {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_ACUM", "TIP_NOMI", "COD_CONC",
                                    "SEC_CONC", "CAN_ACUM", "VAL_ACUM", "VAL_TOTA"};
    // The year is tested first. With reference year 2026 and December 2026 open, 31 December 2025
    // goes to NM_HACUM, 30 November 2026 to NM_ACUMU and 31 December 2026 to NM_PRENO.
    auto tableFor = [&](QDate d) -> Inserter& {
        if (d.year() < m_cal.year)
            return table("NM_HACUM", accColumns);
        if (d < m_cal.open)
            return table("NM_ACUMU", accColumns);
        return table("NM_PRENO", accColumns);
    };
    auto& totals = table("NM_ACUMT", accColumns);
    auto& settlements = table("NM_AUTOL", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_PROC", "SIN_NOVE", "ENT_SALU",
                                           "SUC_SALU", "ENT_PENS", "SUC_PENS", "IBC_SALU", "IBC_PENS", "DIA_COTI"});
    auto& novelties = table("NM_NOVED", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_CONC", "SEC_CONC", "FEC_PAGO",
                                         "VAL_TOTA", "VAL_CUOT", "NUM_CUOT", "SAL_NOVE", "COD_TERC"});

    // Yearly totals per conc and sequence.
    std::map<std::tuple<int, int, int>, double> yearly;
    // Shared by the passes below: the monthly loop counts up, the final settlement sets a loan to
    // fully paid, and the balances are taken from what remains.
    std::map<int, int> paidInstalments;   // loan index -> instalments paid
    // Staff of company 1 pay their health contribution through the local branch.
    auto branch = [&](QDate d) { return c.company == 1 && c.epsOn(d) <= 2 ? 1 : 0; };

    // Values of zero or less produce no row, so callers need not test for them. Only kind 'N'
    // enters the yearly totals; the 'X' and 'D' rows stay out of NM_ACUMT.
    auto add = [&](QDate date, char kind, int conc, int seq, double quantity, double value, double total) {
        if (value <= 0)
            return;
        tableFor(date).add({c.company, c.employee, c.number, D(date), QString(QChar(kind)), conc, seq,
                            quantity, value, total});
        if (kind == 'N')
            yearly[{date.year(), conc, seq}] += value;
    };

    // Instalments paid before the first month kept here.
    for (size_t k = 0; k < c.loans.size(); ++k) {
        const Loan& loan = c.loans[k];
        int before = 0;
        // A loan that started in October 2023, with January 2024 as first month, counts three
        // instalments as paid although they have no rows. The count stops at the number of
        // instalments agreed.
        for (QDate m = loan.start; m < m_cal.firstMonth() && before < loan.instalments; m = m.addMonths(1))
            ++before;
        paidInstalments[int(k)] = before;
    }

    for (QDate month = m_cal.firstMonth(); month <= m_cal.open; month = month.addMonths(1)) {
        // Clips the month to the life of the contract; when nothing is left, the month is skipped.
        const QDate from = std::max(month, c.start);
        const QDate to = std::min(MonthEnd(month), c.lastDay());
        if (from > to)
            continue;
        const int year = month.year();
        const bool whole = from == month && to == MonthEnd(month);
        // A whole month is 30 days whatever its length, February included. A partial one counts
        // both ends: 16 to 31 March is 15 + 1 = 16 days, and 2 to 31 July is 30.
        const int days = whole ? 30 : std::min(30, int(from.daysTo(to)) + 1);
        // The yearly increase is decreed in April; until then the old salary is paid. The
        // increase of the year after the reference year is not decreed yet.
        const bool oldRate = (month.month() <= 3 || year > m_cal.year) && c.start < QDate(year, 1, 1);
        // With reference year 2026, March 2026 pays the 2025 salary, April 2026 the 2026 one, and
        // months of 2027 still the 2026 one. A contract that began within the year has no earlier
        // salary to fall back on and gets the current one at once.
        const double salary = oldRate ? c.salary(year - 1) : c.salary(year);
        const double paidSalary = Round100(salary * days / 30.0);
        const double smmlv = MinimumWage(year, m_cal.year);
        double base = paidSalary;
        add(to, 'N', 1, 0, days, paidSalary, 0);
        // The limit is checked against the full monthly salary, not the part paid for the days
        // worked. The two subsidies follow the same old or new rate as the salary and do not enter
        // base.
        if (salary <= 2 * smmlv) {
            const int rate = oldRate ? year - 1 : year;
            add(to, 'N', 2, 0, days, Round100(FoodSubsidy(rate, m_cal.year) * days / 30.0), 0);
            add(to, 'N', 3, 0, days, Round100(TransportAllowance(rate, m_cal.year) * days / 30.0), 0);
        }
        if (c.rural() && rng.chance(35)) {
            const int hours = rng.range(4, 20);
            // An hour is the monthly salary over 240, plus a quarter: 2,400,000 gives 10,000, then
            // 12,500, so four hours are 50,000. The amount joins base and so raises the deductions
            // below.
            const double extra = Round100(salary / 240.0 * 1.25 * hours);
            base += extra;
            add(to, 'N', 4, 0, hours, extra, 0);
            // Written directly because add would choose the table by date and send this earlier
            // month to NM_ACUMU. It therefore stays out of the yearly totals as well.
            if (month == m_cal.open.addMonths(-1))   // reported late: also in the open payroll
                table("NM_PRENO", accColumns).add({c.company, c.employee, c.number, D(to), "N", 4, 0, 2.0,
                                                   Round100(salary / 240.0 * 1.25 * 2), 0.0});
        }
        if (month.month() == 7)
            add(to, 'N', 5, 0, 15, Round100(salary / 2), 0);
        if (!c.rural() && month.month() == c.start.month() && c.start.year() < year)
            add(to, 'N', 6, 0, 0, Round100(salary * 0.35), 0);
        // The month after the starting month; the modulo turns December into January.
        if (month.month() == c.start.month() % 12 + 1 && c.start.year() < year)
            add(to, 'N', 7, 0, 15, Round100(salary / 2), 0);
        if (month.month() == 12)
            add(to, 'N', 8, 0, 30, salary, 0);
        add(to, 'N', 201, 0, 4, Round100(base * 0.04), 0);
        add(to, 'N', 202, 0, 4, Round100(base * 0.04), 0);
        if (salary >= 4 * smmlv)
            add(to, 'N', 203, 0, 1, Round100(base * 0.01), 0);
        // Applies to the part above 5,000,000 only: a salary of 6,000,000 gives 190,000.
        if (salary > 5000000)
            add(to, 'N', 204, 0, 0, Round100((salary - 5000000) * 0.19), 0);
        if (c.cooperative)
            add(to, 'N', 206, 0, 0, 35000, 0);
        for (size_t k = 0; k < c.loans.size(); ++k) {
            const Loan& loan = c.loans[k];
            // A reference, so the increment below is kept for later months and passes. The
            // quantity of the row is the number of the instalment, 3 for the third.
            int& paid = paidInstalments[int(k)];
            if (month < loan.start || paid >= loan.instalments)
                continue;
            ++paid;
            add(to, 'N', loan.conc, loan.seq, paid, loan.instalment, loan.total);
        }
        settlements.add({c.company, c.employee, c.number, D(to), "N", c.epsOn(to), branch(to), c.afp, 0,
                         base, base, days});
    }

    // Retroactive increase paid with the April payroll for January to March.
    for (int year : {m_cal.year - 1, m_cal.year}) {
        // Needs a contract that was already running before the year, so that there is an old
        // salary to compare with, and that reached into it.
        if (c.start >= QDate(year, 1, 1) || c.lastDay() < QDate(year, 1, 1))
            continue;
        const QDate payDate(year, 4, 30);
        double difference = 0, food = 0, transport = 0;
        int months = 0;
        for (int m = 1; m <= 3; ++m) {
            const QDate month(year, m, 1);
            const QDate to = std::min(MonthEnd(month), c.lastDay());
            if (to < month)
                continue;
            const int days = to == MonthEnd(month) ? 30 : std::min(30, int(month.daysTo(to)) + 1);
            // Three whole months with a rise of 100,000 add up to 300,000. Rounding waits until
            // the months are summed.
            difference += (c.salary(year) - c.salary(year - 1)) * days / 30.0;
            if (c.salary(year - 1) <= 2 * MinimumWage(year, m_cal.year)) {
                food += (FoodSubsidy(year, m_cal.year) - FoodSubsidy(year - 1, m_cal.year)) * days / 30.0;
                transport += (TransportAllowance(year, m_cal.year) - TransportAllowance(year - 1, m_cal.year)) * days / 30.0;
            }
            ++months;
        }
        if (months == 0)
            continue;
        difference = Round100(difference);
        add(payDate, 'X', 601, 0, months, difference, 0);
        add(payDate, 'X', 602, 0, months, Round100(food), 0);
        add(payDate, 'X', 603, 0, months, Round100(transport), 0);
        add(payDate, 'X', 651, 0, 4, Round100(difference * 0.04), 0);
        add(payDate, 'X', 652, 0, 4, Round100(difference * 0.04), 0);
        if (c.salary(year) >= 4 * MinimumWage(year, m_cal.year))
            add(payDate, 'X', 653, 0, 1, Round100(difference * 0.01), 0);
        // The monthly loop stops at the last day of the contract, so it has no settlement row for
        // this date. The row carries zero days, as the payment covers no new time worked.
        if (c.lastDay() < payDate)   // paid after leaving: a settlement row of its own
            settlements.add({c.company, c.employee, c.number, D(payDate), "N", c.epsOn(payDate), branch(payDate),
                             c.afp, 0, difference, difference, 0});
    }

    // Final settlement of a contract that ended within the years kept.
    if (!c.active() && c.retired >= m_cal.firstMonth()) {
        const QDate d = c.retired;
        const double salary = c.salary(d.year());
        // Counts from 1 January, both ends included, and stops at 360: leaving on 31 December
        // gives 365 days, cut to 360, hence a fraction of exactly 1.
        const int days = std::min(360, int(QDate(d.year(), 1, 1).daysTo(d)) + 1);
        const double fraction = days / 360.0;
        const double cesantias = Round100(salary * fraction);
        add(d, 'D', 11, 0, days, cesantias, 0);
        add(d, 'D', 12, 0, days, Round100(cesantias * 0.12 * fraction), 0);
        add(d, 'D', 9, 0, 15 * fraction, Round100(salary / 2 * fraction), 0);
        // From July on, the monthly loop has already paid this conc for the year, so only earlier
        // leavers get the proportional part.
        if (d.month() < 7)
            add(d, 'D', 5, 0, 15 * fraction, Round100(salary / 2 * fraction), 0);
        add(d, 'D', 8, 0, 30 * fraction, Round100(salary * fraction), 0);
        add(d, 'D', 201, 0, 4, Round100(cesantias * 0.04), 0);
        add(d, 'D', 202, 0, 4, Round100(cesantias * 0.04), 0);
        for (size_t k = 0; k < c.loans.size(); ++k) {
            const Loan& loan = c.loans[k];
            const int paid = paidInstalments[int(k)];
            if (loan.start <= d && paid < loan.instalments) {
                // What is still owed is taken in one row: with 5 of 12 instalments of 100,000
                // paid, the quantity is 7 and the value 700,000. Marking the loan as paid keeps
                // the balance below in step.
                add(d, 'D', loan.conc, loan.seq, loan.instalments - paid, loan.instalment * (loan.instalments - paid), loan.total);
                paidInstalments[int(k)] = loan.instalments;
            }
        }
    }

    for (size_t k = 0; k < c.loans.size(); ++k) {
        const Loan& loan = c.loans[k];
        const int paid = std::min(loan.instalments, paidInstalments[int(k)]);
        // The balance is the total less the instalments paid: 1,200,000 with 5 paid of 100,000
        // leaves 700,000. Without a third party the column gets a typed null instead of zero.
        novelties.add({c.company, c.employee, c.number, loan.conc, loan.seq, D(loan.start), loan.total,
                       loan.instalment, loan.instalments, loan.total - loan.instalment * paid,
                       loan.thirdParty > 0 ? QVariant(loan.thirdParty) : QVariant(QMetaType(QMetaType::Double))});
    }

    for (const auto& [key, value] : yearly) {
        const auto& [year, conc, seq] = key;
        // One row per year, conc and sequence, dated 31 December even if the contract ended
        // earlier or the year is still open. The sum includes the rows that add sent to the open
        // payroll.
        totals.add({c.company, c.employee, c.number, D(QDate(year, 12, 31)), "N", conc, seq, 0.0, value, 0.0});
    }
}

}  // namespace demodata
