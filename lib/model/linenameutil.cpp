/*
 * Compares line names by walking two strings in step, one UTF-16 unit at a time, instead of
 * building normalised copies, and compares modes by fixed groups. matchesLineName() is the strict
 * test, where the letters and digits of both names must be used up; isSameLineName() can also
 * accept leftover words when fuzzy is set. Both try plain equality first, then a walk from the
 * front and one from the back. Nothing here keeps state, so calls are independent of each other.
 */
#include "linenameutil.h"
#include "linenameutil_p.h"

using namespace Velmora;
using namespace Velmora::LineNameChar;

namespace {
bool isUrbanMode(Line::Mode mode)
{
    return mode == Line::Metro || mode == Line::RapidTransit || mode == Line::Tramway;
}

bool isTrainVariant(Line::Mode mode)
{
    return mode == Line::LocalTrain || mode == Line::LongDistanceTrain || mode == Line::RapidTransit;
}

bool equalsIgnoringCase(QStringView lhs, QStringView rhs)
{
    // Folding maps one unit to one unit and so keeps the length, which lets a size difference
    // settle the result.
    if (lhs.size() != rhs.size()) {
        return false;
    }
    for (qsizetype i = 0; i < lhs.size(); ++i) {
        if (!sameFolded(lhs[i].unicode(), rhs[i].unicode())) {
            return false;
        }
    }
    return true;
}

// Forward pass of matchesLineName: every letter and digit of the query in turn against the table name's,
// stepping over other characters of both.
bool matchesForward(QStringView t, QStringView q)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (true) {
        while (i < t.size() && !isAlphanumeric(t[i].unicode())) {
            ++i;
        }
        if (i == t.size()) {
            return false;
        }
        // Reads q[j] without a bounds check: matchesLineName() keeps empty names out, and the
        // break below ends the loop once j reaches the end.
        const char16_t c = q[j].unicode();
        if (isAlphanumeric(c)) {
            if (!sameFolded(c, t[i].unicode())) {
                return false;
            }
            ++i;
        }
        ++j;
        // Stops as soon as either name is used up. 'S1' against the query 'S1 ' leaves j at 2 of 3
        // and fails here; matchesBackward() then steps over the trailing space and accepts it.
        if (i == t.size() || j == q.size()) {
            break;
        }
    }
    return i == t.size() && j == q.size();
}

bool matchesBackward(QStringView t, QStringView q)
{
    // p and r count the units still unread, so the unit under test sits at index p - 1 or r - 1.
    qsizetype p = t.size();
    qsizetype r = q.size();
    while (p > 0 && r > 0) {
        while (p > 0 && !isAlphanumeric(t[p - 1].unicode())) {
            --p;
        }
        if (p == 0) {
            return r == 0;
        }
        --r;
        const char16_t c = q[r].unicode();
        if (isAlphanumeric(c)) {
            if (!sameFolded(c, t[p - 1].unicode())) {
                return false;
            }
            --p;
        }
    }
    return p == 0 && r == 0;
}
} // namespace

bool LineNameUtil::isCompatibleMode(Line::Mode lhs, Line::Mode rhs)
{
    // Unknown acts as a wildcard, and the relation is not transitive: LocalTrain and
    // LongDistanceTrain both go with Train but not with each other.
    if (lhs == Line::Unknown || rhs == Line::Unknown || lhs == rhs) {
        return true;
    }
    if (lhs == Line::Train) {
        return isTrainVariant(rhs);
    }
    if (rhs == Line::Train) {
        return isTrainVariant(lhs);
    }
    return false;
}

bool LineNameUtil::isCompatibleUrbanMode(Line::Mode lhs, Line::Mode rhs)
{
    // Metro against Tramway passes here although isCompatibleMode() rejects it; Train against
    // Metro fails in both.
    if (isUrbanMode(lhs) && isUrbanMode(rhs)) {
        return true;
    }
    return isCompatibleMode(lhs, rhs);
}

bool LineNameUtil::isMixedAlphanumeric(QStringView name)
{
    if (name.size() < 2) {
        return false;
    }
    bool digit = false;
    bool letter = false;
    for (const QChar c : name) {
        digit = digit || isDigit(c.unicode());
        letter = letter || isLetter(c.unicode());
        if (digit && letter) {
            return true;
        }
    }
    return false;
}

bool LineNameUtil::matchesLineName(QStringView tableName, QStringView query)
{
    if (equalsIgnoringCase(tableName, query)) {
        return true;
    }
    if (!tableName.isEmpty() && !query.isEmpty() && matchesForward(tableName, query)) {
        return true;
    }
    return matchesBackward(tableName, query);
}

