#ifndef VELMORA_VEHICLELAYOUTREPLY_H
#define VELMORA_VEHICLELAYOUTREPLY_H

#include "reply.h"
#include "velmora_export.h"

#include <QString>

namespace Velmora {

class AbstractBackend;
class Stopover;
class VehicleLayoutReplyPrivate;
class VehicleLayoutRequest;

/** The coach layout of one train at one stop, as the backends deliver it.
 *
 *  Starts with the request's stopover and merges every delivered stopover into it. The result arrives as a
 *  whole: the reply never emits updated(), only finished(). Unlike the other replies it keeps the last
 *  backend error even when another backend delivered a layout.
 */
class VELMORA_EXPORT VehicleLayoutReply : public Reply
{
    Q_OBJECT
public:
    /** Created by the Manager, which is the parent. */
    VehicleLayoutReply(const VehicleLayoutRequest &request, QObject *parent);
    ~VehicleLayoutReply() override;

    /** The request this reply answers. */
    VehicleLayoutRequest request() const;
    /** The requested stopover with everything delivered merged in, including vehicle and platform layout. */
    Stopover stopover() const;

    // Intake of the backends and of the Manager's cache path, not meant for applications. Each started
    // backend query ends with exactly one of these two calls.

    /** Merges @p stopover into the reply's stopover, puts the coaches in platform order with consistent
     *  connections between them, and ends one pending query.
     */
    void appendResult(const Stopover &stopover);
    /** Stores the error of @p backend (the last one wins) and ends one pending query. Writes no cache entry. */
    void reportBackendError(const AbstractBackend *backend, Reply::Error error, const QString &errorMessage);

private:
    VehicleLayoutReplyPrivate *d() const;
    Q_DISABLE_COPY_MOVE(VehicleLayoutReply)
};

} // namespace Velmora

#endif // VELMORA_VEHICLELAYOUTREPLY_H
