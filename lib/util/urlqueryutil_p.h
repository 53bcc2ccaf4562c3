#ifndef VELMORA_URLQUERYUTIL_P_H
#define VELMORA_URLQUERYUTIL_P_H

#include <QLatin1String>
#include <QString>
#include <QUrlQuery>

namespace Velmora {

/** Query items that arrive at the server exactly as given. */
namespace UrlQueryUtil {

/** @p value with "%" and "+" escaped: QUrlQuery takes "%" as the start of an escape and sends "+"
 *  unchanged, which servers decode as a blank.
 */
inline QString escaped(const QString &value)
{
    QString result = value;
    result.replace(QLatin1Char('%'), QLatin1String("%25"));
    result.replace(QLatin1Char('+'), QLatin1String("%2B"));
    return result;
}

/** Adds @p value so that it arrives as it stands. */
inline void addQueryItem(QUrlQuery &query, const QString &key, const QString &value)
{
    query.addQueryItem(key, escaped(value));
}

} // namespace UrlQueryUtil
} // namespace Velmora

#endif // VELMORA_URLQUERYUTIL_P_H
