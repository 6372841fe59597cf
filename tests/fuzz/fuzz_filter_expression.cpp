// A filter text compiled, bound to a dataset of every common field type and evaluated on
// its records.
#include "platform/data/ClientDataSet.h"
#include "platform/data/FilterExpression.h"
#include "platform/values/Exception.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The dataset is built once, on the first call, and shared by the inputs that follow, so code
// using it may move the cursor but must leave its fields and records as they are.
TClientDataSet& dataSet()
{
    static std::unique_ptr<TClientDataSet> ds = [] {
        auto d = std::make_unique<TClientDataSet>();
        d->FieldDefs().Add(QStringLiteral("COD"), TFieldType::ftInteger);
        d->FieldDefs().Add(QStringLiteral("NOM"), TFieldType::ftString, 10);
        d->FieldDefs().Add(QStringLiteral("SUELDO"), TFieldType::ftFloat);
        d->FieldDefs().Add(QStringLiteral("FEC"), TFieldType::ftDate);
        d->FieldDefs().Add(QStringLiteral("ACTIVO"), TFieldType::ftBoolean);
        d->CreateDataSet();
        // For k = 1 the record holds 1, "ANA 1", 1000.5, day 45001 and false; k = 0 gives the zero
        // number and a true flag.
        for (int k = 0; k < 3; ++k) {
            d->Append();
            d->FieldByName(QStringLiteral("COD")).SetAsInteger(k);
            d->FieldByName(QStringLiteral("NOM")).SetAsString(QStringLiteral("ANA %1").arg(k));
            d->FieldByName(QStringLiteral("SUELDO")).SetAsFloat(1000.5 * k);
            d->FieldByName(QStringLiteral("FEC")).SetAsDateTime(45000 + k);
            d->FieldByName(QStringLiteral("ACTIVO")).SetAsBoolean(k % 2 == 0);
            d->Post();
        }
        return d;
    }();
    return *ds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TClientDataSet& ds = dataSet();
    // A refused filter text ends here as an Exception and is a normal result; an error of another
    // kind escapes and stops the run.
    try {
        FilterExpression e(text);
        e.Bind(ds);
        // First is needed because the shared cursor stays where the previous input left it, at the
        // end or on the record that raised.
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::vector<Variant> values;
            for (int k = 0; k < ds.FieldCount(); ++k)
                values.push_back(ds.Fields()[k].Value());
            (void)e.Matches(values);
        }
    } catch (const Exception&) {
    }
    return 0;
}
