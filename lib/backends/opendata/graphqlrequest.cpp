/*
 * Builds the HTTP request and JSON body of a GraphQL query. A query document is read from a file,
 * minified byte by byte and stored beside the variables; rawData() joins both when the request is
 * sent. Copies share one data block, so the setters detach before they write.
 */
#include "graphqlrequest.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedData>

#include <algorithm>
#include <iterator>

using namespace Velmora;

namespace Velmora {
class ZanGraphQLRequestPrivate : public QSharedData
{
public:
    QNetworkRequest request;
    QString query;
    QJsonObject variables;
};
} // namespace Velmora

namespace {

bool isWhitespace(char c)
{
    // The range 9 to 13 covers tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= 9 && c <= 13);
}

// No whitespace is needed on either side of these; sorted for the binary search.
constexpr char punctuators[] = {'!', '$', '(', ')', ',', '.', ':', '=', '@', '[', ']', '{', '|', '}'};

bool isPunctuator(char c)
{
    return std::binary_search(std::begin(punctuators), std::end(punctuators), c);
}

/** Appends @p c to @p out unless the whitespace rules of the minifier drop it. */
void offer(QByteArray &out, char c)
{
    if (out.isEmpty()) {
        if (!isWhitespace(c)) {
            out.append(c);
        }
        return;
    }
    // The decision needs only the last byte written. In "a : b" the space after "a" is first kept,
    // then overwritten by the colon, and the space after the colon is dropped, which gives "a:b".
    char &last = out.back();
    if (isWhitespace(last)) {
        if (isWhitespace(c)) {
            // A run of whitespace collapses into one character, a line feed when the run holds one.
            if (c == '\n') {
                last = '\n';
            }
        } else if (isPunctuator(c)) {
            last = c;
        } else {
            out.append(c);
        }
        return;
    }
    if (isWhitespace(c) && isPunctuator(last)) {
        return;
    }
    out.append(c);
}

} // namespace

ZanGraphQLRequest::ZanGraphQLRequest(const QUrl &url)
    : d(new ZanGraphQLRequestPrivate)
{
    d->request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    d->request.setUrl(url);
}

ZanGraphQLRequest::ZanGraphQLRequest(const ZanGraphQLRequest &) = default;
// A moved-from request has no data block left and must be assigned to before its query or
// variables are used.
ZanGraphQLRequest::ZanGraphQLRequest(ZanGraphQLRequest &&) noexcept = default;
ZanGraphQLRequest::~ZanGraphQLRequest() = default;
ZanGraphQLRequest &ZanGraphQLRequest::operator=(const ZanGraphQLRequest &) = default;
ZanGraphQLRequest &ZanGraphQLRequest::operator=(ZanGraphQLRequest &&) noexcept = default;

QByteArray ZanGraphQLRequest::minify(const QByteArray &document)
{
    QByteArray out;
    // Each input byte adds at most one output byte, so this reservation is enough.
    out.reserve(document.size());
    const char *it = document.constData();
    const char *end = it + document.size();
    while (it != end) {
        char c = *it++;
        if (c == '#') {
            // The comment and the line break ending it become one line feed.
            while (it != end && *it != '\n' && *it != '\r') {
                ++it;
            }
            if (it == end) {
                break;
            }
            // For a comment ended by CR LF only the CR is skipped here; the LF comes through the
            // loop next and collapses into the line feed just offered.
            ++it;
            c = '\n';
        } else if (c == '\r') {
            c = '\n';
        }
        offer(out, c);
    }
    return out;
}

void ZanGraphQLRequest::setQueryFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QFile::ReadOnly)) {
        qWarning() << "Failed to load GraphQL query from file:" << fileName << f.errorString();
        return;
    }
    // The pointer type does not detach by itself on write access; without this call, copies of the
    // request would get the new query too. A failed load returns earlier and leaves the stored
    // query untouched.
    d.detach();
    d->query = QString::fromUtf8(minify(f.readAll()));
}

QString ZanGraphQLRequest::query() const
{
    return d->query;
}

void ZanGraphQLRequest::setVariable(const QString &name, const QJsonValue &value)
{
    d.detach();
    d->variables.insert(name, value);
}

QNetworkRequest &ZanGraphQLRequest::networkRequest()
{
    return d->request;
}

const QNetworkRequest &ZanGraphQLRequest::networkRequest() const
{
    return d->request;
}

QByteArray ZanGraphQLRequest::rawData() const
{
    QJsonObject body {{QLatin1String("query"), d->query}};
    if (!d->variables.isEmpty()) {
        body.insert(QLatin1String("variables"), d->variables);
    }
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}
