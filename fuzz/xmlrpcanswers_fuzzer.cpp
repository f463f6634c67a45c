// XML-RPC answers as the service (or anything pretending to be it) sends
// them: parsing, then the reads a service call makes of the result.
#include "fuzz/fuzzinput.h"
#include "net/xmlrpc.h"

namespace {

// Walks a value the way the service calls do; accessor misuse raises.
void Touch(const XmlRpcValue &value, int depth) {
    if (depth > 64)
        return;
    try {
        switch (value.GetKind()) {
            case XmlRpcValue::Array:
                for (int i = 0; i < value.Size(); ++i)
                    Touch(value[i], depth + 1);
                break;
            case XmlRpcValue::Struct:
                for (const auto &member : value.StructMembers())
                    Touch(member.second, depth + 1);
                value.Member(QStringLiteral("id")).AsString();
                break;
            default:
                value.AsInt();
                break;
        }
    } catch (const CXmlRpcException &) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    XmlRpcValue result;
    if (ParseXmlRpcResponse(body, result))
        Touch(result, 0);
    DecodeXmlRpcBase64(QString::fromUtf8(body));
    return 0;
}
