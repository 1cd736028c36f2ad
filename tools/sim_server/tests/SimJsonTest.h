#pragma once

// A test fixture that talks to a simulated server as a client does: the
// command stub for JSON commands (a failed call is a test failure and an empty
// tree) and, when subscribed, one PubSub stream whose pushes it reads in order.
#include "sim_server/SimServer.h"

#include "tavrix_service.grpc.pb.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

class SimJsonTest : public ::testing::Test
{
protected:
    using Tree = boost::property_tree::ptree;

    // Connects to the started server.
    void connect()
    {
        stub = korvanta::tavrix::protobuf::TavrixService::NewStub(
            grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials()));
    }
    // Connects to the started server and subscribes to topic.
    void subscribe(korvanta::tavrix::protobuf::PubSubTopic topic)
    {
        namespace pb = korvanta::tavrix::protobuf;
        using namespace std::chrono_literals;
        connect();
        streamContext.set_deadline(std::chrono::system_clock::now() + 10s);
        stream = stub->PubSub(&streamContext);
        pb::PubSubRequest request;
        request.set_topic(topic);
        ASSERT_TRUE(stream->Write(request));
        ASSERT_TRUE(server.waitForSubscribers(topic, 1, 5s));
    }
    void TearDown() override { streamContext.TryCancel(); }

    // The reply to a JSON command, read as a tree.
    Tree send(const std::stringstream& command)
    {
        korvanta::tavrix::protobuf::JsonMessage request;
        request.set_text(command.str());
        korvanta::tavrix::protobuf::JsonMessage reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
        const grpc::Status status = stub->SendJsonText(&context, request, &reply);
        EXPECT_TRUE(status.ok()) << status.error_message();
        return status.ok() ? parse(reply.text()) : Tree();
    }
    // The next push of the subscribed topic; waits for it.
    korvanta::tavrix::protobuf::PubSubResponse nextPushMessage()
    {
        korvanta::tavrix::protobuf::PubSubResponse push;
        EXPECT_TRUE(stream->Read(&push));
        return push;
    }
    static Tree parse(const std::string& text)
    {
        std::istringstream input(text);
        Tree tree;
        boost::property_tree::read_json(input, tree);
        return tree;
    }

    korvanta::tavrix::sim::SimServer server;
    std::unique_ptr<korvanta::tavrix::protobuf::TavrixService::Stub> stub;
    grpc::ClientContext streamContext;
    std::unique_ptr<grpc::ClientReaderWriter<korvanta::tavrix::protobuf::PubSubRequest,
                                             korvanta::tavrix::protobuf::PubSubResponse>>
        stream;
};
