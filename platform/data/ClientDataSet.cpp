/*
 * Fills the in-memory store of the dataset from one of three sources and writes it back out as a
 * packet. CreateDataSet and the loaders only leave a mark (m_createEmpty, or m_hasPacket with
 * m_pendingPacket) and call Open, which calls back InternalOpen to pick the source. XML text, byte
 * arrays and files are first parsed into a TDataPacket and then take the same path through
 * LoadFromPacket. In the other direction, ToPacket feeds XMLData, Data and SaveToFile.
 */
#include "platform/data/ClientDataSet.h"

#include "platform/data/XmlDataPacket.h"
#include "platform/values/Exception.h"

#include <QFile>
#include <QSaveFile>

void TClientDataSet::SetCommandText(const QString& value)
{
    // The new list is built aside, so an exception while parsing or copying values leaves both the
    // old parameters and the old text in place.
    TParams derived;
    derived.ParseSQL(value, true);
    derived.AssignValues(m_params);
    m_params = std::move(derived);
    m_commandText = value;
}

void TClientDataSet::CreateDataSet()
{
    Close();
    m_hasPacket = false;
    m_pendingPacket = TDataPacket{};
    m_subTypes.clear();
    m_createEmpty = true;
    try {
        Open();
    } catch (...) {
        m_createEmpty = false;
        throw;
    }
    m_createEmpty = false;
}

void TClientDataSet::InternalOpen()
{
    // The order sets the priority: an explicit creation first, then a waiting packet, and the
    // server only when neither is present.
    if (m_createEmpty) {
        CreateStore();
        return;
    }
    if (m_hasPacket) {
        // The packet serves one open only. After a Close, a plain Open goes to the remote server
        // or raises the error below.
        TDataPacket packet = std::move(m_pendingPacket);
        m_pendingPacket = TDataPacket{};
        m_hasPacket = false;
        LoadPacketIntoStore(packet);
        return;
    }
    if (m_remoteServer) {
        const TDataPacket packet = m_remoteServer->GetRecords(m_providerName, m_commandText,
                                                              m_params.ToValues());
        LoadPacketIntoStore(packet);
        return;
    }
    throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
}

void TClientDataSet::LoadPacketIntoStore(const TDataPacket& packet)
{
    std::vector<Column> columns;
    columns.reserve(size_t(packet.fields.size()));
    m_subTypes.clear();
    for (const TPacketField& f : packet.fields) {
        if (!f.subType.isEmpty())
            m_subTypes.insert(f.name.toUpper(), f.subType);
        Column c;
        c.name = f.name;
        c.type = f.type;
        c.size = f.size;
        c.required = f.required;
        columns.push_back(c);
    }
    CreateStoreFromColumns(columns);
    for (const QList<Variant>& row : packet.rows) {
        // AppendStoreRow would accept a short row and leave nulls, so a mismatch such as 3 values
        // for 4 fields has to be stopped here.
        if (row.size() != packet.fields.size())
            throw EDatabaseError(QStringLiteral("Paquete de datos no válido: la fila tiene %1 valores para %2 campos")
                                     .arg(row.size()).arg(packet.fields.size()));
        AppendStoreRow(row);
    }
}

void TClientDataSet::LoadFromPacket(const TDataPacket& packet)
{
    Close();
    m_pendingPacket = packet;
    m_hasPacket = true;
    try {
        Open();
    } catch (...) {
        // Open can throw before InternalOpen takes the packet, for instance from BeforeOpen; a
        // packet left waiting would then be loaded by the next Open.
        m_hasPacket = false;
        m_pendingPacket = TDataPacket{};
        throw;
    }
}

TDataPacket TClientDataSet::ToPacket() const
{
    TDataPacket packet;
    if (!Active())
        return packet;
    for (const Column& c : StoreColumns()) {
        TPacketField f;
        f.name = c.name;
        f.type = c.type;
        f.size = c.size;
        f.required = c.required;
        if (c.type == TFieldType::ftMemo || c.type == TFieldType::ftBlob)
            f.subType = m_subTypes.value(c.name.toUpper());
        packet.fields << f;
    }
    const int n = StoreRowCount();
    packet.rows.reserve(n);
    for (int i = 0; i < n; ++i)
        packet.rows << StoreRow(i);
    return packet;
}

QString TClientDataSet::XMLData() const
{
    if (!Active())
        return QString();
    return XmlDataPacket::Write(ToPacket());
}

void TClientDataSet::SetXMLData(const QString& xml)
{
    Close();
    if (xml.trimmed().isEmpty())
        return;
    LoadFromPacket(XmlDataPacket::Read(xml));
}

Variant TClientDataSet::Data() const
{
    if (!Active())
        return Variant();
    return Variant(XmlDataPacket::WriteUtf8(ToPacket()));
}

void TClientDataSet::SetData(const Variant& data)
{
    Close();
    if (data.IsEmptyOrNull())
        return;
    if (data.IsString()) {
        SetXMLData(data.toString());
        return;
    }
    const QByteArray bytes = data.toBytes();
    if (bytes.trimmed().isEmpty())
        return;
    LoadFromPacket(XmlDataPacket::ReadUtf8(bytes));
}

void TClientDataSet::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se puede abrir el archivo \"%1\"").arg(fileName));
    // Reading and parsing come before LoadFromPacket closes the dataset, so an exception in either
    // leaves the current content open.
    const QByteArray bytes = file.readAll();
    LoadFromPacket(XmlDataPacket::ReadUtf8(bytes));
}

void TClientDataSet::SaveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("No se puede crear el archivo \"%1\"").arg(fileName));
    // The result of write is not needed: QSaveFile remembers a write error and commit then fails,
    // leaving an existing file untouched.
    file.write(XmlDataPacket::WriteUtf8(ToPacket()));
    if (!file.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo \"%1\"").arg(fileName));
}
