/*
 * Strips the wrapper by searching for brackets only; the JSON itself is never parsed.
 */
#include "jsonp.h"

using namespace Velmora;

QByteArray JsonP::decode(const QByteArray &data)
{
    const auto objectBegin = data.indexOf('{');
    const auto arrayBegin = data.indexOf('[');
    if (objectBegin == 0 || arrayBegin == 0 || (objectBegin < 0 && arrayBegin < 0)) {
        return data;
    }

    const bool isObject = objectBegin >= 0 && (arrayBegin < 0 || objectBegin < arrayBegin);
    const auto begin = isObject ? objectBegin : arrayBegin;
    const auto end = data.lastIndexOf(isObject ? '}' : ']');
    if (end <= begin) {
        return data;
    }
    // The +1 keeps the closing bracket: cb({"a":1}); has begin 3 and end 9, giving 7 bytes.
    return data.mid(begin, end - begin + 1);
}
