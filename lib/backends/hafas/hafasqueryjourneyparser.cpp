// The binary journey document of the HAFAS query interface: a compressed document of little-endian
// tables (connections, sections, stations, strings, details, attributes, disruptions) referring to each
// other by offset. It comes from the network, so every read is checked against the document's bounds.

#include "hafasqueryparser.h"
#include "journeysection.h"
#include "line.h"
#include "logging.h"
#include "route.h"

#include <QByteArrayView>
#include <QDebug>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

/** Larger inflated documents are rejected rather than held in memory. */
constexpr qint64 maximumDocumentSize = 64 * 1024 * 1024;
// Output grows by this much per inflate() call, so the buffer passes the size limit by at most one
// step before the loop stops.
constexpr int inflateStep = 1024;

// Sizes in bytes. They are 64-bit so that products with the document's 16-bit counts and indexes
// cannot overflow.
constexpr qint64 headerSize = 74;
constexpr qint64 connectionEntrySize = 12;
constexpr qint64 sectionRecordSize = 20;
constexpr qint64 stationEntrySize = 14;
constexpr qint64 extendedHeaderSize = 48;
constexpr qint64 detailsHeaderSize = 14;
// The two read sizes cover just the bytes accessed here; the distance between such records is
// given by the document's details header.
constexpr qint64 sectionDetailReadSize = 16;
constexpr qint64 stopRecordReadSize = 26;
constexpr qint64 disruptionRecordSize = 20;
constexpr qint64 attributeEntrySize = 4;

// Done also covers a decoding error part-way through: the bytes kept are then judged by the size
// checks of the parse.
enum class InflateResult { Done, InitFailed, TooLarge };

/** Inflates @p data (zlib or gzip framing) into @p document; on a decoding error the bytes inflated so far
 *  are kept.
 */
InflateResult inflateDocument(const QByteArray &data, QByteArray &document)
{
    z_stream stream;
    // Null allocator fields make zlib use its default allocation functions; they have to be set
    // before inflateInit2().
    std::memset(&stream, 0, sizeof(stream));
    // zlib declares its input pointer non-const by default, but inflate() does not write through
    // it.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(std::min<qint64>(data.size(), std::numeric_limits<uInt>::max()));
    // 15-bit window, zlib or gzip header detected automatically
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        qCWarning(libraryLogCategory) << "Failed to initialize zlib stream.";
        return InflateResult::InitFailed;
    }

    qint64 written = 0;
    auto result = InflateResult::Done;
    // Another round follows only when inflate() filled its whole step. Room left over means that
    // the input gave out.
    do {
        // Doubling keeps the total copying proportional to the output. The clamp asks for at least
        // the next step and at most one step beyond the limit; since a larger "written" has
        // already ended the loop, its lower bound cannot pass the upper one.
        if (document.capacity() < written + inflateStep) {
            document.reserve(
                std::clamp<qint64>(document.capacity() * 2, written + inflateStep, maximumDocumentSize + inflateStep));
        }
        // Resizing may move the buffer, so next_out is taken from data() again in each round.
        document.resize(written + inflateStep);
        stream.next_out = reinterpret_cast<Bytef *>(document.data() + written);
        stream.avail_out = inflateStep;
        const int ret = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the part of the step left unused: with 24 of 1024 bytes left, "written"
        // grows by 1000.
        written += inflateStep - stream.avail_out;
        if (written > maximumDocumentSize) {
            qCWarning(libraryLogCategory) << "Inflated response exceeds" << maximumDocumentSize << "bytes";
            result = InflateResult::TooLarge;
            break;
        }
        if (ret == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR ends up here too, for instance when truncated input runs out exactly as a
        // step is filled. The bytes written up to then are kept.
        if (ret != Z_OK) {
            qCWarning(libraryLogCategory) << "Zlib decoding failed!" << ret;
            break;
        }
    } while (stream.avail_out == 0);
    inflateEnd(&stream);
    // Cuts off the unused tail of the last step; an oversized document is emptied altogether.
    document.resize(result == InflateResult::Done ? written : 0);
    return result;
}

