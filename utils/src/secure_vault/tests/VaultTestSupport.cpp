/*
 * Gives tests of the credential service captured logs, throwaway folders, a cap on file size and a
 * way to the vault from outside. The classes change process state or the disk when built and undo
 * or reset it when destroyed, so their lifetime sets the span of the effect. Commands go through
 * the message board, while the vault helpers work on the file directly with the same two keys, so
 * a test can compare replies with what was stored.
 */
#include "VaultTestSupport.h"

#include "BuiltInSecrets.h"

#include <secure_vault/DecryptHelper.h>
#include <secure_vault/LidarSecureVaultManager.h>
#include <secure_vault/SecureVault.h>

#include <message_board/MessageBoard.h>

#include <boost/property_tree/json_parser.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace vault_test {

struct LogRecorder::Sink : StreamerSink
{
    void sink(const std::string&, const std::string& levelName, const std::string& text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(Record{levelName, text});
    }
    mutable std::mutex lock;
    std::vector<Record> lines;
};

LogRecorder::LogRecorder() : sink(std::make_shared<Sink>())
{
    LoggingManager& manager = LoggingManager::getInstance();
    // Clearing the sinks first leaves this recorder as the sole receiver, and trace level keeps
    // lower levels from being filtered out. A second recorder would cut off the first, so use one
    // at a time.
    manager.clearSinks();
    manager.addSink(sink, LogLevel::trace);
    manager.setDefaultLogLevel(LogLevel::trace);
}

LogRecorder::~LogRecorder()
{
    LoggingManager& manager = LoggingManager::getInstance();
    // Leaves no sink at all and level info, whatever was set up before the recorder.
    manager.clearSinks();
    manager.setDefaultLogLevel(LogLevel::info);
}

std::vector<LogRecorder::Record> LogRecorder::records() const
{
    std::lock_guard<std::mutex> guard(sink->lock);
    return sink->lines;
}

std::size_t LogRecorder::count(const std::string& level, const std::string& text) const
{
    const auto all = records();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Record& r) {
        // The text is split at the first colon and space: for "svc: disk: full" colon is 3 and the
        // part compared is "disk: full". A line without that separator never counts.
        const std::size_t colon = r.text.find(": ");
        return r.level == level && colon != std::string::npos && r.text.substr(colon + 2) == text;
    }));
}

void LogRecorder::clear()
{
    std::lock_guard<std::mutex> guard(sink->lock);
    sink->lines.clear();
}

TempDir::TempDir()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "secure_vault_test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    folder = pattern;
}

TempDir::~TempDir()
{
    // The error code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    // Past the limit the kernel raises SIGXFSZ, which ends the process
    // unless ignored; ignored, the write fails with EFBIG.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit changes. Keeping the hard one lets an unprivileged process raise the
    // soft limit again in the destructor.
    rlimit limit = previous;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
}

FileSizeLimit::~FileSizeLimit()
{
    // The limit goes back before the signal handler, or a write in between could still end the
    // process.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

unsigned fileMode(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: 0100600
    // becomes 0600.
    return static_cast<unsigned>(info.st_mode & 07777);
}

Reply sendCommand(const std::string& command, const std::optional<std::string>& jsonParameters)
{
    using korvanta::json::CommandInterface;
    auto io = std::make_shared<CommandInterface::InOutParameters>();
    if (jsonParameters) {
        boost::property_tree::ptree parameters;
        std::istringstream text(*jsonParameters);
        boost::property_tree::read_json(text, parameters);
        io->parameters = parameters;
    }
    // The marker and false come back unchanged if no handler fills them in. The reply is read as
    // soon as publish returns, so this works for handlers that run inside that call.
    io->reply = UNTOUCHED;
    io->success = false;
    korvanta::messaging::MessageBoard::instance()
        .publish<std::shared_ptr<CommandInterface::InOutParameters>>("JSON:LidarSecureVaultManager",
                                                                     command, io);
    return Reply{io->reply, io->success};
}

std::string setParameters(const std::vector<Credential>& credentials)
{
    auto& service = korvanta::vault::lidar::LidarSecureVaultManager::getInstance();
    boost::property_tree::ptree lidars;
    for (const Credential& credential : credentials) {
        boost::property_tree::ptree entry;
        entry.put("host", credential.host);
        entry.put("user_name", credential.user);
        // An empty password stays empty instead of becoming the ciphertext of an empty text.
        entry.put("password", credential.clearPassword.empty()
                                  ? std::string()
                                  : service.getEncryptedString(credential.clearPassword));
        // Unnamed children make write_json emit an array, as in {"Lidar":[{"host":"h"}]}; an empty
        // list comes out as {"Lidar":""}.
        lidars.push_back({"", entry});
    }
    boost::property_tree::ptree root;
    root.add_child("Lidar", lidars);
    std::ostringstream text;
    boost::property_tree::write_json(text, root, false);
    return text.str();
}

std::vector<Credential> storedCredentials(const std::string& path)
{
    Logger logger = LoggingManager::getInstance().getLogger("VaultTest");
    korvanta::vault::SecureVault vault(path, logger);
    vault.setKeyMaterial(korvanta::vault::secrets::lidarVaultFirstKey(),
                         korvanta::vault::secrets::lidarVaultSecondKey());
    if (!vault.read()) {
        throw std::runtime_error("the service's vault does not read: " + vault.lastError().str());
    }
    std::vector<Credential> credentials;
    // get_child throws when the vault has no such node, so a missing list is not mistaken for an
    // empty one.
    for (const auto& entry : vault.tree().get_child("Security.Sensors")) {
        korvanta::crypto::DecryptHelper<korvanta::crypto::AES_256_CBC_Cipher> decryptor;
        const std::string password = entry.second.get<std::string>("password");
        credentials.push_back(Credential{entry.second.get<std::string>("host"),
                                         entry.second.get<std::string>("user_name"),
                                         decryptor.decode(password)});
    }
    return credentials;
}

void writeServiceVault(const std::string& path, const std::vector<Credential>& credentials)
{
    auto& service = korvanta::vault::lidar::LidarSecureVaultManager::getInstance();
    Logger logger = LoggingManager::getInstance().getLogger("VaultTest");
    korvanta::vault::SecureVault vault(path, logger);
    vault.setKeyMaterial(korvanta::vault::secrets::lidarVaultFirstKey(),
                         korvanta::vault::secrets::lidarVaultSecondKey());
    // put_child returns a reference to the node inside the tree, so the entries pushed below land
    // in what save writes.
    auto& sensors = vault.tree().put_child("Security.Sensors", boost::property_tree::ptree());
    for (const Credential& credential : credentials) {
        boost::property_tree::ptree entry;
        entry.put("host", credential.host);
        entry.put("user_name", credential.user);
        entry.put("password", service.getEncryptedString(credential.clearPassword));
        // push_back does not merge equal keys: three credentials give three Lidar children in the
        // given order, duplicate hosts included.
        sensors.push_back({"Lidar", entry});
    }
    if (!vault.save()) {
        throw std::runtime_error("cannot write a vault: " + vault.lastError().str());
    }
}

std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

bool operator==(const Credential& a, const Credential& b)
{
    return a.host == b.host && a.user == b.user && a.clearPassword == b.clearPassword;
}

// GoogleTest picks up this operator when a comparison fails and prints the fields instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Credential& credential)
{
    return out << "{" << credential.host << ", " << credential.user << ", "
               << credential.clearPassword << "}";
}

} // namespace vault_test
