// The heap that request bodies in flight cost the library's HTTP server: UPLOADS clients
// send a body of BODY_BYTES each at the same time, and the program prints the largest
// amount of heap live at once beside what the bodies themselves add up to. Every
// allocation of the process is counted (operator new and delete are replaced here); the
// clients send from one shared buffer, so the bodies in flight are the server's.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "LibraryHttpServer.h"

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void counted(void* block)
{
    if (block) {
        const std::size_t now = live += malloc_usable_size(block);
        std::size_t high = peak.load();
        while (now > high && !peak.compare_exchange_weak(high, now)) {
        }
    }
}

void* allocate(std::size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) {
        throw std::bad_alloc();
    }
    counted(block);
    return block;
}

void release(void* block) noexcept
{
    if (block) {
        live -= malloc_usable_size(block);
        std::free(block);
    }
}

constexpr int UPLOADS = 20;
constexpr std::size_t BODY_BYTES = 8u * 1024u * 1024u;

void upload(std::uint16_t port, const std::string& request)
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::asio::write(socket, boost::asio::buffer(request));
    boost::asio::streambuf answer;
    boost::asio::read_until(socket, answer, "\r\n\r\n");
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

int main()
{
    const std::string request =
        "POST /upload HTTP/1.1\r\nHost: bench\r\nContent-Length: " + std::to_string(BODY_BYTES) +
        "\r\n\r\n" + std::string(BODY_BYTES, 'b');
    bench::LibraryHttpServer server;
    const std::size_t before = live.load();
    peak = before;
    std::vector<std::thread> clients;
    for (int i = 0; i < UPLOADS; ++i) {
        clients.emplace_back([&server, &request] { upload(server.port(), request); });
    }
    for (auto& client : clients) {
        client.join();
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double mib = 1024.0 * 1024.0;
    const double bodies = UPLOADS * static_cast<double>(BODY_BYTES);
    std::printf("%d uploads of %.0f MiB at once: peak heap in flight %.0f MiB, bodies %.0f MiB, "
                "ratio %.2f; peak RSS %.0f MiB\n",
                UPLOADS, BODY_BYTES / mib, (peak.load() - before) / mib, bodies / mib,
                (peak.load() - before) / bodies, usage.ru_maxrss / 1024.0);
    return 0;
}
