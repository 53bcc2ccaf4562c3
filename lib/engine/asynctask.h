#ifndef VELMORA_ASYNCTASK_H
#define VELMORA_ASYNCTASK_H

#include "velmora_export.h"

#include <QObject>

namespace Velmora {

/** A unit of asynchronous work of a backend, such as downloading a station list before a query.
 *
 *  Its owner emits finished() once the work is done; whoever waited for it deletes it (deleteLater),
 *  or its parent does.
 */
class VELMORA_EXPORT AbstractAsyncTask : public QObject
{
    Q_OBJECT
public:
    explicit AbstractAsyncTask(QObject *parent)
        : QObject(parent)
    { }
    ~AbstractAsyncTask() override;

Q_SIGNALS:
    /** The work is done. */
    void finished();
};

template<typename T>
class AsyncTask;

/** A task without a result. */
template<>
class AsyncTask<void> : public AbstractAsyncTask
{
public:
    using AbstractAsyncTask::AbstractAsyncTask;
};

} // namespace Velmora

#endif // VELMORA_ASYNCTASK_H
