#pragma once
// Which language the program speaks: one rule for every window and command that reads the
// program folder's Language.set, so that none of them speaks the other language.
#include <QString>

namespace vantrel {

// "Japanese" for the word "Japanese" in any letter case (blanks around it ignored);
// "English" for every other word, an empty one included.
QString languageOfWord(const QString& word);
// The language Language.set of the program folder names by its first item; "English" when
// the file is missing, empty or cannot be read.
QString folderLanguage();
// Sets programState().language_mode to folderLanguage() and returns it.
QString takeFolderLanguage();

}  // namespace vantrel
