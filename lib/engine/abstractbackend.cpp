/*
 * Gives backends their common ground: stored configuration, TLS and user-agent setup for requests,
 * default answers for the query operations, and dumps of network traffic for debugging. The query
 * defaults start nothing and return false, so a derived class overrides just what its service
 * offers. A dump begins with the environment check, takes its directory from the backend
 * identifier, and builds a masker from credentials() for that one call. The setters fill members
 * that the const methods later only read, so configuration has to be complete before the first
 * request.
 */
#include "abstractbackend.h"
#include "logging.h"
#include "reply.h"
#include "urlqueryutil_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>

#ifndef VELMORA_VERSION_STRING
// Fallback for a build that does not define the macro; applyUserAgent() uses it when the
// application has set no version of its own.
#define VELMORA_VERSION_STRING "24.08.0"
#endif

using namespace Velmora;

namespace {

constexpr const char logDirVariable[] = "VELMORA_LOG_DIR";
// The ":/" prefix addresses the Qt resource system, so the file names given to the certificate
// setters resolve to embedded data, not to files on disk.
constexpr QLatin1String certificateDirectory(":/org.zanthe.velmora/network-certificates/");
const QByteArray credentialMask = QByteArrayLiteral("***");
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Directories need the execute bit as well, because without it the owner could not open files
// inside them. This is mode 0700, against 0600 for the files.
constexpr QFileDevice::Permissions ownerOnlyDirectory =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

/** The backend identifier as one path component: no separators, not "." or "..". */
QString safeFileName(const QString &id)
{
    // Works on a copy, so the stored identifier keeps its spelling. For example "a/b" becomes
    // "a_b" and ".." becomes "__"; an empty identifier stays empty.
    QString name = id;
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull()) {
            c = QLatin1Char('_');
        }
    }
    // Only the whole names "." and ".." have a meaning as path components. Dots within a longer
    // name, as in "a..b", are kept.
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        name.fill(QLatin1Char('_'));
    }
    return name;
}

/** Creates every missing directory of @p path, each readable only by its owner. */
void makeOwnerOnlyPath(const QString &path)
{
    // cleanPath() drops the trailing slash that logDir() appends and collapses doubled ones, so
    // each step of the loop below ends at a real component.
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || QFileInfo(clean).isDir()) {
        return;
    }
    QDir root;
    // Starts behind a leading slash, since the first prefix would otherwise be the empty string.
    // "/tmp/x/de" gives the prefixes "/tmp", "/tmp/x" and "/tmp/x/de"; then pos is 10, past the
    // size of 9, and the loop ends.
    qsizetype pos = clean.startsWith(QLatin1Char('/')) ? 1 : 0;
    while (pos <= clean.size()) {
        qsizetype next = clean.indexOf(QLatin1Char('/'), pos);
        if (next < 0) {
            next = clean.size();
        }
        const QString prefix = clean.left(next);
        // Parents have to exist before their children, hence the walk from the left. A directory
        // that is already there keeps its permissions.
        if (!QFileInfo(prefix).isDir()) {
            // The mode is given to mkdir itself, so the directory is never open to others.
            root.mkdir(prefix, ownerOnlyDirectory);
        }
        pos = next + 1;
    }
}

// Local time with milliseconds. The fields have a fixed width and run from year to millisecond, so
// dump files sort by time when sorted by name.
QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddThhmmss.zzz"));
}

