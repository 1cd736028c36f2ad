// Downloads write byte-exact files, never partial ones, never outside the
// target folder, and end with exactly one final callback.
#include "grpc_client/GrpcClient.h"
#include "sim_server/SimServer.h"

#include <gtest/gtest.h>
#include <test_support/Wait.h>

#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using korvanta::tavrix::grpc_client::GrpcClient;
using korvanta::tavrix::sim::SimFileFault;
using korvanta::tavrix::sim::SimServer;
using korvanta::test_support::connectWhenUp;
using korvanta::test_support::waitUntil;
using namespace std::chrono_literals;

// The chunk size given to the server in SetUp(), in bytes. The file sizes in the tests are chosen
// around it.
constexpr std::size_t CHUNK = 1000;

// The size is also the seed, so equal sizes give equal bytes. Tests may therefore call this again
// to get the expected content instead of keeping it.
std::string randomBytes(std::size_t size)
{
    std::mt19937 generator(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator());
    }
    return bytes;
}

// A missing file reads as an empty string, just like an empty one. Whether a file exists has to be
// checked with listFolder().
std::string readFile(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    std::ostringstream content;
    content << input.rdbuf();
    return content.str();
}

// Includes hidden names, so a leftover temporary file shows whatever it is called. The names are
// sorted because readdir promises no order; a folder that cannot be opened gives an empty list.
std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Everything the callbacks reported since the last finish(). Each kind of final callback has its
// own count, so that finals() == 1 proves there was just one. The text comes from a completion or
// a cancellation, the code from an error.
struct Result
{
    int completions = 0;
    int errors = 0;
    int cancellations = 0;
    bool ok = false;
    std::string text;
    grpc::StatusCode code = grpc::StatusCode::OK;
    std::vector<std::pair<std::uint64_t, float>> progress;
    int finals() const { return completions + errors + cancellations; }
};

// Gives each test a temporary root with the target folder inside it, so that a file written one
// level too high shows up in the root. The callbacks fill result_ under mutex_, and the test
// thread reads it under the same lock.
class FileDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array, and root_
        // can be set only after the call.
        char pattern[] = "/tmp/korvanta_download_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        folder_ = root_ + "/target";
        ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
        server_.update([](auto& state) { state.chunkSize = CHUNK; });
        server_.start();
        ASSERT_TRUE(connectWhenUp(client_, server_.target()));
    }
    void TearDown() override
    {
        // Must come first: mutex_ and result_, which the callbacks use, are declared after client_
        // and so are destroyed before it. The folder too is removed only once the client is down.
        client_.shutdown();
        std::system(("rm -rf '" + root_ + "'").c_str());
    }

    // Files are stored by type and name together, so one name can be served under several types.
    void serve(const std::string& name, const std::string& bytes, int type = pb::GENERAL_FILE)
    {
        server_.update([&](auto& state) { state.files[{type, name}] = bytes; });
    }

    // Starts a download without waiting for its end. An empty folder argument stands for folder_.
    // Downloads started before the next finish() all add to the same result_.
    void start(const std::string& name, int type = pb::GENERAL_FILE, std::string folder = "")
    {
        client_.requestGetFile(
            name, static_cast<pb::FileType>(type), folder.empty() ? folder_ : folder,
            [this](std::uint64_t bytes, float fraction) {
                std::lock_guard<std::mutex> lock(mutex_);
                result_.progress.emplace_back(bytes, fraction);
            },
            [this](bool ok, const std::string& text) {
                std::lock_guard<std::mutex> lock(mutex_);
                ++result_.completions;
                result_.ok = ok;
                result_.text = text;
            },
            [this](const grpc::Status& status) {
                std::lock_guard<std::mutex> lock(mutex_);
                ++result_.errors;
                result_.code = status.error_code();
            },
            [this](bool, const std::string& text) {
                std::lock_guard<std::mutex> lock(mutex_);
                ++result_.cancellations;
                result_.text = text;
            });
    }

    // Waits for the first final callback, then hands out the result and clears it, so that the
    // next start() counts from zero. If none comes, the expectation fails and the result is
    // returned as it stands.
    Result finish()
    {
        EXPECT_TRUE(waitUntil([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return result_.finals() > 0;
        }));
        // Leaves time for a wrong second callback, with the mutex free so that it can be counted.
        std::this_thread::sleep_for(20ms);
        std::lock_guard<std::mutex> lock(mutex_);
        Result result = result_;
        result_ = Result();
        return result;
    }

    std::string root_;
    std::string folder_;
    SimServer server_;
    GrpcClient client_;
    std::mutex mutex_;
    Result result_;
};

