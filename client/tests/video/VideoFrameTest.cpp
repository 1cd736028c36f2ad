// Decoded frames as images: colours, grey tables and row strides, and images
// that keep their pixels once the capture reuses the frame's buffer.
#include "video/VideoFrame.h"

#include <opencv2/core.hpp>

#include <QtTest>

Q_DECLARE_METATYPE(cv::Mat)

using korvanta::video::toQImage;

namespace {

// A region of a larger frame: its rows are longer than its width.
cv::Mat regionOfLarger()
{
    cv::Mat whole(4, 6, CV_8UC3, cv::Scalar(0, 255, 0)); // green, BGR
    cv::Mat region = whole(cv::Rect(1, 1, 2, 2));
    region.at<cv::Vec3b>(1, 0) = cv::Vec3b(0, 0, 255); // red, BGR
    region.at<cv::Vec3b>(1, 1) = cv::Vec3b(255, 0, 0); // blue, BGR
    return region;
}

} // namespace

class VideoFrameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void converts_data()
    {
        QTest::addColumn<cv::Mat>("mat");
        QTest::addColumn<int>("format"); // QImage::Format_Invalid: a null image
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRgb>("colour");

        cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(0, 0, 0));
        bgr.at<cv::Vec3b>(1, 2) = cv::Vec3b(255, 0, 0);
        QTest::newRow("three channels: blue stays blue")
            << bgr << int(QImage::Format_RGB888) << QSize(3, 2) << QPoint(2, 1) << qRgb(0, 0, 255);

        cv::Mat grey(3, 2, CV_8UC1, cv::Scalar(0));
        grey.at<uchar>(2, 1) = 77;
        QTest::newRow("one channel: grey") << grey << int(QImage::Format_Indexed8) << QSize(2, 3)
                                           << QPoint(1, 2) << qRgb(77, 77, 77);

        QTest::newRow("region of a larger frame: its own rows")
            << regionOfLarger() << int(QImage::Format_RGB888) << QSize(2, 2) << QPoint(0, 1)
            << qRgb(255, 0, 0);

        // Four channels: the bytes 1 2 3 4 5 6 ... read three by three.
        cv::Mat bytes(1, 2, CV_8UC4);
        for (int i = 0; i < 8; ++i) {
            bytes.data[i] = static_cast<uchar>(i + 1);
        }
        QTest::newRow("other type: bytes as RGB")
            << bytes << int(QImage::Format_RGB888) << QSize(2, 1) << QPoint(1, 0) << qRgb(4, 5, 6);

        QTest::newRow("other type with rows too short for RGB: null")
            << cv::Mat(2, 4, CV_16UC1, cv::Scalar(7)) << int(QImage::Format_Invalid) << QSize()
            << QPoint() << QRgb();
        QTest::newRow("empty: null")
            << cv::Mat() << int(QImage::Format_Invalid) << QSize() << QPoint() << QRgb();
    }

    void converts()
    {
        QFETCH(cv::Mat, mat);
        QFETCH(int, format);
        QFETCH(QSize, size);
        QFETCH(QPoint, at);
        QFETCH(QRgb, colour);

        const QImage image = toQImage(mat);
        if (format == QImage::Format_Invalid) {
            QVERIFY(image.isNull());
            return;
        }
        QCOMPARE(image.format(), QImage::Format(format));
        QCOMPARE(image.size(), size);
        QCOMPARE(image.pixel(at), colour);
        if (format == QImage::Format_Indexed8) {
            QCOMPARE(image.colorCount(), 256);
            for (int i = 0; i < 256; ++i) {
                QCOMPARE(image.color(i), qRgba(i, i, i, 255));
            }
        }

        // The capture reads the next frame into the same buffer.
        mat.setTo(cv::Scalar::all(200));
        QCOMPARE(image.pixel(at), colour);
    }
};

#define main tavrix_qtest_VideoFrameTest
QTEST_GUILESS_MAIN(VideoFrameTest)
#undef main
#include "VideoFrameTest.moc"
