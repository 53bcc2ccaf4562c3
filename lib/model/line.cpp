#include "line.h"
#include "linemetadata.h"

using namespace Velmora;

namespace Velmora {
class LinePrivate : public QSharedData
{
public:
    Line::Mode mode = Line::Unknown;
    QString modeString;
    QString name;
    QColor color;
    QColor textColor;
    LineMetaData metaData;
    QString operatorName;
};
} // namespace Velmora

VELMORA_MAKE_GADGET(Line)
VELMORA_MAKE_PROPERTY(Line, QString, name, setName)
VELMORA_MAKE_PROPERTY(Line, QString, modeString, setModeString)
VELMORA_MAKE_PROPERTY(Line, QColor, textColor, setTextColor)
VELMORA_MAKE_PROPERTY(Line, Line::Mode, mode, setMode)
VELMORA_MAKE_PROPERTY(Line, QString, operatorName, setOperatorName)

QColor Line::color() const
{
    const QColor tableColor = d->metaData.color();
    return tableColor.isValid() ? tableColor : d->color;
}

void Line::setColor(const QColor &value)
{
    d.detach();
    d->color = value;
}

bool Line::hasColor() const
{
    return d->color.isValid() || d->metaData.color().isValid();
}

bool Line::hasTextColor() const
{
    return d->textColor.isValid();
}

QString Line::logo() const
{
    // Logos are served from downloaded copies of the table entry's images; until those can be fetched there is
    // no local file to point at.
    return QString();
}

bool Line::hasLogo() const
{
    return !logo().isEmpty();
}

QString Line::modeLogo() const
{
    return QString();
}

bool Line::hasModeLogo() const
{
    return !modeLogo().isEmpty();
}

QString Line::modeIconName() const
{
    return modeIconName(d->mode);
}

QString Line::modeIconName(Line::Mode mode)
{
    const char *file = nullptr;
    switch (mode) {
    case Air:
        file = "flight.svg";
        break;
    case Boat:
    case Ferry:
        file = "ferry.svg";
        break;
    case Bus:
        file = "bus.svg";
        break;
    case BusRapidTransit:
    case Coach:
        file = "coach.svg";
        break;
    case Funicular:
        file = "funicular.svg";
        break;
    case LocalTrain:
    case Train:
        file = "train.svg";
        break;
    case LongDistanceTrain:
        file = "longdistancetrain.svg";
        break;
    case Metro:
        file = "subway.svg";
        break;
    case RailShuttle:
    case RapidTransit:
        file = "rapidtransit.svg";
        break;
    case Shuttle:
        file = "shuttle.svg";
        break;
    case Taxi:
        file = "taxi.svg";
        break;
    case Tramway:
        file = "tramway.svg";
        break;
    case RideShare:
        file = "car.svg";
        break;
    case AerialLift:
        file = "aeriallift.svg";
        break;
    case Unknown:
        break;
    }
    if (!file) {
        return QStringLiteral("question");
    }
    return QLatin1String("qrc:///org.zanthe.velmora/assets/images/") + QLatin1String(file);
}

QString Line::iconName() const
{
    QString icon = logo();
    if (!icon.isEmpty()) {
        return icon;
    }
    icon = modeLogo();
    if (!icon.isEmpty()) {
        return icon;
    }
    return modeIconName();
}

LineMetaData Line::metaData() const
{
    return d->metaData;
}

void Line::setMetaData(const LineMetaData &metaData)
{
    d.detach();
    d->metaData = metaData;
}
