#include "abstractbackend.h"
#include "accessibilitycloudbackend.h"
#include "attribution.h"
#include "backendfactory_p.h"
#include "deutschebahnbackend.h"
#include "efabackend.h"
#include "gbfsbackend.h"
#include "hafasmgatebackend.h"
#include "hafasquerybackend.h"
#include "ivvassbackend.h"
#include "logging.h"
#include "ltglinkbackend.h"
#include "manager_p.h"
#include "motisbackend.h"
#include "navitiabackend.h"
#include "oebbbackend.h"
#include "openjourneyplannerbackend.h"
#include "opentripplannergraphqlbackend.h"
#include "opentripplannerrestbackend.h"
#include "srbijavozbackend.h"
#include "zpcgbackend.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaProperty>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>

#include <vector>

using namespace Velmora;
using namespace Velmora::BackendFactory;

namespace {

// Tried in this order; the first key of a configuration's "type" object that is true decides, so a
// configuration naming a specialised class and its base builds the specialised one. A row without
// constructor belongs to a class that does not exist yet; enable it with its class, e.g.
// {"hafasMgate", &create<HafasMgateBackend>, &HafasMgateBackend::staticMetaObject}.
const Row factoryTable[] = {
    {"navitia", &create<NavitiaBackend>, &NavitiaBackend::staticMetaObject},
    {"otpGraphQl", &create<OpenTripPlannerGraphQLBackend>, &OpenTripPlannerGraphQLBackend::staticMetaObject},
    {"otpRest", &create<OpenTripPlannerRestBackend>, &OpenTripPlannerRestBackend::staticMetaObject},
    {"deutschebahn", &create<DeutscheBahnBackend>, &HafasMgateBackend::staticMetaObject},
    {"oebb", &create<OebbBackend>, &HafasMgateBackend::staticMetaObject},
    {"hafasMgate", &create<HafasMgateBackend>, &HafasMgateBackend::staticMetaObject},
    {"hafasQuery", &create<HafasQueryBackend>, &HafasQueryBackend::staticMetaObject},
    {"efa", &create<EfaBackend>, &EfaBackend::staticMetaObject},
    {"ivvass", &create<IvvAssBackend>, &IvvAssBackend::staticMetaObject},
    {"openJourneyPlanner", &create<OpenJourneyPlannerBackend>, &OpenJourneyPlannerBackend::staticMetaObject},
    {"motis", &create<MotisBackend>, &MotisBackend::staticMetaObject},
    {"gbfs", &create<GBFSBackend>, &GBFSBackend::staticMetaObject},
    {"a11y_cloud", &create<AccessibilityCloudBackend>, &AccessibilityCloudBackend::staticMetaObject},
    {"ltglink", &create<LTGLinkBackend>, &LTGLinkBackend::staticMetaObject},
    {"zpcg", &create<ZPCGBackend>, &ZPCGBackend::staticMetaObject},
    {"srbijavoz", &create<SrbijavozBackend>, &AbstractBackend::staticMetaObject},
};

struct TestRow
{
    QByteArray typeKey;
    Constructor create;
    const QMetaObject *metaObject;
};

std::vector<TestRow> &testRows()
{
    static std::vector<TestRow> rows;
    return rows;
}

const TestRow *findTestRow(const char *typeKey)
{
    for (const auto &row : testRows()) {
        if (row.typeKey == typeKey) {
            return &row;
        }
    }
    return nullptr;
}

bool isBuiltInKey(const QByteArray &typeKey)
{
    for (const auto &row : factoryTable) {
        if (typeKey == row.typeKey) {
            return true;
        }
    }
    return false;
}

/** The meta-object the options are written through. A gadget write treats the backend's address as an
 *  object of the meta-object's class, which holds along AbstractBackend's gadget chain only: a class that
 *  is also a QObject has its AbstractBackend part elsewhere and its QObject properties must not be
 *  written there, so such a class gets AbstractBackend's options only.
 */
const QMetaObject *optionsMetaObject(const QMetaObject *metaObject)
{
    if (metaObject && metaObject->inherits(&AbstractBackend::staticMetaObject)) {
        return metaObject;
    }
    return &AbstractBackend::staticMetaObject;
}

std::unique_ptr<AbstractBackend> build(Constructor create, const QMetaObject *metaObject, const QJsonObject &config,
                                       const QString &fileName)
{
    auto backend = create();
    if (backend) {
        ManagerPrivate::configureBackend(backend.get(), optionsMetaObject(metaObject), config, fileName);
    }
    return backend;
}

/** An option value in the form its property takes: arrays become string lists only for string-list
 *  properties, other JSON values their nearest QVariant.
 */
QVariant optionValue(const QJsonValue &value, const QMetaProperty &property)
{
    if (value.isArray()) {
        const auto array = value.toArray();
        if (property.metaType() != QMetaType::fromType<QStringList>()) {
            return QVariant::fromValue(array);
        }
        QStringList list;
        list.reserve(array.size());
        for (const auto &element : array) {
            list.push_back(element.toString());
        }
        return list;
    }
    if (value.isObject()) {
        return QVariant::fromValue(value.toObject());
    }
    return value.toVariant();
}

} // namespace

