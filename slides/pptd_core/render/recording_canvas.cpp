#include "pptd_core/render/canvas.hpp"

namespace pptd::render {

void RecordingCanvas::fill_rect(const Rect& rect, const Paint& paint, const Transform& transform, const Mask* clip) {
  DrawCall c;
  c.kind = DrawCall::Kind::FillRect;
  c.path.add_rect(rect);
  c.transform = transform;
  c.paint = paint;
  c.clipped = clip != nullptr;
  calls_.push_back(std::move(c));
  if (target_) target_->fill_rect(rect, paint, transform, clip);
}

void RecordingCanvas::fill_path(const Path& path, const Paint& paint, FillRule rule, const Transform& transform,
                                const Mask* clip) {
  DrawCall c;
  c.kind = DrawCall::Kind::FillPath;
  c.path = path;
  c.transform = transform;
  c.paint = paint;
  c.rule = rule;
  c.clipped = clip != nullptr;
  calls_.push_back(std::move(c));
  if (target_) target_->fill_path(path, paint, rule, transform, clip);
}

void RecordingCanvas::stroke_path(const Path& path, const Paint& paint, const Stroke& stroke,
                                  const Transform& transform, const Mask* clip) {
  DrawCall c;
  c.kind = DrawCall::Kind::StrokePath;
  c.path = path;
  c.transform = transform;
  c.paint = paint;
  c.stroke = stroke;
  c.clipped = clip != nullptr;
  calls_.push_back(std::move(c));
  if (target_) target_->stroke_path(path, paint, stroke, transform, clip);
}

void RecordingCanvas::draw_pixmap(float x, float y, const Pixmap& source, const PixmapPaint& paint,
                                  const Transform& transform, const Mask* clip) {
  DrawCall c;
  c.kind = DrawCall::Kind::DrawPixmap;
  c.transform = transform;
  c.pixmap_paint = paint;
  c.origin = {x, y};
  c.source_width = source.width();
  c.source_height = source.height();
  c.clipped = clip != nullptr;
  calls_.push_back(std::move(c));
  if (target_) target_->draw_pixmap(x, y, source, paint, transform, clip);
}

}  // namespace pptd::render
