#ifndef VELMORA_ATTRIBUTION_H
#define VELMORA_ATTRIBUTION_H

#include "datatypes.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <vector>

namespace Velmora {

class AttributionPrivate;

/** Names a data source and the licence its data is provided under. */
class VELMORA_EXPORT Attribution
{
    VELMORA_GADGET(Attribution)
    /** Name of the data provider. */
    VELMORA_PROPERTY(QString, name, setName)
    /** The provider's web page. */
    VELMORA_PROPERTY(QUrl, url, setUrl)
    /** Name of the licence. */
    VELMORA_PROPERTY(QString, license, setLicense)
    /** Link to the licence text. */
    VELMORA_PROPERTY(QUrl, licenseUrl, setLicenseUrl)
    /** A licence name or a licence URL is set. */
    Q_PROPERTY(bool hasLicense READ hasLicense STORED false)

public:
    /** Neither a name nor a licence name; URLs alone do not count. */
    bool isEmpty() const;
    bool hasLicense() const;

    /** The same source under the same licence: name and licence name equal ignoring case. */
    static bool isSame(const Attribution &lhs, const Attribution &rhs);
    /** @p lhs completed from @p rhs: rhs's url when lhs has no valid one, rhs's licence name and URL
     *  when lhs has no licence at all. An existing licence is never replaced.
     */
    static Attribution merge(const Attribution &lhs, const Attribution &rhs);

    static QJsonObject toJson(const Attribution &attribution);
    static QJsonArray toJson(const std::vector<Attribution> &attributions);
    /** Reads the form of network configuration files, cache entries and the asset attribution file:
     *  a source marked "isProprietary" yields an empty attribution, "homepage" serves as url when there
     *  is no "url".
     */
    static Attribution fromJson(const QJsonObject &obj);
    /** One entry per array element, in order; entries that come out empty are kept. */
    static std::vector<Attribution> fromJson(const QJsonArray &array);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Attribution)

// The list helpers belong with the type; included here so users of Attribution find them.
#include "attributionlistutil.h"

#endif // VELMORA_ATTRIBUTION_H
