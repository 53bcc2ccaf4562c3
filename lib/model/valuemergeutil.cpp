#include "valuemergeutil.h"
#include "numericutil_p.h"

#include <QTimeZone>

#include <algorithm>

using namespace Velmora;

namespace {

bool isZoned(const QDateTime &dt)
{
    return dt.timeSpec() == Qt::TimeZone;
}

bool isOffset(const QDateTime &dt)
{
    return dt.timeSpec() == Qt::OffsetFromUTC;
}

/** Gives @p dt the zone @p tz: a local time keeps its wall-clock time (it was meant in that zone),
 *  a time that already names an instant (UTC, offset) keeps the instant, so merging never moves it.
 */
QDateTime applyZone(const QDateTime &dt, const QTimeZone &tz)
{
    if (dt.timeSpec() != Qt::LocalTime) {
        return dt.toTimeZone(tz);
    }
    QDateTime result(dt);
    result.setTimeZone(tz);
    return result;
}

/** Like applyZone() with the fixed-offset zone of @p reference. QTimeZone rejects offsets beyond 16 hours,
 *  which would turn the result invalid, so such offsets are applied as a plain offset instead.
 */
QDateTime applyFixedOffset(const QDateTime &dt, const QDateTime &reference)
{
    const int offset = reference.offsetFromUtc();
    const QTimeZone tz(offset);
    if (tz.isValid()) {
        return applyZone(dt, tz);
    }
    if (dt.timeSpec() != Qt::LocalTime) {
        return dt.toOffsetFromUtc(offset);
    }
    QDateTime result(dt);
    result.setOffsetFromUtc(offset);
    return result;
}

} // namespace

QDateTime ValueMergeUtil::alignTimeSpec(const QDateTime &time, const QDateTime &reference)
{
    if (time.timeSpec() != Qt::LocalTime) {
        return time;
    }
    if (isZoned(reference)) {
        return applyZone(time, reference.timeZone());
    }
    if (isOffset(reference)) {
        return applyFixedOffset(time, reference);
    }
    return time;
}

qint64 ValueMergeUtil::secondsTo(const QDateTime &from, const QDateTime &to)
{
    // secsTo() is 0 when either side is invalid
    return alignTimeSpec(from, to).secsTo(alignTimeSpec(to, from));
}

int ValueMergeUtil::timeDistance(const QDateTime &lhs, const QDateTime &rhs)
{
    const qint64 secs = qAbs(secondsTo(lhs, rhs));
    return NumericUtil::clampToInt(secs);
}

bool ValueMergeUtil::isEarlier(const QDateTime &lhs, const QDateTime &rhs)
{
    return alignTimeSpec(lhs, rhs) < alignTimeSpec(rhs, lhs);
}

QDateTime ValueMergeUtil::mergeScheduledTime(const QDateTime &lhs, const QDateTime &rhs)
{
    if (!rhs.isValid()) {
        return lhs;
    }
    // an invalid lhs never wins over a valid rhs, whatever its time spec says
    if (!lhs.isValid()) {
        return rhs;
    }
    if (isZoned(lhs)) {
        return lhs;
    }
    if (isZoned(rhs)) {
        return rhs;
    }
    if (isOffset(lhs)) {
        return lhs;
    }
    if (rhs.timeSpec() == Qt::LocalTime) {
        return lhs;
    }
    return rhs;
}

QDateTime ValueMergeUtil::mergeExpectedTime(const QDateTime &lhs, const QDateTime &rhs)
{
    if (!lhs.isValid()) {
        return rhs;
    }
    if (!rhs.isValid()) {
        return lhs;
    }

    const QDateTime &result = isEarlier(lhs, rhs) ? rhs : lhs;
    if (isZoned(result)) {
        return result;
    }
    if (isZoned(lhs)) {
        return applyZone(result, lhs.timeZone());
    }
    if (isZoned(rhs)) {
        return applyZone(result, rhs.timeZone());
    }
    if (isOffset(result)) {
        return result;
    }
    if (isOffset(lhs)) {
        return applyFixedOffset(result, lhs);
    }
    if (isOffset(rhs)) {
        return applyFixedOffset(result, rhs);
    }
    return result;
}

QString ValueMergeUtil::mergeString(const QString &lhs, const QString &rhs)
{
    if (lhs.size() != rhs.size()) {
        return lhs.size() > rhs.size() ? lhs : rhs;
    }
    return QString::compare(lhs, rhs, Qt::CaseSensitive) < 0 ? lhs : rhs;
}
