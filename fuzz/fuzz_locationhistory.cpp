// The location history's files, as LocationHistoryModel reads them: each NUL-separated part of the input is
// one entry file. Every entry read is used once more, which merges and stores it again; a model made
// afterwards must read back the same entries.

#include "fuzznetwork.h"

#include <location.h>
#include <locationhistorymodel.h>

#include <QDir>

#include <algorithm>

using namespace Velmora;

namespace {

/** Name and use count of every row, sorted: what a model read from the files must reproduce. */
QStringList entries(const LocationHistoryModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto index = model.index(row, 0);
        result.push_back(model.data(index, LocationHistoryModel::LocationNameRole).toString() + QLatin1Char('/') +
                         model.data(index, LocationHistoryModel::UseCountRole).toString());
    }
    result.sort();
    return result;
}

} // namespace

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDir dir(LocationHistoryModel::basePath());
    dir.removeRecursively();
    Fuzz::check(QDir().mkpath(dir.path()), "cannot make the history directory");
    const auto files = Fuzz::parts(Fuzz::input(data, size));
    for (std::size_t i = 0; i < files.size(); ++i) {
        QFile file(dir.filePath(QStringLiteral("entry-%1").arg(i)));
        Fuzz::check(file.open(QIODevice::WriteOnly), "cannot write an entry");
        file.write(files[i]);
    }

    LocationHistoryModel model;
    const int rows = model.rowCount();
    for (int row = 0; row < rows; ++row) {
        const auto index = model.index(row, 0);
        model.data(index, LocationHistoryModel::LastUsedRole);
        model.addLocation(model.data(index, LocationHistoryModel::LocationRole).value<Location>());
    }
    Fuzz::check(model.rowCount() >= rows, "using an entry removed one");

    const LocationHistoryModel reread;
    Fuzz::check(entries(reread) == entries(model), "the stored history reads back differently");
    return 0;
}
