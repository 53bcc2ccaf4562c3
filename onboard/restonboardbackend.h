#ifndef VELMORA_RESTONBOARDBACKEND_H
#define VELMORA_RESTONBOARDBACKEND_H

#include "abstractonboardbackend.h"
#include "velmoraonboard_export.h"

#include <QJsonValue>
#include <QNetworkRequest>

namespace Velmora {

/** A portal answering plain HTTP GET requests with JSON.
 *
 *  Subclasses build the two requests and turn the answers into a position and a journey. With
 *  VELMORA_ONBOARD_FAKE_CONFIG set, the answers come from the files that configuration names and no request
 *  is sent.
 */
class VELMORAONBOARD_EXPORT RestOnboardBackend : public AbstractOnboardBackend
{
    Q_OBJECT
public:
    explicit RestOnboardBackend(QObject *parent = nullptr);
    ~RestOnboardBackend() override;

    /** Does nothing when supportsPosition() is false (outside the fake mode). */
    void requestPosition(QNetworkAccessManager *nam) override;
    /** Does nothing when supportsJourney() is false (outside the fake mode). */
    void requestJourney(QNetworkAccessManager *nam) override;

    virtual QNetworkRequest createPositionRequest() const = 0;
    virtual QNetworkRequest createJourneyRequest() const = 0;
    /** @p response is the parsed answer: an object or an array; an empty object when it was no JSON. */
    virtual PositionData parsePositionData(const QJsonValue &response) = 0;
    /** @p response is the parsed answer: an object or an array; an empty object when it was no JSON. */
    virtual Journey parseJourneyData(const QJsonValue &response) = 0;

private:
    static QJsonValue loadFakeResponse(const QString &key);
};

} // namespace Velmora

#endif // VELMORA_RESTONBOARDBACKEND_H