/** Replaces the secrets of one backend in dump texts. */
class CredentialMasker
{
public:
    // Collects the spellings in which each secret may turn up, because mask() compares plain bytes
    // and decodes nothing. The secret "a b", for instance, yields "a b", "a%20b" and "a+b".
    explicit CredentialMasker(const QStringList &credentials)
    {
        for (const auto &credential : credentials) {
            if (credential.isEmpty()) {
                continue;
            }
            addNeedle(credential.toUtf8());
            // The forms a value takes in a form-encoded body.
            const QByteArray encoded = QUrl::toPercentEncoding(credential);
            addNeedle(encoded);
            addNeedle(QByteArray(encoded).replace("%20", "+"));
            // QUrl prints a value in its own normalised form, which depends on how it was put in.
            const QString encodedString = QString::fromLatin1(encoded);
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("k"), credential);
            QUrl url;
            url.setQuery(query);
            // query() returns "k=" followed by the value; mid(2) cuts off that key and leaves the
            // value as QUrl prints it.
            addNeedle(url.query().mid(2).toUtf8());
            url.setQuery(QLatin1String("k=") + encodedString);
            addNeedle(url.query().mid(2).toUtf8());
            // Query items put in with "%" and "+" escaped, so that they arrive as they stand.
            QUrlQuery escapedQuery;
            UrlQueryUtil::addQueryItem(escapedQuery, QStringLiteral("k"), credential);
            url.setQuery(escapedQuery);
            addNeedle(url.query().mid(2).toUtf8());
            url.setQuery(QString());
            // Covers secrets that are part of a URL path. This call takes the value as decoded
            // text, in which "%" is an ordinary character, while the TolerantMode call below
            // parses it as percent-encoded. In both cases mid(1) removes the slash added here.
            url.setPath(QLatin1Char('/') + credential);
            addNeedle(url.path(QUrl::PrettyDecoded).mid(1).toUtf8());
            url.setPath(QLatin1Char('/') + encodedString, QUrl::TolerantMode);
            addNeedle(url.path(QUrl::PrettyDecoded).mid(1).toUtf8());
        }
        // Longer first, so that a secret containing another one is masked whole.
        std::sort(m_needles.begin(), m_needles.end(),
                  [](const QByteArray &lhs, const QByteArray &rhs) { return lhs.size() > rhs.size(); });
    }

    // Depends on the order set up by the constructor. With the needles "abcd" and "abc", the text
    // "abcd" turns into "***"; the other way round it would turn into "***d".
    void mask(QByteArray &data) const
    {
        for (const auto &needle : m_needles) {
            data.replace(needle, credentialMask);
        }
    }
    // Takes the data by value, so the caller's bytes stay as they are and can still be sent or
    // parsed after the dump.
    QByteArray masked(QByteArray data) const
    {
        mask(data);
        return data;
    }

    /** Authorization and session headers are masked whole, others only where they hold a secret. */
    QByteArray maskedHeader(const QByteArray &name, const QByteArray &value) const
    {
        // These values can hold secrets that credentials() does not list, such as a session cookie
        // issued by the server, or hold them in another encoding, as Basic authentication does
        // with Base64. Header names are case-insensitive in HTTP, hence the comparison below.
        static constexpr const char *sensitive[] = {"authorization", "proxy-authorization", "cookie", "set-cookie"};
        for (const char *s : sensitive) {
            if (name.compare(s, Qt::CaseInsensitive) == 0) {
                return credentialMask;
            }
        }
        return masked(value);
    }

    QByteArray maskedUrl(const QUrl &url) const
    {
        QUrl u(url);
        // A password in the user-info part is masked even if credentials() does not name it. The
        // rest of the URL is printed by toString() in the same decoded style as the needles, which
        // lets them match.
        if (!u.password().isEmpty()) {
            u.setPassword(QString::fromLatin1(credentialMask));
        }
        return masked(u.toString().toUtf8());
    }

private:
    void addNeedle(const QByteArray &needle)
    {
        // An empty needle would match at every position and fill the text with masks. Many secrets
        // look the same in several encodings, so duplicates are dropped to spare mask() repeated
        // passes.
        if (!needle.isEmpty() && !m_needles.contains(needle)) {
            m_needles.push_back(needle);
        }
    }

    QList<QByteArray> m_needles;
};

// The permissions go into the open call, so a new file is owner-only from the moment it exists.
// Existing content under the same name is discarded.
bool openForDump(QFile &file)
{
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnlyFile);
}

