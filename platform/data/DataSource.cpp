/*
 * Passes the events of one TDataSet on to a callback and a Qt signal. The dataset is not owned:
 * SetDataSet and the destructor only register and unregister, and DataSetDestroyed just drops the
 * pointer.
 */
#include "platform/data/DataSource.h"

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->UnregisterSource(this);
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->UnregisterSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->RegisterSource(this);
    // Sent for a null dataset too, so listeners can clear what they show.
    Notify(TDataEvent::deDataSetChange, nullptr);
}

TDataSetState TDataSource::State() const
{
    return m_dataSet ? m_dataSet->State() : dsInactive;
}

void TDataSource::Edit()
{
    if (m_dataSet && m_dataSet->State() == dsBrowse)
        m_dataSet->Edit();
}

void TDataSource::DataSetDestroyed()
{
    m_dataSet = nullptr;
    emit dataSetChanged();
}

// The callback runs before the signal. A disabled source drops the event; nothing is queued for
// later.
void TDataSource::Notify(TDataEvent event, TField* field)
{
    if (!m_enabled)
        return;
    switch (event) {
    case TDataEvent::deUpdateState:
        if (OnStateChange)
            OnStateChange(*this);
        emit stateChanged();
        return;
    case TDataEvent::deFieldChange:
        if (OnDataChange)
            OnDataChange(*this, field);
        emit dataChanged(field);
        return;
    case TDataEvent::deRecordChange:
        if (OnDataChange)
            OnDataChange(*this, nullptr);
        emit dataChanged(nullptr);
        return;
    case TDataEvent::deDataSetScroll:
        if (OnDataChange)
            OnDataChange(*this, nullptr);
        emit scrolled();
        return;
    case TDataEvent::deDataSetChange:
        if (OnDataChange)
            OnDataChange(*this, nullptr);
        emit dataSetChanged();
        return;
    }
}
