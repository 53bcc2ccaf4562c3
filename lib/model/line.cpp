/*
 * Holds the data of a public-transport line, finds its colour and icons, and decides whether two
 * results mean the same line and how to combine them. Colour and logos can come from metadata
 * looked up by place, name and mode; applyMetaData() fills it in, and until then the line's own
 * colour and the bundled mode icons serve. Logo getters turn metadata URLs into local files, which
 * is why applyMetaData() can also queue downloads. Matching and merging both allow for services
 * that put the product name in front of the line name.
 */
#include "line.h"
#include "assetrepository.h"
#include "gadgetjson.h"
#include "linemetadata.h"
#include "linenameutil.h"
#include "location.h"
#include "valuemergeutil.h"

#include <QUrl>

#include <tuple>

using namespace Velmora;

namespace Velmora {
class LinePrivate : public QSharedData
{
public:
    Line::Mode mode = Line::Unknown;
    QString modeString;
    QString name;
    // The colour set on the line itself; color() returns it when the metadata has no valid colour.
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
    // The metadata colour wins over the line's own, so a value given to setColor() stays hidden
    // while the metadata has a valid one.
    const QColor tableColor = d->metaData.color();
    return tableColor.isValid() ? tableColor : d->color;
}

void Line::setColor(const QColor &value)
{
    // Line values can share one LinePrivate; detaching before the write keeps the new colour out
    // of the other copies.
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

// Only downloaded copies are shown, so a user interface never waits on the network for a logo.
static QString localAsset(const QUrl &url)
{
    if (url.isEmpty()) {
        return QString();
    }
    return AssetRepository::localFile(url).toString(QUrl::FullyEncoded);
}

QString Line::logo() const
{
    return localAsset(d->metaData.logoUrl());
}

// Tells whether a logo can be shown now, not whether one is known: with a logo URL in the metadata
// but no local file for it, this is false.
bool Line::hasLogo() const
{
    return !logo().isEmpty();
}

QString Line::modeLogo() const
{
    return localAsset(d->metaData.modeLogoUrl());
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
    // Stays null for Unknown and for values outside the enum, which then get the plain icon name
    // "question" instead of a qrc URL. Callers must therefore cope with both forms.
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

// Goes from the most specific icon to the most general: the line's logo, the logo of its mode,
// then the bundled icon. The last step yields at least "question", so the result is not empty.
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

void Line::applyMetaData(const Location &location, bool download)
{
    // Name and coordinate are both needed for the lookup. Without either, the metadata set earlier
    // is kept.
    if (d->name.isEmpty() || !location.hasCoordinate()) {
        return;
    }
    // Replaces the earlier metadata with whatever the lookup returns. This has to come before the
    // downloads, which read their URLs from the new metadata.
    setMetaData(LineMetaData::find(location.latitude(), location.longitude(), d->name, d->mode));

    if (!download) {
        return;
    }
    // Without a repository (no Manager yet) there is nowhere to download to.
    auto *repository = AssetRepository::instance();
    if (!repository) {
        return;
    }
    const QUrl logoUrl = d->metaData.logoUrl();
    if (!logoUrl.isEmpty()) {
        repository->download(logoUrl);
    }
    const QUrl modeLogoUrl = d->metaData.modeLogoUrl();
    if (!modeLogoUrl.isEmpty()) {
        repository->download(modeLogoUrl);
    }
}

// The product name in front of the line name ('ICE' + '123'), as some services print it.
static QString fullName(const QString &modeString, const QString &name)
{
    if (modeString.isEmpty()) {
        return name.trimmed();
    }
    // Trimming covers an empty name: 'ICE' with no name gives 'ICE', without the joining space.
    return QString(modeString + QLatin1Char(' ') + name).trimmed();
}

bool Line::isSame(const Line &lhs, const Line &rhs)
{
    // The mode check comes first so that equal names of incompatible modes, such as a bus 1 and a
    // tram 1 if those are incompatible, are not taken for one line.
    if (!LineNameUtil::isCompatibleMode(lhs.d->mode, rhs.d->mode)) {
        return false;
    }
    if (LineNameUtil::isSameLineName(lhs.d->name, rhs.d->name, true)) {
        return true;
    }

    // Pairs whose full name equals the plain name were already tried above.
    const QString lhsFull = fullName(lhs.d->modeString, lhs.d->name);
    // The product name may be separate on one side and part of the name on the other: product
    // 'Bus' with name '100' has the full name 'Bus 100', which is then tried against a plain 'Bus
    // 100'.
    const bool lhsDiffers = lhsFull != lhs.d->name;
    if (lhsDiffers && LineNameUtil::isSameLineName(lhsFull, rhs.d->name, true)) {
        return true;
    }
    const QString rhsFull = fullName(rhs.d->modeString, rhs.d->name);
    const bool rhsDiffers = rhsFull != rhs.d->name;
    if (rhsDiffers && LineNameUtil::isSameLineName(lhs.d->name, rhsFull, true)) {
        return true;
    }
    return (lhsDiffers || rhsDiffers) && LineNameUtil::isSameLineName(lhsFull, rhsFull, true);
}

// The more vivid colour is the more specific one; achromatic fall-backs lose against real line colours.
static QColor mergeColor(const QColor &lhs, const QColor &rhs)
{
    // An invalid colour gives way to the other one; if both are invalid, the result is invalid
    // too.
    if (!lhs.isValid()) {
        return rhs;
    }
    if (!rhs.isValid()) {
        return lhs;
    }
    // Mostly both come from the same line metadata; converted once each, not once per component.
    if (lhs == rhs) {
        return lhs;
    }
    const auto lhsHsv = lhs.toHsv();
    const auto rhsHsv = rhs.toHsv();
    // Tuples compare from left to right: saturation, then brightness, then hue. Pure red
    // (saturation 255) beats mid grey (saturation 0), and it beats a dark red of equal saturation
    // by its value of 255 against 128. As the key depends on the colours alone, swapping the
    // arguments gives the same winner unless the keys are equal, when lhs stays.
    const auto lhsKey = std::make_tuple(lhsHsv.hsvSaturation(), lhsHsv.value(), lhsHsv.hsvHue());
    const auto rhsKey = std::make_tuple(rhsHsv.hsvSaturation(), rhsHsv.value(), rhsHsv.hsvHue());
    return rhsKey > lhsKey ? rhs : lhs;
}

Line Line::merge(const Line &lhs, const Line &rhs)
{
    Line l(lhs);
    l.d.detach();

    // Merged before the name, because the prefix test below needs the final product name.
    l.d->modeString = ValueMergeUtil::mergeString(lhs.d->modeString, rhs.d->modeString);

    // 'Bus 100' of product 'Bus' is line '100'.
    QString name = ValueMergeUtil::mergeString(lhs.d->name, rhs.d->name);
    // The prefix and the name may come from different results, and their case may differ: with
    // 'Bus' and 'bus 100', three characters are cut and the space is trimmed, leaving '100'.
    if (!name.isEmpty() && name.startsWith(l.d->modeString, Qt::CaseInsensitive)) {
        QString rest = name.mid(l.d->modeString.size()).trimmed();
        // A name that is nothing but the product name stays; an empty name would lose the line.
        name = rest.isEmpty() ? name.trimmed() : std::move(rest);
    }
    l.d->name = std::move(name);

    // Read through color() so that metadata colours take part as well; the metadata itself stays
    // that of lhs.
    l.d->color = mergeColor(lhs.color(), rhs.color());
    if (!l.d->textColor.isValid()) {
        l.d->textColor = rhs.d->textColor;
    }

    // Train is treated as a generic mode that a known one may refine: Train with LongDistanceTrain
    // becomes LongDistanceTrain, while Train with Unknown stays Train. Any other known mode of lhs
    // is kept, so Bus with Coach stays Bus.
    if (lhs.d->mode == Unknown || (lhs.d->mode == Train && rhs.d->mode != Unknown)) {
        l.d->mode = rhs.d->mode;
    }

    l.d->operatorName = ValueMergeUtil::mergeString(lhs.d->operatorName, rhs.d->operatorName);
    return l;
}

QJsonObject Line::toJson(const Line &line)
{
    QJsonObject obj = GadgetJson::toJson(line);
    // Unknown is the initial mode of a new line, so writing it out would add no information.
    if (line.d->mode == Unknown) {
        obj.remove(QLatin1String("mode"));
    }
    return obj;
}

Line Line::fromJson(const QJsonObject &obj)
{
    return GadgetJson::fromJson<Line>(obj);
}