/** The extension of a response body dump. */
QLatin1String replyDataExtension(const QString &contentType, const QByteArray &data)
{
    // The type has to match exactly. With a parameter, as in "application/json; charset=utf-8",
    // the first byte of the body decides instead, and a body starting with "{" still gets ".json".
    if (contentType == QLatin1String("application/json") || data.startsWith('{')) {
        return QLatin1String(".json");
    }
    if (contentType == QLatin1String("application/xml") || data.startsWith('<')) {
        return QLatin1String(".xml");
    }
    // The two bytes are the gzip signature. logReply() compares its result with this same
    // extension, so the two literals must stay equal.
    if (data.startsWith("\x1f\x8b")) {
        return QLatin1String(".gz");
    }
    return QLatin1String("");
}

} // namespace

AbstractBackend::AbstractBackend() = default;
AbstractBackend::~AbstractBackend() = default;

void AbstractBackend::init()
{ }

int AbstractBackend::capabilities() const
{
    // No bit set: a backend that does not override this announces neither encrypted transport, nor
    // paging, nor arrival boards.
    return 0;
}

bool AbstractBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    Q_UNUSED(location)
    Q_UNUSED(type)
    return false;
}

// Like the other query defaults, returns false and leaves the reply alone, which is what the
// contract asks for when no work was started.
bool AbstractBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const
{
    Q_UNUSED(request)
    Q_UNUSED(reply)
    Q_UNUSED(nam)
    return false;
}

bool AbstractBackend::queryStopover(const StopoverRequest &request, StopoverReply *reply,
                                    QNetworkAccessManager *nam) const
{
    Q_UNUSED(request)
    Q_UNUSED(reply)
    Q_UNUSED(nam)
    return false;
}

bool AbstractBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                    QNetworkAccessManager *nam) const
{
    Q_UNUSED(request)
    Q_UNUSED(reply)
    Q_UNUSED(nam)
    return false;
}

bool AbstractBackend::queryVehicleLayout(const VehicleLayoutRequest &request, VehicleLayoutReply *reply,
                                         QNetworkAccessManager *nam) const
{
    Q_UNUSED(request)
    Q_UNUSED(reply)
    Q_UNUSED(nam)
    return false;
}

QStringList AbstractBackend::credentials() const
{
    // With an empty list the masker has no needles, but sensitive headers and a URL password are
    // still masked.
    return {};
}

QString AbstractBackend::backendId() const
{
    return m_backendId;
}

void AbstractBackend::setBackendId(const QString &id)
{
    m_backendId = id;
}

QTimeZone AbstractBackend::timeZone() const
{
    return m_timeZone;
}

void AbstractBackend::setTimeZone(const QTimeZone &tz)
{
    m_timeZone = tz;
}

QStringList AbstractBackend::supportedLanguages() const
{
    return m_supportedLanguages;
}

void AbstractBackend::setSupportedLanguages(const QStringList &languages)
{
    m_supportedLanguages = languages;
}

// Tries the exact tag and then its prefix for one user-interface language before going on to the
// next. With "de-AT" before "en" in the interface and "en", "de" supported, "de-AT" fails, its
// prefix matches, and the result is "de".
QString AbstractBackend::preferredLanguage() const
{
    const auto uiLanguages = QLocale().uiLanguages();
    for (const auto &language : uiLanguages) {
        if (m_supportedLanguages.contains(language)) {
            return language;
        }
        // The size check keeps at(2) within the string. Only two-letter codes are shortened:
        // "nds-DE" has its hyphen at index 3 and gets no prefix attempt.
        if (language.size() > 2 && language.at(2) == QLatin1Char('-')) {
            const auto prefix = language.left(2);
            if (m_supportedLanguages.contains(prefix)) {
                return prefix;
            }
        }
    }
    return m_supportedLanguages.isEmpty() ? QStringLiteral("en") : m_supportedLanguages.constFirst();
}

Attribution AbstractBackend::attribution() const
{
    return m_attribution;
}

void AbstractBackend::setAttribution(const Attribution &attribution)
{
    m_attribution = attribution;
}

