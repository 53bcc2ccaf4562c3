#ifndef VELMORA_INDIVIDUALTRANSPORT_H
#define VELMORA_INDIVIDUALTRANSPORT_H

#include "datatypes.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include <vector>

namespace Velmora {

class IndividualTransportPrivate;

/** Getting to or from public transport on one's own: a mode with a qualifier.
 *  Journey requests carry lists of these as access and egress modes; individual-transport journey
 *  sections carry one.
 */
class VELMORA_EXPORT IndividualTransport
{
    VELMORA_GADGET(IndividualTransport)

public:
    enum Mode : int {
        Walk = 0,
        Bike = 1,
        Car = 2,
    };
    Q_ENUM(Mode)

    /** What happens to the vehicle at the transfer to public transport. */
    enum Qualifier : int {
        None = 0,
        Park = 1,
        Rent = 2,
        Dropoff = 3,
        Pickup = 4,
    };
    Q_ENUM(Qualifier)

    VELMORA_PROPERTY(Mode, mode, setMode)
    VELMORA_PROPERTY(Qualifier, qualifier, setQualifier)
    /** Icon URL of the mode. */
    Q_PROPERTY(QString modeIconName READ modeIconName STORED false)

public:
    IndividualTransport(Mode mode, Qualifier qualifier);

    bool operator==(const IndividualTransport &other) const;
    bool operator!=(const IndividualTransport &other) const;

    QString modeIconName() const;
    /** Icon URL of @p mode; "question" for a value that is no mode. */
    Q_INVOKABLE static QString modeIconName(Velmora::IndividualTransport::Mode mode);

    static QJsonObject toJson(const IndividualTransport &it);
    static QJsonArray toJson(const std::vector<IndividualTransport> &its);
    static IndividualTransport fromJson(const QJsonObject &obj);
    static std::vector<IndividualTransport> fromJson(const QJsonArray &array);

    /** One value per item of @p list, in order, each read by fromVariantValue(). */
    static std::vector<IndividualTransport> fromVariant(const QVariantList &list);
    /** An IndividualTransport held by @p value, one filled from a map (a script object, for example) by
     *  property name, or the default value for anything else.
     */
    static IndividualTransport fromVariantValue(const QVariant &value);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::IndividualTransport)

#endif // VELMORA_INDIVIDUALTRANSPORT_H
