// The binary journey reader of the HAFAS query interface. The input is the document itself: it is read
// compressed, as services send it, so that the fuzzer works on the tables rather than on the zlib stream,
// and also as it is, which must be rejected or read as a (broken) compressed stream.
//
// With VELMORA_FUZZ_SEED_DIR set, a document of the test writer is put there first as a seed.

#include "fuzzsupport.h"
#include "hafasfuzz.h"

#include <hafasqueryjourneywriter.h>
#include <hafasqueryparser.h>

#include <QDir>
#include <QFile>

using namespace Velmora;
using HafasTest::journeyTime;
using HafasTest::JourneyDocumentWriter;

namespace {

void writeSeed()
{
    const QString dir = qEnvironmentVariable("VELMORA_FUZZ_SEED_DIR");
    if (dir.isEmpty()) {
        return;
    }
    JourneyDocumentWriter w;
    w.stations = {{"Berlin Hbf", 8011160, 13369549, 52525589},
                  {"Hamburg Hbf", 8002549, 10006909, 53552733},
                  {"Wittenberge", 8010382, 11757280, 52994380}};
    auto train = JourneyDocumentWriter::section(2, 0, journeyTime(0, 9, 10), 1, journeyTime(0, 11, 5));
    train.line = "ICE 802";
    train.departurePlatform = "1";
    train.attributes = {{"Direction", "Hamburg-Altona"}, {"Operator", "DB"}};
    train.comments = {"OK-Bordbistro"};
    train.expectedDeparture = journeyTime(0, 9, 12);
    train.stops = {{2, journeyTime(0, 9, 58), journeyTime(0, 9, 56), "1", journeyTime(0, 10, 0), HafasTest::noTime, "3"}};
    auto walk = JourneyDocumentWriter::section(1, 1, journeyTime(0, 11, 10), 2, journeyTime(1, 0, 5));
    w.connections = {{{train, walk}, {{0, "Bauarbeiten", "Umleitung", {}}}, {{"ConnectionId", "C-0"}}}};
    QFile file(QDir(dir).filePath(QStringLiteral("writer-example.bin")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(w.build());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::silenceMessages();
    writeSeed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document = Fuzz::input(data, size);
    HafasQueryParser parser;
    Fuzz::configureHafasParser(parser);
    parser.parseQueryJourneyResponse(HafasTest::zlibFramed(document));
    parser.parseQueryJourneyResponse(document);
    return 0;
}
