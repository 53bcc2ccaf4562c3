#include "translation.h"

#include <QCoreApplication>
#include <QMutex>

#include <memory>

using namespace Velmora;

namespace {
// The installed translator is shared, not copied, into each translate() call: replacing it on another thread
// then cannot destroy it while it runs. The lock only guards the pointer, never the call.
struct TranslatorStore
{
    QMutex mutex;
    std::shared_ptr<const Translation::Translator> translator;
};
} // namespace

Q_GLOBAL_STATIC(TranslatorStore, s_translatorStore)

static std::shared_ptr<const Translation::Translator> currentTranslator()
{
    // Null during static destruction; the default lookup then still answers.
    TranslatorStore *store = s_translatorStore();
    if (!store) {
        return {};
    }
    QMutexLocker lock(&store->mutex);
    return store->translator;
}

QString Translation::translate(const char *context, const char *text)
{
    if (!text) {
        return {};
    }
    if (!context) {
        context = "";
    }
    if (const auto translator = currentTranslator()) {
        QString result = (*translator)(domain, context, text);
        if (!result.isEmpty()) {
            return result;
        }
        return QString::fromUtf8(text);
    }
    // Consults the QTranslators installed in the application and returns the text itself when none knows it.
    return QCoreApplication::translate(context, text);
}

void Translation::setTranslator(Translator translator)
{
    std::shared_ptr<const Translator> next;
    if (translator) {
        next = std::make_shared<const Translator>(std::move(translator));
    }
    TranslatorStore *store = s_translatorStore();
    if (!store) {
        return;
    }
    std::shared_ptr<const Translator> previous;
    {
        QMutexLocker lock(&store->mutex);
        previous = std::exchange(store->translator, std::move(next));
    }
    // The previous translator goes away outside the lock, so that its destruction may translate again.
}
