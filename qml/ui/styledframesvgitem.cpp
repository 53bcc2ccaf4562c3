/*
 * Recolours an SVG by rewriting its style element, rasterises it and paints the raster as nine
 * cells. The colour and source setters only drop the cached image; the next paint() finds it
 * missing and has loadImage() read, restyle and decode the drawing again. The border setters leave
 * the cache alone, since borders only decide where paint() cuts the image. After a failed load the
 * image stays null, so nothing is drawn and the next paint tries again.
 */
#include "styledframesvgitem.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>
#include <cmath>

namespace {
const QString styleSheetFile = QStringLiteral(":/org.zanthe.velmora/ui/assets/style.css");

/** The drawing with its "current-color-scheme" style element's text replaced by @p styleSheet. */
QByteArray restyledSvg(QIODevice *svg, const QString &styleSheet)
{
    QByteArray result;
    QBuffer buffer(&result);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamReader reader(svg);
    QXmlStreamWriter writer(&buffer);
    while (!reader.atEnd()) {
        reader.readNext();
        // Malformed XML yields this token and also makes atEnd() true, so the loop ends here and
        // the result holds only what was copied so far.
        if (reader.tokenType() == QXmlStreamReader::Invalid) {
            continue;
        }
        if (reader.isStartElement() && reader.qualifiedName() == QLatin1String("style") &&
            reader.attributes().value(QLatin1String("id")) == QLatin1String("current-color-scheme")) {
            // The whole element is written here, with its attributes, so the reader's own text and
            // end tag must be skipped below; copying that end tag as well would unbalance the
            // output.
            writer.writeStartElement(QStringLiteral("style"));
            writer.writeAttributes(reader.attributes());
            writer.writeCharacters(styleSheet);
            writer.writeEndElement();
            // Stops at the first end tag, which is the style element's own as long as it holds
            // nothing but text.
            while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::EndElement) { }
            continue;
        }
        writer.writeCurrentToken(reader);
    }
    return result;
}
} // namespace

StyledFrameSvgItem::StyledFrameSvgItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(48, 48);
}

StyledFrameSvgItem::~StyledFrameSvgItem() = default;

