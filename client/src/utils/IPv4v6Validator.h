#pragma once

#include <QValidator>

namespace utils {

// Accepts the text of an address field once it is an IPv4 or IPv6 address
// (or a host name that resolves to one); while typing, only the character
// before the cursor is judged and must be a hexadecimal digit, "." or ":".
class IPv4v6Validator : public QValidator
{
    Q_OBJECT

public:
    explicit IPv4v6Validator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};

} // namespace utils
