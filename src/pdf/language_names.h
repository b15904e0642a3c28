// Tesseract's language names as folivant-batch takes them from its user (--ocr eng+deu) and the
// Debian packages that hold their data, for the message that says what to install.
#pragma once

#include <string>
#include <vector>

namespace folivant::pdf {

// True for a language as Tesseract names it: letters, digits and '_', several joined by '+'.
bool isLanguageName(const std::string& language);

// The languages of "eng+deu": "eng", "deu".
std::vector<std::string> languageParts(const std::string& language);

// "tesseract-ocr-deu" for "deu", "tesseract-ocr-chi-sim" for "chi_sim": the Debian package that
// holds a language's data; for "eng+deu" the packages of both, separated by a space.
std::string languagePackages(const std::string& language);

}  // namespace folivant::pdf
