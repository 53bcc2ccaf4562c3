#ifndef VELMORA_SCOPEDXMLSTREAMREADER_H
#define VELMORA_SCOPEDXMLSTREAMREADER_H

#include "velmora_export.h"

#include <QLatin1String>
#include <QStringView>
#include <QXmlStreamReader>

namespace Velmora {

/** A view on a QXmlStreamReader limited to one element and its content.
 *
 *  The outermost scope covers the whole document. subReader() opens a scope for the current element; while it
 *  exists only it may advance the reader, and when it is destroyed the reader is moved on to the end tag of that
 *  element, so the enclosing scope continues right after it, however much of the element was read.
 */
class VELMORA_EXPORT ScopedXmlStreamReader
{
public:
    /** The outermost scope over the whole document read by @p reader, which must outlive it. */
    explicit ScopedXmlStreamReader(QXmlStreamReader &reader);
    ScopedXmlStreamReader(ScopedXmlStreamReader &&other) noexcept;
    ~ScopedXmlStreamReader();

    ScopedXmlStreamReader(const ScopedXmlStreamReader &) = delete;
    ScopedXmlStreamReader &operator=(const ScopedXmlStreamReader &) = delete;
    ScopedXmlStreamReader &operator=(ScopedXmlStreamReader &&) = delete;

    /** A scope for the current element; this scope must not be used until it is destroyed. */
    ScopedXmlStreamReader subReader();

    /** Advances to the next start tag at any depth within this scope.
     *  False when the end of the scope, the end of the document or an error comes first.
     */
    bool readNextElement();
    /** Advances to the next start tag at the current level, skipping the content of the current element.
     *  False at the end of the scope, the end of the document or on an error.
     */
    bool readNextSibling();

    /** The current element's name; a view that is only valid until the reader moves on. */
    QStringView name() const;
    /** The current element's attributes. */
    QXmlStreamAttributes attributes() const;
    /** The current element's text; leaves the reader on its end tag. */
    QString
    readElementText(QXmlStreamReader::ReadElementTextBehaviour behaviour = QXmlStreamReader::ErrorOnUnexpectedElement);

    /** True when the current element's name is exactly @p name. */
    bool isElement(QLatin1String name) const;
    bool isElement(const char *name) const { return isElement(QLatin1String(name)); }

private:
    ScopedXmlStreamReader(QXmlStreamReader &reader, ScopedXmlStreamReader *parent);

    QXmlStreamReader *m_reader;
    ScopedXmlStreamReader *m_parent;
    // One more than the elements open inside the scope's own element (the document for the outermost scope).
    // A start tag counts once the reader is on it, an end tag only when reading on from it.
    int m_depth = 1;
    bool m_subReaderActive = false;
};

} // namespace Velmora

#endif // VELMORA_SCOPEDXMLSTREAMREADER_H
