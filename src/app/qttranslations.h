// Qt's own texts (a line edit's context menu, the standard buttons of a box) in the program's
// language, from the translations that Qt ships (Debian's qt6-translations-l10n).
#pragma once

#include <QString>

// Installs Qt's translation for `language` ("ja", "en", ...) on the running application, from
// Qt's translations folder. English is Qt's own language and needs none. Gives false when there
// is no application or the language's file cannot be loaded: Qt's texts then stay English.
bool installQtTranslation(const QString &language);