/** Bounds-checked little-endian reads; anything outside the document reads as 0 or empty. */
class BinaryDocument
{
public:
    // Keeps a pointer to the bytes and no share in them, so the array has to outlive this object
    // and stay unmodified.
    explicit BinaryDocument(const QByteArray &data)
        : m_data(data.constData())
        , m_size(data.size())
    { }

    qint64 size() const { return m_size; }
    bool contains(qint64 offset, qint64 length) const
    {
        // Subtracting avoids the overflow that offset + length could cause, and the earlier tests
        // keep the difference from being negative. With size 100, two bytes at offset 98 fit and
        // two at 99 do not.
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }
    // The reads work at unaligned offsets. A missing field looks like a stored 0, so callers that
    // have to tell them apart use contains() first.
    quint16 u16(qint64 offset) const { return contains(offset, 2) ? qFromLittleEndian<quint16>(m_data + offset) : 0; }
    quint32 u32(qint64 offset) const { return contains(offset, 4) ? qFromLittleEndian<quint32>(m_data + offset) : 0; }
    qint32 i32(qint64 offset) const { return contains(offset, 4) ? qFromLittleEndian<qint32>(m_data + offset) : 0; }
    /** The bytes from @p offset up to the next NUL byte or the end of the document. */
    QByteArrayView cString(qint64 offset) const
    {
        if (offset < 0 || offset >= m_size) {
            return {};
        }
        const char *begin = m_data + offset;
        const auto end = static_cast<const char *>(std::memchr(begin, 0, static_cast<std::size_t>(m_size - offset)));
        // The view points into the document and is valid only as long as its bytes are.
        return QByteArrayView(begin, end ? end - begin : m_size - offset);
    }

private:
    const char *m_data;
    qint64 m_size;
};

/** One parse of a document whose header and extended header were found in bounds. */
class JourneyDocumentReader
{
public:
    // Both arguments are kept by reference and have to outlive the reader.
    JourneyDocumentReader(const BinaryDocument &doc, const HafasParser &parser)
        : m_doc(doc)
        , m_parser(parser)
    { }

    // Has to succeed before readJourney() is called, as it sets the table offsets, record sizes
    // and decoder used there.
    bool readHeaders(int connectionCount);
    /** The journey of connection @p index; false when its data lie outside the document. */
    bool readJourney(int index, Journey &journey);

    // Takes the position of a 16-bit field, not the text's own offset: the field's value is added
    // to the start of the string table.
    QString string(qint64 fieldOffset) const;
    QDateTime time(qint64 fieldOffset) const;
    /** The station of the station field at @p fieldOffset; false when it lies outside the document. */
    bool station(qint64 fieldOffset, bool withIdentifier, Location &location) const;

    // Walks four-byte entries of two string offsets, key then value, beginning at entry @p
    // listIndex; index 3 starts 12 bytes into the table. A key offset of 0 ends the list, and so
    // does the end of the document.
    template<typename Callback>
    void forEachAttribute(quint16 listIndex, Callback callback) const
    {
        for (qint64 offset = m_attributeTable + attributeEntrySize * listIndex;
             m_doc.contains(offset, attributeEntrySize); offset += attributeEntrySize) {
            if (m_doc.u16(offset) == 0) {
                break;
            }
            callback(string(offset), string(offset + 2));
        }
    }

private:
    bool readPublicTransportSection(qint64 record, qint64 detail, JourneySection &section);
    void readDisruptions(int index, std::vector<JourneySection> &sections) const;

