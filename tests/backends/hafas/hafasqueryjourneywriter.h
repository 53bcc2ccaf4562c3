/*
 * Builds complete binary journey documents in memory from plain structs. A test fills the stations
 * and connections of the writer, or starts from trainDocument(), and build() serialises them: it
 * first collects strings, attribute lists, comments and records in separate buffers, then joins
 * the buffers and writes their positions into the headers. Records refer to texts and lists by
 * 16-bit offset or index, so a text or list has to be in its buffer before that buffer is copied
 * into the document. zlibFramed() and gzipFramed() compress the finished bytes.
 */
#ifndef VELMORA_HAFASQUERYJOURNEYWRITER_H
#define VELMORA_HAFASQUERYJOURNEYWRITER_H

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QtEndian>

#include <vector>

namespace Velmora {
namespace HafasTest {

// Overwrites two bytes that must already exist: the array is not grown here, so pos + 2 may not
// exceed its size. appendU16() does the growing.
inline void putU16(QByteArray &data, qint64 pos, quint16 value)
{
    qToLittleEndian<quint16>(value, data.data() + pos);
}
inline void putI32(QByteArray &data, qint64 pos, qint32 value)
{
    qToLittleEndian<qint32>(value, data.data() + pos);
}
// Grows the array first and then writes into the new tail, because the bytes added by resize()
// have no defined value until they are written.
inline void appendU16(QByteArray &data, quint16 value)
{
    data.resize(data.size() + 2);
    putU16(data, data.size() - 2, value);
}
inline void appendI32(QByteArray &data, qint32 value)
{
    data.resize(data.size() + 4);
    putI32(data, data.size() - 4, value);
}

/** A time value of the binary journey format: days after the base date, hours and minutes. */
inline quint16 journeyTime(int day, int hour, int minute)
{
    // Reads like a clock time plus 2400 per day: day 1 at 09:10 gives 2400 + 900 + 10 = 3310. The
    // ranges of hour and minute are not checked. Days have to stay at 26 or below, since day 27 at
    // 07:35 already equals noTime and larger values soon wrap in 16 bits.
    return static_cast<quint16>(day * 2400 + hour * 100 + minute);
}
// Marks an absent time. It is the default of the time fields below, because 0 is a real time,
// midnight on the base date.
constexpr quint16 noTime = 0xFFFF;

/** Writes binary journey documents of the HAFAS query interface in the service's layout (little-endian
 *  tables referring to each other by offset), for tests of the reader. layout() tells where build() put
 *  each table, so that a test can break one of them.
 */
class JourneyDocumentWriter
{
public:
    using Attributes = QList<QPair<QByteArray, QByteArray>>;

    struct Station
    {
        QByteArray name;
        quint32 number = 0;
        qint32 longitude = 0; // millionths of a degree
        qint32 latitude = 0;
    };
    struct Stop
    {
        // Index into the writer's stations, as are from and to of a section. build() writes these
        // without a check, so an index past the list ends up in the document as it is.
        quint16 station = 0;
        quint16 scheduledDeparture = noTime;
        quint16 scheduledArrival = noTime;
        QByteArray scheduledPlatform;
        quint16 expectedDeparture = noTime;
        quint16 expectedArrival = noTime;
        QByteArray expectedPlatform;
    };
    struct Section
    {
        quint16 type = 1; // 1 walk, 2 public transport, 3 and 4 transfer
        quint16 from = 0;
        quint16 departure = noTime;
        quint16 to = 0;
        quint16 arrival = noTime;
        QByteArray line;
        QByteArray departurePlatform;
        QByteArray arrivalPlatform;
        Attributes attributes;
        QList<QByteArray> comments;
        quint16 expectedDeparture = noTime;
        quint16 expectedArrival = noTime;
        QByteArray expectedDeparturePlatform;
        QByteArray expectedArrivalPlatform;
        QList<Stop> stops;
    };
    /** A section of @p type from station @p from at @p departure to station @p to at @p arrival. */
    static Section section(quint16 type, quint16 from, quint16 departure, quint16 to, quint16 arrival)
    {
        Section s;
        s.type = type;
        s.from = from;
        s.departure = departure;
        s.to = to;
        s.arrival = arrival;
        return s;
    }
    struct Disruption
    {
        quint16 section = 0;
        QByteArray first;
        QByteArray second;
        Attributes attributes;
    };
    struct Connection
    {
        QList<Section> sections;
        QList<Disruption> disruptions;
        Attributes attributes;
    };