bool LineNameUtil::isSamePrefix(QStringView lhs, QStringView rhs, bool fuzzy)
{
    // Without fuzzy both names have to be used up, so 'S-1' matches 'S1' but 'S1 Flughafen' does
    // not.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < lhs.size() && j < rhs.size()) {
        while (i < lhs.size() && !isAlphanumeric(lhs[i].unicode())) {
            ++i;
        }
        if (i == lhs.size()) {
            return fuzzy && isWhiteSpace(rhs[j].unicode());
        }
        const char16_t c = rhs[j].unicode();
        if (!isAlphanumeric(c)) {
            ++j;
            continue;
        }
        if (!sameFolded(c, lhs[i].unicode())) {
            return false;
        }
        ++i;
        ++j;
    }
    if (i == lhs.size() && j == rhs.size()) {
        return true;
    }
    if (!fuzzy) {
        return false;
    }
    // One name is used up by now, so only the other can have a rest. 'S1 Flughafen' against 'S1'
    // stops with i = 2 on the space and matches; 'S12' against 'S1' stops on the '2' and fails.
    if (i < lhs.size()) {
        const char16_t c = lhs[i].unicode();
        if (isWhiteSpace(c)) {
            return true;
        }
        if (isNonAsciiWordCharacter(c)) {
            return false;
        }
    }
    return j < rhs.size() && isWhiteSpace(rhs[j].unicode());
}

bool LineNameUtil::isSameSuffix(QStringView lhs, QStringView rhs, bool fuzzy)
{
    // Same scheme as isSamePrefix(), from the end. '100' against 'Bus 100' finishes with p = 0 and
    // q = 4, and the space at rhs[3] makes it a fuzzy match.
    qsizetype p = lhs.size();
    qsizetype q = rhs.size();
    while (p > 0 && q > 0) {
        while (p > 0 && !isAlphanumeric(lhs[p - 1].unicode())) {
            --p;
        }
        if (p == 0) {
            break;
        }
        --q;
        const char16_t c = rhs[q].unicode();
        if (isAlphanumeric(c)) {
            if (!sameFolded(c, lhs[p - 1].unicode())) {
                return false;
            }
            --p;
        }
    }
    if (p == 0 && q == 0) {
        return true;
    }
    if (!fuzzy) {
        return false;
    }
    if (p > 0) {
        const char16_t c = lhs[p - 1].unicode();
        if (isWhiteSpace(c)) {
            return true;
        }
        if (isNonAsciiWordCharacter(c)) {
            return false;
        }
    }
    return q > 0 && isWhiteSpace(rhs[q - 1].unicode());
}

bool LineNameUtil::isSameExceptInsertedWords(QStringView lhs, QStringView rhs)
{
    // For 'Tram 4' and 'Tram Night 4' the prefix is 'Tram ' (5) and the suffix ' 4' (2). The
    // shorter name has 6 units, less than 7, so both parts share its one space, and 'Night' is
    // what was inserted.
    const qsizetype m = lhs.size();
    const qsizetype n = rhs.size();
    const qsizetype shorter = std::min(m, n);

    // Common prefix, ending in white space.
    qsizetype prefix = 0;
    {
        qsizetype k = 0;
        while (k < shorter && sameFolded(lhs[k].unicode(), rhs[k].unicode())) {
            ++k;
        }
        // When the whole shorter name matches, the length stays 0 and the overlap test further
        // down rejects the pair; isSameLineName() has already tried such names as prefix and
        // suffix.
        if (k < shorter) {
            if (k == 0 || !isWhiteSpace(lhs[k - 1].unicode())) {
                return false;
            }
            prefix = k;
        }
    }

    // Common suffix, starting with white space.
    qsizetype suffix = 0;
    {
        qsizetype k = 0;
        while (k < shorter && sameFolded(lhs[m - 1 - k].unicode(), rhs[n - 1 - k].unicode())) {
            ++k;
        }
        if (k < shorter) {
            if (k == 0 || !isWhiteSpace(lhs[m - k].unicode())) {
                return false;
            }
            suffix = k;
        }
    }

    // Prefix and suffix have to share the separating white space in at least one of the names, otherwise
    // something else than inserted words differs.
    if (m >= prefix + suffix && n >= prefix + suffix) {
        // 'Tram Day 4' and 'Tram Night 4' end here: both have room for 5 + 2 units, so a word was
        // replaced, not inserted.
        return false;
    }

    const QStringView longer = m > n ? lhs : rhs;
    // A digit may be a line number of its own: 'Bus 4' and 'Bus 10 4' stay different lines.
    for (qsizetype i = prefix; i < longer.size() - suffix; ++i) {
        if (isDigit(longer[i].unicode())) {
            return false;
        }
    }
    return true;
}

bool LineNameUtil::isSameLineName(QStringView lhs, QStringView rhs, bool fuzzy)
{
    if (equalsIgnoringCase(lhs, rhs)) {
        return true;
    }
    if (isSamePrefix(lhs, rhs, fuzzy) || isSameSuffix(lhs, rhs, fuzzy)) {
        return true;
    }
    return fuzzy && isSameExceptInsertedWords(lhs, rhs);
}
