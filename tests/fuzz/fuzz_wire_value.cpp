// A request body as the server reads it: parsed with its depth limit, then every member
// decoded as values, parameters and a data packet, and written back as a reply writes it.
#include "platform/Exception.h"
#include "suite/server/WireFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const nlohmann::json body = WireFormat::Parse(std::string(reinterpret_cast<const char*>(data), size));
        for (const auto& [key, value] : body.items()) {
            std::string out;
            try {
                if (key == "args")
                    WireFormat::AppendArgs(out, WireFormat::ToArgs(value));
                else if (key == "params")
                    WireFormat::AppendParams(out, WireFormat::ToParams(value));
                else if (key == "packet")
                    WireFormat::AppendPacket(out, WireFormat::ToPacket(value));
                else
                    WireFormat::AppendVariant(out, WireFormat::ToVariant(value));
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
    return 0;
}
