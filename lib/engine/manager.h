#ifndef VELMORA_MANAGER_H
#define VELMORA_MANAGER_H

#include "attribution.h"
#include "backend.h"
#include "velmora_export.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace Velmora {

class JourneyReply;
class JourneyRequest;
class LocationReply;
class LocationRequest;
class ManagerPrivate;
class StopoverReply;
class StopoverRequest;
class VehicleLayoutReply;
class VehicleLayoutRequest;

/** Entry point of the library: asks the configured backends for journeys, departures and arrivals,
 *  locations and vehicle layouts.
 *
 *  The embedded network configurations are read on first use (the first query, or the first read of
 *  backends() or attributions()); each becomes one Backend. A query goes to the enabled backends whose
 *  coverage matches the request, tier by tier (real-time, regular, any), answered from the response cache
 *  where possible. Each query returns a new reply with the Manager as parent; delete it when done.
 *
 *  Which backends may be used (enabledBackends, disabledBackends, backendsEnabledByDefault,
 *  allowInsecureBackends) is the application's to persist.
 *
 *  Everything happens on the thread that created the Manager.
 */
class VELMORA_EXPORT Manager : public QObject
{
    Q_OBJECT
    /** Sources and licences of the data shown so far, one Attribution per element. */
    Q_PROPERTY(QVariantList attributions READ attributionsVariant NOTIFY attributionsChanged)
    /** Whether backends that talk to their service unencrypted may be asked; false by default. */
    Q_PROPERTY(bool allowInsecureBackends READ allowInsecureBackends WRITE setAllowInsecureBackends NOTIFY
                   configurationChanged)
    /** Identifiers explicitly enabled, sorted. Writing adds to the list without notifying. */
    Q_PROPERTY(QStringList enabledBackends READ enabledBackends WRITE setEnabledBackends NOTIFY configurationChanged)
    /** Identifiers explicitly disabled, sorted; these win over enabledBackends. Writing adds to the list
     *  without notifying.
     */
    Q_PROPERTY(QStringList disabledBackends READ disabledBackends WRITE setDisabledBackends NOTIFY configurationChanged)
    /** Whether a backend in neither list is enabled; true by default. */
    Q_PROPERTY(bool backendsEnabledByDefault READ backendsEnabledByDefault WRITE setBackendsEnabledByDefault NOTIFY
                   configurationChanged)
    /** Every configured backend, one Backend per element, sorted by identifier. */
    Q_PROPERTY(QVariantList backends READ backendsVariant CONSTANT)

public:
    explicit Manager(QObject *parent = nullptr);
    ~Manager() override;

    /** Uses @p nam for every backend request from now on. The manager is neither reparented nor
     *  reconfigured; a network access manager the Manager made itself is deleted. With null, the next use
     *  makes a new one of the Manager's own (HSTS with a persistent store, no redirects to less safe
     *  schemes, Qt's default transfer timeout).
     */
    void setNetworkAccessManager(QNetworkAccessManager *nam);

    bool allowInsecureBackends() const;
    /** Notifies only when the value changes. */
    void setAllowInsecureBackends(bool insecure);

    bool backendsEnabledByDefault() const;
    /** Always notifies. */
    void setBackendsEnabledByDefault(bool byDefault);

    QStringList enabledBackends() const;
    /** Marks every identifier of @p backendIds enabled; others keep their state. Emits nothing. */
    void setEnabledBackends(const QStringList &backendIds);
    QStringList disabledBackends() const;
    /** Marks every identifier of @p backendIds disabled; others keep their state. Emits nothing. */
    void setDisabledBackends(const QStringList &backendIds);

    /** Enables or disables one backend; always emits configurationChanged(). */
    void setBackendEnabled(const QString &backendId, bool enabled);
    /** False when disabled, true when enabled, else backendsEnabledByDefault(). Case-sensitive. */
    Q_INVOKABLE bool isBackendEnabled(const QString &backendId) const;

    /** Every configured backend, sorted by identifier; reads the configurations on first use. */
    const std::vector<Backend> &backends() const;
    /** The configured attributions, those of the cached results and those of every finished reply. */
    const std::vector<Attribution> &attributions() const;

    /** Journeys for @p request; see the class description. */
    JourneyReply *queryJourney(const JourneyRequest &request) const;
    /** Departures or arrivals for @p request. */
    StopoverReply *queryStopover(const StopoverRequest &request) const;
    /** Locations for @p request. */
    LocationReply *queryLocation(const LocationRequest &request) const;
    /** The coach layout of the train of @p request. */
    VehicleLayoutReply *queryVehicleLayout(const VehicleLayoutRequest &request) const;

Q_SIGNALS:
    void attributionsChanged();
    void configurationChanged();

private:
    QVariantList attributionsVariant() const;
    QVariantList backendsVariant() const;

    friend class ManagerPrivate;
    const std::unique_ptr<ManagerPrivate> d;
    Q_DISABLE_COPY_MOVE(Manager)
};

} // namespace Velmora

#endif // VELMORA_MANAGER_H
