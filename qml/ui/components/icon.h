#ifndef VELMORA_COMPONENTS_ICON_H
#define VELMORA_COMPONENTS_ICON_H

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>

/** An icon from a URL or file path (qrc:, file:, ":/...", "/...") or a name of the platform's icon theme,
 *  scaled into the item keeping its aspect ratio and centred. With isMask the icon is taken as a shape and
 *  painted in color.
 */
class Icon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /** A URL, a file path or an icon name; empty shows nothing. */
    Q_PROPERTY(QVariant source READ source WRITE setSource NOTIFY sourceChanged)
    /** The colour of a mask icon; an invalid colour leaves the icon's own colours. */
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool isMask READ isMask WRITE setIsMask NOTIFY isMaskChanged)
    /** Whether the source could be loaded. */
    Q_PROPERTY(bool valid READ isValid NOTIFY validChanged)

public:
    explicit Icon(QQuickItem *parent = nullptr);
    ~Icon() override;

    QVariant source() const;
    void setSource(const QVariant &source);
    QColor color() const;
    void setColor(const QColor &color);
    bool isMask() const;
    void setIsMask(bool isMask);
    bool isValid() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();
    void colorChanged();
    void isMaskChanged();
    void validChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void reload();
    QImage render(const QSize &size) const;

    QVariant m_source;
    QColor m_color;
    bool m_isMask = false;
    bool m_valid = false;
    QImage m_image;
};

#endif // VELMORA_COMPONENTS_ICON_H
