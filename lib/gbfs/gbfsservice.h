#ifndef VELMORA_GBFSSERVICE_H
#define VELMORA_GBFSSERVICE_H

#include "velmora_export.h"

#include <QJsonObject>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <vector>

namespace Velmora {

/** One bike or scooter sharing system publishing GBFS feeds. */
class VELMORA_EXPORT GBFSService
{
    Q_GADGET
    /** URL of the system's discovery file ("gbfs.json"), which lists its feeds. */
    Q_PROPERTY(QUrl discoveryUrl MEMBER discoveryUrl)
    /** Names the system's feed cache directory and stored service file, and is the identifier type of
     *  its stations and vehicles.
     */
    Q_PROPERTY(QString systemId MEMBER systemId)
    /** The area served, in degrees: x west longitude, y south latitude. Spelled so in stored files. */
    Q_PROPERTY(QRectF boudingBox MEMBER boudingBox)

public:
    QUrl discoveryUrl;
    QString systemId;
    QRectF boudingBox;

    /** Sets systemId to the URL-safe base64 SHA-1 digest of the discovery URL (28 characters, ending in
     *  "="); does nothing without a discovery URL.
     */
    void generateSystemId();

    /** {"discoveryUrl", "systemId", "boudingBox": {"x1", "y1", "x2", "y2"}}; empty values left out. */
    static QJsonObject toJson(const GBFSService &service);
    static GBFSService fromJson(const QJsonObject &obj);
};

/** The process-wide list of known GBFS services.
 *
 *  Built on first use from the service files stored by earlier updates (in the generic cache location,
 *  "org.zanthe.velmora/gbfs/services/<system id>.json") and the embedded list; a stored service replaces
 *  the embedded one of the same id. Used from the Manager's thread only.
 */
class VELMORA_EXPORT GBFSServiceRepository
{
public:
    /** The known services; loaded first while the list is empty. */
    static std::vector<GBFSService> &services();
    /** Appends the stored services (sorted by id), then the embedded ones not stored. */
    static void load();
    /** Writes @p service's file, to be used from the next load on. Services with an id that cannot name a
     *  file inside the services directory are not written.
     */
    static void store(const GBFSService &service);

private:
    static std::vector<GBFSService> m_services;
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::GBFSService)

#endif // VELMORA_GBFSSERVICE_H
