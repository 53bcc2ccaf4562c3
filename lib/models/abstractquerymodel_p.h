#ifndef VELMORA_ABSTRACTQUERYMODEL_P_H
#define VELMORA_ABSTRACTQUERYMODEL_P_H

#include "abstractquerymodel.h"
#include "attribution.h"
#include "logging.h"
#include "reply.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace Velmora {

class AssetRepository;
class Manager;

/** State shared by every query model; each model derives its private class from this one and supplies
 *  the query start and the dropping of its rows.
 */
class AbstractQueryModelPrivate
{
public:
    AbstractQueryModelPrivate();
    virtual ~AbstractQueryModelPrivate();

    /** Starts the model's query, unless there is no Manager or the request is not valid. */
    virtual void doQuery() = 0;
    /** Drops the result rows; called inside a model reset. */
    virtual void doClearResults() = 0;

    /** Emits loadingChanged() only when @p loading differs. */
    void setLoading(bool loading);
    /** Emits errorMessageChanged() only when @p errorMessage differs. */
    void setErrorMessage(const QString &errorMessage);
    /** Makes @p reply the current reply and follows its end. Connect the model's own handlers after this,
     *  so that the common finished handler runs first.
     */
    void monitorReply(Reply *reply);
    /** Cancels the running query and (re)starts the query timer, when a Manager is set. */
    void query();

    /** Counts changes of the current reply; a merge started for one reply stops once this moves on. */
    unsigned int replyGeneration() const { return m_replyGeneration; }

    /** The row of @p index in @p rows, or null for an invalid or out-of-range index. */
    template<typename T>
    static const T *rowAt(const std::vector<T> &rows, const QModelIndex &index)
    {
        if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows.size()) {
            return nullptr;
        }
        return &rows[static_cast<std::size_t>(index.row())];
    }

    /** Runs @p change inside a model reset. */
    template<typename Change>
    void resetRows(Change &&change)
    {
        q->beginResetModel();
        change();
        q->endResetModel();
    }

    /** Signals a change of @p row. */
    void rowChanged(std::size_t row);
    /** Inserts @p item at @p row, signalled as one insertion. */
    template<typename T>
    void insertRow(std::vector<T> &rows, std::size_t row, const T &item);

    AbstractQueryModel *q = nullptr;
    /** Not owned; a Manager that goes away reads as none. */
    QPointer<Manager> manager;
    /** The running query; the Manager owns it. Never dangling: forgotten when it is destroyed. */
    Reply *reply = nullptr;
    std::vector<Attribution> attributions;
    QTimer queryTimer;
    std::chrono::milliseconds queryDelay {0};
    QString errorMessage;
    bool loading = false;

private:
    friend class AbstractQueryModel;

    /** Forgets the current reply without deleting it. */
    Reply *releaseReply();
    void onQueryTimeout();
    void onReplyFinished(Reply *finished);
    void onReplyDestroyed(QObject *destroyed);
    void onAssetsDownloaded();
    /** Listens to the process-wide asset repository, also to one made after the model. */
    void followAssetRepository();

    QPointer<AssetRepository> m_assetRepository;
    unsigned int m_replyGeneration = 0;
};

template<typename T>
void AbstractQueryModelPrivate::insertRow(std::vector<T> &rows, std::size_t row, const T &item)
{
    const int position = static_cast<int>(row);
    q->beginInsertRows(QModelIndex(), position, position);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(row), item);
    q->endInsertRows();
}

/** The private side of the journey and stopover models: rows sorted by time, merged from every batch,
 *  and follow-up requests for later and earlier results.
 *
 *  @p ModelT is the model class, @p RequestT and @p ReplyT its request and reply, @p T a row.
 */
template<typename ModelT, typename RequestT, typename ReplyT, typename T>
class PagedQueryModelPrivate : public AbstractQueryModelPrivate
{
public:
    enum class Page { First, Next, Previous };

    std::vector<T> rows;
    RequestT request;
    /** Invalid (default-constructed) when no later results can be asked for. */
    RequestT nextRequest;
    /** Invalid (default-constructed) when no earlier results can be asked for. */
    RequestT previousRequest;

    /** Asks @p manager for @p r. */
    virtual ReplyT *send(Manager *manager, const RequestT &r) const = 0;
    /** The board or journey order of the rows: @p row strictly before @p item. */
    virtual bool lessThan(const T &row, const T &item) const = 0;
    /** @p item and @p row fall on the same place of that order. */
    virtual bool equal(const T &item, const T &row) const = 0;

    bool canQuery(const RequestT &followUp) const { return manager && !loading && !rows.empty() && followUp.isValid(); }

    void doQuery() override
    {
        if (!manager || !request.isValid()) {
            return;
        }
        setLoading(true);
        nextRequest = RequestT();
        previousRequest = RequestT();
        Q_EMIT model()->canQueryPrevNextChanged();
        start(request, Page::First);
    }

    void doClearResults() override { rows.clear(); }

    /** queryNext() or queryPrevious(). */
    void queryPage(Page page)
    {
        const auto followUp = page == Page::Next ? nextRequest : previousRequest;
        if (!canQuery(followUp)) {
            // The same words for journeys and stopovers.
            if (page == Page::Next) {
                qCWarning(libraryLogCategory) << "Cannot query next journeys";
            } else {
                qCWarning(libraryLogCategory) << "Cannot query previous journeys";
            }
            return;
        }
        setLoading(true);
        start(followUp, page);
    }

    /** Merges @p batch into the rows: each item into the first same row among those equal to it, or else
     *  inserted after them, one signalled insertion or change per item. Stops when a handler of the
     *  model's signals ends the query.
     */
    void mergeResults(const std::vector<T> &batch)
    {
        const auto generation = replyGeneration();
        const auto rowLessThan = [this](const T &row, const T &item) {
            return lessThan(row, item);
        };
        for (const auto &item : batch) {
            if (generation != replyGeneration()) {
                return;
            }
            auto row =
                static_cast<std::size_t>(std::lower_bound(rows.begin(), rows.end(), item, rowLessThan) - rows.begin());
            bool merged = false;
            for (; row < rows.size() && equal(item, rows[row]); ++row) {
                if (T::isSame(item, rows[row])) {
                    rows[row] = T::merge(rows[row], item);
                    rowChanged(row);
                    merged = true;
                    break;
                }
            }
            if (!merged) {
                insertRow(rows, row, item);
            }
        }
    }

private:
    ModelT *model() const { return static_cast<ModelT *>(q); }

    void start(const RequestT &r, Page page)
    {
        auto reply = send(manager, r);
        monitorReply(reply);
        QObject::connect(reply, &Reply::finished, q, [this, reply, page]() { onFinished(reply, page); });
        // A copy: a handler of our signals may cancel the query, which deletes the reply and its list.
        QObject::connect(reply, &Reply::updated, q, [this, reply]() { mergeResults(std::vector<T>(reply->result())); });
    }

    void onFinished(ReplyT *reply, Page page)
    {
        const bool success = reply->error() == Reply::NoError;
        switch (page) {
        case Page::First:
            if (!success) {
                return;
            }
            nextRequest = reply->nextRequest();
            previousRequest = reply->previousRequest();
            break;
        case Page::Next:
            nextRequest = success ? reply->nextRequest() : RequestT();
            break;
        case Page::Previous:
            previousRequest = success ? reply->previousRequest() : RequestT();
            break;
        }
        Q_EMIT model()->canQueryPrevNextChanged();
    }
};

} // namespace Velmora

#endif // VELMORA_ABSTRACTQUERYMODEL_P_H
