#pragma once

#include <map>
#include <string>
#include <vector>

// Text helpers of the simulated HTTP security endpoint.
namespace korvanta::tavrix::sim::http_text {

std::string lower(std::string text);
// The value of header name (matched without case) in a request head, or empty.
std::string headerValue(const std::string& head, const std::string& name);
std::vector<std::string> split(const std::string& text, char separator);
// The MD5 digest of the bytes as 32 lowercase hexadecimal digits.
std::string md5Hex(const std::string& bytes);
// 32 lowercase hexadecimal digits from the system's random source.
std::string randomHex();
// The members of a "Digest a=b, c="d"" header after its scheme word.
std::map<std::string, std::string> authParameters(const std::string& header);
std::string base64Decode(const std::string& text);
// A JSON string literal of the text.
std::string jsonString(const std::string& text);
// The credential cipher of the acting user (AES-128-CBC, key MD5 of the
// name, IV MD5 of the password, lowercase hexadecimal on the wire).
std::string encryptFor(const std::string& user, const std::string& password,
                       const std::string& plaintext);
std::string decryptFor(const std::string& user, const std::string& password,
                       const std::string& hexText);

} // namespace korvanta::tavrix::sim::http_text
