#pragma once

#include <QImage>

namespace cv {
class Mat;
}

namespace korvanta::video {

// A decoded frame as an image that owns a copy of its pixels, since the
// capture reuses the Mat's buffer for the next frame:
// - three channels of 8 bits (BGR from the capture): RGB888, red and blue
//   exchanged;
// - one channel of 8 bits: Indexed8 over 256 opaque greys;
// - anything else: its bytes taken as RGB888 as they are.
// Rows are read with the Mat's own stride, so a region of a larger Mat
// converts too. An empty Mat, or one whose rows hold fewer bytes than the
// image needs, gives a null image. Safe on any thread.
QImage toQImage(const cv::Mat& mat);

} // namespace korvanta::video
