/*
 * Reduces station names in Latin or Cyrillic script to plain ASCII keys, and compares journey
 * times with the time of a request. A name passes through transliteration, the replacement of two
 * special letters, the removal of brackets, decomposition and a final character filter. The order
 * matters, because transliteration produces letters with diacritics that the later steps reduce to
 * their base letters. The letter pairs are expanded once into a table indexed by code unit, which
 * makes each lookup a single array access.
 */
#include "operatorbackendutil.h"
#include "journeyrequest.h"

#include <array>

using namespace Velmora;

namespace {

// The replacements are null-terminated strings and not single characters, because one letter may
// need two code units: 0x0459 becomes "l" followed by the combining mark 0x0302.
struct Transliteration
{
    char16_t upper;
    char16_t lower;
    const char16_t *upperText;
    const char16_t *lowerText;
};

// Upper- and lower-case letter with their Latin spelling.
constexpr Transliteration transliterations[] = {
    {0x0410, 0x0430, u"A", u"a"},           {0x04D0, 0x04D1, u"\u0102", u"\u0103"},
    {0x04D2, 0x04D3, u"\u00C4", u"\u00E4"}, {0x04D8, 0x04D9, u"A", u"a"},
    {0x0411, 0x0431, u"B", u"b"},           {0x0412, 0x0432, u"V", u"v"},
    {0x0413, 0x0433, u"G", u"g"},           {0x0490, 0x0491, u"G", u"g"},
    {0x0494, 0x0495, u"\u011E", u"\u011F"}, {0x0492, 0x0493, u"\u0120", u"\u0121"},
    {0x0414, 0x0434, u"D", u"d"},           {0x0402, 0x0452, u"\u0110", u"\u0111"},
    {0x0403, 0x0453, u"\u01F4", u"\u01F5"}, {0x0415, 0x0435, u"E", u"e"},
    {0x0401, 0x0451, u"\u00CB", u"\u00EB"}, {0x04D6, 0x04D7, u"\u0114", u"\u0115"},
    {0x0404, 0x0454, u"\u00CA", u"\u00EA"}, {0x04BC, 0x04BD, u"C", u"c"},
    {0x04BE, 0x04BF, u"\u00C7", u"\u00E7"}, {0x0416, 0x0436, u"\u017D", u"\u017E"},
    {0x04C1, 0x04C2, u"Z", u"z"},           {0x04DC, 0x04DD, u"Z", u"z"},
    {0x0496, 0x0497, u"\u017D", u"\u017E"}, {0x0417, 0x0437, u"Z", u"z"},
    {0x04DE, 0x04DF, u"Z", u"z"},           {0x0405, 0x0455, u"\u1E90", u"\u1E91"},
    {0x04E0, 0x04E1, u"\u0179", u"\u017A"}, {0x0418, 0x0438, u"I", u"i"},
    {0x04E4, 0x04E5, u"\u00CE", u"\u00EE"}, {0x0406, 0x0456, u"\u00CC", u"\u00EC"},
    {0x0407, 0x0457, u"\u00CF", u"\u00EF"}, {0x0419, 0x0439, u"J", u"j"},
    {0x0408, 0x0458, u"J", u"\u01F0"},      {0x041A, 0x043A, u"K", u"k"},
    {0x049A, 0x049B, u"\u0136", u"\u0137"}, {0x049E, 0x049F, u"K", u"k"},
    {0x041B, 0x043B, u"L", u"l"},           {0x0409, 0x0459, u"L", u"l\u0302"},
    {0x041C, 0x043C, u"M", u"m"},           {0x041D, 0x043D, u"N", u"n"},
    {0x040A, 0x045A, u"N", u"n"},           {0x04A4, 0x04A5, u"\u1E44", u"\u1E45"},
    {0x04A2, 0x04A3, u"\u1E46", u"\u1E47"}, {0x041E, 0x043E, u"O", u"o"},
    {0x04E6, 0x04E7, u"\u00D6", u"\u00F6"}, {0x04E8, 0x04E9, u"\u00D4", u"\u00F4"},
    {0x041F, 0x043F, u"P", u"p"},           {0x04A6, 0x04A7, u"\u1E54", u"\u1E55"},
    {0x0420, 0x0440, u"R", u"r"},           {0x0421, 0x0441, u"S", u"s"},
    {0x04AA, 0x04AB, u"\u00C7", u"\u00E7"}, {0x0422, 0x0442, u"T", u"t"},
    {0x04AC, 0x04AD, u"\u0162", u"\u0163"}, {0x040B, 0x045B, u"\u0106", u"\u0107"},
    {0x040C, 0x045C, u"\u1E30", u"\u1E31"}, {0x0423, 0x0443, u"U", u"u"},
    {0x040E, 0x045E, u"\u016C", u"\u016D"}, {0x04F0, 0x04F1, u"\u00DC", u"\u00FC"},
    {0x04F2, 0x04F3, u"\u0170", u"\u0171"}, {0x04AE, 0x04AF, u"\u00D9", u"\u00F9"},
    {0x0424, 0x0444, u"F", u"f"},           {0x0425, 0x0445, u"H", u"h"},
    {0x04B2, 0x04B3, u"\u1E28", u"\u1E29"}, {0x04BA, 0x04BB, u"\u1E24", u"\u1E25"},
    {0x0426, 0x0446, u"C", u"c"},           {0x04B4, 0x04B5, u"C", u"c"},
    {0x0427, 0x0447, u"\u010C", u"\u010D"}, {0x04F4, 0x04F5, u"C", u"c"},
    {0x04B6, 0x04B7, u"\u00C7", u"\u00E7"}, {0x040F, 0x045F, u"D", u"d"},
    {0x0428, 0x0448, u"\u0160", u"\u0161"}, {0x0429, 0x0449, u"\u015C", u"\u015D"},
    {0x042B, 0x044B, u"Y", u"y"},           {0x04F8, 0x04F9, u"\u0178", u"\u00FF"},
    {0x042D, 0x044D, u"\u00C8", u"\u00E8"}, {0x042E, 0x044E, u"\u00DB", u"\u00FB"},
    {0x042F, 0x044F, u"\u00C2", u"\u00E2"}, {0x0462, 0x0463, u"\u011A", u"\u011B"},
    {0x046A, 0x046B, u"\u01CD", u"\u01CE"}, {0x0472, 0x0473, u"F", u"f"},
    {0x0474, 0x0475, u"\u1EF2", u"\u1EF3"}, {0x04A8, 0x04A9, u"\u00D2", u"\u00F2"},
};

// The two entries without a case partner.
constexpr char16_t palochka = 0x04C0;
// Lies outside the 256 code units the table covers, so transliteration() tests for it separately.
constexpr char16_t rightQuotationMark = 0x2019;
// Subtracted from a code unit to get its table index: 0x0416 is found at 0x16.
constexpr char16_t cyrillicBlockStart = 0x0400;

/** The replacement of each code unit of the Cyrillic block (null where the letter is kept), built once. */
const std::array<const char16_t *, 256> &cyrillicTable()
{
    // A function-local static is initialised on the first call, and the language guarantees that
    // this happens only once even with several threads.
    static const auto table = []() {
        std::array<const char16_t *, 256> t {};
        for (const auto &entry : transliterations) {
            // The index is not checked: each letter in the list must lie between 0x0400 and
            // 0x04FF, or the write leaves the array.
            t[entry.upper - cyrillicBlockStart] = entry.upperText;
            t[entry.lower - cyrillicBlockStart] = entry.lowerText;
        }
        t[palochka - cyrillicBlockStart] = u"\u2021";
        return t;
    }();
    return table;
}

// Returns null for a character that is to be kept. The soft sign 0x044C, for example, has no
// entry; it survives this step and is dropped by the filter in normalizeStationName().
const char16_t *transliteration(char16_t c)
{
    if (c >= cyrillicBlockStart && c < cyrillicBlockStart + 256) {
        return cyrillicTable()[c - cyrillicBlockStart];
    }
    return c == rightQuotationMark ? u"\u2035" : nullptr;
}

bool containsCyrillic(const QString &text)
{
    for (const auto c : text) {
        if (c.script() == QChar::Script_Cyrillic) {
            return true;
        }
    }
    return false;
}

/** Drops every "(" with everything up to the next ")"; a "(" without one stays. */
QString removeBracketed(const QString &text)
{
    const auto open = text.indexOf(QLatin1Char('('));
    if (open < 0) {
        return text;
    }
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (auto start = open; start >= 0; start = text.indexOf(QLatin1Char('('), from)) {
        // Takes the first closing bracket, so nesting is not followed: "A (b (c) d)" loses "(b
        // (c)" and keeps " d)".
        const auto close = text.indexOf(QLatin1Char(')'), start + 1);
        if (close < 0) {
            break;
        }
        result += QStringView(text).mid(from, start - from);
        from = close + 1;
    }
    // Adds what follows the last removed bracket, including an opening bracket that was never
    // closed.
    result += QStringView(text).mid(from);
    return result;
}

/** Tab, line feed, vertical tab, form feed and carriage return: the ASCII white space besides the space. */
bool isAsciiControlSpace(char16_t c)
{
    return c >= 0x09 && c <= 0x0D;
}

/** Earlier as points in time; an invalid date-time is earlier than every valid one. */
bool isEarlier(const QDateTime &lhs, const QDateTime &rhs)
{
    // Of two invalid times neither is earlier.
    if (!lhs.isValid()) {
        return rhs.isValid();
    }
    return rhs.isValid() && lhs < rhs;
}

} // namespace

