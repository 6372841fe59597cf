#pragma once

#include "platform/data/DataPacket.h"
#include "platform/data/DataSet.h"
#include "platform/data/Params.h"
#include "platform/values/Variant.h"

#include <QHash>
#include <QString>

// The in-memory client dataset: created from its field definitions, loaded from a data
// packet (XML or TDataPacket) or, when it has a remote server, from the provider.
class TClientDataSet : public TDataSet
{
public:
    TClientDataSet() = default;

    // Setting the command text derives the parameter list (values of same-named
    // parameters are kept).
    const QString& CommandText() const { return m_commandText; }
    void SetCommandText(const QString& value);
    const QString& ProviderName() const { return m_providerName; }
    void SetProviderName(const QString& value) { m_providerName = value; }
    IAppServer* RemoteServer() const { return m_remoteServer; }
    void SetRemoteServer(IAppServer* value) { m_remoteServer = value; }

    TParams& Params() { return m_params; }
    const TParams& Params() const { return m_params; }
    TParam& ParamByName(const QString& name) const { return m_params.ParamByName(name); }
    TParam* FindParam(const QString& name) const { return m_params.FindParam(name); }

    // Creates an empty store from FieldDefs (or the persistent fields) and opens.
    void CreateDataSet();

    // The data packet: XML text, or (Data) the same packet as a byte array. Writing
    // closes, loads and opens; an empty value just closes. Reading a closed dataset
    // answers an empty text / an empty variant.
    QString XMLData() const;
    void SetXMLData(const QString& xml);
    Variant Data() const;
    void SetData(const Variant& data);

    // Loads the packet (closing first) and opens; ToPacket answers the data fields and
    // every record in the order of insertion (neither filter nor index apply).
    void LoadFromPacket(const TDataPacket& packet);
    TDataPacket ToPacket() const;

    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

protected:
    void InternalOpen() override;

private:
    void LoadPacketIntoStore(const TDataPacket& packet);

    QString m_commandText;
    QString m_providerName;
    IAppServer* m_remoteServer = nullptr;
    TParams m_params;
    bool m_hasPacket = false;
    bool m_createEmpty = false;
    TDataPacket m_pendingPacket;
    // The packet subtypes of the memos and blobs last loaded, by upper-cased field name, so
    // that the dataset's own packet keeps them.
    QHash<QString, QString> m_subTypes;
};
