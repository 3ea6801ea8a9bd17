// vz-display-compare: whether a screenshot shows the expected layout. Pictures drawn
// by another font or style differ in their details, so both are made small first (a
// cell of 8 x 8 pixels each) and the cells that differ plainly are counted; a window of
// another size fails at once.
//   vz-display-compare SHOT.png EXPECTED.png [TOLERANCE]   (share of cells, 0..1)
//   vz-display-compare --size SHOT.png WIDTHxHEIGHT
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSizeSlack = 4;  // pixels a window's edge may differ by
constexpr double kDefaultTolerance = 0.03;
// A cell differs when its colours are this far apart on average (0..255).
constexpr int kCellDifference = 32;

bool close_in_size(const QImage& a, int width, int height) {
  return std::abs(a.width() - width) <= kSizeSlack && std::abs(a.height() - height) <= kSizeSlack;
}

// The share of cells that differ.
double cells_differing(const QImage& a, const QImage& b) {
  const QSize small(std::max(1, b.width() / 8), std::max(1, b.height() / 8));
  QImage x = a.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_RGB32);
  QImage y = b.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_RGB32);
  int differing = 0;
  for (int row = 0; row < small.height(); ++row)
    for (int col = 0; col < small.width(); ++col) {
      QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
              std::abs(qBlue(p) - qBlue(q));
      if (d > 3 * kCellDifference) ++differing;
    }
  return static_cast<double>(differing) / (small.width() * small.height());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--size") {
    QImage shot(argv[2]);
    int width = 0, height = 0;
    if (shot.isNull() || std::sscanf(argv[3], "%dx%d", &width, &height) != 2) {
      std::fprintf(stderr, "vz-display-compare: cannot read %s or %s\n", argv[2], argv[3]);
      return 2;
    }
    std::printf("%dx%d, expected %dx%d\n", shot.width(), shot.height(), width, height);
    return close_in_size(shot, width, height) ? 0 : 1;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: vz-display-compare SHOT EXPECTED [TOLERANCE]\n"
                 "       vz-display-compare --size SHOT WIDTHxHEIGHT\n");
    return 2;
  }
  QImage shot(argv[1]), expected(argv[2]);
  if (shot.isNull() || expected.isNull()) {
    std::fprintf(stderr, "vz-display-compare: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  const double tolerance = argc > 3 ? std::atof(argv[3]) : kDefaultTolerance;
  if (!close_in_size(shot, expected.width(), expected.height())) {
    std::printf("%dx%d, expected %dx%d\n", shot.width(), shot.height(), expected.width(),
                expected.height());
    return 1;
  }
  const double d = cells_differing(shot, expected);
  std::printf("%.3f of the picture differs (tolerance %.3f)\n", d, tolerance);
  return d <= tolerance ? 0 : 1;
}
