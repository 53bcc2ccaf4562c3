#include "ifoptutil.h"

using namespace Velmora;

bool IfoptUtil::isValid(QStringView identifier)
{
    if (identifier.size() <= 5) {
        return false;
    }
    if (!identifier.at(0).isLetter() || !identifier.at(1).isLetter() || identifier.at(2) != QLatin1Char(':')) {
        return false;
    }

    // Count the parts without splitting; an empty part shows as a leading, trailing or doubled ':'.
    int parts = 1;
    QChar previous;
    for (const QChar c : identifier) {
        if (c == QLatin1Char(':')) {
            if (previous == QLatin1Char(':')) {
                return false;
            }
            ++parts;
        }
        previous = c;
    }
    // A leading ':' is ruled out by the letter check above.
    if (previous == QLatin1Char(':')) {
        return false;
    }
    return parts >= 3 && parts <= 5;
}

QStringView IfoptUtil::prefix(QStringView identifier, int n)
{
    if (n <= 0) {
        return identifier.left(0);
    }
    qsizetype pos = -1;
    for (int i = 0; i < n; ++i) {
        pos = identifier.indexOf(QLatin1Char(':'), pos + 1);
        if (pos < 0) {
            return identifier;
        }
    }
    return identifier.left(pos);
}

bool IfoptUtil::isSameStopPlace(QStringView lhs, QStringView rhs)
{
    return prefix(lhs, 3) == prefix(rhs, 3);
}

// The part of a or b to keep, as a view into one of them.
static QStringView mergedView(QStringView a, QStringView b)
{
    if (a.isEmpty()) {
        return b;
    }
    if (b.isEmpty() || a == b) {
        return a;
    }
    const auto aQuay = IfoptUtil::prefix(a, 4);
    if (aQuay == IfoptUtil::prefix(b, 4)) {
        return aQuay;
    }
    return IfoptUtil::prefix(a, 3);
}

QString IfoptUtil::merge(QStringView a, QStringView b)
{
    return mergedView(a, b).toString();
}

QString IfoptUtil::merge(const QString &a, const QString &b)
{
    const auto result = mergedView(a, b);
    if (result.size() == a.size() && result.data() == a.constData()) {
        return a;
    }
    if (result.size() == b.size() && result.data() == b.constData()) {
        return b;
    }
    return result.toString();
}

QString IfoptUtil::identifierType()
{
    return QStringLiteral("ifopt");
}
