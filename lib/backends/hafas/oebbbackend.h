#ifndef VELMORA_OEBBBACKEND_H
#define VELMORA_OEBBBACKEND_H

#include "hafasmgatebackend.h"
#include "velmora_export.h"

namespace Velmora {

/** The HAFAS mgate backend of the Austrian federal railways, with train formations from the operator's
 *  train-formation service.
 *
 *  Journeys, departures and locations, options and capabilities are those of HafasMgateBackend.
 */
class VELMORA_EXPORT OebbBackend : public HafasMgateBackend
{
public:
    OebbBackend();
    ~OebbBackend() override;

    /** Asks for the formation of a train with a number at a stop with a UIC station code ("ibnr");
     *  false for any other.
     */
    bool queryVehicleLayout(const VehicleLayoutRequest &request, VehicleLayoutReply *reply,
                            QNetworkAccessManager *nam) const override;
};

} // namespace Velmora

#endif // VELMORA_OEBBBACKEND_H
