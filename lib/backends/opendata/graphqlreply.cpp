/*
 * Turns a finished network reply into a GraphQL result. The constructor reads the body once and
 * keeps both the bytes and the parsed object, on which the accessors then work. error() sorts the
 * outcome from the network status and that object, and errorString() builds its text on this
 * choice.
 */
#include "graphqlreply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QStringList>

using namespace Velmora;

namespace Velmora {
class ZanGraphQLReplyPrivate
{
public:
    QNetworkReply *reply = nullptr;
    QByteArray rawData;
    QJsonObject json;
};
} // namespace Velmora

ZanGraphQLReply::ZanGraphQLReply(QNetworkReply *reply)
    : d(std::make_unique<ZanGraphQLReplyPrivate>())
{
    d->reply = reply;
    // GraphQL services answer query errors with status 500 and a JSON body; other HTTP errors carry
    // nothing we could use.
    if (reply->error() == QNetworkReply::NoError || reply->error() == QNetworkReply::InternalServerError) {
        d->rawData = reply->readAll();
        // A body that is not a JSON object leaves this empty, which error() relies on.
        d->json = QJsonDocument::fromJson(d->rawData).object();
    }
}

ZanGraphQLReply::~ZanGraphQLReply()
{
    d->reply->deleteLater();
}

ZanGraphQLReply::Error ZanGraphQLReply::error() const
{
    // A status 500 with a body such as {"errors": [...]} passes this test, as the object is not
    // empty, and ends as QueryError. A 404 ends as NetworkError because its body was not read.
    if (d->reply->error() != QNetworkReply::NoError && d->json.isEmpty()) {
        return NetworkError;
    }
    if (!d->json.contains(QLatin1String("data"))) {
        return QueryError;
    }
    return NoError;
}

QString ZanGraphQLReply::errorString() const
{
    switch (error()) {
    case NoError:
        return {};
    case NetworkError:
        return d->reply->errorString();
    case QueryError:
        break;
    }
    QStringList lines;
    const auto errors = d->json.value(QLatin1String("errors")).toArray();
    for (const auto &errorValue : errors) {
        const auto error = errorValue.toObject();
        // Without a "locations" array, at(0) gives an undefined value and both numbers fall back
        // to 0.
        const auto location = error.value(QLatin1String("locations")).toArray().at(0).toObject();
        // One arg() call: placeholders in the service's message stay as they are.
        lines.push_back(QStringLiteral("%1 (line: %2, column: %3)")
                            .arg(error.value(QLatin1String("message")).toString(),
                                 QString::number(location.value(QLatin1String("line")).toInt()),
                                 QString::number(location.value(QLatin1String("column")).toInt())));
    }
    return lines.join(QLatin1Char('\n'));
}

QJsonObject ZanGraphQLReply::data() const
{
    return d->json.value(QLatin1String("data")).toObject();
}

QNetworkReply *ZanGraphQLReply::networkReply() const
{
    return d->reply;
}

QByteArray ZanGraphQLReply::rawData() const
{
    return d->rawData;
}
