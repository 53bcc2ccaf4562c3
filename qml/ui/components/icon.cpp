/*
 * Turns a source value into a raster of the item's size in device pixels and draws it centred. The
 * setters and geometryChange() lead to reload(), which has render() make the image, stores it,
 * derives the validity from it and schedules a repaint; paint() only draws what is stored.
 * Validity therefore depends on the size too: an item without area has no image and is not valid.
 */
#include "icon.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QUrl>

namespace {
/** The local file of @p source, or an empty string when it names a theme icon. */
QString filePath(const QString &source)
{
    if (source.startsWith(QLatin1String(":/")) || source.startsWith(QLatin1Char('/'))) {
        return source;
    }
    const QUrl url(source);
    if (url.scheme() == QLatin1String("qrc")) {
        // The Qt file classes know resources by a leading colon, so "qrc:/a/b.svg" becomes
        // ":/a/b.svg".
        return QLatin1Char(':') + url.path();
    }
    if (url.isLocalFile()) {
        return url.toLocalFile();
    }
    return {};
}
} // namespace

Icon::Icon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(32, 32);
}

Icon::~Icon() = default;

QVariant Icon::source() const
{
    return m_source;
}

void Icon::setSource(const QVariant &source)
{
    if (m_source == source) {
        return;
    }
    m_source = source;
    // Handlers of this signal still see the validity of the previous source, because reload() runs
    // after it.
    Q_EMIT sourceChanged();
    reload();
}

QColor Icon::color() const
{
    return m_color;
}

void Icon::setColor(const QColor &color)
{
    if (m_color == color) {
        return;
    }
    m_color = color;
    Q_EMIT colorChanged();
    reload();
}

bool Icon::isMask() const
{
    return m_isMask;
}

void Icon::setIsMask(bool isMask)
{
    if (m_isMask == isMask) {
        return;
    }
    m_isMask = isMask;
    Q_EMIT isMaskChanged();
    reload();
}

bool Icon::isValid() const
{
    return m_valid;
}

void Icon::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        reload();
    }
}

void Icon::reload()
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize size(qRound(width() * dpr), qRound(height() * dpr));
    m_image = size.isEmpty() ? QImage() : render(size);
    m_image.setDevicePixelRatio(dpr);
    const bool valid = !m_image.isNull();
    if (valid != m_valid) {
        m_valid = valid;
        Q_EMIT validChanged();
    }
    update();
}

QImage Icon::render(const QSize &size) const
{
    const auto source = m_source.canConvert<QUrl>() && m_source.userType() == QMetaType::QUrl
        ? m_source.toUrl().toString()
        : m_source.toString();
    if (source.isEmpty()) {
        return {};
    }

    QImage image;
    const auto path = filePath(source);
    if (!path.isEmpty()) {
        QImageReader reader(path);
        auto scaled = reader.size();
        if (scaled.isValid()) {
            // A 100x50 drawing asked for at 32x32 is decoded at 32x16, so a vector image is
            // rendered at its final size.
            scaled.scale(size, Qt::KeepAspectRatio);
            reader.setScaledSize(scaled);
        }
        image = reader.read();
    } else {
        image = QIcon::fromTheme(source).pixmap(size).toImage();
    }
    if (image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (m_isMask && m_color.isValid()) {
        QPainter p(&image);
        // SourceIn weights the fill with the alpha already in the image: the shape and its soft
        // edges stay, only the colour is replaced.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), m_color);
    }
    return image;
}

void Icon::paint(QPainter *painter)
{
    if (m_image.isNull()) {
        return;
    }
    const QSizeF imageSize = m_image.deviceIndependentSize();
    const QSizeF fitted = imageSize.scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->drawImage(target, m_image);
}