    /** Offsets from the start of the document. */
    struct Layout
    {
        qint64 stringTable = 0;
        qint64 stationTable = 0;
        qint64 commentTable = 0;
        qint64 attributeTable = 0;
        qint64 extendedHeader = 0;
        qint64 details = 0;
        qint64 stopTable = 0;
        qint64 disruptionTable = 0;
        /** The first section record of each connection. */
        QList<qint64> sections;
        /** The section details of each connection, one per section. */
        QList<QList<qint64>> sectionDetails;
        /** The disruption records of each connection. */
        QList<QList<qint64>> disruptions;
    };

    QDate baseDate = QDate(2024, 3, 15);
    // A code other than 0 changes nothing else: build() still writes the tables as for a
    // successful answer.
    quint16 errorCode = 0;
    // Only the number put into the length field. build() reserves 48 bytes for the extended header
    // whatever stands here.
    quint32 extendedHeaderLength = 48;
    QByteArray codec = "UTF-8";
    QList<Station> stations;
    QList<Connection> connections;

    // build() pads its records to these sizes and also stores the sizes in the details header.
    // They may grow, but 16 bytes of a section detail and 26 of a stop record are in use, and with
    // a smaller value the stored size would no longer match the record.
    static constexpr qint64 sectionDetailSize = 18; // larger than what is read, as services send it
    static constexpr qint64 stopRecordSize = 28;
    static constexpr qint64 connectionDetailsPrefix = 2;

