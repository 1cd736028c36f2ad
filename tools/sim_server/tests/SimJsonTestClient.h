#pragma once

#include "tavrix_service.grpc.pb.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

namespace sim_test {

// Sends JSON commands to a simulated server over loopback and reads each
// reply as a property tree (a failed call is a test failure and an empty
// tree).
class SimJsonTestClient
{
public:
    using Tree = boost::property_tree::ptree;
    using Stub = korvanta::tavrix::protobuf::TavrixService::Stub;

    void connect(const std::string& target)
    {
        stub_ = korvanta::tavrix::protobuf::TavrixService::NewStub(
            grpc::CreateChannel(target, grpc::InsecureChannelCredentials()));
    }

    Stub& stub() { return *stub_; }

    Tree send(const std::stringstream& command)
    {
        korvanta::tavrix::protobuf::JsonMessage request;
        request.set_text(command.str());
        korvanta::tavrix::protobuf::JsonMessage reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
        const grpc::Status status = stub_->SendJsonText(&context, request, &reply);
        EXPECT_TRUE(status.ok()) << status.error_message();
        return status.ok() ? parse(reply.text()) : Tree();
    }

    static Tree parse(const std::string& text)
    {
        std::istringstream input(text);
        Tree tree;
        boost::property_tree::read_json(input, tree);
        return tree;
    }

private:
    std::unique_ptr<Stub> stub_;
};

} // namespace sim_test
