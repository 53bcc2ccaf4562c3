#ifndef VELMORA_LINE_H
#define VELMORA_LINE_H

#include "datatypes.h"
#include "velmora_export.h"

#include <QColor>
#include <QJsonObject>
#include <QString>

namespace Velmora {

class LineMetaData;
class LinePrivate;
class Location;

/** A public-transport line as passengers know it: mode, name, the operator's product name, colours and logos.
 *
 *  Colours and logos the operator does not deliver come from the embedded line table; the line keeps a handle
 *  on the matching table entry (metaData()), and the table colour wins over the stored one.
 */
class VELMORA_EXPORT Line
{
    VELMORA_GADGET(Line)

public:
    /** Mode of transport. The values are part of the JSON form and of the line table; do not renumber. */
    enum Mode : int {
        Unknown = 0,
        Air = 1,
        Boat = 2,
        Bus = 3,
        BusRapidTransit = 4,
        Coach = 5,
        Ferry = 6,
        Funicular = 7,
        LocalTrain = 8,
        LongDistanceTrain = 9,
        Metro = 10,
        RailShuttle = 11,
        RapidTransit = 12,
        Shuttle = 13,
        Taxi = 14,
        Train = 15,
        Tramway = 16,
        RideShare = 17,
        AerialLift = 18,
    };
    Q_ENUM(Mode)

    // Introspectable surface; the order of the properties is the order QML and the JSON form see.
    VELMORA_PROPERTY(QString, name, setName)
    /** The table entry's colour when it has a valid one, otherwise the stored colour. */
    VELMORA_PROPERTY(QColor, color, setColor)
    Q_PROPERTY(bool hasColor READ hasColor STORED false)
    VELMORA_PROPERTY(QColor, textColor, setTextColor)
    Q_PROPERTY(bool hasTextColor READ hasTextColor STORED false)
    VELMORA_PROPERTY(Velmora::Line::Mode, mode, setMode)
    /** The operator's own product name, for example a train category. */
    VELMORA_PROPERTY(QString, modeString, setModeString)
    Q_PROPERTY(QString logo READ logo STORED false)
    Q_PROPERTY(bool hasLogo READ hasLogo STORED false)
    Q_PROPERTY(QString modeLogo READ modeLogo STORED false)
    Q_PROPERTY(bool hasModeLogo READ hasModeLogo STORED false)
    VELMORA_PROPERTY(QString, operatorName, setOperatorName)
    Q_PROPERTY(QString modeIconName READ modeIconName STORED false)
    Q_PROPERTY(QString iconName READ iconName STORED false)

public:
    /** The stored colour is valid, or the table entry has a valid colour. */
    bool hasColor() const;
    /** The stored text colour is valid. */
    bool hasTextColor() const;

    /** URL of the downloaded copy of the table entry's line logo; empty when there is none (yet). */
    QString logo() const;
    bool hasLogo() const;
    /** URL of the downloaded copy of the table entry's mode logo; empty when there is none (yet). */
    QString modeLogo() const;
    bool hasModeLogo() const;

    /** Icon of this line's mode. */
    QString modeIconName() const;
    /** Icon of @p mode from the embedded image set, or "question" for Unknown and unknown values. */
    Q_INVOKABLE static QString modeIconName(Velmora::Line::Mode mode);
    /** The line logo, else the mode logo, else the mode icon. */
    QString iconName() const;

    /** Handle on the matching entry of the embedded line table; null when none has been applied. */
    LineMetaData metaData() const;
    void setMetaData(const LineMetaData &metaData);

    /** Looks up the line table entry for this line at @p location and keeps a handle on it.
     *
     *  Does nothing when the line has no name or @p location has no coordinate; otherwise the handle is
     *  replaced, by a null one when nothing matches. Name, mode and stored colours stay as they are.
     *  With @p download, the entry's logo and mode logo are queued with the asset repository, if one exists.
     */
    void applyMetaData(const Location &location, bool download);

    /** Whether two results describe the same line: compatible modes and matching names, with or without
     *  the product name in front ('ICE 123' and '123' of product 'ICE').
     */
    static bool isSame(const Line &lhs, const Line &rhs);
    /** Combines two results of the same line; @p lhs is kept where no rule prefers @p rhs. */
    static Line merge(const Line &lhs, const Line &rhs);

    /** The stored, writable properties; "mode" only when it is known. The table handle is not written. */
    static QJsonObject toJson(const Line &line);
    static Line fromJson(const QJsonObject &obj);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Line)

#endif // VELMORA_LINE_H
