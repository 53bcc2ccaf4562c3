#include "locationnameutil.h"

#include <QChar>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>

using namespace Velmora;

namespace {

// Abbreviations and filler words, sorted by key (byte order) for binary search.
// A null replacement drops the token.
struct TokenRow
{
    QLatin1String key;
    const char *replacement;
};
constexpr std::array<TokenRow, 11> tokenTable = {{
    {QLatin1String("bahnhof"), nullptr},
    {QLatin1String("bhf"), nullptr},
    {QLatin1String("centraal"), "central"},
    {QLatin1String("cs"), "central"},
    {QLatin1String("de"), nullptr},
    {QLatin1String("flughafen"), "airport"},
    {QLatin1String("gare"), nullptr},
    {QLatin1String("hbf"), "hauptbahnhof"},
    {QLatin1String("rer"), nullptr},
    {QLatin1String("st"), "saint"},
    {QLatin1String("str"), "strasse"},
}};
constexpr qsizetype longestTokenKey = 9; // "flughafen"

// The replacement texts as shared strings, so an expanded token costs no allocation.
const QString &replacementText(std::size_t row)
{
    static const auto texts = [] {
        std::array<QString, tokenTable.size()> t;
        for (std::size_t i = 0; i < tokenTable.size(); ++i) {
            if (tokenTable[i].replacement) {
                t[i] = QString::fromLatin1(tokenTable[i].replacement);
            }
        }
        return t;
    }();
    return texts[row];
}

// The separators of names: space and ( ) * + , - . / [ ]. All are ASCII, so testing UTF-16 units
// splits exactly like a character class would, without the cost of a regular expression.
constexpr bool isSeparator(char16_t c)
{
    return c == u' ' || (c >= u'(' && c <= u'/') || c == u'[' || c == u']';
}

// First unit of the canonical decomposition of c, or c itself. Latin, Greek and Cyrillic letters and the
// extended Latin block are looked up in a table computed once from Qt's Unicode data, so that the common
// cases neither allocate nor walk the decomposition tables.
struct StripTable
{
    static constexpr char16_t first = 0x00C0; // nothing below has a canonical decomposition
    static constexpr char16_t last = 0x1FFF;
    std::array<char16_t, last - first + 1> base;

    StripTable()
    {
        for (char32_t c = first; c <= last; ++c) {
            base[c - first] =
                QChar::decompositionTag(c) == QChar::Canonical ? QChar::decomposition(c).at(0).unicode() : char16_t(c);
        }
    }
};

char16_t stripUnit(char16_t c)
{
    if (c < StripTable::first) {
        return c;
    }
    if (c <= StripTable::last) {
        static const StripTable table;
        return table.base[c - StripTable::first];
    }
    // Hangul syllables decompose algorithmically; the first unit is the leading consonant
    constexpr char16_t hangulFirst = 0xAC00;
    constexpr char16_t hangulLast = 0xD7A3;
    if (c >= hangulFirst && c <= hangulLast) {
        return char16_t(0x1100 + (c - hangulFirst) / 588);
    }
    if (QChar::decompositionTag(c) == QChar::Canonical) {
        return QChar::decomposition(c).at(0).unicode();
    }
    return c;
}

// Simple case folding of the units below U+0100, as QString::toCaseFolded() does it: A-Z and the Latin-1
// capitals fold to their small letters, the micro sign to the Greek mu; everything else there stays.
constexpr char16_t foldLatin1(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7)) {
        return char16_t(c + 0x20);
    }
    return c == 0x00B5 ? char16_t(0x03BC) : c;
}

