// ScopedXmlStreamReader over arbitrary XML, driven by a sequence of operations taken from the input itself
// (so that seeds stay plain XML documents).

#include "fuzzsupport.h"

#include <scopedxmlstreamreader.h>

#include <QString>

using namespace Velmora;

namespace {

class Walker
{
public:
    Walker(const QByteArray &text, QXmlStreamReader &xml)
        : m_text(text)
        , m_xml(xml)
    { }

    void walk(ScopedXmlStreamReader &reader, int depth)
    {
        // Until the scope moves, the reader is on the scope's own start tag, which has its scope already.
        bool moved = false;
        while (m_budget-- > 0) {
            switch (nextOperation() % 6) {
            case 0:
                if (!reader.readNextElement()) {
                    return;
                }
                moved = true;
                break;
            case 1:
                if (!reader.readNextSibling()) {
                    return;
                }
                moved = true;
                break;
            case 2:
                // A scope and element text only exist for the start tag the reader is on.
                if (moved && m_xml.isStartElement() && depth < 100) {
                    const QString name = m_xml.name().toString();
                    {
                        auto sub = reader.subReader();
                        walk(sub, depth + 1);
                    }
                    // Leaving the scope puts the reader on its element's end tag.
                    Fuzz::check(m_xml.hasError() || m_xml.atEnd() || (m_xml.isEndElement() && m_xml.name() == name),
                                "scope did not end on its end tag");
                }
                break;
            case 3:
                if (m_xml.isStartElement()) {
                    reader.readElementText(depth % 2 ? QXmlStreamReader::SkipChildElements
                                                     : QXmlStreamReader::IncludeChildElements);
                }
                break;
            case 4:
                reader.isElement(QLatin1String("a"));
                reader.attributes();
                break;
            case 5:
                return;
            }
        }
    }

private:
    unsigned char nextOperation()
    {
        if (m_text.isEmpty()) {
            return 0;
        }
        return static_cast<unsigned char>(m_text.at(m_position++ % m_text.size()));
    }

    const QByteArray &m_text;
    QXmlStreamReader &m_xml;
    qsizetype m_position = 0;
    // Bounds the work per input; every operation but a scope's end moves the reader or returns.
    int m_budget = 100000;
};

} // namespace

VELMORA_FUZZ_QUIET_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = Fuzz::input(data, size);
    QXmlStreamReader xml(text);
    {
        ScopedXmlStreamReader reader(xml);
        Walker(text, xml).walk(reader, 0);
    }
    return 0;
}