QString OperatorBackendUtil::transliterateCyrillic(const QString &text)
{
    // Also decides about the right quotation mark, which is replaced only in a text that contains
    // Cyrillic.
    if (!containsCyrillic(text)) {
        return text;
    }
    QString result;
    result.reserve(text.size() + 4);
    for (const auto c : text) {
        if (const auto replacement = transliteration(c.unicode())) {
            result += QStringView(replacement);
        } else {
            result += c;
        }
    }
    return result;
}

QString OperatorBackendUtil::replaceSpecialLetters(const QString &text)
{
    // This letter has no canonical decomposition, so the ASCII filter would drop it altogether.
    // Spelled out, "Inđija" becomes "Indjija" and its key "indjija".
    constexpr char16_t dWithStroke = 0x0111;
    constexpr char16_t cWithAcute = 0x0107;
    if (!text.contains(QChar(dWithStroke)) && !text.contains(QChar(cWithAcute))) {
        return text;
    }
    QString result;
    result.reserve(text.size() + 4);
    for (const auto c : text) {
        if (c.unicode() == dWithStroke) {
            result += QLatin1String("dj");
        } else if (c.unicode() == cWithAcute) {
            result += QLatin1Char('c');
        } else {
            result += c;
        }
    }
    return result;
}

// "Ниш (центар)" becomes "Niš (centar)", then "Niš " and finally the key "nis". A name with no
// ASCII letter or digit left gives an empty key.
QString OperatorBackendUtil::normalizeStationName(const QString &name)
{
    // Decomposition splits precomposed letters into base letter and combining marks, which the filter
    // below drops along with punctuation, spaces and all other non-ASCII characters.
    const auto decomposed =
        removeBracketed(replaceSpecialLetters(transliterateCyrillic(name))).normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (const auto c : decomposed) {
        const auto u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            key += QChar(u + (u'a' - u'A'));
        } else if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || isAsciiControlSpace(u)) {
            key += c;
        }
    }
    // Ordinary spaces are already gone; this removes tabs and line breaks that the filter kept at
    // either end.
    return key.trimmed();
}

bool OperatorBackendUtil::isWithinRequestedTime(const QDateTime &departure, const QDateTime &arrival,
                                                const JourneyRequest &request)
{
    // Both limits are inclusive: for 14:00, a departure or an arrival at exactly 14:00 passes.
    // Given a valid request time, an invalid departure is rejected, while an invalid arrival
    // passes because it counts as earlier.
    if (request.dateTimeMode() == JourneyRequest::Departure) {
        return !isEarlier(departure, request.dateTime());
    }
    return !isEarlier(request.dateTime(), arrival);
}
