/*
 * Binds the dataset to a connection, which it does not own.
 */
#include "suite/components/SClientDataSet.h"

#include "suite/base/TDCOMConnection.h"

void SClientDataSet::SetRemoteConnection(TDCOMConnection* connection)
{
    m_connection = connection;
    SetRemoteServer(connection);
}
