/*
 * Fetches missing section paths through a chain of single requests. run() scans from the cursor,
 * the pair of journey and section index, to the next section that needs a path, posts a request
 * and returns; the reply handler stores the path with applyPath(), which moves the cursor on, and
 * calls run() again. An answer is matched to its section by the cursor alone, so one request may
 * be under way at a time and the journeys must stay in place until the task has finished.
 */
#include "motispathquerytask_p.h"

#include "journeyrequest.h"
#include "location.h"
#include "motisbackend.h"
#include "motisparser_p.h"
#include "path.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Velmora;

namespace {

/** Sections shorter than this are not worth a path request, and path endpoints within this distance
 *  of a section's endpoints fit that section.
 */
constexpr int minimumDistance = 10;

QJsonObject coordinate(const Location &loc)
{
    return QJsonObject {
        {QLatin1String("lat"), static_cast<double>(loc.latitude())},
        {QLatin1String("lng"), static_cast<double>(loc.longitude())},
    };
}

// Points hold longitude as x and latitude as y, hence the swapped order. The comparison is strict:
// a distance of exactly minimumDistance is not near.
bool isNear(const Location &loc, const QPointF &point)
{
    return Location::distance(loc.latitude(), loc.longitude(), static_cast<float>(point.y()),
                              static_cast<float>(point.x())) < minimumDistance;
}

} // namespace

MotisPathQueryTask::MotisPathQueryTask(std::vector<Journey> &&journeys, const MotisBackend *backend,
                                       QNetworkAccessManager *nam, QObject *parent)
    : AsyncTask<void>(parent)
    , m_journeys(std::move(journeys))
    , m_backend(backend)
    , m_nam(nam)
{ }

MotisPathQueryTask::~MotisPathQueryTask() = default;

const std::vector<Journey> &MotisPathQueryTask::journeys() const
{
    return m_journeys;
}

// Moves the journeys out of the task, so call it after finished(), when the cursor no longer needs
// them.
std::vector<Journey> MotisPathQueryTask::takeJourneys()
{
    return std::move(m_journeys);
}

void MotisPathQueryTask::run()
{
    if (m_finished) {
        return;
    }
    const QStringList modes = m_backend->supportedModes();
    // There is no initialisation because each call resumes at the cursor. The section index goes
    // back to 0 only on the step to another journey, never on entry.
    for (; m_journeyIndex < m_journeys.size(); ++m_journeyIndex, m_sectionIndex = 0) {
        const auto &sections = m_journeys[m_journeyIndex].sections();
        for (; m_sectionIndex < sections.size(); ++m_sectionIndex) {
            const auto &section = sections[m_sectionIndex];
            if (!section.path().isEmpty() || section.distance() <= minimumDistance) {
                continue;
            }
            if (section.mode() == JourneySection::Walking) {
                // Without support for the mode the scan goes on to the next section, which leaves
                // this one without a path and is no error.
                if (modes.contains(QLatin1String("FootPPR"))) {
                    postFootRoute(section);
                    return;
                }
            } else if (section.mode() == JourneySection::IndividualTransport) {
                const auto mode = section.individualTransport().mode();
                if ((mode == IndividualTransport::Bike && modes.contains(QLatin1String("Bike"))) ||
                    (mode == IndividualTransport::Car && modes.contains(QLatin1String("Car")))) {
                    postStreetRoute(section, mode);
                    return;
                }
            }
        }
    }
    finish();
}

void MotisPathQueryTask::postFootRoute(const JourneySection &section)
{
    QJsonObject content {
        {QLatin1String("start"), coordinate(section.from())},
        {QLatin1String("destinations"), QJsonArray {coordinate(section.to())}},
        {QLatin1String("include_edges"), true},
        {QLatin1String("include_path"), true},
        {QLatin1String("include_steps"), true},
        {QLatin1String("search_options"),
         QJsonObject {{QLatin1String("duration_limit"), 1800}, {QLatin1String("profile"), QLatin1String("default")}}},
    };
    // The Walk argument is a mere filler: applyPath() compares the individual transport mode only
    // for IndividualTransport sections.
    postPathRequest(
        MotisBackend::makeMessage(QLatin1String("/ppr/route"), QLatin1String("FootRoutingRequest"), std::move(content)),
        JourneySection::Walking, IndividualTransport::Walk);
}

