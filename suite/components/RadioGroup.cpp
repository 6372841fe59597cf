/*
 * Keeps a grid of radio buttons in step with a list of texts. Button ids are list indexes, so the
 * checked id is the chosen index. New texts or a new column count destroy and recreate the
 * buttons, then restore the choice by index if it still exists.
 */
#include "suite/components/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(8, 4, 8, 4);
    m_layout->setVerticalSpacing(2);
    // Moving the choice toggles one button off and another on; reacting to the checked one gives a
    // single Click, and clearing gives none.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit Click();
    });
}

void TRadioGroup::SetItems(const QStringList& items)
{
    m_items = items;
    Rebuild();
}

void TRadioGroup::SetColumns(int columns)
{
    m_columns = qMax(1, columns);
    Rebuild();
}

void TRadioGroup::Rebuild()
{
    const int chosen = ItemIndex();
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    // Rounds up and fills column by column: 5 items in 2 columns make 3 rows, so item 3 lands in
    // row 0, column 1.
    const int rows = (int(m_items.size()) + m_columns - 1) / m_columns;
    for (int i = 0; i < m_items.size(); ++i) {
        auto* b = new QRadioButton(m_items.at(i), this);
        b->setObjectName(objectName() + QStringLiteral("_%1").arg(i));
        m_group->addButton(b, i);
        m_layout->addWidget(b, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
    }
    if (chosen >= 0 && chosen < m_items.size())
        m_group->button(chosen)->setChecked(true);
}

int TRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index == ItemIndex())
        return;
    if (index < 0 || index >= m_items.size()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while clearing.
        m_group->setExclusive(false);
        for (QAbstractButton* b : m_group->buttons())
            b->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    m_group->button(index)->setChecked(true);
}

QString TRadioGroup::ItemText() const
{
    const int i = ItemIndex();
    return i >= 0 ? m_items.value(i) : QString();
}

QRadioButton* TRadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton*>(m_group->button(index));
}
