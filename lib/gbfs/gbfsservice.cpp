/*
 * Keeps the known GBFS services in memory and as one JSON file per service. Asking for the list
 * while it is empty fills it: the stored files are read and sorted by id first, then embedded
 * entries are appended where a binary search finds no stored service of the same id. Storing
 * writes only to disk and leaves the list in memory as it was.
 */
#include "gbfsservice.h"

#include "gadgetjson.h"
#include "gbfs.h"
#include "logging.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>

using namespace Velmora;

std::vector<GBFSService> GBFSServiceRepository::m_services;

namespace {

QString servicesDirectory()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without a cache location the result is empty, which callers test for; appending to an empty
    // root would give a path at the top of the file system.
    if (root.isEmpty()) {
        return {};
    }
    return root + QLatin1String("/org.zanthe.velmora/gbfs/services/");
}

bool lessBySystemId(const GBFSService &lhs, const GBFSService &rhs)
{
    return lhs.systemId < rhs.systemId;
}

} // namespace

void GBFSService::generateSystemId()
{
    if (discoveryUrl.isEmpty()) {
        return;
    }
    const auto digest = QCryptographicHash::hash(discoveryUrl.toString().toUtf8(), QCryptographicHash::Sha1);
    // The URL-safe alphabet has "-" and "_" in place of "+" and "/", so the id holds no path
    // separator when store() makes a file name of it.
    systemId = QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding));
}

QJsonObject GBFSService::toJson(const GBFSService &service)
{
    return GadgetJson::toJson(service);
}

GBFSService GBFSService::fromJson(const QJsonObject &obj)
{
    return GadgetJson::fromJson<GBFSService>(obj);
}

std::vector<GBFSService> &GBFSServiceRepository::services()
{
    if (m_services.empty()) {
        load();
    }
    return m_services;
}

void GBFSServiceRepository::load()
{
    const QString dir = servicesDirectory();
    if (!dir.isEmpty()) {
        QDirIterator it(dir, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QLatin1String(".json"))) {
                continue;
            }
            QFile file(path);
            if (!file.open(QFile::ReadOnly)) {
                qCWarning(libraryLogCategory) << file.errorString() << file.fileName();
                continue;
            }
            // Content that does not parse gives a null document and so an empty object; the
            // service then has no id and is dropped below.
            auto service = GBFSService::fromJson(QJsonDocument::fromJson(file.readAll()).object());
            if (!service.systemId.isEmpty()) {
                m_services.push_back(std::move(service));
            }
        }
    }
    std::sort(m_services.begin(), m_services.end(), lessBySystemId);
    const auto storedCount = m_services.size();

    QFile embedded(QStringLiteral(":/org.zanthe.velmora/gbfs/gbfs-feeds.json"));
    if (!embedded.open(QFile::ReadOnly)) {
        qCWarning(libraryLogCategory) << embedded.errorString() << embedded.fileName();
        return;
    }
    const auto array = QJsonDocument::fromJson(embedded.readAll()).array();
    m_services.reserve(storedCount + array.size());
    for (const auto &entry : array) {
        auto service = GBFSService::fromJson(entry.toObject());
        // Only the stored part is sorted, so the search ends there: with 3 stored services an
        // embedded one is looked up at indexes 0 to 2, even after others were appended from index
        // 3 on. Embedded entries are not compared with one another.
        const auto storedEnd = m_services.begin() + storedCount;
        const auto it = std::lower_bound(m_services.begin(), storedEnd, service, lessBySystemId);
        if (it == storedEnd || it->systemId != service.systemId) {
            m_services.push_back(std::move(service));
        }
    }
}

void GBFSServiceRepository::store(const GBFSService &service)
{
    const QString dir = servicesDirectory();
    if (!GBFS::isValidSystemId(service.systemId) || dir.isEmpty()) {
        qCWarning(libraryLogCategory) << "invalid service id:" << service.systemId << service.discoveryUrl;
        return;
    }
    QDir().mkpath(dir);
    GBFS::writeFile(dir + service.systemId + QLatin1String(".json"),
                    QJsonDocument(GBFSService::toJson(service)).toJson(QJsonDocument::Compact));
}
