/*
 * Tests identifiers for the form of a UIC station code by checking length, digits and padding
 * before the country prefix, so the later index arithmetic only meets ASCII digits.
 */
#include "stationcodecheck.h"

#include <algorithm>

using namespace Velmora;

bool StationCodeCheck::isUicCode(QStringView code, const std::vector<uint8_t> &countries)
{
    constexpr qsizetype CodeLength = 7;
    if (code.size() < CodeLength) {
        return false;
    }
    for (const QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }

    // Some services pad the code with leading zeros.
    const qsizetype padding = code.size() - CodeLength;
    for (qsizetype i = 0; i < padding; ++i) {
        if (code.at(i) != QLatin1Char('0')) {
            return false;
        }
    }

    if (countries.empty()) {
        return padding == 0 && code.at(0) != QLatin1Char('0');
    }

    // The country is read after the padding: "008000105" has padding 2, so '8' and '0' give 80,
    // which must be in the sorted list.
    const int country = (code.at(padding).unicode() - '0') * 10 + (code.at(padding + 1).unicode() - '0');
    return std::binary_search(countries.begin(), countries.end(), country);
}

QString StationCodeCheck::uicIdentifierType()
{
    return QStringLiteral("uic");
}