    // Sizes are known only once the buffers are complete, so the headers start as zeros and are
    // filled in at the end. Nothing is kept between calls, and layout may be null if the caller
    // does not need the positions.
    QByteArray build(Layout *layout = nullptr) const
    {
        Layout l;
        QByteArray strings(1, '\0'); // offset 0 is the empty text
        // Appends a text with its terminator and returns its byte offset. Equal texts are stored
        // again each time. After a first text "ICE 802" at 1, which takes 8 bytes, the next one is
        // at 9. The table has to stay within 64 KiB, or the cast wraps the offset.
        const auto str = [&strings](const QByteArray &text) -> quint16 {
            if (text.isEmpty()) {
                return 0;
            }
            const auto offset = strings.size();
            strings += text;
            strings += '\0';
            return static_cast<quint16>(offset);
        };
        QByteArray attributes(4, '\0'); // list 0 is empty
        // Returns the index of the first pair in units of 4 bytes, not a byte offset. A pair of
        // zeros ends the list, so a list of one attribute takes 8 bytes: the first such list has
        // index 1, the next one 3.
        const auto attributeList = [&attributes, &str](const Attributes &list) -> quint16 {
            if (list.isEmpty()) {
                return 0;
            }
            const auto index = attributes.size() / 4;
            for (const auto &[key, value] : list) {
                appendU16(attributes, str(key));
                appendU16(attributes, str(value));
            }
            attributes += QByteArray(4, '\0');
            return static_cast<quint16>(index);
        };
        QByteArray comments(2, '\0'); // the empty list at offset 0
        // Returns a byte offset, unlike attributeList(). A list is its length followed by the
        // string offsets: two comments take 6 bytes, so after a first list at 2 the next one
        // starts at 8.
        const auto commentList = [&comments, &str](const QList<QByteArray> &list) -> quint16 {
            if (list.isEmpty()) {
                return 0;
            }
            const auto offset = comments.size();
            appendU16(comments, static_cast<quint16>(list.size()));
            for (const auto &comment : list) {
                appendU16(comments, str(comment));
            }
            return static_cast<quint16>(offset);
        };

        // An entry has 2 + 4 + 2 + 4 = 12 bytes. The size is needed before the loop, because
        // section offsets count from the start of the connection table and the section records
        // follow directly behind that table.
        const qint64 connectionTableSize = 12 * connections.size();
        QByteArray connectionEntries;
        QByteArray sectionRecords;
        QByteArray details(14 + 2 * connections.size(), '\0');
        QByteArray stopTable;
        // Two leading bytes, then one slot per connection for the offset of its first disruption
        // record. The slot stays 0 for a connection without disruptions.
        QByteArray disruptions(2 + 2 * connections.size(), '\0');
        QByteArray connectionAttributes;
        QList<qint64> sectionOffsets; // relative to the section records
        QList<QList<qint64>> detailOffsets; // relative to the details block
        QList<QList<qint64>> disruptionOffsets; // relative to the disruption table
        for (int i = 0; i < connections.size(); ++i) {
            const auto &connection = connections[i];
            appendU16(connectionEntries, 0);
            // A section record has ten 16-bit fields, so with two connections of one section each
            // the offsets are 24 and 24 + 20 = 44.
            appendI32(connectionEntries, static_cast<qint32>(connectionTableSize + sectionRecords.size()));
            appendU16(connectionEntries, static_cast<quint16>(connection.sections.size()));
            connectionEntries += QByteArray(4, '\0');
            sectionOffsets.push_back(sectionRecords.size());

            // Has to come before the prefix is appended, while the size is still the start of this
            // connection's part. For a single connection that is 14 + 2 = 16, and its first
            // section detail follows at 18.
            putU16(details, 14 + 2 * i, static_cast<quint16>(details.size()));
            details += QByteArray(connectionDetailsPrefix, '\0');
            detailOffsets.push_back({});
            for (const auto &section : connection.sections) {
                appendU16(sectionRecords, section.departure);
                appendU16(sectionRecords, section.from);
                appendU16(sectionRecords, section.arrival);
                appendU16(sectionRecords, section.to);
                appendU16(sectionRecords, section.type);
                appendU16(sectionRecords, str(section.line));
                appendU16(sectionRecords, str(section.departurePlatform));
                appendU16(sectionRecords, str(section.arrivalPlatform));
                appendU16(sectionRecords, attributeList(section.attributes));
                appendU16(sectionRecords, commentList(section.comments));

                detailOffsets.back().push_back(details.size());
                QByteArray detail;
                appendU16(detail, section.expectedDeparture);
                appendU16(detail, section.expectedArrival);
                appendU16(detail, str(section.expectedDeparturePlatform));
                appendU16(detail, str(section.expectedArrivalPlatform));
                detail += QByteArray(6, '\0');
                // The four fields and six zero bytes above put the stop count at byte 14 of the
                // detail.
                appendU16(detail, static_cast<quint16>(section.stops.size()));
                detail += QByteArray(sectionDetailSize - detail.size(), '\0');
                details += detail;

                for (const auto &stop : section.stops) {
                    QByteArray record;
                    appendU16(record, stop.scheduledDeparture);
                    appendU16(record, stop.scheduledArrival);
                    appendU16(record, str(stop.scheduledPlatform));
                    record += QByteArray(6, '\0');
                    appendU16(record, stop.expectedDeparture);
                    appendU16(record, stop.expectedArrival);
                    appendU16(record, str(stop.expectedPlatform));
                    record += QByteArray(6, '\0');
                    // The fields and gaps above add up to 24 bytes, which is where the station
                    // index sits; the padding then fills bytes 26 and 27.
                    appendU16(record, stop.station);
                    record += QByteArray(stopRecordSize - record.size(), '\0');
                    stopTable += record;
                }
            }

            disruptionOffsets.push_back({});
            for (int d = 0; d < connection.disruptions.size(); ++d) {
                const auto &disruption = connection.disruptions[d];
                const auto offset = disruptions.size();
                // The records of a connection form a chain: its slot leads to the first, and byte
                // 16 of a record leads to the next. For a single connection the first record is at
                // 4 and the second at 24, which is written at 4 + 16 = 20. The push below has to
                // come after this, as back() must still be the predecessor.
                if (d == 0) {
                    putU16(disruptions, 2 + 2 * i, static_cast<quint16>(offset));
                } else {
                    putU16(disruptions, disruptionOffsets.back().back() + 16, static_cast<quint16>(offset));
                }
                disruptionOffsets.back().push_back(offset);
                appendU16(disruptions, 0);
                appendU16(disruptions, disruption.section);
                appendU16(disruptions, 7);
                appendU16(disruptions, str("code"));
                appendU16(disruptions, str("kind"));
                appendU16(disruptions, str("header"));
                appendU16(disruptions, str(disruption.first));
                appendU16(disruptions, str(disruption.second));
                appendU16(disruptions, 0); // end of the chain, unless another record follows
                appendU16(disruptions, attributeList(disruption.attributes));
            }
            appendU16(connectionAttributes, attributeList(connection.attributes));
        }

        QByteArray stationTable;
        for (const auto &station : stations) {
            appendU16(stationTable, str(station.name));
            stationTable.resize(stationTable.size() + 4);
            qToLittleEndian<quint32>(station.number, stationTable.data() + stationTable.size() - 4);
            appendI32(stationTable, station.longitude);
            appendI32(stationTable, station.latitude);
        }
        // The last text to be added. A call of str() after strings was copied into doc would
        // return an offset to a text that the document lacks.
        const auto codecString = str(codec);

        // details header: offsets within the details block
        putU16(details, 0, 0x4711);
        putU16(details, 4, 14);
        putU16(details, 6, connectionDetailsPrefix);
        putU16(details, 8, sectionDetailSize);
        putU16(details, 10, stopRecordSize);
        // Has to be taken before the stop table is appended, as the size at this point is the
        // offset at which that table begins.
        putU16(details, 12, static_cast<quint16>(details.size()));
        details += stopTable;

        QByteArray doc(74, '\0');
        doc += connectionEntries;
        const qint64 sectionStart = doc.size();
        doc += sectionRecords;
        l.stationTable = doc.size();
        doc += stationTable;
        l.stringTable = doc.size();
        doc += strings;
        l.commentTable = doc.size();
        doc += comments;
        l.attributeTable = doc.size();
        doc += attributes;
        l.extendedHeader = doc.size();
        doc += QByteArray(48, '\0');
        l.details = doc.size();
        // The details header holds this offset relative to the details block; the layout needs it
        // relative to the document.
        l.stopTable = l.details + qFromLittleEndian<quint16>(details.constData() + 12);
        doc += details;
        l.disruptionTable = doc.size();
        doc += disruptions;
        const qint64 connectionAttributeIndex = doc.size();
        doc += connectionAttributes;

        putU16(doc, 0, 0x0600);
        putU16(doc, 30, static_cast<quint16>(connections.size()));
        putI32(doc, 36, static_cast<qint32>(l.stringTable));
        // Counted so that 1 January 1980 is day 1; the default base date gives 16146.
        putU16(doc, 40, static_cast<quint16>(QDate(1979, 12, 31).daysTo(baseDate)));
        putI32(doc, 54, static_cast<qint32>(l.stationTable));
        putI32(doc, 58, static_cast<qint32>(l.commentTable));
        putI32(doc, 70, static_cast<qint32>(l.extendedHeader));
        const auto ext = l.extendedHeader;
        qToLittleEndian<quint32>(extendedHeaderLength, doc.data() + ext);
        putI32(doc, ext + 12, static_cast<qint32>(l.details));
        putU16(doc, ext + 16, errorCode);
        putI32(doc, ext + 20, static_cast<qint32>(l.disruptionTable));
        putU16(doc, ext + 32, codecString);
        putI32(doc, ext + 36, static_cast<qint32>(l.attributeTable));
        putI32(doc, ext + 44, static_cast<qint32>(connectionAttributeIndex));

        // The positions noted in the loop are relative to their own buffers and become document
        // offsets only now that the start of each buffer is known.
        for (const auto offset : sectionOffsets) {
            l.sections.push_back(sectionStart + offset);
        }
        for (const auto &list : detailOffsets) {
            l.sectionDetails.push_back({});
            for (const auto offset : list) {
                l.sectionDetails.back().push_back(l.details + offset);
            }
        }
        for (const auto &list : disruptionOffsets) {
            l.disruptions.push_back({});
            for (const auto offset : list) {
                l.disruptions.back().push_back(l.disruptionTable + offset);
            }
        }
        if (layout) {
            *layout = l;
        }
        return doc;
    }
};

/** One connection: the ICE 802 from Berlin Hbf at 09:10 to Hamburg Hbf at 11:05 on the base date. */
inline JourneyDocumentWriter trainDocument()
{
    JourneyDocumentWriter w;
    w.stations = {{"Berlin Hbf", 8011160, 13369549, 52525589}, {"Hamburg Hbf", 8002549, 10006909, 53552733}};
    // The stations are given by their position in the list above, and the times become 910 and
    // 1105. In the built document the section record is at 74 + 12 = 86 and the station table at
    // 106.
    auto train = JourneyDocumentWriter::section(2, 0, journeyTime(0, 9, 10), 1, journeyTime(0, 11, 5));
    train.line = "ICE 802";
    train.attributes = {{"Class", "1"}};
    w.connections = {{{train}, {}, {}}};
    return w;
}

/** @p document in zlib framing. */
inline QByteArray zlibFramed(const QByteArray &document)
{
    return qCompress(document).mid(4); // without Qt's length prefix
}

/** @p document in gzip framing. */
inline QByteArray gzipFramed(const QByteArray &document)
{
    const auto zlib = zlibFramed(document);
    // The checksum covers the uncompressed bytes. It starts with all bits set and is inverted
    // again when it is stored.
    quint32 crc = 0xFFFFFFFF;
    for (const char c : document) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives a mask, 0 for a clear low bit and all ones for a set one, so
            // the polynomial is applied only when a set bit is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    // The explicit length is needed because the header contains zero bytes, at which a plain C
    // string would end.
    QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    gzip += zlib.mid(2, zlib.size() - 6); // the raw deflate data, without zlib header and checksum
    // Room for the trailer: the checksum, then the uncompressed length, 4 bytes each.
    gzip.resize(gzip.size() + 8);
    qToLittleEndian<quint32>(~crc, gzip.data() + gzip.size() - 8);
    qToLittleEndian<quint32>(static_cast<quint32>(document.size()), gzip.data() + gzip.size() - 4);
    return gzip;
}

} // namespace HafasTest
} // namespace Velmora

#endif // VELMORA_HAFASQUERYJOURNEYWRITER_H
