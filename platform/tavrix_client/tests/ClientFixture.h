/*
 * Support for the client tests: a recorder of callbacks that may arrive on other threads, and a
 * fixture that pairs a simulated server with a connected client. The recorder changes its counters
 * under one mutex and wakes waitFor, so a test can block until enough callbacks have come and then
 * read the totals.
 */
#pragma once

#include "sim_server/SimServer.h"
#include "tavrix_client/GrpcClientUI.h"

#include <gtest/gtest.h>
#include <test_support/Wait.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace korvanta {
namespace tavrix {
namespace testing {

/// Collects the callbacks of requests: counts them and keeps the last status.
class Outcomes
{
public:
    void reply()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++replies_;
        changed_.notify_all();
    }
    void error(const grpc::Status& status)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++errors_;
        lastStatus_ = status;
        changed_.notify_all();
    }
    /// Waits until `count` callbacks have come; false on timeout.
    bool waitFor(int count, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before sleeping, so earlier callbacks count too. More than
        // `count` also passes; a test that wants an exact number compares the totals itself.
        return changed_.wait_for(lock, timeout, [&] { return replies_ + errors_ >= count; });
    }
    int replies() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return replies_;
    }
    int errors() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }
    grpc::Status lastStatus() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastStatus_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int replies_ = 0;
    int errors_ = 0;
    grpc::Status lastStatus_;
};

/// A simulated server and a GrpcClientUI connected to it.
class ClientFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        client = std::make_unique<grpc_client::GrpcClientUI>();
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(test_support::connectWhenUp(*client, server.target()));
    }
    // Does nothing if a test has already taken the client out with release().
    void TearDown() override { client.reset(); }

    sim::SimServer server;
    std::unique_ptr<grpc_client::GrpcClientUI> client;
};

} // namespace testing
} // namespace tavrix
} // namespace korvanta
