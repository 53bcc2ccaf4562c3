#ifndef VELMORA_DEUTSCHEBAHNBACKEND_H
#define VELMORA_DEUTSCHEBAHNBACKEND_H

#include "hafasmgatebackend.h"
#include "velmora_export.h"

namespace Velmora {

/** The HAFAS mgate backend of Deutsche Bahn, with the coach layouts of long-distance and regional trains
 *  at German stations from the operator's vehicle-sequence service.
 *
 *  Journeys, departures and locations, options and capabilities are those of HafasMgateBackend.
 */
class VELMORA_EXPORT DeutscheBahnBackend : public HafasMgateBackend
{
public:
    DeutscheBahnBackend();
    ~DeutscheBahnBackend() override;

    /** Asks for the layout of a train of a known category ("ICE", "IC", "RE", ...) with a number, at a
     *  stop in Germany with an "ibnr" identifier and a scheduled time; false for any other.
     */
    bool queryVehicleLayout(const VehicleLayoutRequest &request, VehicleLayoutReply *reply,
                            QNetworkAccessManager *nam) const override;
};

} // namespace Velmora

#endif // VELMORA_DEUTSCHEBAHNBACKEND_H