// Defines the getter and the setter of one border. The signal name is pasted together from the
// getter's name, so borderTop needs a signal called borderTopChanged.
#define VELMORA_BORDER_PROPERTY(getter, setter, member)                                                                \
    double StyledFrameSvgItem::getter() const                                                                          \
    {                                                                                                                  \
        return member;                                                                                                 \
    }                                                                                                                  \
    void StyledFrameSvgItem::setter(double border)                                                                     \
    {                                                                                                                  \
        if (member == border) {                                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
        member = border;                                                                                               \
        Q_EMIT getter##Changed();                                                                                      \
        update();                                                                                                      \
    }

VELMORA_BORDER_PROPERTY(borderTop, setBorderTop, m_borderTop)
VELMORA_BORDER_PROPERTY(borderBottom, setBorderBottom, m_borderBottom)
VELMORA_BORDER_PROPERTY(borderLeft, setBorderLeft, m_borderLeft)
VELMORA_BORDER_PROPERTY(borderRight, setBorderRight, m_borderRight)

#undef VELMORA_BORDER_PROPERTY

QColor StyledFrameSvgItem::lineColor() const
{
    return m_lineColor;
}

void StyledFrameSvgItem::setLineColor(const QColor &color)
{
    if (m_lineColor == color) {
        return;
    }
    m_lineColor = color;
    // Both colours notify through this one signal, so bindings on either are evaluated again when
    // the other changes.
    Q_EMIT colorChanged();
    dropImage();
}

QColor StyledFrameSvgItem::backgroundColor() const
{
    return m_backgroundColor;
}

void StyledFrameSvgItem::setBackgroundColor(const QColor &color)
{
    if (m_backgroundColor == color) {
        return;
    }
    m_backgroundColor = color;
    Q_EMIT colorChanged();
    dropImage();
}

QString StyledFrameSvgItem::source() const
{
    return m_source;
}

void StyledFrameSvgItem::setSource(const QString &source)
{
    if (m_source == source) {
        return;
    }
    m_source = source;
    Q_EMIT sourceChanged();
    dropImage();
}

void StyledFrameSvgItem::dropImage()
{
    // A null image is the mark for "not loaded", so several changes before the next frame cost a
    // single decode.
    m_image = QImage();
    update();
}

qreal StyledFrameSvgItem::devicePixelRatio() const
{
    if (const auto w = window()) {
        return w->effectiveDevicePixelRatio();
    }
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

void StyledFrameSvgItem::loadImage()
{
    if (!m_image.isNull() || m_source.isEmpty()) {
        return;
    }

    QFile svgFile(m_source);
    if (!svgFile.open(QFile::ReadOnly)) {
        qWarning() << "Failed to open SVG file:" << svgFile.fileName() << svgFile.errorString();
        return;
    }
    QFile cssFile(styleSheetFile);
    if (!cssFile.open(QFile::ReadOnly)) {
        qWarning() << "Failed to open CSS file:" << cssFile.fileName() << cssFile.errorString();
        return;
    }
    auto styleSheet = QString::fromUtf8(cssFile.readAll());
    // HexArgb puts the alpha first: half-transparent red is filled in as "#80ff0000".
    styleSheet.replace(QLatin1String("{{fillColor}}"), m_backgroundColor.name(QColor::HexArgb));
    styleSheet.replace(QLatin1String("{{lineColor}}"), m_lineColor.name(QColor::HexArgb));

    auto svg = restyledSvg(&svgFile, styleSheet);
    QBuffer buffer(&svg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    const auto naturalSize = reader.size();
    const auto dpr = devicePixelRatio();
    // A 48x48 drawing at a ratio of 1.5 is decoded at 72x72 pixels, while the implicit size stays
    // 48x48.
    reader.setScaledSize(QSize(qRound(naturalSize.width() * dpr), qRound(naturalSize.height() * dpr)));
    auto image = reader.read();
    if (image.isNull()) {
        return;
    }
    image.setDevicePixelRatio(dpr);
    m_image = std::move(image);
    // In logical units, like the borders: the raster is larger on high-density displays.
    setImplicitSize(naturalSize.width(), naturalSize.height());
}

void StyledFrameSvgItem::paint(QPainter *painter)
{
    loadImage();
    if (m_image.isNull()) {
        return;
    }

    const auto r = m_image.devicePixelRatio();
    const double imageWidth = m_image.width();
    const double imageHeight = m_image.height();
    // The cuts in image pixels need the factor because borders are logical: at ratio 2, an image
    // 96 pixels wide with borders of 10 is cut at 0, 20, 76 and 96. For an item 200 wide the
    // matching cuts below are 0, 10, 190 and 200.
    const std::array<double, 4> imageX {0.0, m_borderLeft * r, imageWidth - m_borderRight * r, imageWidth};
    const std::array<double, 4> imageY {0.0, m_borderTop * r, imageHeight - m_borderBottom * r, imageHeight};
    const std::array<double, 4> itemX {0.0, m_borderLeft, width() - m_borderRight, width()};
    const std::array<double, 4> itemY {0.0, m_borderTop, height() - m_borderBottom, height()};

    for (std::size_t column = 0; column < 3; ++column) {
        for (std::size_t row = 0; row < 3; ++row) {
            const QRectF source(QPointF(imageX[column], imageY[row]), QPointF(imageX[column + 1], imageY[row + 1]));
            // A border of 0 leaves its row or column of cells without pixels, and borders that
            // overlap within the image do so for the middle one.
            if (source.width() <= 0.0 || source.height() <= 0.0) {
                continue;
            }
            const QRectF target(QPointF(itemX[column], itemY[row]), QPointF(itemX[column + 1], itemY[row + 1]));
            // An item smaller than its borders leaves cells of negative size, which would draw mirrored.
            if (target.width() <= 0.0 || target.height() <= 0.0) {
                continue;
            }
            // Corners keep their logical size, as 20x20 pixels at ratio 2 land on 10x10 units; the
            // other cells are stretched to the gap between the borders.
            painter->drawImage(target, m_image, source);
        }
    }
}
