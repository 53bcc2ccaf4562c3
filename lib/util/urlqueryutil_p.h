#ifndef VELMORA_URLQUERYUTIL_P_H
#define VELMORA_URLQUERYUTIL_P_H

#include <QLatin1String>
#include <QString>
#include <QUrlQuery>

namespace Velmora {

/** Query items that arrive at the server exactly as given. */
namespace UrlQueryUtil {

/** Adds @p value as it stands: QUrlQuery takes "%" as the start of an escape and sends "+" unchanged,
 *  which servers decode as a blank, so both are escaped first.
 */
inline void addQueryItem(QUrlQuery &query, const QString &key, const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('%'), QLatin1String("%25"));
    escaped.replace(QLatin1Char('+'), QLatin1String("%2B"));
    query.addQueryItem(key, escaped);
}

} // namespace UrlQueryUtil
} // namespace Velmora

#endif // VELMORA_URLQUERYUTIL_P_H
