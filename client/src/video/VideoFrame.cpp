#include "video/VideoFrame.h"

#include <opencv2/core.hpp>

#include <QVector>

namespace korvanta::video {

namespace {

QVector<QRgb> greyTable()
{
    QVector<QRgb> table(256);
    for (int i = 0; i < table.size(); ++i) {
        table[i] = qRgb(i, i, i);
    }
    return table;
}

} // namespace

QImage toQImage(const cv::Mat& mat)
{
    if (mat.empty() || mat.dims != 2) {
        return {};
    }
    const int stride = static_cast<int>(mat.step[0]);
    switch (mat.type()) {
    case CV_8UC3:
        // rgbSwapped returns a deep copy, which is the copy the image owns.
        return QImage(mat.data, mat.cols, mat.rows, stride, QImage::Format_RGB888).rgbSwapped();
    case CV_8UC1: {
        QImage image = QImage(mat.data, mat.cols, mat.rows, stride, QImage::Format_Indexed8).copy();
        static const QVector<QRgb> GREYS = greyTable();
        image.setColorTable(GREYS);
        return image;
    }
    default:
        // A narrower pixel would leave rows too short for RGB888: reading them
        // as such would run past the Mat's buffer.
        if (stride < mat.cols * 3) {
            return {};
        }
        return QImage(mat.data, mat.cols, mat.rows, stride, QImage::Format_RGB888).copy();
    }
}

} // namespace korvanta::video