    const BinaryDocument &m_doc;
    const HafasParser &m_parser;
    // Mutable because decode() is not a const function, while string() is.
    mutable QStringDecoder m_decoder;
    QDate m_baseDate;
    qint64 m_stringTable = 0;
    qint64 m_stationTable = 0;
    qint64 m_commentTable = 0;
    qint64 m_attributeTable = 0;
    qint64 m_disruptionTable = 0;
    qint64 m_connectionAttributeIndex = 0;
    qint64 m_details = 0;
    qint64 m_connectionDetailsIndex = 0;
    // Relative to the details of one connection, unlike the offsets above, which count from the
    // start of the document.
    qint64 m_firstSectionDetail = 0;
    qint64 m_sectionDetailSize = 0;
    qint64 m_stopRecordSize = 0;
    qint64 m_stopTable = 0;
    /** The stops of consecutive public-transport sections follow each other in the stop table. */
    qint64 m_nextStop = 0;
};

bool JourneyDocumentReader::readHeaders(int connectionCount)
{
    // The connection table follows the fixed header directly: two connections occupy bytes 74 to
    // 97. The check also bounds the count before memory is reserved for the journeys.
    if (!m_doc.contains(headerSize, connectionEntrySize * connectionCount)) {
        qCWarning(libraryLogCategory) << "Response too short for connection table.";
        return false;
    }
    // The caller has checked that 48 bytes are present at this offset, which covers the fields
    // read below up to the four-byte one at 44.
    const qint64 extendedHeader = m_doc.i32(70);
    m_stringTable = m_doc.i32(36);
    m_stationTable = m_doc.i32(54);
    m_commentTable = m_doc.i32(58);
    // The field counts days: 1 stands for 1 January 1980.
    m_baseDate = QDate(1979, 12, 31).addDays(m_doc.u16(40));

    m_details = m_doc.i32(extendedHeader + 12);
    m_disruptionTable = m_doc.i32(extendedHeader + 20);
    m_attributeTable = m_doc.i32(extendedHeader + 36);
    m_connectionAttributeIndex = m_doc.i32(extendedHeader + 44);

    if (!m_doc.contains(m_details, detailsHeaderSize)) {
        qCWarning(libraryLogCategory) << "Response too short for details header.";
        return false;
    }
    qDebug() << "details header:" << m_doc.u16(m_details);
    // The fields at 4 and 12 are relative to the details header and are made absolute here. The
    // one at 6 stays relative, because it is added to the details of each connection.
    m_connectionDetailsIndex = m_details + m_doc.u16(m_details + 4);
    m_firstSectionDetail = m_doc.u16(m_details + 6);
    // Taking the record sizes from the document keeps records aligned even when they are longer
    // than the part read here.
    m_sectionDetailSize = m_doc.u16(m_details + 8);
    m_stopRecordSize = m_doc.u16(m_details + 10);
    m_stopTable = m_details + m_doc.u16(m_details + 12);

    // The codec name is a NUL-terminated run of plain bytes; an unknown name leaves every string empty.
    const auto codec = m_doc.cString(m_stringTable + m_doc.u16(extendedHeader + 32)).toByteArray();
    // Stateless decoding treats each string by itself, so an incomplete sequence at the end of one
    // cannot affect the next.
    m_decoder = QStringDecoder(codec.constData(), QStringConverter::Flag::Stateless);
    return true;
}

QString JourneyDocumentReader::string(qint64 fieldOffset) const
{
    if (!m_decoder.isValid()) {
        return {};
    }
    return m_decoder.decode(m_doc.cString(m_stringTable + m_doc.u16(fieldOffset)));
}

QDateTime JourneyDocumentReader::time(qint64 fieldOffset) const
{
    const auto value = m_doc.u16(fieldOffset);
    // 0xFFFF means that there is no time, which gives a null QDateTime.
    if (value == 0xFFFF) {
        return {};
    }
    // The value is hours times 100 plus minutes, with hours running on past midnight: 2515 is hour
    // 25, which gives 01:15 here and one extra day from 2515 / 2400 below. A minute part of 60 or
    // more, as in 1275, makes the time invalid.
    const QTime time((value / 100) % 24, value % 100);
    if (!time.isValid()) {
        return {};
    }
    return QDateTime(m_baseDate.addDays(value / 2400), time);
}