// QString::toCaseFolded() without its general machinery for the common all-Latin-1 name, which also
// shares the input's data when it is folded already.
QString foldCase(const QString &name)
{
    const QChar *begin = name.constData();
    const QChar *end = begin + name.size();
    const QChar *it = begin;
    for (; it != end; ++it) {
        const char16_t c = it->unicode();
        if (c >= 0x0100) {
            return name.toCaseFolded();
        }
        if (foldLatin1(c) != c) {
            break;
        }
    }
    if (it == end) {
        return name;
    }
    for (const QChar *rest = it; rest != end; ++rest) {
        if (rest->unicode() >= 0x0100) {
            return name.toCaseFolded();
        }
    }
    QString folded(name.size(), Qt::Uninitialized);
    QChar *out = folded.data();
    for (const QChar *in = begin; in != end; ++in, ++out) {
        *out = QChar(foldLatin1(in->unicode()));
    }
    return folded;
}

// Writes the transliteration of c to out, returns the number of units written (1 or 2).
int transliterateUnit(char16_t c, char16_t *out)
{
    switch (c) {
    case 0x00DF: // ß
        out[0] = u's';
        out[1] = u's';
        return 2;
    case 0x00E4: // ä
        out[0] = u'a';
        out[1] = u'e';
        return 2;
    case 0x00F6: // ö
    case 0x00F8: // ø
        out[0] = u'o';
        out[1] = u'e';
        return 2;
    case 0x00FC: // ü
        out[0] = u'u';
        out[1] = u'e';
        return 2;
    default:
        out[0] = stripUnit(c);
        return 1;
    }
}

// Walks the transliteration of a token unit by unit, so two tokens compare without building either.
class TransliterationCursor
{
public:
    explicit TransliterationCursor(QStringView s)
        : m_text(s)
    { }

    bool next(char16_t &c)
    {
        if (m_pos < m_count) {
            c = m_buffer[m_pos++];
            return true;
        }
        if (m_index == m_text.size()) {
            return false;
        }
        m_count = transliterateUnit(m_text[m_index++].unicode(), m_buffer);
        m_pos = 1;
        c = m_buffer[0];
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_index = 0;
    int m_count = 0;
    int m_pos = 0;
    char16_t m_buffer[2] = {0, 0};
};

bool isSameTransliterated(QStringView lhs, QStringView rhs)
{
    TransliterationCursor l(lhs);
    TransliterationCursor r(rhs);
    char16_t a = 0;
    char16_t b = 0;
    while (true) {
        const bool hasA = l.next(a);
        const bool hasB = r.next(b);
        if (!hasA || !hasB) {
            return hasA == hasB;
        }
        if (a != b) {
            return false;
        }
    }
}

using TokenViews = QVarLengthArray<QStringView, 16>;

void sortUnique(TokenViews &tokens)
{
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
}

// The token table's verdict on a case-folded part: the part itself, a replacement, or a null view to drop it.
QStringView applyTokenTable(QStringView token)
{
    if (token.size() > longestTokenKey) {
        return token;
    }
    const auto it = std::lower_bound(tokenTable.begin(), tokenTable.end(), token,
                                     [](const TokenRow &row, QStringView t) { return t.compare(row.key) > 0; });
    if (it == tokenTable.end() || token.compare(it->key) != 0) {
        return token;
    }
    if (!it->replacement) {
        return {};
    }
    return replacementText(std::size_t(std::distance(tokenTable.begin(), it)));
}

// The tokens of one name as views into a single case-folded copy of it (or into the replacement texts),
// so tokenising costs one allocation instead of one per token. Not copyable: the views point into it.
class NameTokens
{
public:
    explicit NameTokens(const QString &name)
    {
        struct Span
        {
            qsizetype offset;
            qsizetype length;
        };
        QVarLengthArray<Span, 16> spans;
        const auto forEachPart = [&name](auto &&callback) {
            qsizetype start = 0;
            const qsizetype size = name.size();
            for (qsizetype i = 0; i <= size; ++i) {
                if (i < size && !isSeparator(name[i].unicode())) {
                    continue;
                }
                // empty parts and single characters ('A' in 'Bahnhof A') carry no meaning of their own
                if (i - start > 1) {
                    callback(start, i - start);
                }
                start = i + 1;
            }
        };

        m_folded = foldCase(name);
        if (m_folded.size() == name.size()) {
            // folding kept every unit in place, so the parts of the name are the parts of the folded text
            forEachPart([&spans](qsizetype start, qsizetype length) { spans.push_back({start, length}); });
        } else {
            // folding changed the length somewhere: fold part by part
            QString folded;
            folded.reserve(m_folded.size());
            forEachPart([&](qsizetype start, qsizetype length) {
                const auto part = name.mid(start, length).toCaseFolded();
                spans.push_back({folded.size(), part.size()});
                folded += part;
            });
            m_folded = folded;
        }

        const QStringView text(m_folded);
        for (const auto &span : spans) {
            const auto token = applyTokenTable(text.mid(span.offset, span.length));
            if (!token.isNull()) {
                tokens.push_back(token);
            }
        }
        sortUnique(tokens);
    }

