#include "scopedxmlstreamreader.h"

using namespace Velmora;

ScopedXmlStreamReader::ScopedXmlStreamReader(QXmlStreamReader &reader)
    : ScopedXmlStreamReader(reader, nullptr)
{ }

ScopedXmlStreamReader::ScopedXmlStreamReader(QXmlStreamReader &reader, ScopedXmlStreamReader *parent)
    : m_reader(&reader)
    , m_parent(parent)
{ }

ScopedXmlStreamReader::ScopedXmlStreamReader(ScopedXmlStreamReader &&other) noexcept
    : m_reader(other.m_reader)
    , m_parent(other.m_parent)
    , m_depth(other.m_depth)
    , m_subReaderActive(other.m_subReaderActive)
{
    // A scope with an open sub-scope cannot move, the sub-scope points to it.
    Q_ASSERT(!other.m_subReaderActive);
    other.m_reader = nullptr;
    other.m_parent = nullptr;
}

ScopedXmlStreamReader::~ScopedXmlStreamReader()
{
    if (!m_reader) {
        return; // moved from
    }
    Q_ASSERT(!m_subReaderActive);

    if (m_parent && m_depth == 1 && m_reader->isStartElement()) {
        // A sub-scope that never moved is still on its element's start tag: skip the element, so that the
        // parent continues after it here too instead of reading the element's content as its own.
        m_reader->skipCurrentElement();
    } else if (m_depth >= 2) {
        // Inside a child: read on to the end tag of our own element, so the parent continues right after it.
        // An end tag we are on (e.g. after readElementText) is not counted yet.
        if (m_reader->isEndElement()) {
            --m_depth;
        }
        while (m_depth >= 1 && !m_reader->atEnd() && !m_reader->hasError()) {
            m_reader->readNext();
            if (m_reader->isStartElement()) {
                ++m_depth;
            } else if (m_reader->isEndElement()) {
                --m_depth;
            }
        }
    }

    if (m_parent) {
        m_parent->m_subReaderActive = false;
    }
}

ScopedXmlStreamReader ScopedXmlStreamReader::subReader()
{
    Q_ASSERT(!m_subReaderActive);
    m_subReaderActive = true;
    return ScopedXmlStreamReader(*m_reader, this);
}

bool ScopedXmlStreamReader::readNextElement()
{
    Q_ASSERT(!m_subReaderActive);
    do {
        if (m_reader->isEndElement()) {
            --m_depth;
        }
        if (m_reader->atEnd() || m_reader->hasError() || m_depth < 1) {
            return false;
        }
        m_reader->readNext();
    } while (!m_reader->isStartElement());
    ++m_depth;
    return true;
}

bool ScopedXmlStreamReader::readNextSibling()
{
    Q_ASSERT(!m_subReaderActive);
    if (m_depth == 1 && m_reader->isStartElement()) {
        return readNextElement();
    }

    if (m_reader->isStartElement() && m_depth > 1) {
        m_reader->skipCurrentElement();
        --m_depth;
    } else if (m_reader->isEndElement()) {
        --m_depth;
    }

    const int level = m_depth;
    // Below 1 our own element has ended: anything further belongs to the enclosing scope.
    if (level < 1) {
        return false;
    }
    while (!m_reader->atEnd() && !m_reader->hasError()) {
        m_reader->readNext();
        if (m_reader->isStartElement()) {
            if (m_depth == level) {
                ++m_depth;
                return true;
            }
            ++m_depth;
        } else if (m_reader->isEndElement()) {
            if (m_depth == level) {
                // The end of the element holding this level: like every end tag it counts only when reading
                // on from it, so that a further call or the end of the scope sees the right depth.
                return false;
            }
            --m_depth;
        }
    }
    return false;
}

QStringView ScopedXmlStreamReader::name() const
{
    return m_reader->name();
}

QXmlStreamAttributes ScopedXmlStreamReader::attributes() const
{
    return m_reader->attributes();
}

QString ScopedXmlStreamReader::readElementText(QXmlStreamReader::ReadElementTextBehaviour behaviour)
{
    Q_ASSERT(!m_subReaderActive);
    return m_reader->readElementText(behaviour);
}

bool ScopedXmlStreamReader::isElement(QLatin1String name) const
{
    return m_reader->name() == name;
}
