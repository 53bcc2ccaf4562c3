/*
 * Strips a leading designation from platform names and tells whether two names mean a change of
 * platform.
 */
#include "platformutil.h"

using namespace Velmora;

QString PlatformUtil::normalizePlatform(const QString &name)
{
    // order matters: "pl." must be tried before "platform"
    static constexpr const char *prefixes[] = {"---", "bahnsteig", "bstg.", "gleis", "pl.", "platform"};
    for (const char *prefix : prefixes) {
        const QLatin1String p(prefix);
        if (name.startsWith(p, Qt::CaseInsensitive)) {
            // "Gleis 5" loses five characters and the blank, leaving "5". Trimming happens only
            // after a matched prefix, which must be at the very start.
            return QStringView(name).mid(p.size()).trimmed().toString();
        }
    }
    return name;
}

bool PlatformUtil::isPlatformChange(QStringView scheduledPlatform, QStringView expectedPlatform)
{
    return !scheduledPlatform.isEmpty() && !expectedPlatform.isEmpty() && scheduledPlatform != expectedPlatform;
}
