#pragma once

#include <secure_vault/CommandInterface.h>

#include <logging_manager/LoggingManager.h>
#include <logging_manager/StreamerSink.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace vault_test {

// Records every log line of the process while it lives.
class LogRecorder
{
public:
    struct Record
    {
        std::string level;
        std::string text;
    };

    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<Record> records() const;
    // Lines at that level whose text (after "logger: ") is exactly the given one.
    std::size_t count(const std::string& level, const std::string& text) const;
    void clear();

private:
    struct Sink;
    std::shared_ptr<Sink> sink;
};

// A private folder, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return folder; }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string folder;
};

// Makes writes beyond the given size fail with EFBIG (also for root) while it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
unsigned fileMode(const std::string& path);

// What a router gets back from one command published on the board.
struct Reply
{
    std::string reply;
    bool success;
};

constexpr const char* UNTOUCHED = "<untouched>";

// Publishes the command under the credential service's key with the JSON
// text as its parameter tree (none when absent), the way a router does.
Reply sendCommand(const std::string& command, const std::optional<std::string>& jsonParameters);

struct Credential
{
    std::string host;
    std::string user;
    std::string clearPassword;
};

// SetSensorCredentials parameters with every password encrypted as the
// client sends it.
std::string setParameters(const std::vector<Credential>& credentials);

} // namespace vault_test

namespace vault_test {

// The credentials in the service's vault file, read back through a fresh
// vault with the service's key material, passwords decrypted.
std::vector<Credential> storedCredentials(const std::string& path);

// Writes a vault file the way the service would, with the given entries.
void writeServiceVault(const std::string& path, const std::vector<Credential>& credentials);

std::wstring widen(const std::string& ascii);

bool operator==(const Credential& a, const Credential& b);
std::ostream& operator<<(std::ostream& out, const Credential& credential);

} // namespace vault_test
