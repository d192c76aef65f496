#pragma once
// Messages of the map sheets in the current language, through the prompter.
#include <QString>

namespace vantrel {

// Shows `japanese` when the language is Japanese, else `english` (one OK button).
void showMessage(const QString& japanese, const QString& english);
// The text of the current language.
QString inLanguage(const QString& japanese, const QString& english);
// A sheet's name is its image file's name up to the first ".": a name holding one is
// refused, with a message, before anything is written. True when refused.
bool refuseDottedSheetName(const QString& name);

}  // namespace vantrel