bool JourneyDocumentReader::station(qint64 fieldOffset, bool withIdentifier, Location &location) const
{
    // The field holds an index, not an offset: station 2 starts 28 bytes into the table.
    const qint64 entry = m_stationTable + stationEntrySize * m_doc.u16(fieldOffset);
    if (!m_doc.contains(entry, stationEntrySize)) {
        return false;
    }
    location.setName(string(entry));
    // Coordinates are millionths of a degree, divided in double precision before narrowing to
    // float: 13500000 becomes 13.5.
    location.setLongitude(static_cast<float>(m_doc.i32(entry + 6) / 1000000.0));
    location.setLatitude(static_cast<float>(m_doc.i32(entry + 10) / 1000000.0));
    if (withIdentifier) {
        m_parser.setLocationIdentifier(location, QString::number(m_doc.u32(entry + 2)));
    }
    return true;
}

bool JourneyDocumentReader::readJourney(int index, Journey &journey)
{
    const qint64 entry = headerSize + connectionEntrySize * index;
    // The stored offset counts from the end of the fixed header: 24 means byte 98 of the document.
    const qint64 firstSection = headerSize + m_doc.i32(entry + 2);
    const int sectionCount = m_doc.u16(entry + 6);
    qDebug() << "section count: " << sectionCount;
    const qint64 detailsIndexEntry = m_connectionDetailsIndex + 2 * qint64(index);
    // Checking the whole section table first means the count cannot reserve memory for more
    // sections than the document has room for.
    if (!m_doc.contains(firstSection, sectionRecordSize * sectionCount) || !m_doc.contains(detailsIndexEntry, 2)) {
        return false;
    }
    const qint64 connectionDetails = m_details + m_doc.u16(detailsIndexEntry);

    // These attributes are only logged, so a missing index entry does not reject the journey.
    if (m_doc.contains(m_connectionAttributeIndex + 2 * qint64(index), 2)) {
        forEachAttribute(m_doc.u16(m_connectionAttributeIndex + 2 * qint64(index)),
                         [](const QString &key, const QString &value) { qDebug() << "journey attr" << key << value; });
    }

    std::vector<JourneySection> sections;
    sections.reserve(sectionCount);
    for (int w = 0; w < sectionCount; ++w) {
        const qint64 record = firstSection + sectionRecordSize * w;
        JourneySection section;
        Location from;
        Location to;
        // An unreadable station rejects the whole journey, so none is delivered with a section
        // missing in the middle.
        if (!station(record + 2, true, from) || !station(record + 6, true, to)) {
            return false;
        }
        section.setFrom(from);
        section.setTo(to);
        section.setScheduledDepartureTime(time(record));
        section.setScheduledArrivalTime(time(record + 4));

        const auto type = m_doc.u16(record + 8);
        switch (type) {
        case 1:
            section.setMode(JourneySection::Walking);
            break;
        case 2:
            // The record at @p detail holds the expected times and platforms. With a first offset
            // of 16 and a record size of 20, section 2, counted from 0, starts 56 bytes into the
            // connection's details.
            if (!readPublicTransportSection(record, connectionDetails + m_firstSectionDetail + m_sectionDetailSize * w,
                                            section)) {
                return false;
            }
            break;
        case 3:
        case 4:
            section.setMode(JourneySection::Transfer);
            break;
        default:
            qCWarning(libraryLogCategory) << "Unknown section mode:" << type;
            break;
        }
        // Sections of unknown type are added too. Positions in the vector thus match the section
        // numbers that readDisruptions() finds in the document.
        sections.push_back(std::move(section));
    }

    // Has to wait until all sections exist, since a disruption refers to its section by number,
    // and has to come before they are moved into the journey.
    readDisruptions(index, sections);
    journey.setSections(std::move(sections));
    return true;
}

