#include "jsonpointer.h"

#include <QDebug>
#include <QJsonObject>

using namespace Velmora;

QJsonValue JsonPointer::evaluate(const QJsonValue &value, QStringView path)
{
    QJsonValue current = value;
    while (true) {
        if (path.startsWith(QLatin1Char('/'))) {
            path = path.mid(1);
        }
        if (path.isEmpty()) {
            return current;
        }

        if (current.isObject()) {
            const auto slash = path.indexOf(QLatin1Char('/'));
            const auto key = slash < 0 ? path : path.left(slash);
            // Take the member before dropping the object it belongs to.
            QJsonValue member = current.toObject().value(key);
            if (slash < 0) {
                return member;
            }
            current = std::move(member);
            path = path.mid(slash + 1);
            continue;
        }

        // These go to the default output rather than the library category, so they show without logging rules.
        if (current.isArray()) {
            qWarning() << "JSON Pointer array indexing not implemented yet!";
        } else {
            qWarning() << "JSON Pointer expression applied to primitive value!" << path;
        }
        return QJsonValue::Null;
    }
}