void BackendFactory::registerTestBackend(const char *typeKey, Constructor create, const QMetaObject *metaObject)
{
    auto &rows = testRows();
    for (auto &row : rows) {
        if (row.typeKey == typeKey) {
            row.create = create;
            row.metaObject = metaObject;
            return;
        }
    }
    rows.push_back({QByteArray(typeKey), create, metaObject});
}

void BackendFactory::clearTestBackends()
{
    testRows().clear();
}

std::unique_ptr<AbstractBackend> ManagerPrivate::createBackend(const QJsonObject &config, const QString &fileName)
{
    const auto type = config.value(QLatin1String("type")).toObject();
    const auto isSet = [&type](const char *key) {
        return type.value(QLatin1String(key)).toBool(false);
    };

    for (const auto &row : factoryTable) {
        if (!isSet(row.typeKey)) {
            continue;
        }
        const auto testRow = findTestRow(row.typeKey);
        const auto create = testRow ? testRow->create : row.create;
        if (create) {
            return build(create, testRow ? testRow->metaObject : row.metaObject, config, fileName);
        }
        // The class of this key does not exist (yet): go on as if the key were unknown.
    }
    for (const auto &row : testRows()) {
        if (row.create && !isBuiltInKey(row.typeKey) && isSet(row.typeKey.constData())) {
            return build(row.create, row.metaObject, config, fileName);
        }
    }

    qCWarning(libraryLogCategory) << "Unknown backend type:" << type;
    return {};
}

void ManagerPrivate::configureBackend(AbstractBackend *backend, const QMetaObject *metaObject,
                                      const QJsonObject &config, const QString &fileName)
{
    // Option values may hold credentials: messages name the key, never the value.
    const auto options = config.value(QLatin1String("options")).toObject();
    for (auto it = options.begin(); it != options.end(); ++it) {
        const auto key = it.key();
        // By index: write-only options have no valid QMetaProperty for isValid() to report.
        const int index = metaObject->indexOfProperty(key.toUtf8().constData());
        if (index < 0) {
            qCWarning(libraryLogCategory) << "Unknown backend setting:" << key;
            continue;
        }
        const auto property = metaObject->property(index);
        if (!property.writeOnGadget(backend, optionValue(it.value(), property))) {
            qCWarning(libraryLogCategory) << "Invalid backend setting:" << key << "in" << fileName;
        }
    }

    backend->setAttribution(Attribution::fromJson(config.value(QLatin1String("attribution")).toObject()));

    const auto timeZone = config.value(QLatin1String("timezone")).toString();
    if (!timeZone.isEmpty()) {
        const QTimeZone tz(timeZone.toUtf8());
        if (tz.isValid()) {
            backend->setTimeZone(tz);
        } else {
            qCWarning(libraryLogCategory) << "Invalid timezone:" << timeZone;
        }
    }

    const auto languages = config.value(QLatin1String("supportedLanguages")).toArray();
    QStringList supportedLanguages;
    supportedLanguages.reserve(languages.size());
    for (const auto &language : languages) {
        supportedLanguages.push_back(language.toString());
    }
    backend->setSupportedLanguages(supportedLanguages);
}
