#ifndef VELMORA_JSONP_H
#define VELMORA_JSONP_H

#include "velmora_export.h"

#include <QByteArray>

namespace Velmora {

/** Removal of a JSONP wrapper ("callback({...});") around a JSON text. */
class VELMORA_EXPORT JsonP
{
public:
    /** The JSON object or array inside the wrapper: from the first '{' (or '[', whichever comes first)
     *  to the last matching '}' (or ']'). Data that starts with '{' or '[', that has neither, or that
     *  lacks the closing bracket is returned unchanged.
     */
    static QByteArray decode(const QByteArray &data);
};

} // namespace Velmora

#endif // VELMORA_JSONP_H