    NameTokens(const NameTokens &) = delete;
    NameTokens &operator=(const NameTokens &) = delete;

    // Sorted and unique.
    TokenViews tokens;

private:
    friend class StrippedTokens;
    QString m_folded;
};

// Pass 1 of isSameName: the tokens without diacritics, sorted and unique again. Stripping keeps every unit
// in place, so the stripped tokens are views at the same positions of a stripped copy of the folded text.
class StrippedTokens
{
public:
    explicit StrippedTokens(const NameTokens &source)
        : tokens(source.tokens)
    {
        const QString &folded = source.m_folded;
        m_stripped = LocationNameUtil::stripDiacritics(folded);
        if (m_stripped.constData() == folded.constData()) {
            return; // nothing to strip: still sorted and unique
        }
        const QChar *begin = folded.constData();
        const QChar *end = begin + folded.size();
        for (auto &token : tokens) {
            // replacement texts are ASCII and need no stripping
            if (!std::less<const QChar *>()(token.data(), begin) && std::less<const QChar *>()(token.data(), end)) {
                token = QStringView(m_stripped).mid(token.data() - begin, token.size());
            }
        }
        sortUnique(tokens);
    }

    StrippedTokens(const StrippedTokens &) = delete;
    StrippedTokens &operator=(const StrippedTokens &) = delete;

    TokenViews tokens;

private:
    QString m_stripped;
};

} // namespace

QStringList LocationNameUtil::tokenize(QStringView name)
{
    const NameTokens t(name.toString());
    QStringList tokens;
    tokens.reserve(t.tokens.size());
    for (const auto token : t.tokens) {
        tokens.push_back(token.toString());
    }
    return tokens;
}

QString LocationNameUtil::stripDiacritics(const QString &token)
{
    const qsizetype size = token.size();
    qsizetype i = 0;
    while (i < size && stripUnit(token[i].unicode()) == token[i].unicode()) {
        ++i;
    }
    if (i == size) {
        return token;
    }
    QString result(token);
    QChar *out = result.data();
    for (; i < size; ++i) {
        out[i] = QChar(stripUnit(out[i].unicode()));
    }
    return result;
}

QString LocationNameUtil::transliterate(QStringView token)
{
    QString result;
    result.reserve(token.size() + 4);
    char16_t buffer[2];
    for (const QChar c : token) {
        const int count = transliterateUnit(c.unicode(), buffer);
        result.append(reinterpret_cast<const QChar *>(buffer), count);
    }
    return result;
}

bool LocationNameUtil::isSameName(const QString &lhs, const QString &rhs)
{
    if (lhs.startsWith(rhs, Qt::CaseInsensitive) || rhs.startsWith(lhs, Qt::CaseInsensitive)) {
        return true;
    }

    const NameTokens a(lhs);
    const NameTokens b(rhs);
    if (a.tokens == b.tokens) {
        return true; // equal tokens stay equal without their diacritics
    }
    if (StrippedTokens(a).tokens == StrippedTokens(b).tokens) {
        return true;
    }

    // Pass 2 compares in the order of the original tokens, without sorting again.
    if (a.tokens.size() != b.tokens.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.tokens.size(); ++i) {
        if (!isSameTransliterated(a.tokens[i], b.tokens[i])) {
            return false;
        }
    }
    return true;
}
