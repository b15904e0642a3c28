/*
 * Splits a '+'-joined language string, the step on which both the name check and the package list
 * rest.
 */
#include "pdf/language_names.h"

#include <algorithm>
#include <cctype>

namespace folivant::pdf {

// Empty parts are kept, so "eng+" gives "eng" and "", which is how isLanguageName comes to refuse
// it.
std::vector<std::string> languageParts(const std::string& language) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t plus = language.find('+', start);
    // For the last part plus is npos, and substr clips the oversized count to the end.
    parts.push_back(language.substr(start, plus - start));
    if (plus == std::string::npos) return parts;
    start = plus + 1;
  }
}

bool isLanguageName(const std::string& language) {
  for (const std::string& part : languageParts(language)) {
    if (part.empty()) return false;
    // Unsigned, because isalnum is undefined for negative values.
    for (const unsigned char c : part) {
      if (std::isalnum(c) == 0 && c != '_') return false;
    }
  }
  return true;
}

std::string languagePackages(const std::string& language) {
  std::string packages;
  for (std::string part : languageParts(language)) {
    std::replace(part.begin(), part.end(), '_', '-');
    std::transform(part.begin(), part.end(), part.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!packages.empty()) packages += ' ';
    packages += "tesseract-ocr-" + part;
  }
  return packages;
}

}  // namespace folivant::pdf