void AbstractBackend::addAttributions(Reply *reply, std::vector<Attribution> &&attributions)
{
    reply->mergeAttributions(std::move(attributions));
}

bool AbstractBackend::isLoggingEnabled() const
{
    // Read from the environment on each call and not cached, so a change takes effect with the
    // next request.
    return qEnvironmentVariableIsSet(logDirVariable);
}

QString AbstractBackend::logDir() const
{
    // The trailing slash lets callers append a file name directly: "/tmp/log" and the identifier
    // "a/b" give "/tmp/log/a_b/". Since calling this creates directories, the log methods do so
    // only after checking that logging is enabled.
    const QString dir =
        qEnvironmentVariable(logDirVariable) + QLatin1Char('/') + safeFileName(m_backendId) + QLatin1Char('/');
    makeOwnerOnlyPath(dir);
    return dir;
}

const char *AbstractBackend::stripNamespace(const char *className)
{
    // Returns a pointer into the argument and allocates nothing, so the result lives as long as
    // className does. Only the first qualifier goes: "A::B::C" gives "B::C".
    const char *separator = std::strstr(className, "::");
    return separator ? separator + 2 : className;
}

void AbstractBackend::logRequest(const char *typeName, const QJsonObject &requestData,
                                 const QNetworkRequest &netRequest, const QByteArray &postData) const
{
    // The template overload checks this too, before it converts the request to JSON; the check
    // here serves direct calls with a type name.
    if (!isLoggingEnabled()) {
        return;
    }
    // Computed once, so that the files of one request share their prefix and the numbers 1 to 3
    // set their order in a listing. They are written in reverse, and the first one that cannot be
    // opened ends the dump.
    const QString baseName = logDir() + timeStamp() + QLatin1Char('-') + QLatin1String(typeName);
    const CredentialMasker masker(credentials());

    if (!postData.isEmpty()) {
        QFile f(baseName + QLatin1String("-3-post-data"));
        if (!openForDump(f)) {
            qCWarning(libraryLogCategory) << "could not open" << f.fileName() << f.errorString();
            return;
        }
        f.write(masker.masked(postData));
    }

    {
        QFile f(baseName + QLatin1String("-2-http-request.txt"));
        qCWarning(libraryLogCategory) << "Logging requests to:" << f.fileName();
        if (!openForDump(f)) {
            qCWarning(libraryLogCategory) << "could not open" << f.fileName() << f.error();
            return;
        }
        f.write(masker.maskedUrl(netRequest.url()));
        f.write("\n");
        // Lists just the headers set on this request object so far, so callers should log after
        // they have finished setting them.
        const auto headers = netRequest.rawHeaderList();
        for (const auto &name : headers) {
            f.write(name);
            f.write(": ");
            f.write(masker.maskedHeader(name, netRequest.rawHeader(name)));
            f.write("\n");
        }
    }

    QFile f(baseName + QLatin1String("-1-request.json"));
    if (!openForDump(f)) {
        qCWarning(libraryLogCategory) << "could not open" << f.fileName() << f.error();
        return;
    }
    f.write(QJsonDocument(requestData).toJson(QJsonDocument::Indented));
}

