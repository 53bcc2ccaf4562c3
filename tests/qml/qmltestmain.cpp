// The QML test runner of the core module's tests: qmltestrunner with a local HTTP server for the Managers
// that the tests create. QML reaches it as the context property "testServer".

#include "managerharness.h"
#include "querytestbackend.h"
#include "testmain.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

using namespace Velmora;

namespace {

/** The test configurations' backends answer from routes the QML test adds. */
class TestServer : public QObject
{
    Q_OBJECT
public:
    explicit TestServer(QObject *parent)
        : QObject(parent)
        , nam(&server)
    {
        nam.setRedirectEverything(true);
    }

    /** Sends every request of @p manager (a Manager) to this server. */
    Q_INVOKABLE bool attach(QObject *manager)
    {
        auto m = qobject_cast<Manager *>(manager);
        if (!m) {
            return false;
        }
        m->setNetworkAccessManager(&nam);
        // The Manager may outlive this object when the engine goes; it must not keep using nam then.
        connect(this, &QObject::destroyed, m, [m]() { m->setNetworkAccessManager(nullptr); });
        return true;
    }

    /** Answers GET @p path (any query) with @p json, after @p delayMs. */
    Q_INVOKABLE void serve(const QString &path, const QString &json, int delayMs = 0)
    {
        server.addRoute(Test::HttpRoute::get(path), Test::HttpResponse::json(json.toUtf8()).withDelay(delayMs));
    }

    /** Answers GET @p path with the HTTP status @p status and no body. */
    Q_INVOKABLE void fail(const QString &path, int status)
    {
        server.addRoute(Test::HttpRoute::get(path), Test::HttpResponse(status));
    }

    /** The paths with query asked so far, in order. */
    Q_INVOKABLE QStringList requests() const
    {
        QStringList paths;
        for (const auto &request : server.requests()) {
            paths.push_back(request.url.path() +
                            (request.url.hasQuery() ? QLatin1Char('?') + request.url.query() : QString()));
        }
        return paths;
    }

    Q_INVOKABLE void reset()
    {
        server.clearRoutes();
        server.clearRequests();
        Test::clearResponseCache();
    }

private:
    Test::HttpServer server;
    Test::RedirectingNetworkAccessManager nam;
};

class Setup : public QObject
{
    Q_OBJECT
public:
    Setup() { Test::prepareEnvironment(); }

public Q_SLOTS:
    void applicationAvailable() { Test::registerQueryTestBackend(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("testServer"), new TestServer(engine));
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(velmora_qml, Setup)

#include "qmltestmain.moc"
