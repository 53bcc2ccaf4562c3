#include <Velmora/gadgetjson.h>
#include <Velmora/logging.h>

int main()
{
    QJsonObject obj;
    obj.insert(QStringLiteral("Name"), QStringLiteral("consumer"));
    const bool ok = Velmora::GadgetJson::translatedValue(obj, QStringLiteral("Name")) == QLatin1String("consumer")
        && Velmora::libraryLogCategory().categoryName() == QByteArrayView("org.zanthe.velmora");
    return ok ? 0 : 1;
}
