#ifndef VELMORA_QML_LINEGADGETS_H
#define VELMORA_QML_LINEGADGETS_H

#include <line.h>

#include <QObject>
#include <QString>

namespace Velmora {

/** Script singleton LineMetaData: the embedded line table from QML, which cannot call Line's members. */
class LineMetaDataWrapper
{
    Q_GADGET
public:
    /** A line of @p name and @p mode (a Line::Mode) with the colours and logos the line table has for it at
     *  the given coordinate; with @p download the logos are fetched as well.
     */
    Q_INVOKABLE Velmora::Line lookup(const QString &name, double latitude, double longitude, int mode,
                                     bool download) const;
};

/** Script singleton LineMode: the icon of a mode. */
class LineMode
{
    Q_GADGET
public:
    Q_INVOKABLE QString iconName(Velmora::Line::Mode mode) const;
};

} // namespace Velmora

#endif // VELMORA_QML_LINEGADGETS_H