bool JourneyDocumentReader::readPublicTransportSection(qint64 record, qint64 detail, JourneySection &section)
{
    const qint64 comments = m_commentTable + m_doc.u16(record + 18);
    const int commentCount = m_doc.u16(comments);
    // The comment block is a count followed by that many string offsets, so three comments take 2
    // + 6 = 8 bytes. If the count itself lies outside the document it reads as 0, and this check
    // still fails.
    if (!m_doc.contains(detail, sectionDetailReadSize) || !m_doc.contains(comments, 2 + 2 * qint64(commentCount))) {
        return false;
    }

    Line line;
    line.setName(string(record + 10).trimmed());
    Route route;
    forEachAttribute(m_doc.u16(record + 16), [this, &line, &route](const QString &key, const QString &value) {
        qDebug() << "section attr" << key << value;
        if (key == "Class"_L1) {
            line.setMode(m_parser.parseLineMode(QStringView(value)));
        } else if (key == "Direction"_L1) {
            const auto direction = value.trimmed();
            // "---" is treated as no direction, and the route's direction stays unset.
            if (direction != "---"_L1) {
                route.setDirection(direction);
            }
        }
    });

    for (int c = 0; c < commentCount; ++c) {
        const auto comment = string(comments + 2 + 2 * c);
        // "XY - text": a two-character code before the text
        if (comment.size() >= 6 && QStringView(comment).mid(2, 3) == " - "_L1) {
            // In "AB - text" the separator takes positions 2 to 4 and the note starts at 5. The
            // minimum size of 6 ensures that at least one character is left.
            section.addNote(comment.mid(5));
        } else {
            section.addNote(comment);
        }
    }

    // The line is handed over only now because its mode is set while the attributes are walked.
    route.setLine(line);
    section.setRoute(route);
    section.setMode(JourneySection::PublicTransport);
    section.setScheduledDeparturePlatform(string(record + 12));
    section.setScheduledArrivalPlatform(string(record + 14));

    const auto expectedDeparturePlatform = string(detail + 4);
    const auto expectedArrivalPlatform = string(detail + 6);
    qDebug() << "section detail" << expectedDeparturePlatform << expectedArrivalPlatform;
    section.setExpectedDeparturePlatform(expectedDeparturePlatform);
    section.setExpectedArrivalPlatform(expectedArrivalPlatform);
    section.setExpectedDepartureTime(time(detail));
    section.setExpectedArrivalTime(time(detail + 2));

    const int stopCount = m_doc.u16(detail + 14);
    std::vector<Stopover> stops;
    stops.reserve(stopCount);
    for (int s = 0; s < stopCount; ++s) {
        const qint64 stopRecord = m_stopTable + m_stopRecordSize * m_nextStop++;
        Location stopPoint;
        // The distance between records comes from the document, so each record is checked for the
        // 26 bytes read here.
        if (!m_doc.contains(stopRecord, stopRecordReadSize) || !station(stopRecord + 24, false, stopPoint)) {
            return false;
        }
        Stopover stop;
        stop.setStopPoint(stopPoint);
        // Departure precedes arrival in the record, and the expected values repeat the order of
        // the scheduled ones 12 bytes further on.
        stop.setScheduledDepartureTime(time(stopRecord));
        stop.setScheduledArrivalTime(time(stopRecord + 2));
        stop.setScheduledPlatform(string(stopRecord + 4));
        stop.setExpectedDepartureTime(time(stopRecord + 12));
        stop.setExpectedArrivalTime(time(stopRecord + 14));
        stop.setExpectedPlatform(string(stopRecord + 16));
        stops.push_back(std::move(stop));
    }
    section.setIntermediateStops(std::move(stops));
    return true;
}