TEST_F(FileDownloadTest, FilesArriveByteExactWithRisingProgress)
{
    // Covers an empty file, a single byte, both sides of the chunk boundary and a long stream:
    // 3145735 bytes are 3145 full chunks and a rest of 735.
    for (std::size_t size : {std::size_t(0), std::size_t(1), CHUNK - 1, CHUNK, CHUNK + 1,
                             std::size_t(3 * 1024 * 1024 + 7)}) {
        SCOPED_TRACE(size);
        const std::string bytes = randomBytes(size);
        const std::string name = "file_" + std::to_string(size) + ".bin";
        serve(name, bytes);
        start(name);
        const Result result = finish();
        ASSERT_EQ(result.completions, 1);
        EXPECT_EQ(result.finals(), 1);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.text, folder_ + "/" + name);
        EXPECT_EQ(readFile(folder_ + "/" + name), bytes);
        // This holds for the empty file too, whose last report must be 0 bytes and a fraction of
        // 1.
        ASSERT_FALSE(result.progress.empty());
        EXPECT_EQ(result.progress.back().first, size);
        EXPECT_EQ(result.progress.back().second, 1.0f);
        // Both values must rise strictly, so reporting the same progress twice fails as well.
        for (std::size_t i = 1; i < result.progress.size(); ++i) {
            EXPECT_GT(result.progress[i].first, result.progress[i - 1].first);
            EXPECT_GT(result.progress[i].second, result.progress[i - 1].second);
        }
    }
    EXPECT_EQ(listFolder(folder_).size(), 6u); // no temporary file left
}