void AbstractBackend::logReply(const char *typeName, QNetworkReply *netReply, const QByteArray &data) const
{
    if (!isLoggingEnabled()) {
        return;
    }
    // The reply gets a time stamp of its own, so its files do not share the prefix of the request;
    // the two are related by type name and time.
    const QString baseName = logDir() + timeStamp() + QLatin1Char('-') + QLatin1String(typeName);
    const CredentialMasker masker(credentials());

    if (!data.isEmpty()) {
        const auto extension =
            replyDataExtension(netReply->header(QNetworkRequest::ContentTypeHeader).toString(), data);
        QFile f(baseName + QLatin1String("-5-reply-data") + extension);
        if (!openForDump(f)) {
            qCWarning(libraryLogCategory) << "could not open" << f.fileName() << f.errorString();
            return;
        }
        // Replacing bytes inside compressed data would only corrupt it.
        f.write(extension == QLatin1String(".gz") ? data : masker.masked(data));
    }

    QFile f(baseName + QLatin1String("-4-http-reply.txt"));
    if (!openForDump(f)) {
        qCWarning(libraryLogCategory) << "could not open" << f.fileName() << f.error();
        return;
    }
    // Without an HTTP response, for example after a failed connection, both attributes are invalid
    // and convert to empty strings, leaving a line with a single space.
    f.write(netReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString().toUtf8());
    f.write(" ");
    f.write(netReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toUtf8());
    f.write("\n");
    const auto &headers = netReply->rawHeaderPairs();
    for (const auto &header : headers) {
        f.write(header.first);
        f.write(": ");
        f.write(masker.maskedHeader(header.first, header.second));
        f.write("\n");
    }
}

void AbstractBackend::applySslConfiguration(QNetworkRequest &request) const
{
    // Starts from the configuration the request already has and changes only the configured parts.
    // It has to run before the request is sent, as the result is stored in the request.
    auto config = request.sslConfiguration();
    // An empty list means that no CA was configured; passing it on would leave the request without
    // any CA to verify the server against.
    if (!m_customCaCertificates.isEmpty()) {
        config.setCaCertificates(m_customCaCertificates);
    }
    if (m_clientCertificate && !m_clientCertificate->isNull()) {
        config.setLocalCertificate(*m_clientCertificate);
    }
    if (m_privateKey && !m_privateKey->isNull()) {
        config.setPrivateKey(*m_privateKey);
    }
    request.setSslConfiguration(config);
}

void AbstractBackend::applyUserAgent(QNetworkRequest &request)
{
    // An application "demo" without a version yields "org.zanthe.velmora/demo/24.08.0".
    const QString version = QCoreApplication::applicationVersion();
    const QString userAgent = QLatin1String("org.zanthe.velmora/") + QCoreApplication::applicationName() +
        QLatin1Char('/') + (version.isEmpty() ? QStringLiteral(VELMORA_VERSION_STRING) : version);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent.toUtf8());
}

void AbstractBackend::setCustomCaCertificate(const QString &fileName)
{
    QFile f(certificateDirectory + fileName);
    if (!f.open(QFile::ReadOnly)) {
        qCWarning(libraryLogCategory) << "Failed to open CA certificate file" << fileName << f.errorString();
        return;
    }
    auto certificates = QSslCertificate::fromDevice(&f, QSsl::Pem);
    if (certificates.isEmpty()) {
        // An unreadable file must not silently switch the backend to the system CA set.
        qCWarning(libraryLogCategory) << "No certificate found in" << fileName;
        return;
    }
    m_customCaCertificates = std::move(certificates);
}

void AbstractBackend::setPkcs12(const QString &fileName)
{
    QFile f(certificateDirectory + fileName);
    if (!f.open(QFile::ReadOnly)) {
        qCWarning(libraryLogCategory) << "Failed to open PKCS#12 file" << fileName << f.errorString();
        return;
    }
    // The bundle is read into locals first. If the import fails, the members keep their earlier
    // values, and a key is never stored without the certificate it came with.
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> caCertificates;
    if (!QSslCertificate::importPkcs12(&f, &key, &certificate, &caCertificates)) {
        qCWarning(libraryLogCategory) << "Failed to load PKCS#12 bundle" << fileName;
        return;
    }
    m_privateKey = std::move(key);
    m_clientCertificate = std::move(certificate);
    // Added to the custom CA list rather than replacing it, so the outcome does not depend on whether
    // customCaCertificate was configured before or after this option.
    for (const auto &ca : std::as_const(caCertificates)) {
        // Skips a CA that is already listed, so loading the same bundle again does not lengthen
        // the list.
        if (!m_customCaCertificates.contains(ca)) {
            m_customCaCertificates.push_back(ca);
        }
    }
}
