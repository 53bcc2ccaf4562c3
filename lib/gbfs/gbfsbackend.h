#ifndef VELMORA_GBFSBACKEND_H
#define VELMORA_GBFSBACKEND_H

#include "abstractbackend.h"
#include "velmora_export.h"

namespace Velmora {

/** Shared bicycles, scooters, mopeds and cars from the GBFS feeds of the sharing systems around a
 *  location: sharing stations with capacity and availability, and free-floating vehicles.
 *
 *  Asks every known system (GBFSServiceRepository) whose area contains the request coordinate and whose
 *  discovery URL uses https; one GBFSJob per system brings its feeds into the cache, and the results are
 *  built from the cached files. Answers location queries only.
 */
class VELMORA_EXPORT GBFSBackend : public AbstractBackend
{
    Q_GADGET
public:
    /** Also schedules the sweep of expired feed files, 10 s later. */
    GBFSBackend();
    ~GBFSBackend() override;

    int capabilities() const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;
};

} // namespace Velmora

#endif // VELMORA_GBFSBACKEND_H
