// A data packet read from XML, written back and read again.
#include "platform/data/XmlDataPacket.h"
#include "platform/values/Exception.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const TDataPacket packet =
            XmlDataPacket::ReadUtf8(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        XmlDataPacket::ReadUtf8(XmlDataPacket::WriteUtf8(packet));
    } catch (const Exception&) {
    }
    return 0;
}