void JourneyDocumentReader::readDisruptions(int index, std::vector<JourneySection> &sections) const
{
    // The table starts with one 16-bit field, followed by a 16-bit slot per connection: connection
    // 3 has its slot at byte 8. A slot holds the offset of the first record within the table, and
    // 0 means none.
    const qint64 first = m_disruptionTable + 2 + 2 * qint64(index);
    if (!m_doc.contains(first, 2)) {
        return;
    }
    // A chain that comes back to a record it passed would never end.
    QSet<quint16> visited;
    // The link at offset 16 is read after the body has run, so the current record has passed its
    // bounds check by then.
    for (quint16 offset = m_doc.u16(first); offset != 0 && !visited.contains(offset);
         offset = m_doc.u16(m_disruptionTable + offset + 16)) {
        visited.insert(offset);
        const qint64 record = m_disruptionTable + offset;
        if (!m_doc.contains(record, disruptionRecordSize)) {
            qCWarning(libraryLogCategory) << "Disruption record outside the response:" << offset;
            return;
        }
        const auto sectionIndex = m_doc.u16(record + 2);
        qDebug() << "disruption" << string(record + 10) << string(record + 12) << string(record + 14)
                 << string(record + 6) << string(record + 8) << m_doc.u16(record + 4) << sectionIndex;
        // The number comes from the document and has to be checked before it is used as an index.
        // A disruption that fails the test is logged and the chain goes on.
        if (sectionIndex < sections.size()) {
            sections[sectionIndex].addNote(string(record + 12));
            sections[sectionIndex].addNote(string(record + 14));
        } else {
            qCWarning(libraryLogCategory) << "Disruption of a section the journey does not have:" << sectionIndex;
        }
        forEachAttribute(m_doc.u16(record + 18), [](const QString &key, const QString &value) {
            qDebug() << "disruption attr" << key << value;
        });
    }
}

} // namespace

// There are three outcomes: a malformed document sets UnknownError with a message, an error code
// from the service sets NoResults without one, and otherwise the journeys are returned.
// Connections whose data cannot be read are left out without setting an error.
std::vector<Journey> HafasQueryParser::parseQueryJourneyResponse(const QByteArray &data) const
{
    // Without this, the error of an earlier parse would be reported for this answer.
    clearErrorStateConst();
    const auto fail = [this](const char *message) {
        setErrorState(Reply::UnknownError, QLatin1String(message));
        return std::vector<Journey>();
    };

    QByteArray inflated;
    const auto inflateResult = inflateDocument(data, inflated);
    // A failed initialization needs no branch of its own: the document is still empty and fails
    // the header size check below.
    if (inflateResult == InflateResult::TooLarge) {
        return fail("Response too large.");
    }
    const BinaryDocument doc(inflated);
    // Covers the fixed fields read from here on; the last of them, the four bytes at 70, ends
    // exactly at 74.
    if (doc.size() < headerSize) {
        qCWarning(libraryLogCategory) << "Response too small for header structure.";
        return fail("Response too small for header structure.");
    }
    const int connectionCount = doc.u16(30);
    qDebug() << doc.u16(0) << connectionCount;

    const qint64 extendedHeader = doc.i32(70);
    if (!doc.contains(extendedHeader, extendedHeaderSize)) {
        qCWarning(libraryLogCategory) << "Response too short for extended header structure.";
        return fail("Response too short for extended header structure.");
    }
    const auto extendedHeaderLength = doc.u32(extendedHeader);
    // The header states its own length. Below 48, the later fields would not belong to it even if
    // the document has bytes there.
    if (extendedHeaderLength < extendedHeaderSize) {
        qCWarning(libraryLogCategory) << "Extended header is shorter than expected" << extendedHeaderLength;
        return fail("Extended header is shorter than expected.");
    }
    const auto errorCode = doc.u16(extendedHeader + 16);
    // Tested before the tables are read, so an answer that carries a service error is not reported
    // as malformed.
    if (errorCode != 0) {
        qCDebug(libraryLogCategory) << "Journey query returned error" << errorCode;
        setErrorState(Reply::NoResults, QString());
        return {};
    }

    JourneyDocumentReader reader(doc, *this);
    if (!reader.readHeaders(connectionCount)) {
        return fail("Response too short for its tables.");
    }
    std::vector<Journey> result;
    result.reserve(connectionCount);
    for (int i = 0; i < connectionCount; ++i) {
        Journey journey;
        if (!reader.readJourney(i, journey)) {
            qCWarning(libraryLogCategory) << "Journey data outside the response, skipping connection" << i;
            continue;
        }
        result.push_back(std::move(journey));
    }
    return result;
}
