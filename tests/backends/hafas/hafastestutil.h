#ifndef VELMORA_HAFASTESTUTIL_H
#define VELMORA_HAFASTESTUTIL_H

#include <abstractbackend.h>
#include <cache.h>
#include <hafasmgatebackend.h>
#include <hafasmgateparser.h>
#include <line.h>
#include <reply.h>
#include <stopover.h>
#include <vehiclelayoutreply.h>
#include <vehiclelayoutrequest.h>

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>

#include <iterator>
#include <memory>

namespace Velmora {
namespace HafasTest {

/** Writes one option value the way the configuration loader does: by property name, objects as
 *  QJsonObject, arrays as QStringList for QStringList properties and as QJsonArray otherwise.
 *  False when there is no such property or the write failed.
 */
inline bool writeOption(AbstractBackend &backend, const QMetaObject &metaObject, const QString &name,
                        const QJsonValue &value)
{
    const int idx = metaObject.indexOfProperty(name.toUtf8().constData());
    if (idx < 0) {
        return false;
    }
    const auto property = metaObject.property(idx);
    QVariant v;
    if (value.isObject()) {
        v = value.toObject();
    } else if (value.isArray()) {
        if (property.metaType() == QMetaType::fromType<QStringList>()) {
            v = value.toVariant().toStringList();
        } else {
            v = value.toArray();
        }
    } else {
        v = value.toVariant();
    }
    return property.writeOnGadget(&backend, v);
}

/** Writes every option of @p options; false when one of them could not be written. */
inline bool writeOptions(AbstractBackend &backend, const QMetaObject &metaObject, const QJsonObject &options)
{
    for (auto it = options.begin(); it != options.end(); ++it) {
        if (!writeOption(backend, metaObject, it.key(), it.value())) {
            return false;
        }
    }
    return true;
}

/** The options @p metaObject declares itself, as "name: type", in declaration order; only writable
 *  properties count.
 */
inline QStringList ownOptions(const QMetaObject &metaObject)
{
    QStringList options;
    for (int i = metaObject.propertyOffset(); i < metaObject.propertyCount(); ++i) {
        const auto property = metaObject.property(i);
        if (property.isWritable()) {
            options.push_back(QLatin1String(property.name()) + QLatin1String(": ") +
                              QLatin1String(property.metaType().name()));
        }
    }
    return options;
}

/** A whole answer holding one service result of @p method whose "res" object is @p res (JSON text). */
inline QByteArray wrapServiceResult(const QByteArray &method, const QByteArray &res)
{
    return QByteArray("{\"ver\":\"1.44\",\"err\":\"OK\",\"svcResL\":[{\"meth\":\"") + method +
        QByteArray("\",\"err\":\"OK\",\"res\":") + res + QByteArray("}]}");
}

/** The replies as the Manager drives them: the pending count is set once the query was started. */
template<typename Base>
class TestReply : public Base
{
public:
    template<typename Request>
    explicit TestReply(const Request &request)
        : Base(request, nullptr)
    { }
    using Reply::setPendingQueryCount;

    /** Waits for finished(), after setting the count of one started query. */
    bool waitForFinished()
    {
        QSignalSpy spy(this, &Reply::finished);
        setPendingQueryCount(1);
        return spy.wait(5000);
    }
};
/** A backend of class @p T derived from HafasMgateBackend, configured as the loader does it: @p options
 *  written through HafasMgateBackend's meta-object, identifier @p id, time zone @p timeZone.
 */
template<typename T>
std::unique_ptr<T> makeMgateBackend(const QJsonObject &options, const QString &id, const QByteArray &timeZone)
{
    auto backend = std::make_unique<T>();
    if (!writeOptions(*backend, HafasMgateBackend::staticMetaObject, options)) {
        qFatal("failed to write the options");
    }
    backend->setBackendId(id);
    backend->setTimeZone(QTimeZone(timeZone));
    backend->init();
    return backend;
}

/** The stopover that the backend @p backendId cached for the request of @p reply: what it parsed, before
 *  the reply merged it into its own.
 */
inline Stopover cachedVehicleLayout(const QString &backendId, const VehicleLayoutReply &reply)
{
    const auto entry = Cache::lookupVehicleLayout(backendId, reply.request().cacheKey());
    return entry.data.size() == 1 ? entry.data.front() : Stopover();
}

/** Forgets every response cache entry. */
inline void clearCache()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).removeRecursively();
}

/** The product classes of the Deutsche Bahn configuration. */
inline constexpr HafasLineModeMapEntry dbProducts[] = {
    {1, Line::LongDistanceTrain},
    {2, Line::LongDistanceTrain},
    {4, Line::LongDistanceTrain},
    {8, Line::LocalTrain},
    {16, Line::RapidTransit},
    {32, Line::Bus},
    {64, Line::Ferry},
    {128, Line::Metro},
    {256, Line::Tramway},
};

/** A parser configured as a backend's init() does it: own type "test", standard type "ibnr" for 80. */
struct TestParser : HafasMgateParser
{
    TestParser()
    {
        setLocationIdentifierTypes(QStringLiteral("test"), QStringLiteral("ibnr"));
        setLineModeMap(dbProducts, std::size(dbProducts));
        setStandardLocationIdentfierCountries({80});
    }
};

/** @p json, which must be a JSON object. */
inline QJsonObject jsonObject(const QByteArray &json)
{
    const auto doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) {
        qFatal("test fixture is no JSON object: %s", json.constData());
    }
    return doc.object();
}

} // namespace HafasTest
} // namespace Velmora

#endif // VELMORA_HAFASTESTUTIL_H
