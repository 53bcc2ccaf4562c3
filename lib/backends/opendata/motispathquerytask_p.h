#ifndef VELMORA_MOTISPATHQUERYTASK_P_H
#define VELMORA_MOTISPATHQUERYTASK_P_H

#include "asynctask.h"
#include "individualtransport.h"
#include "journey.h"
#include "journeysection.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>

#include <vector>

namespace Velmora {

class MotisBackend;
class Path;

/** Completes the walking, cycling and driving sections of one journey answer with their paths.
 *
 *  Asks the service for one section at a time (a foot route from "/ppr/route", a street route from
 *  "/osrm/via"); a path found is also given to every later section of the same mode with the same
 *  endpoints. finished() is emitted once: after the last section, or at the first failed request, which
 *  leaves the remaining sections without paths. Network replies are children of the task.
 */
class VELMORA_EXPORT MotisPathQueryTask : public AsyncTask<void>
{
public:
    /** @p backend and @p nam are not owned and must outlive the task. */
    MotisPathQueryTask(std::vector<Journey> &&journeys, const MotisBackend *backend, QNetworkAccessManager *nam,
                       QObject *parent);
    ~MotisPathQueryTask() override;

    /** Sends the next needed path request, or emits finished() (before returning) when none is left. */
    void run();
    /** Stores @p path on the section at the cursor, and on every later section it fits. */
    void applyPath(const Path &path, JourneySection::Mode sectionMode, IndividualTransport::Mode itMode);

    /** The journeys, completed as far as the task got. */
    const std::vector<Journey> &journeys() const;
    std::vector<Journey> takeJourneys();

private:
    void postFootRoute(const JourneySection &section);
    void postStreetRoute(const JourneySection &section, IndividualTransport::Mode mode);
    /** Posts @p message; its answer is the path of the section at the cursor. */
    void postPathRequest(const QJsonObject &message, JourneySection::Mode sectionMode,
                         IndividualTransport::Mode itMode);
    void finish();

    std::vector<Journey> m_journeys;
    const MotisBackend *m_backend = nullptr;
    QPointer<QNetworkAccessManager> m_nam;
    std::size_t m_journeyIndex = 0;
    std::size_t m_sectionIndex = 0;
    bool m_finished = false;
};

} // namespace Velmora

#endif // VELMORA_MOTISPATHQUERYTASK_P_H
