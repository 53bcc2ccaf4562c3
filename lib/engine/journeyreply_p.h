#ifndef VELMORA_JOURNEYREPLY_P_H
#define VELMORA_JOURNEYREPLY_P_H

#include "journey.h"
#include "journeyrequest.h"
#include "journeysection.h"
#include "reply_p.h"

#include <vector>

namespace Velmora {

class JourneyReplyPrivate : public ReplyPrivate
{
public:
    explicit JourneyReplyPrivate(const JourneyRequest &req);

    /** Merges duplicates across backends and sorts by departure, once, right before finished(). */
    void completeResult() override;
    /** The request's downloadAssets. */
    bool waitsForAssets() const override;

    /** Cleans one backend's batch: time zones, joined walks, negligible sections, implausibly long paths,
     *  implausible journeys.
     */
    static void postProcessJourneys(std::vector<Journey> &journeys);
    /** Joins each run of consecutive walking sections into its first section. */
    static void mergeWalkingSections(std::vector<JourneySection> &sections);
    /** A wait under a minute, or a walk without a path worth showing that is short in time or distance. */
    static bool isNegligibleSection(const JourneySection &section);
    static bool hasMeaningfulPath(const JourneySection &section);
    /** No sections, or a transfer or walk that is impossibly fast or long. */
    static bool isImplausibleJourney(const Journey &journey);

    JourneyRequest request;
    JourneyRequest nextRequest;
    JourneyRequest previousRequest;
    std::vector<Journey> journeys;
};

} // namespace Velmora

#endif // VELMORA_JOURNEYREPLY_P_H
