#ifndef VELMORA_TRANSLATION_H
#define VELMORA_TRANSLATION_H

#include "velmora_export.h"

#include <QString>

#include <functional>

namespace Velmora {

/** Translation of the library's user-visible messages (coach feature names and the like).
 *
 *  Every message belongs to the translation domain "velmora" and has a disambiguating context, for example
 *  translate("train coach feature", "Wi-Fi"). Applications plug in their catalogue in one of two ways:
 *  - install a QTranslator in QCoreApplication; the context given here is its context, or
 *  - install a Translator with setTranslator(), which also sees the domain and then replaces the
 *    QCoreApplication lookup.
 *  Messages without a translation come back as they are.
 */
namespace Translation {

/** The translation domain of all messages of this library. */
inline constexpr char domain[] = "velmora";

/** A message catalogue: returns the translation of @p text (UTF-8) in @p context of @p domain, or a null or
 *  empty string when it has none. It may be called from any thread that translates.
 */
using Translator = std::function<QString(const char *domain, const char *context, const char *text)>;

/** The translation of @p text (UTF-8) in @p context of the domain "velmora": the installed Translator's
 *  answer when it gives one, else, with no Translator installed, the answer of the translators installed in
 *  QCoreApplication, else @p text itself. A null @p text gives an empty string.
 *
 *  Meant to be called on the thread that owns the Manager, but safe to call from any thread, also while
 *  another thread installs a Translator.
 */
VELMORA_EXPORT QString translate(const char *context, const char *text);

/** Installs @p translator for all later translate() calls, replacing the previous one; an empty function
 *  restores the default lookup through QCoreApplication. A call to translate() already running on another
 *  thread finishes with the translator it started with.
 */
VELMORA_EXPORT void setTranslator(Translator translator);

} // namespace Translation
} // namespace Velmora

/** Translates a message of this library; written as a macro so that string extractors can be pointed at it
 *  (e.g. lupdate -tr-function-alias translate+=VELMORA_TRANSLATE).
 */
#define VELMORA_TRANSLATE(context, text) ::Velmora::Translation::translate(context, text)

#endif // VELMORA_TRANSLATION_H
