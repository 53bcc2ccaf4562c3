#include <Velmora/logging.h>

int main()
{
    return Velmora::libraryLogCategory().categoryName() == QByteArrayView("org.zanthe.velmora") ? 0 : 1;
}
