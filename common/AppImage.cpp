// TApp: scaling PNG images.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/App.h"
#include "common/Rounding.h"

namespace vel {

namespace {

// Weights of the source pixels that each destination pixel covers when a line
// of `from` pixels is stretched or shrunk to `to` pixels (area averaging).
struct Span {
  // Index of the first source pixel covered; weights[k] belongs to source pixel first + k.
  int first = 0;
  std::vector<double> weights;
};

// Both lengths must be positive. Shrinking 3 pixels to 2 gives a scale of 1.5: the first
// destination pixel covers 0 to 1.5, with overlaps 1 and 0.5, which become the weights 2/3 and
// 1/3.
std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<size_t>(to));
  const double scale = static_cast<double>(from) / to;
  for (int d = 0; d < to; ++d) {
    double start = d * scale, end = (d + 1) * scale;
    if (scale < 1.0) {
      // Enlarging: a window of one source pixel around the sample point.
      const double centre = (d + 0.5) * scale;
      // Going from 2 pixels to 4, destination pixel 1 has its centre at 0.75 and a window from
      // 0.25 to 1.25, hence weights 0.75 and 0.25. The clamp keeps the window inside the line at
      // both edges.
      start = std::clamp(centre - 0.5, 0.0, from - 1.0);
      end = start + 1.0;
    }
    Span& span = spans[static_cast<size_t>(d)];
    span.first = static_cast<int>(std::floor(start));
    // The end is exclusive: a span ending at exactly 3.0 stops at pixel 2. The minimum guards
    // against rounding that would step past the last source pixel.
    const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
    double sum = 0;
    for (int s = span.first; s <= last; ++s) {
      const double w = std::min<double>(end, s + 1) - std::max<double>(start, s);
      span.weights.push_back(std::max(w, 0.0));
      sum += span.weights.back();
    }
    // Weights that add up to 1 keep an evenly coloured area at its old brightness.
    for (double& w : span.weights) w /= sum;
  }
  return spans;
}

// Scales premultiplied RGBA floats along one axis.
std::vector<float> Scale(const std::vector<float>& in, int width, int height, int newWidth, int newHeight,
                         bool horizontal) {
  // Only the chosen axis changes; the new size given for the other axis is ignored.
  const int from = horizontal ? width : height, to = horizontal ? newWidth : newHeight;
  const auto spans = Spans(from, to);
  const int outW = horizontal ? newWidth : width, outH = horizontal ? height : newHeight;
  std::vector<float> out(static_cast<size_t>(outW) * outH * 4, 0.0f);
  for (int y = 0; y < outH; ++y)
    for (int x = 0; x < outW; ++x) {
      const Span& span = spans[static_cast<size_t>(horizontal ? x : y)];
      float* px = &out[(static_cast<size_t>(y) * outW + x) * 4];
      for (size_t k = 0; k < span.weights.size(); ++k) {
        const int s = span.first + static_cast<int>(k);
        // Pixels lie row by row with four floats each. The horizontal pass walks along row y, the
        // vertical one down column x.
        const float* src = &in[(static_cast<size_t>(horizontal ? y : s) * width + (horizontal ? s : x)) * 4];
        const auto w = static_cast<float>(span.weights[k]);
        for (int c = 0; c < 4; ++c) px[c] += src[c] * w;
      }
    }
  return out;
}

bool Resize(const std::string& path, int newHeight, const std::string& destinationPath) {
  if (newHeight <= 0) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format is set between the two read calls so that libpng converts the file to 8-bit RGBA;
  // the loops below depend on four bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // The width follows the aspect ratio: 640 x 480 at a new height of 100 gives 133.33, so 133.
  const auto rounded = RoundHalfEven(static_cast<double>(width) * newHeight / height);
  // A very narrow image can round to width 0, as 3 x 1000 does at height 100, and is refused.
  // Neither side may exceed 1,048,576 pixels.
  if (!(rounded >= 1 && rounded <= 1 << 20) || newHeight > 1 << 20) return false;
  const int newWidth = static_cast<int>(rounded);

  // Premultiplied alpha, so that transparent pixels lend no colour.
  std::vector<float> rgba(pixels.size());
  // Alpha itself stays in 0 to 255 while colours are multiplied by its fraction: a colour of 200
  // with alpha 51 is stored as 40.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const float a = pixels[i + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) rgba[i + c] = pixels[i + c] * a;
    rgba[i + 3] = pixels[i + 3];
  }
  const auto wide = Scale(rgba, width, height, newWidth, height, true);
  // The second pass reads the output of the first, so its source width is already newWidth.
  const auto scaled = Scale(wide, newWidth, height, newWidth, newHeight, false);

  std::vector<png_byte> outPixels(scaled.size());
  for (size_t i = 0; i < scaled.size(); i += 4) {
    const float a = scaled[i + 3];
    for (int c = 0; c < 3; ++c) {
      // Undoes the premultiplication: 40 * 255 / 51 is 200 again. A fully transparent pixel has no
      // colour to recover and would divide by zero.
      const float v = a > 0 ? scaled[i + c] * 255.0f / a : 0.0f;
      // Float rounding can land slightly outside the byte range, and the cast would then wrap
      // around.
      outPixels[i + c] = static_cast<png_byte>(std::clamp(std::lround(v), 0L, 255L));
    }
    outPixels[i + 3] = static_cast<png_byte>(std::clamp(std::lround(a), 0L, 255L));
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(newWidth);
  out.height = static_cast<png_uint_32>(newHeight);
  out.format = PNG_FORMAT_RGBA;
  const bool written = png_image_write_to_file(&out, destinationPath.c_str(), 0, outPixels.data(), 0, nullptr) != 0;
  png_image_free(&out);
  return written;
}

}  // namespace

bool TApp::ResizePNGImage(const std::string& path, int newHeight, const std::string& destinationPath) {
  try {
    return Resize(path, newHeight, destinationPath);
  } catch (const std::exception&) {
    return false;  // for example an image too large for memory
  }
}

}  // namespace vel
