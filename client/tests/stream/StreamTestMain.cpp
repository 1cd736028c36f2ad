#include "StreamTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The reader and the simulated server need an application object and its
// event loop; the stream's loggers are captured from the start.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    stream_test::LogCapture::instance();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
