#ifndef VELMORA_TEST_GBFSTESTSUPPORT_H
#define VELMORA_TEST_GBFSTESTSUPPORT_H

#include "httpserver.h"

#include <gbfsservice.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <utility>

/** Feeds of made-up GBFS systems, served by the test's HttpServer below https://gbfs.example.test/. */
namespace GbfsTest {

using Velmora::GBFSService;
using Velmora::Test::HttpResponse;
using Velmora::Test::HttpRoute;
using Velmora::Test::HttpServer;

inline QString host()
{
    return QStringLiteral("gbfs.example.test");
}

inline QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

/** A feed document {"last_updated", "ttl", "version", "data": {key: value}}. */
inline QJsonObject feed(const QString &key, const QJsonValue &value, int ttl = 0)
{
    return {{QStringLiteral("last_updated"), 1700000000},
            {QStringLiteral("ttl"), ttl},
            {QStringLiteral("version"), QStringLiteral("2.3")},
            {QStringLiteral("data"), QJsonObject {{key, value}}}};
}

inline QJsonObject systemInformation(const QString &systemId, const QString &name, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("system_id"), systemId);
    extra.insert(QStringLiteral("name"), name);
    return {{QStringLiteral("last_updated"), 1700000000}, {QStringLiteral("ttl"), 0}, {QStringLiteral("data"), extra}};
}

/** A station or vehicle at @p lat, @p lon with the id under @p idKey and further members. */
inline QJsonObject place(const QString &idKey, const QJsonValue &id, double lat, double lon, QJsonObject extra = {})
{
    extra.insert(idKey, id);
    extra.insert(QStringLiteral("lat"), lat);
    extra.insert(QStringLiteral("lon"), lon);
    return extra;
}

/** One system with its files at https://gbfs.example.test/<name>/<file>.json. */
class System
{
public:
    System(HttpServer &server, const QString &name)
        : m_server(server)
        , m_name(name)
    { }

    QString name() const { return m_name; }

    QUrl url(const QString &file) const
    {
        return QUrl(QStringLiteral("https://") + host() + QLatin1Char('/') + m_name + QLatin1Char('/') + file +
                    QLatin1String(".json"));
    }
    QUrl discoveryUrl() const { return url(QStringLiteral("gbfs")); }

    /** The record of this system, with @p systemId (none: left to the job) and area. */
    GBFSService service(const QString &systemId, const QRectF &box) const
    {
        GBFSService service;
        service.discoveryUrl = discoveryUrl();
        service.systemId = systemId;
        service.boudingBox = box;
        return service;
    }

    void serve(const QString &file, const QByteArray &body, int status = 200) const
    {
        m_server.addRoute(HttpRoute::get(url(file).path()).onHost(host()),
                          HttpResponse(status, body, "application/json"));
    }
    void serve(const QString &file, const QJsonObject &doc) const { serve(file, compact(doc)); }

    /** The "feeds" array naming each file at its URL here. */
    QJsonArray feedList(const QStringList &files) const
    {
        QJsonArray feeds;
        for (const auto &file : files) {
            feeds.push_back(
                QJsonObject {{QStringLiteral("name"), file}, {QStringLiteral("url"), url(file).toString()}});
        }
        return feeds;
    }

    /** A 2.x discovery file with one language block. */
    void serveDiscovery(const QStringList &files, const QString &language = QStringLiteral("en")) const
    {
        serve(QStringLiteral("gbfs"), feed(language, QJsonObject {{QStringLiteral("feeds"), feedList(files)}}, 60));
    }

    /** Discovery, system information, and the given data feeds. */
    void serveSystem(const QString &systemId, const QString &systemName,
                     const std::vector<std::pair<QString, QJsonObject>> &data, QJsonObject extraInformation = {}) const
    {
        QStringList files {QStringLiteral("system_information")};
        for (const auto &entry : data) {
            files.push_back(entry.first);
            serve(entry.first, entry.second);
        }
        serveDiscovery(files);
        serve(QStringLiteral("system_information"),
              systemInformation(systemId, systemName, std::move(extraInformation)));
    }

private:
    HttpServer &m_server;
    QString m_name;
};

} // namespace GbfsTest

#endif // VELMORA_TEST_GBFSTESTSUPPORT_H
