#pragma once

#include "platform/data/FieldType.h"
#include "platform/values/Variant.h"

#include <QList>
#include <QString>

// The content of a data packet: field metadata and rows of values (null where absent).
// The dataset layer reads and writes it as the XML data packet; the application server
// produces it from its statements and sends it over the wire.
struct TPacketField
{
    QString name;
    TFieldType type = TFieldType::ftString;
    int size = 0;          // characters for strings, decimals for BCD, 0 otherwise
    bool required = false;
    // The packet's subtype of a memo or blob: "WideText" for a memo held as UTF-16, empty
    // for the usual one (a memo in the code page, a binary blob) or another writer's blob kind.
    QString subType{};
};

struct TDataPacket
{
    QList<TPacketField> fields;
    QList<QList<Variant>> rows;  // each row has one value per field
};

// A typed parameter value as it travels to the server; a null date stays typed.
struct TParamValue
{
    QString name;
    TFieldType dataType = TFieldType::ftUnknown;
    Variant value;
};

// What a remote client dataset needs of the application server.
class IAppServer
{
public:
    virtual ~IAppServer() = default;

    // Runs the provider's statement (the client's command text for the generic provider)
    // with the parameters bound by name; answers the rows.
    virtual TDataPacket GetRecords(const QString& providerName, const QString& commandText,
                                   const QList<TParamValue>& params) = 0;

    // Late-bound remote method by name; arguments are in/out, the result is the answer.
    virtual Variant Call(const QString& method, QList<Variant>& args) = 0;
};
