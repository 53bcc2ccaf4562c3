#ifndef VELMORA_EFAPARSERTESTUTIL_H
#define VELMORA_EFAPARSERTESTUTIL_H

#include <reply.h>

#include <QByteArray>
#include <QList>

namespace Velmora {
namespace EfaTest {

/** What the three parse operations of an EFA dialect make of one document, each on a fresh parser. */
struct ParseOutcome
{
    /** Stop finder, departure monitor, trip. */
    QList<Reply::Error> errors;
    bool anyResults = false;
    bool anyReaderError = false;
};

template<typename Parser>
ParseOutcome parseAsEveryAnswer(const QByteArray &data)
{
    ParseOutcome outcome;
    const auto record = [&outcome](const Parser &parser, bool results) {
        outcome.errors.push_back(parser.error());
        outcome.anyResults = outcome.anyResults || results;
        outcome.anyReaderError = outcome.anyReaderError || parser.hasReaderError();
    };
    {
        Parser parser;
        record(parser, !parser.parseStopFinderResponse(data).empty());
    }
    {
        Parser parser;
        record(parser, !parser.parseDmResponse(data).empty());
    }
    {
        Parser parser;
        record(parser, !parser.parseTripResponse(data).empty());
    }
    return outcome;
}

} // namespace EfaTest
} // namespace Velmora

#endif // VELMORA_EFAPARSERTESTUTIL_H
