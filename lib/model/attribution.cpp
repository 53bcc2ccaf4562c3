/*
 * Holds a data source's name, licence and links, and compares, completes and converts such
 * records. Equality rests on the two names alone, so records differing only in their URLs can be
 * merged into one.
 */
#include "attribution.h"
#include "gadgetjson.h"

using namespace Velmora;

namespace Velmora {
class AttributionPrivate : public QSharedData
{
public:
    QString name;
    QUrl url;
    QString license;
    QUrl licenseUrl;
};

VELMORA_MAKE_GADGET(Attribution)
VELMORA_MAKE_PROPERTY(Attribution, QString, name, setName)
VELMORA_MAKE_PROPERTY(Attribution, QUrl, url, setUrl)
VELMORA_MAKE_PROPERTY(Attribution, QString, license, setLicense)
VELMORA_MAKE_PROPERTY(Attribution, QUrl, licenseUrl, setLicenseUrl)
} // namespace Velmora

bool Attribution::isEmpty() const
{
    return d->name.isEmpty() && d->license.isEmpty();
}

bool Attribution::hasLicense() const
{
    return !d->license.isEmpty() || !d->licenseUrl.isEmpty();
}

bool Attribution::isSame(const Attribution &lhs, const Attribution &rhs)
{
    // AttributionListUtil::lessThan compares the same two fields, also ignoring case; both must
    // agree for its sorted lists to find equal entries.
    return lhs.d->name.compare(rhs.d->name, Qt::CaseInsensitive) == 0 &&
        lhs.d->license.compare(rhs.d->license, Qt::CaseInsensitive) == 0;
}

Attribution Attribution::merge(const Attribution &lhs, const Attribution &rhs)
{
    Attribution result(lhs);
    if (!result.d->url.isValid() && rhs.d->url.isValid()) {
        result.setUrl(rhs.d->url);
    }
    // Licence name and URL are taken over together or not at all, so one source's name is never
    // paired with the other's link. A left side with "CC0" and no URL stays without a URL.
    if (!result.hasLicense() && rhs.hasLicense()) {
        result.setLicense(rhs.d->license);
        result.setLicenseUrl(rhs.d->licenseUrl);
    }
    return result;
}

QJsonObject Attribution::toJson(const Attribution &attribution)
{
    return GadgetJson::toJson(attribution);
}

QJsonArray Attribution::toJson(const std::vector<Attribution> &attributions)
{
    return GadgetJson::toJsonArray(attributions);
}

Attribution Attribution::fromJson(const QJsonObject &obj)
{
    Attribution attribution;
    // Only a JSON true counts; a missing key or the string "true" lets reading go on.
    if (obj.value(QLatin1String("isProprietary")) == QJsonValue(true)) {
        return attribution;
    }
    GadgetJson::fromJson(&staticMetaObject, obj, &attribution);
    // Runs after the property reader, so that "homepage" cannot displace a "url" that was read.
    if (attribution.d->url.isEmpty()) {
        const auto homepage = obj.value(QLatin1String("homepage"));
        if (homepage.isString()) {
            attribution.setUrl(QUrl(homepage.toString(), QUrl::TolerantMode));
        }
    }
    return attribution;
}

std::vector<Attribution> Attribution::fromJson(const QJsonArray &array)
{
    return GadgetJson::fromJsonArray<Attribution>(array);
}