TEST_F(FileDownloadTest, BadStreamsLeaveNoFileAndEndAsTheyShould)
{
    struct Case
    {
        SimFileFault fault;
        bool completionFalse; // otherwise the error callback
    };
    // With the first four faults the download ends as a completion with ok false and a text giving
    // the outcome. Dropping the stream midway fails the call itself, so the error callback gets
    // the status.
    const Case cases[] = {
        {SimFileFault::WrongSize, true},   {SimFileFault::MissingChunk, true},
        {SimFileFault::OutOfOrder, true},  {SimFileFault::Oversized, true},
        {SimFileFault::DropMidway, false},
    };
    // 5010 bytes make five full chunks and a last one of 10, enough for a chunk to be missing or
    // out of order.
    serve("data.bin", randomBytes(5 * CHUNK + 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        server_.setFileFault(c.fault);
        start("data.bin");
        const Result result = finish();
        EXPECT_EQ(result.finals(), 1);
        if (c.completionFalse) {
            EXPECT_EQ(result.completions, 1);
            EXPECT_FALSE(result.ok);
            EXPECT_FALSE(result.text.empty());
        } else {
            EXPECT_EQ(result.errors, 1);
            EXPECT_EQ(result.code, grpc::StatusCode::UNAVAILABLE);
        }
        // Neither the target file nor a temporary one may remain, and the next case relies on an
        // empty folder.
        EXPECT_TRUE(listFolder(folder_).empty());
    }
}

TEST_F(FileDownloadTest, AnExistingFileIsReplacedOnlyByACompleteDownload)
{
    const std::string path = folder_ + "/keep.bin";
    // The unnamed stream is closed at the end of this statement, so the old content is in the file
    // before the download starts.
    std::ofstream(path) << "old content";
    serve("keep.bin", randomBytes(3 * CHUNK));
    server_.setFileFault(SimFileFault::MissingChunk);
    start("keep.bin");
    EXPECT_FALSE(finish().ok);
    EXPECT_EQ(readFile(path), "old content");

    server_.setFileFault(SimFileFault::None);
    start("keep.bin");
    EXPECT_TRUE(finish().ok);
    // The same size gives the same bytes as those served above.
    EXPECT_EQ(readFile(path), randomBytes(3 * CHUNK));
    EXPECT_EQ(listFolder(folder_), std::vector<std::string>{"keep.bin"});
}

TEST_F(FileDownloadTest, NamesNeverWriteOutsideTheFolder)
{
    struct Case
    {
        std::string name;
        std::string local; // empty: refused
    };
    // The local name is what follows the last slash: ../x is stored as x, while a/ leaves nothing
    // and is refused. The dot names and a name with a zero byte are refused too. The explicit
    // length of 4 keeps that zero byte in the string.
    const Case cases[] = {
        {"../x", "x"}, {"/etc/x", "x"}, {"a/b", "b"}, {"", ""},
        {".", ""},     {"..", ""},      {"a/", ""},   {std::string("n\0ul", 4), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server holds a file under every one of these names, so a refusal cannot come from a
        // missing file.
        serve(c.name, "payload");
        start(c.name);
        const Result result = finish();
        EXPECT_EQ(result.finals(), 1);
        if (c.local.empty()) {
            EXPECT_EQ(result.errors, 1);
            EXPECT_EQ(result.code, grpc::StatusCode::INVALID_ARGUMENT);
            EXPECT_TRUE(listFolder(folder_).empty());
        } else {
            EXPECT_TRUE(result.ok);
            EXPECT_EQ(result.text, folder_ + "/" + c.local);
            EXPECT_EQ(listFolder(folder_), std::vector<std::string>{c.local});
            ::unlink(result.text.c_str());
        }
    }
    // A download of ../x that followed its path would have left x here, beside the target folder.
    EXPECT_EQ(listFolder(root_), std::vector<std::string>{"target"});

    // A folder that does not exist is refused before anything is asked.
    server_.clearRequests();
    start("a", pb::GENERAL_FILE, root_ + "/missing");
    EXPECT_EQ(finish().code, grpc::StatusCode::INVALID_ARGUMENT);
    // No request was recorded, so the refusal came from the client itself.
    EXPECT_TRUE(server_.requests("GetFile").empty());
}

TEST_F(FileDownloadTest, LogsLandAsZipFiles)
{
    // Both log types are asked for as userLogs and stored with .zip added. The second round writes
    // over the file of the first.
    for (int type : {int(pb::USER_ACTIVITY_LOG), int(pb::ZONE_VIOLATION_LOG)}) {
        serve("userLogs", "zip bytes", type);
        start("userLogs", type);
        const Result result = finish();
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.text, folder_ + "/userLogs.zip");
        EXPECT_EQ(readFile(folder_ + "/userLogs.zip"), "zip bytes");
    }
}

TEST_F(FileDownloadTest, CancelEndsEveryDownloadAndRemovesItsTemporaryFile)
{
    serve("one.bin", randomBytes(20 * CHUNK));
    serve("two.bin", randomBytes(20 * CHUNK));
    // Twenty chunks at 50 ms each take about a second, so both downloads are still running when
    // the cancel comes.
    server_.setChunkDelay(50ms);
    start("one.bin");
    start("two.bin");
    ASSERT_TRUE(waitUntil([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both downloads report into the same list, so these four reports may be spread over the
        // two in any way.
        return result_.progress.size() >= 4;
    }));
    client_.requestCancelDatasetDownload();
    {
        // Both have ended when the call returns.
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_EQ(result_.cancellations, 2);
        // Together with the two cancellations this rules out a completion or an error on top of
        // them.
        EXPECT_EQ(result_.finals(), 2);
    }
    EXPECT_TRUE(listFolder(folder_).empty());
}

} // namespace
