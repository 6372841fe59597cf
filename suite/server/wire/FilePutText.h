#pragma once

#include "suite/server/wire/WireFormat.h"

#include <QString>

#include <functional>
#include <optional>
#include <string_view>

// A Generic "PutFile" call read from its body without decoding its file: the file's base64 text
// stays in the body and is decoded a piece at a time as the file is written.
namespace FilePutText {

// Takes one piece of the file; false stops the decoding.
using PieceWriter = std::function<bool(const char* data, qsizetype size)>;

struct Put
{
    QString remoteName;
    std::string_view base64;  // into the body's text: plain, padded base64
};

// The put that the body member key (a call's arguments) holds: [{"t":"array","lo":0,"v":
// ["PutFile", local name, remote name, {"t":"bytes","v":BASE64}]}, empty or null]. None for
// anything else, and for text that the general decoders might read otherwise (an escape in the
// base64, a NUL in a name, base64 not plain and padded): that goes the general way.
std::optional<Put> Find(const WireFormat::Body& body, std::string_view key);

qint64 DecodedSize(std::string_view base64);
// The bytes of base64 (as Find hands it out) in pieces of up to pieceSize bytes; false when
// write stopped.
bool Decode(std::string_view base64, const PieceWriter& write, qsizetype pieceSize = 1 << 20);

} // namespace FilePutText
