#include "abstractquerymodel.h"
#include "abstractquerymodel_p.h"
#include "assetrepository.h"
#include "attributionlistutil.h"
#include "manager.h"
#include "reply.h"

#include <QVariant>

#include <utility>

using namespace Velmora;

AbstractQueryModelPrivate::AbstractQueryModelPrivate() = default;

AbstractQueryModelPrivate::~AbstractQueryModelPrivate() = default;

void AbstractQueryModelPrivate::setLoading(bool isLoading)
{
    if (loading == isLoading) {
        return;
    }
    loading = isLoading;
    Q_EMIT q->loadingChanged();
}

void AbstractQueryModelPrivate::setErrorMessage(const QString &message)
{
    if (errorMessage == message) {
        return;
    }
    errorMessage = message;
    Q_EMIT q->errorMessageChanged();
}

void AbstractQueryModelPrivate::monitorReply(Reply *r)
{
    ++m_replyGeneration;
    reply = r;
    QObject::connect(r, &Reply::finished, q, [this, r]() { onReplyFinished(r); });
    QObject::connect(r, &QObject::destroyed, q, [this](QObject *destroyed) { onReplyDestroyed(destroyed); });
}

void AbstractQueryModelPrivate::query()
{
    if (!manager) {
        return;
    }
    q->cancel();
    queryTimer.start(std::max(queryDelay, std::chrono::milliseconds(0)));
}

void AbstractQueryModelPrivate::rowChanged(std::size_t row)
{
    const auto index = q->index(static_cast<int>(row), 0);
    Q_EMIT q->dataChanged(index, index, {});
}

Reply *AbstractQueryModelPrivate::releaseReply()
{
    auto released = std::exchange(reply, nullptr);
    if (released) {
        ++m_replyGeneration;
    }
    return released;
}

void AbstractQueryModelPrivate::onQueryTimeout()
{
    followAssetRepository();
    q->clear();
    doQuery();
}

void AbstractQueryModelPrivate::onReplyFinished(Reply *finished)
{
    if (reply == finished) {
        releaseReply();
    }
    finished->deleteLater();

    // Everything is read from the reply before any signal: a handler may take the Manager, and with it the
    // reply, away.
    const bool success = finished->error() == Reply::NoError;
    std::vector<Attribution> newAttributions;
    QString message;
    if (success) {
        newAttributions = std::move(finished->takeAttributions());
    } else {
        message = finished->errorString();
    }

    setLoading(false);
    if (success) {
        AttributionListUtil::merge(attributions, std::move(newAttributions));
        Q_EMIT q->attributionsChanged();
    } else {
        setErrorMessage(message);
    }
}

void AbstractQueryModelPrivate::onReplyDestroyed(QObject *destroyed)
{
    // Our own replies are forgotten before they go; this one went with its Manager.
    if (reply && static_cast<QObject *>(reply) == destroyed) {
        releaseReply();
        setLoading(false);
    }
}

void AbstractQueryModelPrivate::onAssetsDownloaded()
{
    const int rows = q->rowCount();
    if (rows <= 0) {
        return;
    }
    Q_EMIT q->dataChanged(q->index(0, 0), q->index(rows - 1, 0), {});
}

void AbstractQueryModelPrivate::followAssetRepository()
{
    const auto repository = AssetRepository::instance();
    if (m_assetRepository == repository) {
        return;
    }
    if (m_assetRepository) {
        QObject::disconnect(m_assetRepository.data(), nullptr, q, nullptr);
    }
    m_assetRepository = repository;
    if (!repository) {
        return;
    }
    QObject::connect(repository, &AssetRepository::downloadFinished, q, [this]() { onAssetsDownloaded(); });
    // Another Manager makes the next repository in its own handler of this signal, so look again once
    // the event loop runs.
    QObject::connect(repository, &QObject::destroyed, q,
                     [this]() { QTimer::singleShot(0, q, [this]() { followAssetRepository(); }); });
}

AbstractQueryModel::AbstractQueryModel(AbstractQueryModelPrivate *dd, QObject *parent)
    : QAbstractListModel(parent)
    , d_ptr(dd)
{
    d_ptr->q = this;
    d_ptr->queryTimer.setSingleShot(true);
    connect(&d_ptr->queryTimer, &QTimer::timeout, this, [this]() { d_ptr->onQueryTimeout(); });
    d_ptr->followAssetRepository();
}

AbstractQueryModel::~AbstractQueryModel()
{
    // Nobody else knows the running reply; left to the Manager it would stay until the Manager goes.
    delete d_ptr->releaseReply();
}

Manager *AbstractQueryModel::manager() const
{
    return d_ptr->manager.data();
}

void AbstractQueryModel::setManager(Manager *manager)
{
    if (d_ptr->manager == manager) {
        return;
    }
    d_ptr->manager = manager;
    d_ptr->followAssetRepository();
    Q_EMIT managerChanged();
    d_ptr->query();
}

bool AbstractQueryModel::isLoading() const
{
    return d_ptr->loading;
}

QString AbstractQueryModel::errorMessage() const
{
    return d_ptr->errorMessage;
}

const std::vector<Attribution> &AbstractQueryModel::attributions() const
{
    return d_ptr->attributions;
}

QVariantList AbstractQueryModel::attributionsVariant() const
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(d_ptr->attributions.size()));
    for (const auto &attribution : d_ptr->attributions) {
        list.push_back(QVariant::fromValue(attribution));
    }
    return list;
}

void AbstractQueryModel::cancel()
{
    // Forgotten before it goes, so that no handler of ours sees it half-destroyed; deleted at once even
    // when we are inside one of its signals, which Qt allows for the sender.
    delete d_ptr->releaseReply();
    d_ptr->setLoading(false);
}

void AbstractQueryModel::clear()
{
    cancel();
    if (rowCount() > 0) {
        d_ptr->resetRows([this]() { d_ptr->doClearResults(); });
    }
    if (!d_ptr->attributions.empty()) {
        d_ptr->attributions.clear();
        Q_EMIT attributionsChanged();
    }
    d_ptr->setErrorMessage(QString());
}
