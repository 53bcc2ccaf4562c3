#include "restonboardbackend.h"
#include "onboardfakeconfig_p.h"
#include "onboardlogging.h"

#include <jsonp.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Velmora;

namespace {

/** The answer as the parse functions take it: an array or an object, an empty object when it is no JSON. */
QJsonValue parseResponse(const QByteArray &body)
{
    const auto doc = QJsonDocument::fromJson(body);
    if (doc.isArray()) {
        return doc.array();
    }
    return doc.object();
}

/** Sends @p request and hands the parsed answer, or null on a network error, to @p handler; the handler
 *  is dropped when @p backend goes away first. */
template<typename Handler>
void fetch(RestOnboardBackend *backend, QNetworkAccessManager *nam, const QNetworkRequest &request, bool unwrapJsonP,
           Handler handler)
{
    auto reply = nam->get(request);
    QObject::connect(reply, &QNetworkReply::finished, backend, [reply, unwrapJsonP, handler]() {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(onboardLogCategory) << reply->request().url() << reply->errorString();
            handler(nullptr);
            return;
        }
        const QByteArray body = reply->readAll();
        const QJsonValue response = parseResponse(unwrapJsonP ? JsonP::decode(body) : body);
        handler(&response);
    });
}

} // namespace

RestOnboardBackend::RestOnboardBackend(QObject *parent)
    : AbstractOnboardBackend(parent)
{ }

RestOnboardBackend::~RestOnboardBackend() = default;

void RestOnboardBackend::requestPosition(QNetworkAccessManager *nam)
{
    if (OnboardFakeConfig::isActive()) {
        Q_EMIT positionReceived(parsePositionData(loadFakeResponse(QStringLiteral("positionResponse"))));
        return;
    }
    if (!supportsPosition()) {
        return;
    }
    // Some portals wrap their position in JSONP.
    fetch(this, nam, createPositionRequest(), true, [this](const QJsonValue *response) {
        Q_EMIT positionReceived(response ? parsePositionData(*response) : PositionData());
    });
}

void RestOnboardBackend::requestJourney(QNetworkAccessManager *nam)
{
    if (OnboardFakeConfig::isActive()) {
        Q_EMIT journeyReceived(parseJourneyData(loadFakeResponse(QStringLiteral("journeyResponse"))));
        return;
    }
    if (!supportsJourney()) {
        return;
    }
    fetch(this, nam, createJourneyRequest(), false, [this](const QJsonValue *response) {
        Q_EMIT journeyReceived(response ? parseJourneyData(*response) : Journey());
    });
}

QJsonValue RestOnboardBackend::loadFakeResponse(const QString &key)
{
    return OnboardFakeConfig::readResponse(key);
}
