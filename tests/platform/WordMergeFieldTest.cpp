/*
 * Checks how a field's instruction text is parsed and how its switches shape a value.
 * ParseMergeField fills a MergeFieldRef with the column and the switches, and ApplyMergeField then
 * uses that ref on a value.
 */
#include "platform/word/MergeField.h"

#include "TestSupport.h"

using namespace word;

TEST(WordMergeField, InstructionsAndSwitches)
{
    // The keys are in lower case while most instructions write "C01", so a match depends on the
    // parser folding the name's case first.
    const QHash<QString, int> columns = {{QStringLiteral("c01"), 0}, {QStringLiteral("c02"), 1},
                                         {QStringLiteral("nombre completo"), 2}};
    struct Case
    {
        QString instruction;
        bool isMergeField;
        int column;
        QString shown;  // for the value "ana maría"; for an empty value nothing is shown
    };
    const QString value = QStringLiteral("ana maría");
    // An unknown name such as C99 is still a merge field, with column -1, whereas MERGEFIELD
    // without a name is not one. In "c02\*" the backslash ends the name without a space.
    const Case cases[] = {
        {QStringLiteral(" MERGEFIELD C01 "), true, 0, value},
        {QStringLiteral(" MERGEFIELD  \"C02\" \\* MERGEFORMAT "), true, 1, value},
        {QStringLiteral("mergefield c02\\* MERGEFORMAT"), true, 1, value},
        {QStringLiteral("MERGEFIELD \"Nombre Completo\""), true, 2, value},
        {QStringLiteral("MERGEFIELD C99"), true, -1, value},
        {QStringLiteral("MERGEFIELD C01 \\* Upper"), true, 0, QStringLiteral("ANA MARÍA")},
        {QStringLiteral("MERGEFIELD C01 \\* FirstCap"), true, 0, QStringLiteral("Ana maría")},
        {QStringLiteral("MERGEFIELD C01 \\* Caps"), true, 0, QStringLiteral("Ana María")},
        {QStringLiteral("MERGEFIELD C01 \\* Lower \\b \"Sr(a). \" \\f \".\""), true, 0, QStringLiteral("Sr(a). ana maría.")},
        {QStringLiteral("MERGEFIELD C01 \\@ \"dd/MM/yyyy\" \\* Upper"), true, 0, QStringLiteral("ANA MARÍA")},
        {QStringLiteral("MERGEFIELD"), false, -1, QString()},
        {QStringLiteral(" PAGE "), false, -1, QString()},
        {QStringLiteral("IF 1 = 1 \"MERGEFIELD C01\""), false, -1, QString()},
    };
    for (const Case& c : cases) {
        MergeFieldRef ref;
        ASSERT_EQ(ParseMergeField(c.instruction, columns, ref), c.isMergeField) << c.instruction.toStdString();
        if (!c.isMergeField)
            continue;
        EXPECT_EQ(ref.column, c.column) << c.instruction.toStdString();
        EXPECT_EQ(ApplyMergeField(ref, value), c.shown) << c.instruction.toStdString();
        // An empty value shows nothing at all, so the \b and \f texts around it must vanish too.
        EXPECT_EQ(ApplyMergeField(ref, QString()), QString()) << c.instruction.toStdString();
    }
}
