// XML documents through the tree parser (configuration, skins, play lists)
// and the stream reader (album files).
#include "fuzz/fuzzinput.h"
#include "xml/xmlparser.h"
#include "xml/xmlstreamreader.h"

namespace {

// This handler only tracks element depth and counts character bytes, so the stream reader parses
// without anything being built from the input.
class Sink : public CXmlStreamHandler {
public:
    void StartElement(int) override { ++m_depth; }
    void EndElement() override { --m_depth; }
    void Characters(const char *, int length) override { m_chars += length; }

private:
    int m_depth = 0;
    long long m_chars = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes = FuzzBytes(data, size);
    // The reader is built once with its element names and is shared by every input.
    static const CXmlStreamReader reader({"albums", "album", "id", "music"});
    Sink sink;
    reader.ReadBytes(bytes, sink);
    CXmlParser xml;
    if (xml.LoadBytes(bytes)) {
        const XmlNodeListPtr nodes = xml.SelectNodes(QStringLiteral("//*"));
        // The text is read from at most 64 nodes, which keeps the time per input bounded. A null
        // node list is skipped.
        for (int i = 0; nodes && i < nodes->length() && i < 64; ++i)
            CXmlParser::GetText(nodes->item(i));
        xml.GetXml();
    }
    return 0;
}
