#pragma once

#include "platform/data/ClientDataSet.h"

class TDCOMConnection;

// The remote client dataset: a client dataset whose provider lives on the application
// server reached through a connection.
class SClientDataSet : public TClientDataSet
{
public:
    SClientDataSet() = default;
    explicit SClientDataSet(const QString& name) { SetName(name); }

    TDCOMConnection* RemoteConnection() const { return m_connection; }
    // Binds the dataset to the connection's application server (nullptr unbinds).
    void SetRemoteConnection(TDCOMConnection* connection);

private:
    TDCOMConnection* m_connection = nullptr;
};
