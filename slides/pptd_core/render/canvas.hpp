#pragma once
// The drawing layer every renderer draws through. `PixmapCanvas` rasterises into a
// pixmap; `RecordingCanvas` logs every call (geometry in source space, transform,
// paint, stroke, clip) so tests can check exact geometry, and can pass the calls on.
//
// Geometry that is not finite, a transform that cannot be inverted and a clip mask of
// another size than the target draw nothing.

#include <cstdint>
#include <optional>
#include <vector>

#include "pptd_core/render/paint.hpp"
#include "pptd_core/render/path.hpp"
#include "pptd_core/render/pixmap.hpp"

namespace pptd::render {

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;

  virtual void fill_rect(const Rect& rect, const Paint& paint, const Transform& transform, const Mask* clip) = 0;
  virtual void fill_path(const Path& path, const Paint& paint, FillRule rule, const Transform& transform,
                         const Mask* clip) = 0;
  virtual void stroke_path(const Path& path, const Paint& paint, const Stroke& stroke, const Transform& transform,
                           const Mask* clip) = 0;
  // Draws `source` with its top-left corner at (x, y) in the transformed space.
  virtual void draw_pixmap(float x, float y, const Pixmap& source, const PixmapPaint& paint,
                           const Transform& transform, const Mask* clip) = 0;
};

class PixmapCanvas final : public Canvas {
 public:
  explicit PixmapCanvas(Pixmap& target) : target_(target) {}
  std::uint32_t width() const override { return target_.width(); }
  std::uint32_t height() const override { return target_.height(); }
  void fill_rect(const Rect& rect, const Paint& paint, const Transform& transform, const Mask* clip) override;
  void fill_path(const Path& path, const Paint& paint, FillRule rule, const Transform& transform,
                 const Mask* clip) override;
  void stroke_path(const Path& path, const Paint& paint, const Stroke& stroke, const Transform& transform,
                   const Mask* clip) override;
  void draw_pixmap(float x, float y, const Pixmap& source, const PixmapPaint& paint, const Transform& transform,
                   const Mask* clip) override;

 private:
  Pixmap& target_;
};

// Adds the path's coverage to the mask (source-over of coverage).
void fill_mask_path(Mask& mask, const Path& path, FillRule rule, bool anti_alias, const Transform& transform);

struct DrawCall {
  enum class Kind { FillRect, FillPath, StrokePath, DrawPixmap };
  Kind kind = Kind::FillPath;
  Path path;                      // FillRect: the rectangle as a path
  Transform transform;
  std::optional<Paint> paint;     // not for DrawPixmap
  FillRule rule = FillRule::NonZero;
  std::optional<Stroke> stroke;
  std::optional<PixmapPaint> pixmap_paint;
  Point origin;                   // DrawPixmap: (x, y)
  std::uint32_t source_width = 0, source_height = 0;
  bool clipped = false;
};

class RecordingCanvas final : public Canvas {
 public:
  // With a target, every call is also passed on to it.
  RecordingCanvas(std::uint32_t width, std::uint32_t height, Canvas* target = nullptr)
      : width_(width), height_(height), target_(target) {}
  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  void fill_rect(const Rect& rect, const Paint& paint, const Transform& transform, const Mask* clip) override;
  void fill_path(const Path& path, const Paint& paint, FillRule rule, const Transform& transform,
                 const Mask* clip) override;
  void stroke_path(const Path& path, const Paint& paint, const Stroke& stroke, const Transform& transform,
                   const Mask* clip) override;
  void draw_pixmap(float x, float y, const Pixmap& source, const PixmapPaint& paint, const Transform& transform,
                   const Mask* clip) override;

  const std::vector<DrawCall>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

 private:
  std::uint32_t width_, height_;
  Canvas* target_;
  std::vector<DrawCall> calls_;
};

}  // namespace pptd::render