void MotisPathQueryTask::postStreetRoute(const JourneySection &section, IndividualTransport::Mode mode)
{
    QJsonObject content {
        {QLatin1String("profile"), mode == IndividualTransport::Bike ? QLatin1String("bike") : QLatin1String("car")},
        {QLatin1String("waypoints"), QJsonArray {coordinate(section.from()), coordinate(section.to())}},
    };
    postPathRequest(
        MotisBackend::makeMessage(QLatin1String("/osrm/via"), QLatin1String("OSRMViaRouteRequest"), std::move(content)),
        JourneySection::IndividualTransport, mode);
}

void MotisPathQueryTask::postPathRequest(const QJsonObject &message, JourneySection::Mode sectionMode,
                                         IndividualTransport::Mode itMode)
{
    // The QPointer turns null when the network manager is destroyed; the task then ends with the
    // paths it has.
    if (!m_nam) {
        finish();
        return;
    }
    auto netReply = m_backend->postMessage(JourneyRequest(), this, message, m_nam);
    connect(netReply, &QNetworkReply::finished, this, [this, netReply, sectionMode, itMode]() {
        netReply->deleteLater();
        const QByteArray data = netReply->readAll();
        m_backend->logReply(this, netReply, data);
        MotisParser parser(m_backend->locationIdentifierType());
        const Path path =
            sectionMode == JourneySection::Walking ? parser.parsePprRoute(data) : parser.parseOsrmRoute(data);
        // A failed exchange or a service error ends the whole task. An answer that merely holds no
        // path is not caught here: applyPath() still advances the cursor, so run() does not ask
        // for the same section again.
        if (netReply->error() != QNetworkReply::NoError || parser.hasError()) {
            finish();
            return;
        }
        applyPath(path, sectionMode, itMode);
        run();
    });
}

void MotisPathQueryTask::applyPath(const Path &path, JourneySection::Mode sectionMode, IndividualTransport::Mode itMode)
{
    if (m_journeyIndex >= m_journeys.size()) {
        return;
    }
    {
        auto &journey = m_journeys[m_journeyIndex];
        auto sections = journey.takeSections();
        if (m_sectionIndex < sections.size()) {
            sections[m_sectionIndex].setPath(path);
        }
        journey.setSections(std::move(sections));
        // Advanced before the search below, so that it starts behind the section just filled: with
        // the cursor on section 2, this journey is searched from 3 and later journeys from 0.
        ++m_sectionIndex;
    }

    // The same walk or ride often occurs in several journeys of one answer: ask for it only once.
    const QPointF start = path.startPoint();
    const QPointF end = path.endPoint();
    // Direction matters: the section must begin near the path's start and end near its end, so the
    // way back over the same ground does not fit.
    const auto fits = [&](const JourneySection &section) {
        return section.mode() == sectionMode &&
            (sectionMode != JourneySection::IndividualTransport || section.individualTransport().mode() == itMode) &&
            isNear(section.from(), start) && isNear(section.to(), end);
    };
    for (std::size_t j = m_journeyIndex; j < m_journeys.size(); ++j) {
        auto &journey = m_journeys[j];
        const std::size_t first = j == m_journeyIndex ? m_sectionIndex : 0;
        auto sections = journey.takeSections();
        for (std::size_t s = first; s < sections.size(); ++s) {
            if (fits(sections[s])) {
                sections[s].setPath(path);
            }
        }
        journey.setSections(std::move(sections));
    }
}

void MotisPathQueryTask::finish()
{
    if (m_finished) {
        return;
    }
    // Set before the signal goes out, so a slot that calls run() or leads back here returns at
    // once and finished() is not emitted twice.
    m_finished = true;
    Q_EMIT finished();
}
