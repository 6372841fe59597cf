// A request body as the server reads it, two ways: parsed into a tree with its depth limit and
// every member decoded from the tree, and read in place by WireFormat::Body. Every member goes
// through every decoder and is written back as a reply writes it. Both must refuse the body, or
// both give the same text (the same refusal of a member included); anything else aborts.
#include "platform/values/Exception.h"
#include "suite/server/wire/WireFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::string attempt(const std::function<void(std::string&)>& decode)
{
    std::string out;
    try {
        decode(out);
    } catch (const Exception& e) {
        return "!" + e.Message().toStdString();
    }
    return out;
}

// What each decoder makes of a member, written back; the same list on both sides.
template <typename Args, typename Params, typename Packet, typename Value, typename Text>
std::string decodeAll(Args args, Params params, Packet packet, Value value, Text text)
{
    std::string out;
    out += attempt([&](std::string& o) { WireFormat::AppendArgs(o, args()); }) + "\n";
    out += attempt([&](std::string& o) { WireFormat::AppendParams(o, params()); }) + "\n";
    out += attempt([&](std::string& o) { WireFormat::AppendPacket(o, packet()); }) + "\n";
    out += attempt([&](std::string& o) { WireFormat::AppendVariant(o, value()); }) + "\n";
    out += attempt([&](std::string& o) { o += text().toStdString(); }) + "\n";
    return out;
}

void compare(const std::string& body, int maxDepth)
{
    const int jsonDepth = WireFormat::JsonDepthFor(maxDepth);
    std::string tree;
    std::vector<std::string> keys;
    try {
        const json b = WireFormat::Parse(body, jsonDepth);
        for (const auto& [key, value] : b.items()) {
            keys.push_back(key);
            const json& v = value;
            tree += key + ":\n" + decodeAll([&] { return WireFormat::ToArgs(v, maxDepth); },
                                            [&] { return WireFormat::ToParams(v, maxDepth); },
                                            [&] { return WireFormat::ToPacket(v, maxDepth); },
                                            [&] { return WireFormat::ToVariant(v, maxDepth); },
                                            [&] { return WireFormat::Text(v); });
        }
    } catch (const Exception& e) {
        tree = "#" + e.Message().toStdString();
    }
    std::string reader;
    try {
        const WireFormat::Body b(body, jsonDepth);
        for (const std::string& key : keys) {
            if (!b.Has(key))
                reader += "(missing)";
            reader += key + ":\n" + decodeAll([&] { return b.Args(key, maxDepth); },
                                              [&] { return b.Params(key, maxDepth); },
                                              [&] { return b.Packet(key, maxDepth); },
                                              [&] { return b.Value(key, maxDepth); },
                                              [&] { return b.Text(key); });
        }
    } catch (const Exception& e) {
        reader = "#" + e.Message().toStdString();
    }
    // The tree parser's own refusals have its own wording: the reader need only refuse too.
    const bool parserRefused = tree.starts_with("#") && tree.find("[json.exception.") != std::string::npos;
    const bool same = parserRefused ? reader.starts_with("#Solicitud mal formada: ") : reader == tree;
    if (!same) {
        std::fprintf(stderr, "max depth %d\ntree:\n", maxDepth);
        std::fwrite(tree.data(), 1, tree.size(), stderr);
        std::fprintf(stderr, "\nreader:\n");
        std::fwrite(reader.data(), 1, reader.size(), stderr);
        std::fprintf(stderr, "\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    compare(body, WireFormat::kDefaultMaxDepth);
    compare(body, 2);
    return 0;
}
