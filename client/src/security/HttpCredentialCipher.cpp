/*
 * Turns text into hexadecimal ciphertext and back, with the key taken from a user name and the IV
 * from a password. Both directions derive them through keyOf, so a text decrypts only with the
 * pair that encrypted it. decryptReplyMap builds on decryptCredential: it takes the pair from the
 * request map, decrypts the header value, parses the JSON and returns one member as a map.
 */
#include "security/HttpCredentialCipher.h"

#include <secure_vault/DecryptHelper.h>
#include <secure_vault/EncryptHelper.h>
#include <secure_vault/Hex.h>

#include <openssl/evp.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <memory>

namespace korvanta::tavrix::http_client {

namespace {

using Cipher = crypto::AES_128_CBC_Cipher;

std::array<unsigned char, 16> md5Digest(const QByteArray& bytes)
{
    std::array<unsigned char, 16> digest{};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    unsigned int length = 0;
    // The chain stops at the first call that fails, so no data is fed to a missing or
    // uninitialised context.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.constData(), std::size_t(bytes.size())) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
        return {};
    return digest;
}

// The 16 bytes of md5Hex's text: the raw digest, as the server derives it.
std::array<unsigned char, 16> keyOf(const QString& text)
{
    const std::vector<unsigned char> bytes =
        util::unhex<std::vector<unsigned char>>(md5Hex(text).toStdString());
    std::array<unsigned char, 16> key{};
    // The copy is bounded by the shorter of the two, so neither the vector nor the array is
    // overrun.
    std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
    return key;
}

bool isHexText(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

} // namespace

QString md5Hex(const QString& text)
{
    const auto digest = md5Digest(text.toUtf8());
    return QString::fromStdString(util::hexBytes(digest.data(), digest.size()));
}

QString encryptCredential(const QString& user, const QString& password, const QString& plaintext)
{
    crypto::EncryptHelper<Cipher> helper(keyOf(user), keyOf(password));
    return QString::fromStdString(helper.encode(plaintext.toUtf8().toStdString()));
}

QString decryptCredential(const QString& user, const QString& password, const QByteArray& hexText)
{
    // unhex reads stray characters as zeros; such a text is no ciphertext.
    if (!isHexText(hexText))
        return {};
    crypto::DecryptHelper<Cipher> helper(keyOf(user), keyOf(password));
    return QString::fromStdString(helper.decode(hexText.toStdString()));
}

QVariantMap decryptReplyMap(const QVariantMap& request, const QString& member,
                            const QByteArray& headerValue)
{
    // A QByteArray can hold NULs inside: "ab12" followed by a NUL is cut to "ab12". Uncut, the NUL
    // would fail isHexText and the whole reply would be lost.
    const int nul = headerValue.indexOf('\0');
    const QByteArray text = nul < 0 ? headerValue : headerValue.left(nul);
    const QString plain =
        decryptCredential(request.value(QStringLiteral("thisUser")).toString(),
                          request.value(QStringLiteral("thisPwd")).toString(), text);
    // A failed decryption arrives here as an empty string, which parses to a null document. Its
    // object has no members, so the isObject test below covers a wrong key, bad JSON and an absent
    // member alike.
    const QJsonDocument document = QJsonDocument::fromJson(plain.toUtf8());
    const QJsonValue value = document.object().value(member);
    if (!value.isObject())
        return {};
    QVariantMap result;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        result.insert(it.key(), it.value().isObject()
                                    ? QVariant(it.value().toObject().toVariantMap())
                                    : it.value().toVariant());
    }
    return result;
}

} // namespace korvanta::tavrix::http_client
