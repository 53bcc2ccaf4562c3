/*
 * Lets QML reach line metadata and mode icons by forwarding to Line.
 */
#include "linegadgets.h"

#include <location.h>

using namespace Velmora;

Line LineMetaDataWrapper::lookup(const QString &name, double latitude, double longitude, int mode, bool download) const
{
    Line line;
    line.setName(name);
    line.setMode(static_cast<Line::Mode>(mode));
    Location location;
    location.setCoordinate(static_cast<float>(latitude), static_cast<float>(longitude));
    // Comes last, since the line must already carry its name and mode.
    line.applyMetaData(location, download);
    return line;
}

QString LineMode::iconName(Line::Mode mode) const
{
    return Line::modeIconName(mode);
}
