#ifndef VELMORA_QML_STYLEDFRAMESVGITEM_H
#define VELMORA_QML_STYLEDFRAMESVGITEM_H

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

/** An SVG drawing recoloured through its "current-color-scheme" style element and stretched as a nine-slice
 *  frame: the border areas keep their size, the edges and the centre stretch.
 *
 *  The drawing is read from source (a path QFile opens, such as ":/..."), its style element is replaced by the
 *  module's stylesheet with lineColor and backgroundColor filled in, and the result is rasterised once at the
 *  window's device pixel ratio. A change of colour or source rasterises anew at the next paint; border changes
 *  only repaint.
 */
class StyledFrameSvgItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double borderTop READ borderTop WRITE setBorderTop NOTIFY borderTopChanged)
    Q_PROPERTY(double borderBottom READ borderBottom WRITE setBorderBottom NOTIFY borderBottomChanged)
    Q_PROPERTY(double borderLeft READ borderLeft WRITE setBorderLeft NOTIFY borderLeftChanged)
    Q_PROPERTY(double borderRight READ borderRight WRITE setBorderRight NOTIFY borderRightChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY colorChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY colorChanged)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit StyledFrameSvgItem(QQuickItem *parent = nullptr);
    ~StyledFrameSvgItem() override;

    double borderTop() const;
    void setBorderTop(double border);
    double borderBottom() const;
    void setBorderBottom(double border);
    double borderLeft() const;
    void setBorderLeft(double border);
    double borderRight() const;
    void setBorderRight(double border);

    QColor lineColor() const;
    void setLineColor(const QColor &color);
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);

    QString source() const;
    void setSource(const QString &source);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void borderTopChanged();
    void borderBottomChanged();
    void borderLeftChanged();
    void borderRightChanged();
    void colorChanged();
    void sourceChanged();

private:
    /** Rasterises the drawing unless that is done already or there is no source. */
    void loadImage();
    void dropImage();
    qreal devicePixelRatio() const;

    double m_borderTop = 0.0;
    double m_borderBottom = 0.0;
    double m_borderLeft = 0.0;
    double m_borderRight = 0.0;
    QColor m_lineColor;
    QColor m_backgroundColor;
    QString m_source;
    QImage m_image;
};

#endif // VELMORA_QML_STYLEDFRAMESVGITEM_H
