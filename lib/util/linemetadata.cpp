#include "linemetadata.h"
#include "linemetadata_data_p.h"
#include "linemetadata_p.h"
#include "linenameutil.h"
#include "linenameutil_p.h"

#include <algorithm>

using namespace Velmora;
using namespace Velmora::LineMetaDataFormat;

namespace {

// The public media repository's file-redirect endpoint; image file names are appended to it.
constexpr const char MediaFileRedirectUrl[] = "https://commons.wikimedia.org/wiki/Special:Redirect/file/";

static_assert(sizeof(LineMetaDataTable::depthIndex) / sizeof(LineMetaDataDepthIndex) ==
                  LineMetaDataMaxDepth - LineMetaDataMinDepth + 1,
              "one depth index record per depth");
static_assert(sizeof(LineMetaDataTable::modeTable) == 4 * LineMetaDataModeCount, "five int32 mode values");

Line::Mode modeOf(const LineMetaDataContent &content)
{
    const int index = modeIndex(content);
    if (index >= LineMetaDataModeCount) {
        return Line::Unknown;
    }
    return static_cast<Line::Mode>(int32_t(readUInt32(LineMetaDataTable::modeTable + 4 * index)));
}

const char *nameOf(const LineMetaDataContent &content)
{
    return LineMetaDataTable::namePool + nameOffset(content);
}

QUrl imageUrl(uint16_t offset)
{
    const char *file = LineMetaDataTable::logoPool + offset;
    if (!*file) {
        return QUrl();
    }
    return QUrl(QLatin1String(MediaFileRedirectUrl) + QString::fromUtf8(file), QUrl::TolerantMode);
}

bool isUrbanMode(Line::Mode mode)
{
    return mode == Line::Metro || mode == Line::RapidTransit || mode == Line::Tramway;
}

/** Decodes one code point of generator-checked UTF-8 into UTF-16 units; returns the number of units (1 or 2). */
Q_ALWAYS_INLINE int decodeUtf8(const unsigned char *&p, char16_t *units)
{
    const unsigned char b = *p++;
    char32_t cp;
    if (b < 0x80) {
        units[0] = b;
        return 1;
    } else if (b < 0xE0) {
        cp = (char32_t(b & 0x1F) << 6) | (p[0] & 0x3F);
        p += 1;
    } else if (b < 0xF0) {
        cp = (char32_t(b & 0x0F) << 12) | (char32_t(p[0] & 0x3F) << 6) | (p[1] & 0x3F);
        p += 2;
    } else {
        cp = (char32_t(b & 0x07) << 18) | (char32_t(p[0] & 0x3F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        p += 3;
    }
    if (cp < 0x10000) {
        units[0] = char16_t(cp);
        return 1;
    }
    cp -= 0x10000;
    units[0] = char16_t(0xD800 + (cp >> 10));
    units[1] = char16_t(0xDC00 + (cp & 0x3FF));
    return 2;
}

/** UTF-16 form of a table name in a stack buffer, so that testing a candidate does not allocate. */
class TableName
{
public:
    explicit TableName(const char *utf8)
    {
        auto p = reinterpret_cast<const unsigned char *>(utf8);
        while (*p && m_size < LineMetaDataMaxNameLength) {
            m_size += decodeUtf8(p, m_units + m_size);
        }
        m_complete = *p == 0;
    }
    /** False only for a name the generator should have refused; see LineMetaDataMaxNameLength. */
    bool isComplete() const { return m_complete; }
    QStringView view() const { return QStringView(m_units, m_size); }

private:
    // One spare unit for a surrogate pair that starts at the last position.
    char16_t m_units[LineMetaDataMaxNameLength + 1];
    qsizetype m_size = 0;
    bool m_complete = false;
};

/** The full name test, out of line: its buffer would otherwise weigh on every candidate's test. */
Q_NEVER_INLINE bool matches(const char *tableNameUtf8, QStringView query)
{
    const TableName tableName(tableNameUtf8);
    if (!tableName.isComplete()) {
        return LineNameUtil::matchesLineName(QString::fromUtf8(tableNameUtf8), query);
    }
    return LineNameUtil::matchesLineName(tableName.view(), query);
}

/** The query side of find(): the name in the forms the candidate tests need, computed once per lookup. */
class Query
{
public:
    Query(QStringView name, Line::Mode mode)
        : m_name(name)
        , m_mode(mode)
    { }

    /** Computes the forms below; done on the first candidate, since most places of the world have none. */
    void prepare()
    {
        if (m_prepared) {
            return;
        }
        m_prepared = true;
        const QStringView name = m_name;
        const Line::Mode mode = m_mode;
        // Which entry modes are acceptable depends on the query alone; decide it once per mode index.
        const bool urbanQuery = isUrbanMode(mode);
        const bool mixed = urbanQuery && LineNameUtil::isMixedAlphanumeric(name);
        for (int i = 0; i < 8; ++i) {
            const Line::Mode entryMode = modeOfIndex(i);
            m_acceptedModes[i] = LineNameUtil::isCompatibleMode(entryMode, mode) || (mixed && isUrbanMode(entryMode));
        }

        // Longer queries skip the pre-check below; they are still matched exactly.
        m_precheck = name.size() <= LineMetaDataMaxNameLength;
        if (!m_precheck) {
            return;
        }
        for (const QChar c : name) {
            const char16_t folded = LineNameChar::fold(c.unicode());
            m_folded[m_foldedSize++] = folded;
            if (LineNameChar::isAlphanumeric(c.unicode())) {
                m_alphanumeric[m_alphanumericSize++] = folded;
            }
        }
        m_firstFolded = m_foldedSize > 0 ? m_folded[0] : NoUnit;
        m_firstAlphanumeric = m_alphanumericSize > 0 ? m_alphanumeric[0] : NoUnit;
    }

    /** Whether @p content can be the result at all: its mode fits and its name may start like the query.
     *  Most candidates fail here, without branches that depend on the candidate, which keeps a long candidate
     *  list cheap to walk. */
    inline bool mayAccept(const LineMetaDataContent &content) const
    {
        const uint16_t nameAndMode = readUInt16(content.nameAndMode);
        const unsigned first = static_cast<unsigned char>(LineMetaDataTable::namePool[nameAndMode & 0x1FFF]);
        const unsigned lower = first | 0x20;
        const bool letter = lower - 'a' < 26u;
        const bool digit = first - '0' < 10u;
        const char16_t folded = char16_t(letter ? lower : first);
        const bool possible =
            !m_precheck | !(letter | digit) | (folded == m_firstFolded) | (folded == m_firstAlphanumeric);
        return m_acceptedModes[nameAndMode >> 13] & possible;
    }

    /** The name test of a candidate that passed mayAccept(). */
    bool accepts(const LineMetaDataContent &content) const
    {
        const char *name = nameOf(content);
        if (m_precheck) {
            switch (precheck(name)) {
            case Equal:
                return true;
            case Different:
                return false;
            case Undecided:
                break;
            }
        }
        return matches(name, m_name);
    }

private:
    enum Precheck { Equal, Different, Undecided };
    // Not the folded form of any letter or digit.
    static constexpr char16_t NoUnit = 0xFFFF;

    static Line::Mode modeOfIndex(int index)
    {
        if (index >= LineMetaDataModeCount) {
            return Line::Unknown;
        }
        return static_cast<Line::Mode>(int32_t(readUInt32(LineMetaDataTable::modeTable + 4 * index)));
    }

    // matchesLineName holds when both names are equal ignoring case, or else only when their letters and
    // digits are the same in the same order. Both conditions are tested in one pass over the UTF-8 name, which
    // rejects nearly every candidate that passed the first-character test after a character or two.
    Precheck precheck(const char *utf8) const
    {
        auto p = reinterpret_cast<const unsigned char *>(utf8);
        bool equal = true;
        bool sameAlphanumerics = true;
        qsizetype position = 0;
        qsizetype alphanumerics = 0;
        char16_t units[2];
        while (*p) {
            const int count = decodeUtf8(p, units);
            for (int i = 0; i < count; ++i) {
                const char16_t c = units[i];
                const char16_t folded = LineNameChar::fold(c);
                equal = equal && position < m_foldedSize && folded == m_folded[position];
                ++position;
                if (sameAlphanumerics && LineNameChar::isAlphanumeric(c)) {
                    sameAlphanumerics = alphanumerics < m_alphanumericSize && folded == m_alphanumeric[alphanumerics];
                    ++alphanumerics;
                }
            }
            if (!equal && !sameAlphanumerics) {
                return Different;
            }
        }
        if (equal && position == m_foldedSize) {
            return Equal;
        }
        return sameAlphanumerics && alphanumerics == m_alphanumericSize ? Undecided : Different;
    }

    QStringView m_name;
    Line::Mode m_mode;
    bool m_prepared = false;
    bool m_acceptedModes[8];
    bool m_precheck = false;
    char16_t m_firstFolded = NoUnit;
    char16_t m_firstAlphanumeric = NoUnit;
    qsizetype m_foldedSize = 0;
    qsizetype m_alphanumericSize = 0;
    char16_t m_folded[LineMetaDataMaxNameLength];
    char16_t m_alphanumeric[LineMetaDataMaxNameLength];
};

/** The node holding @p key among [begin, end), or nullptr. */
const LineMetaDataNode *findNode(int begin, int end, uint32_t key)
{
    using LineMetaDataTable::nodes;
    const auto node = std::lower_bound(nodes + begin, nodes + end, key,
                                       [](const LineMetaDataNode &n, uint32_t k) { return readUInt32(n.key) < k; });
    return node != nodes + end && readUInt32(node->key) == key ? node : nullptr;
}

} // namespace

LineMetaData::LineMetaData() = default;

LineMetaData::LineMetaData(const LineMetaDataContent *content)
    : d(content)
{ }

LineMetaData::LineMetaData(const LineMetaData &) = default;
LineMetaData::~LineMetaData() = default;
LineMetaData &LineMetaData::operator=(const LineMetaData &) = default;

bool LineMetaData::isNull() const
{
    return d == nullptr;
}

QString LineMetaData::name() const
{
    if (!d) {
        return QString();
    }
    return QString::fromUtf8(nameOf(*d));
}

QColor LineMetaData::color() const
{
    if (!d || (d->red == 1 && d->green == 1)) {
        return QColor();
    }
    return QColor(d->red, d->green, d->blue);
}

QUrl LineMetaData::logoUrl() const
{
    return d ? imageUrl(readUInt16(d->logo)) : QUrl();
}

QUrl LineMetaData::modeLogoUrl() const
{
    return d ? imageUrl(readUInt16(d->modeLogo)) : QUrl();
}

Line::Mode LineMetaData::mode() const
{
    return d ? modeOf(*d) : Line::Unknown;
}

LineMetaData LineMetaData::find(double latitude, double longitude, const QString &name, Line::Mode mode)
{
    // Outside these ranges (and for NaN) the conversion below would not be defined; no entry lives there.
    if (!(latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0)) {
        return LineMetaData();
    }
    const auto latitudeTerm = static_cast<uint32_t>((latitude + 90.0) * 10000000.0);
    const auto longitudeTerm = static_cast<uint32_t>((longitude + 180.0) * 10000000.0);
    const uint64_t z = mortonCode(latitudeTerm, longitudeTerm);

    Query query(name, mode);
    using namespace LineMetaDataTable;
    // The depth index is sorted by depth descending, so walking it backwards visits the depths from the smallest
    // cells up, each once; depths without a record are skipped.
    constexpr int records = sizeof(depthIndex) / sizeof(depthIndex[0]);
    for (int r = records - 1; r >= 0; --r) {
        const int depth = depthIndex[r].depth;
        const int begin = readUInt16(depthIndex[r].firstNode);
        const int end = r + 1 < records ? readUInt16(depthIndex[r + 1].firstNode) : int(nodeCount);
        if (begin >= end || depth < LineMetaDataMinDepth || depth > LineMetaDataMaxDepth) {
            continue;
        }
        const LineMetaDataNode *node = findNode(begin, end, cellKey(z, depth));
        if (!node) {
            continue;
        }
        query.prepare();
        const uint16_t value = readUInt16(node->value);
        if (value < contentCount) {
            if (query.mayAccept(contents[value]) && query.accepts(contents[value])) {
                return LineMetaData(&contents[value]);
            }
            continue;
        }
        for (const uint8_t *it = candidateLists + 2 * (value - contentCount);; it += 2) {
            const uint16_t index = readUInt16(it);
            if (index == LineMetaDataListEnd) {
                break;
            }
            if (query.mayAccept(contents[index]) && query.accepts(contents[index])) {
                return LineMetaData(&contents[index]);
            }
        }
    }
    return LineMetaData();
}
