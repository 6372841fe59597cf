#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

// A titled group of radio buttons in columns, chosen by index. Click runs whenever the
// chosen item changes, by the user or by code, as the forms' handlers expect.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    explicit TRadioGroup(const QString& caption = QString(), QWidget* parent = nullptr);

    void SetItems(const QStringList& items);
    QStringList Items() const { return m_items; }
    int Columns() const { return m_columns; }
    void SetColumns(int columns);

    int ItemIndex() const;       // -1 when none is chosen
    void SetItemIndex(int index);  // out of range: none
    QString ItemText() const;    // text of the chosen item, "" when none
    QRadioButton* Button(int index) const;

signals:
    void Click();

private:
    void Rebuild();

    QStringList m_items;
    int m_columns = 1;
    QButtonGroup* m_group;
    QGridLayout* m_layout;
};
