/*
 * Judges an address field in two steps: the whole text through the shared address helper and, when
 * that refuses it, the single character before the cursor.
 */
#include "utils/IPv4v6Validator.h"

#include "utils/GUIUtils.h"

namespace utils {

IPv4v6Validator::IPv4v6Validator(QObject* parent) : QValidator(parent) {}

QValidator::State IPv4v6Validator::validate(QString& input, int& pos) const
{
    const GUIUtils* guiUtils = GUIUtils::getInstance();
    if (guiUtils->isIPv4(input) || guiUtils->isIPv6(input)) {
        return Acceptable;
    }
    // A cursor outside the text (a negative one included) cannot name the
    // character just typed.
    if (pos < 0 || pos > input.size()) {
        return Invalid;
    }
    // In "12g" with the cursor at 3, index 2 holds "g", which gives Invalid. An emptied field
    // yields a null character and stays Intermediate.
    const int index = pos == 0 ? 0 : pos - 1;
    const QChar typed = index < input.size() ? input.at(index) : QChar();
    if (typed.isNull() || typed == QLatin1Char('.') || typed == QLatin1Char(':')) {
        return Intermediate;
    }
    const char16_t code = typed.unicode();
    const bool isHexDigit = (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f') ||
                            (code >= u'A' && code <= u'F');
    return isHexDigit ? Intermediate : Invalid;
}

} // namespace utils
